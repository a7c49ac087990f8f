// The host's commands on the machine's registry, win.ini and settings.
#include "host/Commands.h"
#include "host/HostText.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Kernel.h"
#include "platform/registry/Account.h"
#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <strings.h>

namespace {

// Printed whole by registryCommand when asksForHelp says the arguments ask for help. The exit
// codes it lists are the ones usageError, commandFailed and notWritten give in this file.
constexpr const char* kRegistryHelp =
    "usage: tarnhost registry list KEY | query KEY [NAME] | set KEY NAME TYPE VALUE... |\n"
    "                         delete KEY [NAME]\n"
    "\n"
    "The machine's registry. KEY starts with HKLM, HKCU, HKU or HKCR (or their long names)\n"
    "and goes on with backslashes; quote it in the shell.\n"
    "  list KEY                  the subkeys (ending in \\) and the values of KEY\n"
    "  query KEY [NAME]          one value (the default value without NAME)\n"
    "  set KEY NAME TYPE VALUE   sets a value, making KEY when it is missing. TYPE: sz,\n"
    "                            expand_sz, multi_sz (each VALUE one string), dword (decimal\n"
    "                            or 0x hex), binary (hexadecimal bytes, spaces allowed)\n"
    "  delete KEY [NAME]         a value, or a key without subkeys\n"
    "\n"
    "examples:\n"
    "  tarnhost registry list 'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers'\n"
    "  tarnhost registry set 'HKCU\\Software\\Tarn' Level dword 3\n"
    "\n"
    "exit codes: 0 done, 1 no such key or value, a key with subkeys, or the store refused the\n"
    "change, 2 bad usage or a malformed value\n";

// Printed by the public profileCommand on a request for help. It names the same four actions that
// the inner profileCommand dispatches on.
constexpr const char* kProfileHelp =
    "usage: tarnhost profile get SECTION KEY | set SECTION KEY VALUE | delete SECTION [KEY] |\n"
    "                        list [SECTION]\n"
    "\n"
    "The machine's win.ini.\n"
    "  get SECTION KEY         one value\n"
    "  set SECTION KEY VALUE   sets a value, making the section when it is missing\n"
    "  delete SECTION [KEY]    a key, or the whole section\n"
    "  list [SECTION]          the sections, or the keys of one with their values\n"
    "\n"
    "example:\n"
    "  tarnhost profile set Intl iMeasure 0\n"
    "\n"
    "exit codes: 0 done, 1 no such section or key, or the store refused the change, 2 bad\n"
    "usage\n";

// Printed by machineCommand on a request for help. The setting names it lists are the ones
// showMachine prints and machineSet accepts.
constexpr const char* kMachineHelp =
    "usage: tarnhost machine show | set SETTING VALUE\n"
    "\n"
    "The simulated machine: the store in use, the user's and the computer's names, the code\n"
    "pages, the languages and the system's version.\n"
    "  show                  every setting\n"
    "  set SETTING VALUE     user-name, computer-name; ansi-code-page and oem-code-page (a code\n"
    "                        page of this machine, say 1251); system-language and\n"
    "                        user-language (a language id, say 0x0419); version\n"
    "                        (MAJOR.MINOR.BUILD, say 5.0.2195); service-pack; platform-id (0\n"
    "                        to 3)\n"
    "\n"
    "example:\n"
    "  tarnhost machine set ansi-code-page 1251\n"
    "\n"
    "exit codes: 0 done, 1 the store refused the change, 2 bad usage or a malformed value\n";

// A write the store refused: what was not done, and why when the store tells (a read of the
// store that failed is told once the command ends).
int notWritten(const std::string& command, const std::string& what) {
    // The store's own reason is appended only when it says something and is not the read failure.
    // So a refused write reads "cannot set user-name" alone, or that text followed by ": " and the
    // reason.
    const std::string why = machine::storeError();
    return commandFailed(
        command, why.empty() || why == machine::storeReadFailure() ? what : what + ": " + why);
}

// "HKLM\Software\Tarn" -> the root key and the path below it.
bool parseKey(const std::string& text, HKEY& root, std::u16string& path) {
    // Each of the four roots is listed under its short and its long name, eight entries in all.
    // strcasecmp makes the match case-blind, so "hkcu" and "Hkey_Current_User" both give
    // HKEY_CURRENT_USER.
    static const struct {
        const char* name;
        HKEY key;
    } kRoots[] = {{"HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                  {"HKCU", HKEY_CURRENT_USER},  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                  {"HKU", HKEY_USERS},          {"HKEY_USERS", HKEY_USERS},
                  {"HKCR", HKEY_CLASSES_ROOT},  {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}};
    // Only the text before the first backslash names the root. "HKCU\Software\Tarn" gives root
    // HKEY_CURRENT_USER and path u"Software\\Tarn". A bare "HKCU" has no backslash, so substr
    // takes the whole text and the path stays empty, which names the root key itself. A name that
    // starts with a backslash leaves first empty, matches no root and fails.
    size_t slash = text.find('\\');
    std::string first = text.substr(0, slash);
    for (const auto& r : kRoots) {
        if (strcasecmp(first.c_str(), r.name) == 0) {
            root = r.key;
            path = slash == std::string::npos ? u"" : fromUtf8(text.substr(slash + 1));
            return true;
        }
    }
    return false;
}

// Turns a registry error code into words for messages. Only the four codes the commands expect get
// words; any other code is shown as "error " followed by its decimal number.
std::string errorText(LONG error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return "not found";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_REGISTRY_CORRUPT:
        return "the store is damaged";
    case ERROR_CANTREAD:
        return "the store cannot be read";
    default:
        return "error " + std::to_string(error);
    }
}

// The usage error of a command given a key name without a root key it knows.
int unknownRoot(const char* command, const std::string& name) {
    // Reported through usageError, so a key name with an unknown root ends the command as bad
    // usage rather than as a missing key.
    return usageError(command, "'" + name + "' does not start with HKLM, HKCU, HKU or HKCR");
}

// Opens a key named on the command line; reports and answers false when it cannot.
bool openKey(const char* command, const std::string& name, REGSAM access, HKEY& key,
             int& exitCode) {
    // A bad root is a usage error, while a key that cannot be opened is a command failure, so the
    // two cases end with different exit codes. On success the caller owns the key and must call
    // RegCloseKey on it; on failure the key is left unset.
    HKEY root;
    std::u16string path;
    if (!parseKey(name, root, path)) {
        exitCode = unknownRoot(command, name);
        return false;
    }
    LONG error = RegOpenKeyExW(root, path.c_str(), 0, access, &key);
    if (error != ERROR_SUCCESS) {
        exitCode = commandFailed(command, "no key " + name + " (" + errorText(error) + ")");
        return false;
    }
    return true;
}

// Queries in two steps. The first call, with no buffer, learns the type and the size in bytes. The
// second call fills a vector of exactly that size. An empty value (size 0) skips the second call
// and comes back as an empty vector with its type set. When the first call fails, callers check
// error and do not use the data.
std::vector<uint8_t> queryValue(HKEY key, const std::u16string& name, DWORD& type, LONG& error) {
    DWORD size = 0;
    error = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<uint8_t> data(size);
    if (error == ERROR_SUCCESS && size)
        error = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
    return data;
}

// Takes exactly one argument, the key. Subkey names come from listRegistryNames with false and
// value names with true. Both lists are read before anything is printed, so a failed listing
// prints nothing.
int registryList(const Arguments& a) {
    if (a.size() != 1)
        return usageError("registry list", "expects KEY");
    HKEY key;
    int code = kExitDone;
    if (!openKey("registry list", a[0], KEY_READ, key, code))
        return code;
    std::vector<std::u16string> subkeys, values;
    LONG error = listRegistryNames(key, false, subkeys);
    if (error == ERROR_SUCCESS)
        error = listRegistryNames(key, true, values);
    // Every return after openKey closes the key exactly once, on this path, in the value loop and
    // at the end.
    if (error != ERROR_SUCCESS) {
        RegCloseKey(key);
        return commandFailed("registry list",
                             "cannot list " + a[0] + " (" + errorText(error) + ")");
    }
    // Subkeys print first, each with a trailing backslash, so the output tells them from values,
    // as the help says.
    for (const std::u16string& name : subkeys)
        std::printf("%s\\\n", toUtf8(name).c_str());
    for (const std::u16string& name : values) {
        DWORD type = 0;
        std::vector<uint8_t> data = queryValue(key, name, type, error);
        if (error != ERROR_SUCCESS) {
            RegCloseKey(key);
            return commandFailed("registry list", "cannot read '" + toUtf8(name) + "' in " + a[0] +
                                                      " (" + errorText(error) + ")");
        }
        // One line per value: its name (an empty name prints as "(default)"), a tab, the type's
        // name, then listedValue's text with "  " passed to it.
        std::printf("%s\t%s%s\n", name.empty() ? "(default)" : toUtf8(name).c_str(),
                    valueTypeName(type).c_str(), listedValue(type, data, "  ").c_str());
    }
    RegCloseKey(key);
    // The message is printed only when the key has neither subkeys nor values. It is still exit 0.
    if (subkeys.empty() && values.empty())
        std::printf("no subkeys or values\n");
    return kExitDone;
}

// Takes the key and an optional value name. Without a name, the empty name selects the key's
// default value.
int registryQuery(const Arguments& a) {
    if (a.empty() || a.size() > 2)
        return usageError("registry query", "expects KEY [NAME]");
    HKEY key;
    int code = kExitDone;
    if (!openKey("registry query", a[0], KEY_READ, key, code))
        return code;
    std::u16string name = a.size() > 1 ? fromUtf8(a[1]) : u"";
    DWORD type = 0;
    LONG error;
    std::vector<uint8_t> data = queryValue(key, name, type, error);
    // The key is closed before the result is checked, since only the copied data is needed
    // afterwards.
    RegCloseKey(key);
    // Any query error, not only a missing value, is reported as an absent value, with exit 1.
    if (error != ERROR_SUCCESS) {
        return commandFailed("registry query", name.empty()
                                                   ? "(default) not set in " + a[0]
                                                   : "no value '" + toUtf8(name) + "' in " + a[0]);
    }
    std::printf("%s\n", formatValue(type, data).c_str());
    return kExitDone;
}

// All the checks that need no store come first, in order: the argument count, the root, the type,
// then the value. A bad usage therefore never creates a key. Every argument from the fourth on
// goes to parseValue, so multi_sz gets one string per argument.
int registrySet(const Arguments& a) {
    if (a.size() < 4)
        return usageError("registry set", "expects KEY NAME TYPE VALUE...");
    HKEY root;
    std::u16string path;
    if (!parseKey(a[0], root, path))
        return unknownRoot("registry set", a[0]);
    std::optional<DWORD> type = parseValueType(a[2]);
    if (!type)
        return usageError("registry set",
                          "unknown type '" + a[2] + "' (sz, expand_sz, multi_sz, dword, binary)");
    std::string problem;
    std::optional<std::vector<uint8_t>> data =
        parseValue(*type, Arguments(a.begin() + 3, a.end()), problem);
    if (!data)
        return usageError("registry set", problem);
    HKEY key;
    // RegCreateKeyExW opens the key if it exists and otherwise makes it, along with any missing
    // keys above it. The invalid-parameter answer is reported as an over-long key name.
    LONG error =
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (error == ERROR_INVALID_PARAMETER)
        return commandFailed("registry set",
                             "cannot make " + a[0] + ": a key's name has at most 255 characters");
    if (error == ERROR_SUCCESS) {
        error = RegSetValueExW(key, fromUtf8(a[1]).c_str(), 0, *type, data->data(),
                               static_cast<DWORD>(data->size()));
        RegCloseKey(key);
        // After the key is closed, an invalid-parameter answer from RegSetValueExW is reported as
        // an over-long value name. Other errors fall through to notWritten.
        if (error == ERROR_INVALID_PARAMETER)
            return commandFailed(
                "registry set",
                "cannot set the value: a value's name has at most 16383 characters");
    }
    return error == ERROR_SUCCESS
               ? kExitDone
               : notWritten("registry set", "cannot set the value (" + errorText(error) + ")");
}

// The root is parsed first in both forms, so an unknown root is a usage error even before a
// value's key is opened. A value is deleted through a key opened with KEY_ALL_ACCESS. A key is
// deleted by its path under the root, without opening it.
int registryDelete(const Arguments& a) {
    if (a.empty() || a.size() > 2)
        return usageError("registry delete", "expects KEY [NAME]");
    HKEY root;
    std::u16string path;
    if (!parseKey(a[0], root, path))
        return unknownRoot("registry delete", a[0]);
    LONG error;
    if (a.size() == 2) {
        HKEY key;
        int code = kExitDone;
        if (!openKey("registry delete", a[0], KEY_ALL_ACCESS, key, code))
            return code;
        error = RegDeleteValueW(key, fromUtf8(a[1]).c_str());
        RegCloseKey(key);
    } else {
        error = RegDeleteKeyW(root, path.c_str());
    }
    // Builds the message from the form used. For example, "delete 'HKCU\Software\Tarn' Level"
    // gives "no value 'Level' in HKCU\Software\Tarn", and without a name it gives "no key
    // HKCU\Software\Tarn".
    if (error == ERROR_FILE_NOT_FOUND)
        return commandFailed(
            "registry delete",
            "no " + std::string(a.size() == 2 ? "value '" + a[1] + "' in " : "key ") + a[0]);
    // An access-denied answer is reported as a key that still has subkeys, which the help lists
    // under exit 1.
    if (error == ERROR_ACCESS_DENIED)
        return commandFailed("registry delete", a[0] + " has subkeys; delete them first");
    return error == ERROR_SUCCESS
               ? kExitDone
               : notWritten("registry delete", "cannot delete (" + errorText(error) + ")");
}

// The names of win.ini's sections (without a section) or of a section's keys, in order.
std::vector<std::u16string> profileNames(const std::u16string* section) {
    // With a null key, GetProfileStringW fills the buffer with null-separated names and returns
    // their length without the final null. The loop steps past each name and its terminator. For
    // "Intl\0Fonts\0\0", n is 11: the first name moves start from 0 to 5, the second from 5 to 11,
    // and the loop ends.
    std::vector<char16_t> list(65536);
    const DWORD n = GetProfileStringW(section ? section->c_str() : nullptr, nullptr, u"",
                                      list.data(), static_cast<DWORD>(list.size()));
    std::vector<std::u16string> names;
    for (size_t start = 0; start < n;) {
        names.emplace_back(list.data() + start);
        start += names.back().size() + 1;
    }
    return names;
}

bool hasSection(const std::u16string& section) {
    // Compares case-blind, with strcasecmp on the UTF-8 forms, against a fresh read of every
    // section name on each call.
    for (const std::u16string& name : profileNames(nullptr))
        if (strcasecmp(toUtf8(name).c_str(), toUtf8(section).c_str()) == 0)
            return true;
    return false;
}

// A default no value has tells a missing key apart.
constexpr const char16_t* kMissing = u"\x01missing";

bool hasKey(const std::u16string& section, const std::u16string& key) {
    char16_t text[16];
    // The buffer of 16 holds the 8-character marker whole, so an absent key compares equal
    // exactly. A longer stored value may come back cut short, but it still differs from the
    // marker.
    GetProfileStringW(section.c_str(), key.c_str(), kMissing, text, 16);
    return std::u16string(text) != kMissing;
}

// Chooses the action by its name and its argument count together. Any other pair, such as "get"
// with one argument, falls to the usage error at the end.
int profileCommand(const std::string& action, const Arguments& a) {
    if (action == "get" && a.size() == 2) {
        char16_t text[4096];
        // The marker default tells an absent key from an empty one. An empty value prints an empty
        // line with exit 0.
        GetProfileStringW(fromUtf8(a[0]).c_str(), fromUtf8(a[1]).c_str(), kMissing, text, 4096);
        if (std::u16string(text) == kMissing)
            return commandFailed("profile get", "no key '" + a[1] + "' in [" + a[0] +
                                                    "] (see 'tarnhost profile list " + a[0] + "')");
        std::printf("%s\n", toUtf8(text).c_str());
        return kExitDone;
    }
    if (action == "set" && a.size() == 3) {
        // WriteProfileStringW makes the section when needed. Only its failure reaches notWritten.
        return WriteProfileStringW(fromUtf8(a[0]).c_str(), fromUtf8(a[1]).c_str(),
                                   fromUtf8(a[2]).c_str())
                   ? kExitDone
                   : notWritten("profile set", "cannot write win.ini");
    }
    // Existence is checked first because writing a deletion of something absent would still
    // succeed silently. A null key name deletes the whole section, and a null value deletes just
    // the key, as WriteProfileStringW defines.
    if (action == "delete" && (a.size() == 1 || a.size() == 2)) {
        const std::u16string section = fromUtf8(a[0]);
        const std::u16string key = a.size() == 2 ? fromUtf8(a[1]) : u"";
        // Deleting what is not there changes nothing: it is told, as registry delete tells it.
        if (!hasSection(section))
            return commandFailed("profile delete",
                                 "no section [" + a[0] + "] (see 'tarnhost profile list')");
        if (a.size() == 2 && !hasKey(section, key))
            return commandFailed("profile delete", "no key '" + a[1] + "' in [" + a[0] +
                                                       "] (see 'tarnhost profile list " + a[0] +
                                                       "')");
        return WriteProfileStringW(section.c_str(), a.size() == 2 ? key.c_str() : nullptr, nullptr)
                   ? kExitDone
                   : notWritten("profile delete", "cannot write win.ini");
    }
    // With no argument, lists the section names. With one, checks the section exists, then prints
    // each key as name=value. Each value is read again with an empty default.
    if (action == "list" && a.size() <= 1) {
        if (a.empty()) {
            const std::vector<std::u16string> sections = profileNames(nullptr);
            if (sections.empty())
                std::printf("no sections\n");
            for (const std::u16string& name : sections)
                std::printf("[%s]\n", toUtf8(name).c_str());
            return kExitDone;
        }
        const std::u16string section = fromUtf8(a[0]);
        if (!hasSection(section))
            return commandFailed("profile list",
                                 "no section [" + a[0] + "] (see 'tarnhost profile list')");
        const std::vector<std::u16string> keys = profileNames(&section);
        if (keys.empty())
            std::printf("no keys in [%s]\n", a[0].c_str());
        for (const std::u16string& name : keys) {
            char16_t value[4096];
            GetProfileStringW(section.c_str(), name.c_str(), u"", value, 4096);
            std::printf("%s=%s\n", toUtf8(name).c_str(), toUtf8(value).c_str());
        }
        return kExitDone;
    }
    return usageError("profile", "expects get SECTION KEY | set SECTION KEY VALUE | delete SECTION "
                                 "[KEY] | list [SECTION]");
}

// A name is as long as `machine set` let it be: the call is asked the size it needs.
std::string machineName(BOOL(WINAPI* get)(LPWSTR, LPDWORD)) {
    // Asks for the size first with a null buffer, then fills a string of that size. toUtf8 on
    // c_str() stops at the first null, so the terminator counted in size is dropped. If the size
    // is zero or the second call fails, the result is an empty string.
    DWORD size = 0;
    get(nullptr, &size);
    std::u16string name(size, u'\0');
    if (size == 0 || !get(name.data(), &size))
        return "";
    return toUtf8(name.c_str());
}

void showMachine() {
    // The version is read once, and its fields feed the last three lines.
    machine::SystemVersion v = machine::systemVersion();
    // A store with no file name is shown as "(memory)". Each line is "setting: value", using the
    // names machine set accepts.
    std::printf("store: %s\n",
                machine::storeFile().empty() ? "(memory)" : machine::storeFile().c_str());
    std::printf("user-name: %s\n", machineName(GetUserNameW).c_str());
    std::printf("computer-name: %s\n", machineName(GetComputerNameW).c_str());
    std::printf("ansi-code-page: %u\n", GetACP());
    std::printf("oem-code-page: %u\n", GetOEMCP());
    std::printf("system-language: 0x%04x\n", GetSystemDefaultLangID());
    std::printf("user-language: 0x%04x\n", GetUserDefaultLangID());
    std::printf("version: %u.%u.%u\n", v.major, v.minor, v.build);
    std::printf("service-pack: %s\n", toUtf8(v.servicePack).c_str());
    std::printf("platform-id: %u\n", v.platformId);
}

int machineSet(const std::string& setting, const std::string& value) {
    // Parsed once for every setting. The name settings ignore n. needNumber rejects a value that
    // does not parse, a negative one and one above its bound.
    std::optional<long long> n = hostjob::ParseNumber(value);
    auto needNumber = [&](long long max) { return n && *n >= 0 && *n <= max; };
    // Read once the value is judged: a value refused as bad usage leaves a new store unmade.
    machine::SystemVersion v;
    bool written = false;
    if (setting == "user-name") {
        written = machine::setUserName(fromUtf8(value));
    } else if (setting == "computer-name") {
        written = machine::setComputerName(fromUtf8(value));
    } else if (setting == "ansi-code-page" || setting == "oem-code-page") {
        // The value must be in range and also be a code page IsValidCodePage accepts. A number
        // such as 70000 fails on range before IsValidCodePage is asked.
        if (!needNumber(65535) || !IsValidCodePage(static_cast<UINT>(*n)))
            return usageError("machine set", "'" + value +
                                                 "' is not a code page of this machine: a code "
                                                 "page is one the machine converts, by its "
                                                 "number from 1 to 65535, say 1251 or 866");
        written = setting == "ansi-code-page" ? machine::setAnsiCodePage(static_cast<UINT>(*n))
                                              : machine::setOemCodePage(static_cast<UINT>(*n));
    } else if (setting == "system-language" || setting == "user-language") {
        // Any id from 0 to 0xFFFF is taken as given. Only the range is checked.
        if (!needNumber(0xFFFF))
            return usageError("machine set", "'" + value +
                                                 "' is not a language id: a language id is a "
                                                 "number from 0 to 0xFFFF, say 0x0409");
        written = setting == "system-language" ? machine::setSystemLanguage(static_cast<LANGID>(*n))
                                               : machine::setUserLanguage(static_cast<LANGID>(*n));
    } else if (setting == "version") {
        // Each part is digits only and fits its DWORD: a sign, a space or a part too long
        // would otherwise be stored as another version than the one given.
        DWORD parts[3] = {};
        size_t at = 0;
        constexpr const char* kNames[] = {"major", "minor", "build"};
        for (size_t i = 0; i < 3; ++i) {
            const size_t dot = i < 2 ? value.find('.', at) : value.size();
            const std::string part =
                dot == std::string::npos ? std::string() : value.substr(at, dot - at);
            const bool digits =
                !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
            // Leading zeros add nothing to the number.
            const std::string number =
                digits ? part.substr(std::min(part.find_first_not_of('0'), part.size() - 1)) : part;
            // The 10-digit limit is checked before std::stoull, so stoull only ever sees digits
            // that fit an unsigned long long. "4294967296" passes that limit but is then rejected
            // as exceeding 4294967295.
            const bool fits = digits && number.size() <= 10 && std::stoull(number) <= 0xFFFFFFFFull;
            if (!fits)
                return usageError(
                    "machine set",
                    "'" + value + "': " +
                        (dot == std::string::npos ? std::string("a part is missing")
                         : !digits
                             ? "its " + std::string(kNames[i]) + " '" + part + "' is no number"
                             : "its " + std::string(kNames[i]) + " " + part +
                                   " exceeds 4294967295") +
                        "; a version is MAJOR.MINOR.BUILD, each a number from 0 to 4294967295, "
                        "say 5.0.2195");
            parts[i] = static_cast<DWORD>(std::stoull(number));
            at = dot + 1;
        }
        // The current version is read so that only the three numbers change, leaving the service
        // pack and the platform id as they were. The service-pack and platform-id branches do the
        // same with their one field.
        v = machine::systemVersion();
        v.major = parts[0];
        v.minor = parts[1];
        v.build = parts[2];
        written = machine::setSystemVersion(v);
    } else if (setting == "service-pack") {
        v = machine::systemVersion();
        v.servicePack = fromUtf8(value);
        written = machine::setSystemVersion(v);
    } else if (setting == "platform-id") {
        if (!needNumber(3))
            return usageError("machine set",
                              "'" + value + "' is no platform id: a platform id is 0 to 3");
        v = machine::systemVersion();
        v.platformId = static_cast<DWORD>(*n);
        written = machine::setSystemVersion(v);
    } else {
        return usageError("machine set", "unknown setting '" + setting + "'");
    }
    // A setter answering false becomes exit 1, with the store's reason when it gives one.
    return written ? kExitDone : notWritten("machine set", "cannot set " + setting);
}

} // namespace

// Help is checked before anything else. Otherwise the first argument is the action, and the rest
// go to its handler.
int registryCommand(const Arguments& a) {
    if (asksForHelp(a)) {
        std::fputs(kRegistryHelp, stdout);
        return kExitDone;
    }
    if (a.empty())
        return usageError("registry", "expects list, query, set or delete");
    Arguments rest(a.begin() + 1, a.end());
    if (a[0] == "list")
        return registryList(rest);
    if (a[0] == "query")
        return registryQuery(rest);
    if (a[0] == "set")
        return registrySet(rest);
    if (a[0] == "delete")
        return registryDelete(rest);
    return usageError("registry", "unknown action '" + a[0] + "'");
}

// Forwards to the inner overload of the same name, splitting off the action word.
int profileCommand(const Arguments& a) {
    if (asksForHelp(a)) {
        std::fputs(kProfileHelp, stdout);
        return kExitDone;
    }
    if (a.empty())
        return usageError("profile", "expects get, set, delete or list");
    return profileCommand(a[0], Arguments(a.begin() + 1, a.end()));
}

// Accepts exactly "show" or "set SETTING VALUE". Any other shape is a usage error.
int machineCommand(const Arguments& a) {
    if (asksForHelp(a)) {
        std::fputs(kMachineHelp, stdout);
        return kExitDone;
    }
    if (a.size() == 1 && a[0] == "show") {
        showMachine();
        return kExitDone;
    }
    if (a.size() == 3 && a[0] == "set")
        return machineSet(a[1], a[2]);
    return usageError("machine", "expects show | set SETTING VALUE");
}
