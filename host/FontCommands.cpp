// The host's view of a printer's font storage locations and of font data files (".tnd"):
// what the printer's data says of each location, and every field of a file decoded. The
// files are read here as bytes, each offset, length and count checked against the file, as
// a person may point the command at any file; what is damaged in one is the font storage's
// judgement, which the font DIMM dialogs make too.
#include "host/Commands.h"
#include "host/FontDataText.h"
#include "host/HostText.h"
#include "platform/kernel/OutsideFile.h"
#include "platform/kernel/WinPath.h"
#include "platform/registry/Registry.h"
#include "platform/store/Spooler.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Location {
    const char16_t* value;
    unsigned key;
    const char* kind;
};
const Location kLocations[] = {
    {u"ROMAddOnFonts1", 0x1A0, "ROM add-on"}, {u"ROMAddOnFonts2", 0x1A1, "ROM add-on"},
    {u"DiskFonts1", 0x1A4, "disk"},           {u"DiskFonts2", 0x1A5, "disk"},
    {u"FlashFonts1", 0x1A2, "flash"},         {u"FlashFonts2", 0x1A3, "flash"},
    {u"DIMMFonts1", 0x1A6, "DIMM"},           {u"DIMMFonts2", 0x1A7, "DIMM"},
    {u"DIMMFonts3", 0x1AC, "DIMM"},           {u"DIMMFonts4", 0x1AD, "DIMM"},
};
const char* const kStates[] = {"no file", "in use", "switched off", "state 3"};

uint32_t u32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

int dump(const std::string& name) {
    const std::string posix = platform::WinPath::toPosix(fromUtf8(name));
    std::string problem;
    const std::optional<Bytes> bytes = readOutsideFile(posix, OutsideKind::kFontDataFile, problem);
    if (!bytes) {
        std::fprintf(stderr, "tarnhost fonts: %s\n", problem.c_str());
        return kExitFailed;
    }
    std::printf("file: %s (%zu bytes)\n", name.c_str(), bytes->size());
    std::fputs(describeFontDataFile(*bytes, "", true).c_str(), stdout);
    const std::vector<std::string> damage = fontDataDamage(*bytes);
    if (damage.empty())
        return kExitDone;
    std::fflush(stdout);
    for (const std::string& fault : damage)
        std::fprintf(stderr, "tarnhost fonts: '%s' is damaged: %s\n", name.c_str(), fault.c_str());
    return kExitFailed;
}

// A printer-data value: a number or a text; nothing when missing.
bool dataValue(HANDLE printer, const char16_t* name, DWORD& type, std::vector<uint8_t>& data) {
    std::u16string value = name;
    DWORD needed = 0;
    const DWORD asked = GetPrinterDataW(printer, value.data(), &type, nullptr, 0, &needed);
    if (asked != ERROR_SUCCESS && asked != ERROR_MORE_DATA)
        return false;
    data.assign(needed, 0);
    return GetPrinterDataW(printer, value.data(), &type, data.data(), needed, &needed) ==
           ERROR_SUCCESS;
}

int printerFonts(const std::string& name) {
    std::u16string printerName = fromUtf8(name);
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(printerName.data(), &printer, &defaults))
        return commandFailed("fonts", "no printer '" + name + "' (see 'tarnhost printer list')");
    // The driver's directory: that of its user-interface module, where the module looks.
    std::u16string driverDirectory;
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    std::vector<uint8_t> driver(needed);
    if (needed && GetPrinterDriverW(printer, nullptr, 2, driver.data(), needed, &needed)) {
        const auto* info = reinterpret_cast<DRIVER_INFO_2W*>(driver.data());
        if (info->pConfigFile) {
            driverDirectory = info->pConfigFile;
            driverDirectory.resize(driverDirectory.find_last_of(u'\\') == std::u16string::npos
                                       ? 0
                                       : driverDirectory.find_last_of(u'\\'));
        }
    }
    DWORD type = 0;
    std::vector<uint8_t> data;
    DWORD states = 0, massStorage = 0;
    if (dataValue(printer, u"DisabledMSDs", type, data) && type == REG_DWORD && data.size() == 4)
        states = u32(data, 0) == 0xFFFFFFFF ? 0 : u32(data, 0);
    const bool hasMassStorage = dataValue(printer, u"MassStorageFonts", type, data) &&
                                type == REG_DWORD && data.size() == 4;
    if (hasMassStorage)
        massStorage = u32(data, 0);
    std::string unreadable; // the first file of a location that is there and cannot be read
    std::printf("printer: %s\n", name.c_str());
    std::printf("driver directory: %s\n", toUtf8(driverDirectory).c_str());
    std::printf("MassStorageFonts: %s\n",
                hasMassStorage ? std::to_string(massStorage).c_str() : "(missing)");
    for (int i = 0; i < 10; ++i) {
        const Location& l = kLocations[i];
        const unsigned state = (states >> (2 * i)) & 3;
        std::printf("location %d %s (%s, key 0x%X): %s\n", i, toUtf8(l.value).c_str(), l.kind,
                    l.key, kStates[state]);
        std::u16string path;
        if (dataValue(printer, l.value, type, data) && type == REG_SZ && data.size() >= 2)
            path.assign(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
        path.resize(std::char_traits<char16_t>::length(path.c_str()));
        if (path.empty()) {
            std::printf("  path: (none)\n");
            continue;
        }
        if (path.find_first_of(u"\\/") == std::u16string::npos)
            path = driverDirectory + u"\\" + path;
        std::printf("  path: %s\n", toUtf8(path).c_str());
        std::string problem;
        const std::string file = platform::WinPath::toPosix(path);
        const std::optional<Bytes> bytes =
            readOutsideFile(file, OutsideKind::kFontDataFile, problem);
        if (!bytes) {
            std::printf("  (the file cannot be read)\n");
            // A location's file may be missing (not installed yet); one that is there and
            // cannot be read (a failing disk, a pipe) fails the command once all is shown.
            std::error_code error;
            if (unreadable.empty() && std::filesystem::exists(file, error))
                unreadable = problem;
            continue;
        }
        std::fputs(describeFontDataFile(*bytes, "  ", false).c_str(), stdout);
        for (const std::string& fault : fontDataDamage(*bytes))
            std::printf("  damaged: %s\n", fault.c_str());
    }
    ClosePrinter(printer);
    return unreadable.empty() ? kExitDone : commandFailed("fonts", unreadable);
}

} // namespace

int fontsCommand(const Arguments& a) {
    if (asksForHelp(a)) {
        std::fputs(
            "usage: tarnhost fonts PRINTER | fonts dump FILE\n"
            "\n"
            "  PRINTER     the printer's ten font storage locations: each one's path, state and\n"
            "              the fonts of its font data file\n"
            "  dump FILE   a font data file (.tnd): its header and its font records\n"
            "\n"
            "example:\n"
            "  tarnhost fonts Office\n"
            "\n"
            "exit codes: 0 done, 1 no such printer, or a file that cannot be read, 2 bad usage\n",
            stdout);
        return kExitDone;
    }
    if (a.size() == 2 && a[0] == "dump")
        return dump(a[1]);
    if (a.size() == 1 && a[0] != "dump")
        return printerFonts(a[0]);
    return usageError("fonts", "expects PRINTER, or dump FILE");
}
