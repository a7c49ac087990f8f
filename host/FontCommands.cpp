// The host's view of a printer's font storage locations and of font data files (".tnd"):
// what the printer's data says of each location, and every field of a file decoded. The
// files are read here as bytes, each offset, length and count checked against the file, as
// a person may point the command at any file.
#include "host/Commands.h"
#include "host/HostText.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/WinPath.h"
#include "platform/registry/Registry.h"
#include "platform/store/Spooler.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

int failed(const std::string& message) {
    std::fprintf(stderr, "tarnhost: %s\n", message.c_str());
    return kExitFailed;
}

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

uint32_t u16(const Bytes& b, size_t at) { return uint32_t(b[at] | b[at + 1] << 8); }
uint32_t u32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
bool inside(const Bytes& b, uint64_t at, uint64_t n) {
    return at <= b.size() && n <= b.size() - at;
}

// A narrow text of the file (ANSI code page) as UTF-8, control characters escaped, up to its
// first zero within n bytes.
std::string text(const Bytes& b, size_t at, size_t n) {
    std::string narrow;
    for (size_t i = 0; i < n && b[at + i]; ++i)
        narrow += char(b[at + i]);
    std::u16string wide;
    if (!narrow.empty()) {
        const int count =
            MultiByteToWideChar(CP_ACP, 0, narrow.data(), int(narrow.size()), nullptr, 0);
        wide.resize(size_t(count > 0 ? count : 0));
        if (count > 0)
            MultiByteToWideChar(CP_ACP, 0, narrow.data(), int(narrow.size()), wide.data(), count);
    }
    std::u16string shown;
    for (char16_t c : wide) {
        if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(c));
            shown += fromUtf8(escape);
        } else {
            shown += c;
        }
    }
    // Built by appending: GCC 12 at -O3 takes the inlined insert of a prefix for an overlapping
    // copy (-Wrestrict).
    std::string quoted = "\"";
    quoted += toUtf8(shown);
    quoted += '"';
    return quoted;
}

// One font record, as a line (indented).
void printRecord(const Bytes& b, uint32_t index, uint32_t at, const std::string& indent) {
    std::printf("%sfont %u at %u: ", indent.c_str(), index, at);
    if (!inside(b, at, 28)) {
        std::printf("outside the file\n");
        return;
    }
    const uint32_t codes = u16(b, at + 24);
    const uint32_t nameLength = u16(b, at + 4), nameAt = u32(b, at + 6);
    const uint32_t selectionLength = u16(b, at + 10), selectionAt = u32(b, at + 12);
    const bool nameInside = inside(b, uint64_t(at) + nameAt, nameLength);
    const bool selectionInside = inside(b, uint64_t(at) + selectionAt, selectionLength);
    std::printf("%s",
                nameInside ? text(b, at + nameAt, nameLength).c_str() : "(name outside the file)");
    std::printf(" %s", b[at + 21] & 0x80 ? "off" : "on");
    std::printf(" weight %u italic %u attribute 0x%02X kind %u height %u codes", u16(b, at + 16),
                u16(b, at + 18), b[at + 20], b[at + 21] & 0x7Fu, u16(b, at + 22));
    if (!inside(b, at, 26 + 2 * uint64_t(codes)))
        std::printf(" (%u, outside the file)", codes);
    else if (codes == 0)
        std::printf(" none (unusable)");
    else
        for (uint32_t c = 0; c < codes; ++c)
            std::printf(" %u", u16(b, at + 26 + 2 * c));
    std::printf(" selection %s\n", selectionInside
                                       ? text(b, at + selectionAt, selectionLength).c_str()
                                       : "(outside the file)");
}

// The file's header and records; false when it holds no directory.
bool printFile(const Bytes& b, const std::string& indent, bool header) {
    if (b.size() < 36) {
        std::printf("%s%zu bytes: shorter than 36, no fonts\n", indent.c_str(), b.size());
        return false;
    }
    const uint32_t directory = u32(b, 4), count = u32(b, 28);
    if (header) {
        std::printf("%sreserved: 0x%08X\n", indent.c_str(), u32(b, 0));
        std::printf("%sdirectory length: %u\n", indent.c_str(), directory);
    }
    if (32 + 4 * uint64_t(count) > directory || directory > b.size()) {
        std::printf("%sdirectory of %u bytes for %u fonts does not fit the file (%zu bytes)\n",
                    indent.c_str(), directory, count, b.size());
        return false;
    }
    std::printf("%srevision: %u\n", indent.c_str(), u32(b, 8));
    const uint32_t titleLength = u16(b, 12), titleAt = u32(b, 14);
    const uint32_t creatorLength = u16(b, 18), creatorAt = u32(b, 20);
    std::printf("%stitle: %s\n", indent.c_str(),
                inside(b, titleAt, titleLength) ? text(b, titleAt, titleLength).c_str()
                                                : "(outside the file)");
    std::printf("%screator: %s\n", indent.c_str(),
                inside(b, creatorAt, creatorLength) ? text(b, creatorAt, creatorLength).c_str()
                                                    : "(outside the file)");
    if (header)
        std::printf("%sformat: 0x%08X\n", indent.c_str(), u32(b, 24));
    std::printf("%sfonts: %u\n", indent.c_str(), count);
    for (uint32_t i = 0; i < count; ++i)
        printRecord(b, i, u32(b, 32 + 4 * size_t(i)), indent + "  ");
    if (header)
        std::printf("%strailer: %s\n", indent.c_str(),
                    b.size() >= 3 && b[b.size() - 3] == 'T' && b[b.size() - 2] == 'N' &&
                            b[b.size() - 1] == 'D'
                        ? "TND"
                        : "missing");
    return true;
}

bool readFile(const std::string& posix, Bytes& bytes) {
    std::ifstream in(posix, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int dump(const std::string& name) {
    const std::string posix = platform::WinPath::toPosix(fromUtf8(name));
    Bytes bytes;
    if (!readFile(posix, bytes))
        return failed("cannot read '" + name + "'");
    std::printf("file: %s (%zu bytes)\n", name.c_str(), bytes.size());
    printFile(bytes, "", true);
    return kExitDone;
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
        Bytes bytes;
        if (!readFile(platform::WinPath::toPosix(path), bytes)) {
            std::printf("  (the file cannot be read)\n");
            continue;
        }
        printFile(bytes, "  ", false);
    }
    ClosePrinter(printer);
    return kExitDone;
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
