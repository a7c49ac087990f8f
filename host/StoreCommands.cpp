// The host's commands on the machine's registry, win.ini and settings.
#include "host/Commands.h"
#include "host/HostText.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Kernel.h"
#include "platform/registry/Account.h"
#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"

#include <cstdio>
#include <strings.h>

namespace {

int failed(const std::string& message) {
    std::fprintf(stderr, "tarnhost: %s\n", message.c_str());
    return kExitFailed;
}

// A write the store refused: what was not done, and why when the store tells.
int notWritten(const std::string& what) {
    const std::string why = machine::storeError();
    return failed(why.empty() ? what : what + ": " + why);
}

// "HKLM\Software\Tarn" -> the root key and the path below it.
bool parseKey(const std::string& text, HKEY& root, std::u16string& path) {
    static const struct {
        const char* name;
        HKEY key;
    } kRoots[] = {{"HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                  {"HKCU", HKEY_CURRENT_USER},  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                  {"HKU", HKEY_USERS},          {"HKEY_USERS", HKEY_USERS},
                  {"HKCR", HKEY_CLASSES_ROOT},  {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}};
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

std::string errorText(LONG error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return "not found";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_REGISTRY_CORRUPT:
        return "the store is damaged";
    default:
        return "error " + std::to_string(error);
    }
}

// The usage error of a command given a key name without a root key it knows.
int unknownRoot(const char* command, const std::string& name) {
    return usageError(command, "'" + name + "' does not start with HKLM, HKCU, HKU or HKCR");
}

// Opens a key named on the command line; reports and answers false when it cannot.
bool openKey(const std::string& name, REGSAM access, HKEY& key, int& exitCode) {
    HKEY root;
    std::u16string path;
    if (!parseKey(name, root, path)) {
        exitCode = unknownRoot("registry", name);
        return false;
    }
    LONG error = RegOpenKeyExW(root, path.c_str(), 0, access, &key);
    if (error != ERROR_SUCCESS) {
        exitCode = failed("no key " + name + " (" + errorText(error) + ")");
        return false;
    }
    return true;
}

std::vector<uint8_t> queryValue(HKEY key, const std::u16string& name, DWORD& type, LONG& error) {
    DWORD size = 0;
    error = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<uint8_t> data(size);
    if (error == ERROR_SUCCESS && size)
        error = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
    return data;
}

int registryList(const Arguments& a) {
    if (a.size() != 1)
        return usageError("registry list", "expects KEY");
    HKEY key;
    int code = kExitDone;
    if (!openKey(a[0], KEY_READ, key, code))
        return code;
    std::vector<std::u16string> subkeys, values;
    LONG error = listRegistryNames(key, false, subkeys);
    if (error == ERROR_SUCCESS)
        error = listRegistryNames(key, true, values);
    if (error != ERROR_SUCCESS) {
        RegCloseKey(key);
        return failed("cannot list " + a[0] + " (" + errorText(error) + ")");
    }
    for (const std::u16string& name : subkeys)
        std::printf("%s\\\n", toUtf8(name).c_str());
    for (const std::u16string& name : values) {
        DWORD type = 0;
        std::vector<uint8_t> data = queryValue(key, name, type, error);
        if (error != ERROR_SUCCESS) {
            RegCloseKey(key);
            return failed("cannot read '" + toUtf8(name) + "' in " + a[0] + " (" +
                          errorText(error) + ")");
        }
        std::printf("%s\t%s%s\n", name.empty() ? "(default)" : toUtf8(name).c_str(),
                    valueTypeName(type).c_str(), listedValue(type, data, "  ").c_str());
    }
    RegCloseKey(key);
    if (subkeys.empty() && values.empty())
        std::printf("no subkeys or values\n");
    return kExitDone;
}

int registryQuery(const Arguments& a) {
    if (a.empty() || a.size() > 2)
        return usageError("registry query", "expects KEY [NAME]");
    HKEY key;
    int code = kExitDone;
    if (!openKey(a[0], KEY_READ, key, code))
        return code;
    std::u16string name = a.size() > 1 ? fromUtf8(a[1]) : u"";
    DWORD type = 0;
    LONG error;
    std::vector<uint8_t> data = queryValue(key, name, type, error);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS) {
        return failed(name.empty() ? "(default) not set in " + a[0]
                                   : "no value '" + toUtf8(name) + "' in " + a[0]);
    }
    std::printf("%s\n", formatValue(type, data).c_str());
    return kExitDone;
}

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
    LONG error =
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (error == ERROR_INVALID_PARAMETER)
        return failed("cannot make " + a[0] + ": a key's name has at most 255 characters");
    if (error == ERROR_SUCCESS) {
        error = RegSetValueExW(key, fromUtf8(a[1]).c_str(), 0, *type, data->data(),
                               static_cast<DWORD>(data->size()));
        RegCloseKey(key);
        if (error == ERROR_INVALID_PARAMETER)
            return failed("cannot set the value: a value's name has at most 16383 characters");
    }
    return error == ERROR_SUCCESS ? kExitDone
                                  : notWritten("cannot set the value (" + errorText(error) + ")");
}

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
        if (!openKey(a[0], KEY_ALL_ACCESS, key, code))
            return code;
        error = RegDeleteValueW(key, fromUtf8(a[1]).c_str());
        RegCloseKey(key);
    } else {
        error = RegDeleteKeyW(root, path.c_str());
    }
    if (error == ERROR_FILE_NOT_FOUND)
        return failed("no " + std::string(a.size() == 2 ? "value '" + a[1] + "' in " : "key ") +
                      a[0]);
    if (error == ERROR_ACCESS_DENIED)
        return failed(a[0] + " has subkeys; delete them first");
    return error == ERROR_SUCCESS ? kExitDone
                                  : notWritten("cannot delete (" + errorText(error) + ")");
}

int profileCommand(const std::string& action, const Arguments& a) {
    if (action == "get" && a.size() == 2) {
        char16_t text[4096];
        // A default no value has tells a missing key apart.
        const char16_t* none = u"\x01missing";
        GetProfileStringW(fromUtf8(a[0]).c_str(), fromUtf8(a[1]).c_str(), none, text, 4096);
        if (std::u16string(text) == none)
            return failed("no key '" + a[1] + "' in [" + a[0] + "]");
        std::printf("%s\n", toUtf8(text).c_str());
        return kExitDone;
    }
    if (action == "set" && a.size() == 3) {
        return WriteProfileStringW(fromUtf8(a[0]).c_str(), fromUtf8(a[1]).c_str(),
                                   fromUtf8(a[2]).c_str())
                   ? kExitDone
                   : notWritten("cannot write win.ini");
    }
    if (action == "delete" && (a.size() == 1 || a.size() == 2)) {
        std::u16string key = a.size() == 2 ? fromUtf8(a[1]) : u"";
        return WriteProfileStringW(fromUtf8(a[0]).c_str(), a.size() == 2 ? key.c_str() : nullptr,
                                   nullptr)
                   ? kExitDone
                   : notWritten("cannot write win.ini");
    }
    if (action == "list" && a.size() <= 1) {
        std::vector<char16_t> list(65536);
        std::u16string section = a.empty() ? u"" : fromUtf8(a[0]);
        DWORD n = GetProfileStringW(a.empty() ? nullptr : section.c_str(), nullptr, u"",
                                    list.data(), static_cast<DWORD>(list.size()));
        if (n == 0 && a.empty())
            std::printf("no sections\n");
        else if (n == 0)
            std::printf("no keys in [%s]\n", a[0].c_str());
        for (size_t start = 0; start < n;) {
            std::u16string name(list.data() + start);
            if (a.empty()) {
                std::printf("[%s]\n", toUtf8(name).c_str());
            } else {
                char16_t value[4096];
                GetProfileStringW(section.c_str(), name.c_str(), u"", value, 4096);
                std::printf("%s=%s\n", toUtf8(name).c_str(), toUtf8(value).c_str());
            }
            start += name.size() + 1;
        }
        return kExitDone;
    }
    return usageError("profile", "expects get SECTION KEY | set SECTION KEY VALUE | delete SECTION "
                                 "[KEY] | list [SECTION]");
}

void showMachine() {
    machine::SystemVersion v = machine::systemVersion();
    char16_t name[256];
    DWORD size = 256;
    std::printf("store: %s\n",
                machine::storeFile().empty() ? "(memory)" : machine::storeFile().c_str());
    std::printf("user-name: %s\n", GetUserNameW(name, &size) ? toUtf8(name).c_str() : "");
    size = 256;
    std::printf("computer-name: %s\n", GetComputerNameW(name, &size) ? toUtf8(name).c_str() : "");
    std::printf("ansi-code-page: %u\n", GetACP());
    std::printf("oem-code-page: %u\n", GetOEMCP());
    std::printf("system-language: 0x%04x\n", GetSystemDefaultLangID());
    std::printf("user-language: 0x%04x\n", GetUserDefaultLangID());
    std::printf("version: %u.%u.%u\n", v.major, v.minor, v.build);
    std::printf("service-pack: %s\n", toUtf8(v.servicePack).c_str());
    std::printf("platform-id: %u\n", v.platformId);
}

int machineSet(const std::string& setting, const std::string& value) {
    std::optional<long long> n = parseNumber(value);
    auto needNumber = [&](long long max) { return n && *n >= 0 && *n <= max; };
    machine::SystemVersion v = machine::systemVersion();
    bool written = false;
    if (setting == "user-name") {
        written = machine::setUserName(fromUtf8(value));
    } else if (setting == "computer-name") {
        written = machine::setComputerName(fromUtf8(value));
    } else if (setting == "ansi-code-page" || setting == "oem-code-page") {
        if (!needNumber(65535) || !IsValidCodePage(static_cast<UINT>(*n)))
            return usageError("machine set", "'" + value + "' is not a code page of this machine");
        written = setting == "ansi-code-page" ? machine::setAnsiCodePage(static_cast<UINT>(*n))
                                              : machine::setOemCodePage(static_cast<UINT>(*n));
    } else if (setting == "system-language" || setting == "user-language") {
        if (!needNumber(0xFFFF))
            return usageError("machine set", "'" + value + "' is not a language id (say 0x0409)");
        written = setting == "system-language" ? machine::setSystemLanguage(static_cast<LANGID>(*n))
                                               : machine::setUserLanguage(static_cast<LANGID>(*n));
    } else if (setting == "version") {
        unsigned major = 0, minor = 0, build = 0;
        char end = 0;
        if (std::sscanf(value.c_str(), "%u.%u.%u%c", &major, &minor, &build, &end) != 3)
            return usageError("machine set", "a version is MAJOR.MINOR.BUILD, say 5.0.2195");
        v.major = major;
        v.minor = minor;
        v.build = build;
        written = machine::setSystemVersion(v);
    } else if (setting == "service-pack") {
        v.servicePack = fromUtf8(value);
        written = machine::setSystemVersion(v);
    } else if (setting == "platform-id") {
        if (!needNumber(3))
            return usageError("machine set", "a platform id is 0 to 3");
        v.platformId = static_cast<DWORD>(*n);
        written = machine::setSystemVersion(v);
    } else {
        return usageError("machine set", "unknown setting '" + setting + "'");
    }
    return written ? kExitDone : notWritten("cannot set " + setting);
}

} // namespace

int registryCommand(const Arguments& a) {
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

int profileCommand(const Arguments& a) {
    if (a.empty())
        return usageError("profile", "expects get, set, delete or list");
    return profileCommand(a[0], Arguments(a.begin() + 1, a.end()));
}

int machineCommand(const Arguments& a) {
    if (a.size() == 1 && a[0] == "show") {
        showMachine();
        return kExitDone;
    }
    if (a.size() == 3 && a[0] == "set")
        return machineSet(a[1], a[2]);
    return usageError("machine", "expects show | set SETTING VALUE");
}
