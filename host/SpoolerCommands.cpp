// The host's commands on the spooler's printers and forms.
#include "host/Commands.h"
#include "host/DriverModule.h"
#include "host/HostText.h"
#include "host/RecordText.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/RegularFile.h"
#include "platform/kernel/Unicode.h"
#include "platform/kernel/WinPath.h"
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr const char* kPrinterHelp =
    "usage: tarnhost printer list | show NAME | add NAME [options] | remove NAME |\n"
    "                        set-data PRINTER NAME TYPE VALUE...\n"
    "\n"
    "The spooler's printers.\n"
    "  list                the printers, with port and driver\n"
    "  show NAME           the printer's driver, its printer data (the settings the driver\n"
    "                      stores there decoded) and its default settings record decoded\n"
    "  add NAME --driver DRIVER --port PORT [--server NAME] [--devmode RECORD]\n"
    "      [--data-file PATH [--config-file PATH] [--driver-file PATH]]\n"
    "                      adds a printer; RECORD becomes its default settings record (one\n"
    "                      that is damaged, another driver's or none of the driver's settings\n"
    "                      is refused), and a data file installs (or updates) the driver. The\n"
    "                      reference printer's drivers install from beside tarnhost:\n"
    "                        \"Tarn ColorLaser 5600 VQL\"   VQL 5\n"
    "                        \"Tarn ColorLaser 5600 PS\"    PostScript\n"
    "                        \"Tarn ColorLaser 5600 XL\"    XL\n"
    "                      When the driver is this module, the spooler's setup event\n"
    "                      (DrvPrinterEvent, INITIALIZE) lets it prepare the printer's data.\n"
    "                      The driver, the printer and that setup are kept together or not\n"
    "                      at all.\n"
    "                      A name has 1 to 255 characters, none of them '\\' or ','.\n"
    "  remove NAME         removes the printer\n"
    "  set-data PRINTER NAME TYPE VALUE\n"
    "                      sets a printer data value (TYPE sz, dword or binary)\n"
    "\n"
    "examples:\n"
    "  tarnhost printer add Office --driver 'Tarn ColorLaser 5600 VQL' --port LPT1:\n"
    "  tarnhost printer add Proofs --driver 'Tarn ColorLaser 5600 PS' --port LPT1:\n"
    "\n"
    "exit codes: 0 done, 1 failed (for instance no such printer, or one that exists already),\n"
    "2 bad usage (a name that cannot name a printer too)\n";

constexpr const char* kFormHelp =
    "usage: tarnhost form list | add NAME WIDTH HEIGHT [--printer] | remove NAME\n"
    "\n"
    "The spooler's forms database.\n"
    "  list                    the forms: number, name, size in micrometres and kind\n"
    "  add NAME WIDTH HEIGHT   adds a user form (a printer's form with --printer); the sizes\n"
    "                          in micrometres\n"
    "  remove NAME             removes a form that is not built in\n"
    "\n"
    "example:\n"
    "  tarnhost form add 'Card 10x15' 100000 150000\n"
    "\n"
    "exit codes: 0 done, 1 no such form, one that exists already or is built in, or the store\n"
    "refused the change, 2 bad usage\n";

constexpr const char* kPrinterNameRule = "a name has 1 to 255 characters, none of them '\\' or ','";

const char16_t* const kPrintersKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

// A change the store refused: what was not done, and why when the store tells (a read of the
// store that failed is told once the command ends).
int notWritten(const std::string& command, const std::string& what) {
    const std::string why = machine::storeError();
    return commandFailed(
        command, why.empty() || why == machine::storeReadFailure() ? what : what + ": " + why);
}

// A printer the command names is not there.
int noPrinter(const std::string& command, const std::string& name) {
    return commandFailed(command, "no printer '" + name + "' (see 'tarnhost printer list')");
}

// Calls a spooler getter twice (the size, then the data) into a buffer.
template <class Get>
bool twoCalls(std::vector<uint8_t>& buffer, Get get) {
    DWORD needed = 0;
    if (!get(nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    buffer.assign(needed, 0);
    return get(buffer.data(), needed, &needed);
}

// An open printer, closed at the end of the scope.
class Printer {
public:
    Printer(const std::string& name, DWORD access) : name_(fromUtf8(name)) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        if (!OpenPrinterW(name_.data(), &handle_, &defaults))
            handle_ = nullptr;
    }
    ~Printer() {
        if (handle_)
            ClosePrinter(handle_);
    }
    HANDLE handle() const { return handle_; }

private:
    std::u16string name_;
    HANDLE handle_ = nullptr;
};

// The Windows path of a file beside the host program.
std::u16string besideHost(const char* name) {
    WCHAR self[4096];
    DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    std::u16string path(self, n);
    return path.substr(0, path.find_last_of(u'\\') + 1) + fromUtf8(name);
}

std::u16string defaultConfigFile() { return besideHost(TARN_MODULE_FILE); }

// The reference printer's drivers: the spooler's driver name and the data file that the build
// puts beside the host.
struct ReferenceDriver {
    const char* driverName;
    const char* dataFile;
};
const ReferenceDriver kReferenceDrivers[] = {TARN_REFERENCE_DRIVERS};

// The data file of a reference printer's driver; empty for any other driver.
std::u16string referenceDataFile(const std::u16string& driver) {
    for (const ReferenceDriver& reference : kReferenceDrivers)
        if (driver == fromUtf8(reference.driverName))
            return besideHost(reference.dataFile);
    return {};
}

// The Windows path of an existing regular file named on the command line (a Windows or POSIX
// path, relative to the working directory or absolute), so that the module finds it from
// wherever it runs; nullopt with why not in problem.
std::optional<std::u16string> existingFile(const std::string& name, std::string& problem) {
    std::error_code error;
    std::filesystem::path file = platform::WinPath::toPosix(fromUtf8(name));
    if (!std::filesystem::exists(file, error)) {
        problem = "no data file '" + name + "'";
        return std::nullopt;
    }
    if (const std::string why = platform::regularFileProblem(file.string()); !why.empty()) {
        problem = "cannot read the data file '" + name + "': " + why;
        return std::nullopt;
    }
    file = std::filesystem::absolute(file, error);
    if (error) {
        problem = "cannot read the data file '" + name + "': " + error.message();
        return std::nullopt;
    }
    return platform::WinPath::fromPosix(file.lexically_normal().string());
}

int printerList() {
    HKEY printers;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, &printers) != ERROR_SUCCESS) {
        std::printf("no printers\n"); // none was ever added
        return kExitDone;
    }
    std::vector<std::u16string> keys;
    const LONG error = listRegistryNames(printers, false, keys);
    if (error != ERROR_SUCCESS) {
        RegCloseKey(printers);
        return commandFailed("printer list",
                             "cannot list the printers (error " + std::to_string(error) + ")");
    }
    DWORD listed = 0;
    for (std::u16string name : keys) {
        for (char16_t& c : name)
            if (c == u',')
                c = u'\\';
        Printer printer(toUtf8(name), PRINTER_ACCESS_USE);
        std::vector<uint8_t> buffer;
        if (printer.handle() && twoCalls(buffer, [&](LPBYTE b, DWORD n, LPDWORD needed) {
                return GetPrinterW(printer.handle(), 2, b, n, needed);
            })) {
            auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
            std::printf("%s\t%s\t%s\n", toUtf8(info->pPrinterName).c_str(),
                        toUtf8(info->pPortName).c_str(), toUtf8(info->pDriverName).c_str());
        } else {
            // A key the spooler does not answer for is still shown, so that nothing hides.
            std::printf("%s\t(cannot be opened)\n", toUtf8(name).c_str());
        }
        ++listed;
    }
    RegCloseKey(printers);
    if (listed == 0)
        std::printf("no printers\n");
    return kExitDone;
}

// The driver keeps setting objects as printer data in chunks: the count under the plain name,
// the chunks under "NAME:0", "NAME:1", ..., each but the last kChunkSize bytes long; those
// that hold a settings tree are shown as one. A value whose chunks or tree do not hold up is
// listed as damaged, with what is wrong, never left out.
constexpr size_t kChunkSize = 248;

std::string leftOverNote(DWORD leftOver) {
    if (leftOver == 0)
        return {};
    return "; " + std::to_string(leftOver) + (leftOver == 1 ? " chunk" : " chunks") +
           " past its count left from a longer value";
}

void showStoredSettings(
    const std::map<std::string, std::pair<DWORD, std::vector<uint8_t>>>& values) {
    for (const auto& [name, value] : values) {
        if (name.find(':') != std::string::npos || value.first != REG_DWORD ||
            value.second.size() != 4)
            continue;
        // A count without a first chunk is a number of the printer's data, not a setting.
        auto first = values.lower_bound(name + ":");
        if (first == values.end() || first->first.compare(0, name.size() + 1, name + ":") != 0)
            continue;
        DWORD count = 0;
        std::memcpy(&count, value.second.data(), 4);
        std::vector<uint8_t> joined;
        std::string damage;
        for (DWORD i = 0; i < count && damage.empty(); ++i) {
            const std::string chunkName = name + ":" + std::to_string(i);
            auto chunk = values.find(chunkName);
            if (chunk == values.end())
                damage = "its chunk " + chunkName + " of " + std::to_string(count) + " is missing";
            else if (chunk->second.first != REG_BINARY)
                damage = "its chunk " + chunkName + " is " + valueTypeName(chunk->second.first) +
                         ", not REG_BINARY";
            else if (i + 1 < count ? chunk->second.second.size() != kChunkSize
                                   : chunk->second.second.size() >= kChunkSize)
                damage = "its chunk " + chunkName + " holds " +
                         std::to_string(chunk->second.second.size()) + " bytes, " +
                         (i + 1 < count ? "not " : "not fewer than ") + std::to_string(kChunkSize);
            else
                joined.insert(joined.end(), chunk->second.second.begin(),
                              chunk->second.second.end());
        }
        if (damage.empty() && count == 0)
            damage = "its count of chunks is 0, yet " + first->first + " is there";
        // The driver writes a shorter value over a longer one without removing the chunks past
        // the new count; it never reads them, so they are left-overs, not damage.
        DWORD leftOver = 0;
        while (values.count(name + ":" + std::to_string(count + leftOver)))
            ++leftOver;
        if (!damage.empty()) {
            std::printf("stored settings %s: damaged: %s\n", name.c_str(), damage.c_str());
            continue;
        }
        // The driver keeps the bin pool in the class library's object form, whatever the
        // printer keeps its settings in.
        if (name == "RNXBinPool") {
            std::printf("stored settings %s (%zu bytes, in the class library's object form, not "
                        "shown)\n",
                        name.c_str(), joined.size());
            continue;
        }
        bool damaged = false;
        const std::string tree =
            describeSettingsTree(joined.data(), joined.size(), settingName, &damaged);
        std::printf("stored settings %s (%zu bytes%s%s):\n", name.c_str(), joined.size(),
                    damaged ? ", damaged" : "", leftOverNote(leftOver).c_str());
        std::fputs(tree.c_str(), stdout);
    }
}

int printerShow(const std::string& name) {
    Printer printer(name, PRINTER_ACCESS_USE);
    if (!printer.handle())
        return noPrinter("printer show", name);
    std::vector<uint8_t> buffer, driver;
    if (!twoCalls(buffer, [&](LPBYTE b, DWORD n, LPDWORD needed) {
            return GetPrinterW(printer.handle(), 2, b, n, needed);
        }))
        return commandFailed("printer show", "cannot read printer '" + name + "'");
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    std::printf("name: %s\n", toUtf8(info->pPrinterName).c_str());
    std::printf("server: %s\n", info->pServerName ? toUtf8(info->pServerName).c_str() : "(local)");
    std::printf("port: %s\n", toUtf8(info->pPortName).c_str());
    std::printf("driver: %s\n", toUtf8(info->pDriverName).c_str());
    if (twoCalls(driver, [&](LPBYTE b, DWORD n, LPDWORD needed) {
            return GetPrinterDriverW(printer.handle(), nullptr, 2, b, n, needed);
        })) {
        auto* d = reinterpret_cast<DRIVER_INFO_2W*>(driver.data());
        std::printf("data file: %s\n", toUtf8(d->pDataFile).c_str());
        std::printf("configuration file: %s\n", toUtf8(d->pConfigFile).c_str());
    }
    size_t recordBytes =
        info->pDevMode ? info->pDevMode->dmSize + info->pDevMode->dmDriverExtra : 0;
    // Without a record of its own the printer prints with what its driver makes of its model.
    if (recordBytes > 0)
        std::printf("default record: %zu bytes\n", recordBytes);
    else
        std::printf("default record: none stored; the driver's defaults apply\n");
    // The printer's data, seen through the registry.
    std::u16string key = fromUtf8(name);
    for (char16_t& c : key)
        if (c == u'\\')
            c = u',';
    HKEY data;
    std::u16string path = std::u16string(kPrintersKey) + u"\\" + key + u"\\PrinterDriverData";
    DWORD listed = 0;
    std::map<std::string, std::pair<DWORD, std::vector<uint8_t>>> values;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &data) == ERROR_SUCCESS) {
        std::vector<std::u16string> names;
        const LONG error = listRegistryNames(data, true, names);
        if (error != ERROR_SUCCESS) {
            RegCloseKey(data);
            return commandFailed("printer show", "cannot list the data of printer '" + name +
                                                     "' (error " + std::to_string(error) + ")");
        }
        for (std::u16string& valueName : names) {
            if (listed++ == 0)
                std::printf("printer data:\n");
            DWORD type = 0, needed = 0;
            GetPrinterDataW(printer.handle(), valueName.data(), &type, nullptr, 0, &needed);
            std::vector<uint8_t> bytes(needed);
            if (GetPrinterDataW(printer.handle(), valueName.data(), &type, bytes.data(), needed,
                                &needed) != ERROR_SUCCESS) {
                RegCloseKey(data);
                return commandFailed("printer show", "cannot read the data '" + toUtf8(valueName) +
                                                         "' of printer '" + name + "'");
            }
            std::printf("  %s\t%s%s\n", toUtf8(valueName).c_str(), valueTypeName(type).c_str(),
                        listedValue(type, bytes, "    ").c_str());
            values[toUtf8(valueName)] = {type, std::move(bytes)};
        }
        RegCloseKey(data);
    }
    if (listed == 0)
        std::printf("printer data: none\n");
    showStoredSettings(values);
    if (recordBytes > 0) {
        std::printf("default record decoded:\n");
        const auto* bytes = reinterpret_cast<const uint8_t*>(info->pDevMode);
        std::fputs(
            describeRecord(std::vector<uint8_t>(bytes, bytes + recordBytes), settingName).c_str(),
            stdout);
    }
    return kExitDone;
}

// The event the spooler sends a printer's driver once the printer is made, when the driver is
// this module: the driver prepares the printer's data (settings, forms, watermarks). Answers
// why the driver could not, empty when it did or when the printer is not the module's; set
// tells which.
std::string setUpPrinter(std::u16string& name, bool& set) {
    set = false;
    OpenedPrinter printer(toUtf8(name), PRINTER_ACCESS_USE);
    if (!printer.handle() || !printer.servedByModule())
        return {};
    DriverModule module;
    auto event = module.loaded() ? module.find<PrinterEventCall>("DrvPrinterEvent") : nullptr;
    if (!event)
        return module.loaded() ? "the module lacks DrvPrinterEvent" : module.error();
    if (!event(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0)) {
        const std::string problem =
            printer.dataFile().empty() ? std::string() : dataFileProblem(printer.dataFile());
        return "its driver could not set it up: " +
               (problem.empty() ? std::string("DrvPrinterEvent answered 0") : problem);
    }
    set = true;
    return {};
}

// The printers of the machine, by the names the spooler gives them.
std::vector<std::string> printerNames() {
    std::vector<std::string> names;
    HKEY printers;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, &printers) != ERROR_SUCCESS)
        return names;
    std::vector<std::u16string> keys;
    if (listRegistryNames(printers, false, keys) == ERROR_SUCCESS)
        for (std::u16string& key : keys) {
            for (char16_t& c : key)
                if (c == u',')
                    c = u'\\';
            names.push_back(toUtf8(key));
        }
    RegCloseKey(printers);
    return names;
}

// A file that is there and that the system failed to open or read, and the system's reason.
struct Unreadable {
    std::string file, why;
};

// Whether two files hold the same bytes; false when either cannot be read whole. A file the
// system fails to open or read is kept in unreadable: the bytes are then not known to differ.
bool sameBytes(const std::string& a, const std::string& b, std::optional<Unreadable>& unreadable) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error))
        return true;
    const uintmax_t size = std::filesystem::file_size(a, error);
    if (error || std::filesystem::file_size(b, error) != size || error)
        return false;
    // Both are there, of one size: a file that does not open is one the system refuses.
    const auto refused = [&unreadable](const std::string& file) {
        if (std::string why = platform::regularFileProblem(file); !why.empty())
            unreadable = Unreadable{file, std::move(why)};
        return false;
    };
    const std::unique_ptr<std::filebuf> first = platform::openRegularFileBuffer(a, std::ios::in);
    if (!first || !first->is_open())
        return refused(a);
    const std::unique_ptr<std::filebuf> second = platform::openRegularFileBuffer(b, std::ios::in);
    if (!second || !second->is_open())
        return refused(b);
    std::vector<char> x(65536), y(65536);
    for (uintmax_t left = size; left > 0;) {
        const auto n = std::streamsize(std::min<uintmax_t>(left, x.size()));
        for (auto [file, buffer, into] :
             {std::tuple(&a, first.get(), x.data()), std::tuple(&b, second.get(), y.data())})
            if (buffer->sgetn(into, n) != n) {
                // A file cut short while it was compared is simply another file.
                if (const int failure = platform::readFailureOf(buffer); failure != 0)
                    unreadable = Unreadable{*file, std::strerror(failure)};
                return false;
            }
        if (std::memcmp(x.data(), y.data(), size_t(n)) != 0)
            return false;
        left -= uintmax_t(n);
    }
    return true;
}

// The printers of the driver that a new data file moves to another model: every printer of
// it, when the driver's data file now is another file with other bytes. Its data file then
// is the one they had. Whether a data file the system fails to read holds other bytes is not
// known: unreadable then says which file, of which printer, and why, and no printer is
// answered.
std::vector<std::string> printersMoved(const std::u16string& driver, const std::u16string& dataFile,
                                       std::string& before, std::string& unreadable) {
    std::vector<std::string> moved;
    for (const std::string& name : printerNames()) {
        OpenedPrinter printer(name, PRINTER_ACCESS_USE);
        std::vector<uint8_t> info;
        if (!printer.handle() || !twoCalls(info, [&](LPBYTE b, DWORD n, LPDWORD needed) {
                return GetPrinterW(printer.handle(), 2, b, n, needed);
            }))
            continue;
        const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
        if (!p->pDriverName || !platform::Unicode::equalIgnoreCase(p->pDriverName, driver) ||
            printer.dataFile().empty())
            continue;
        const std::string old = platform::WinPath::toPosix(printer.dataFile());
        std::optional<Unreadable> failed;
        if (sameBytes(old, platform::WinPath::toPosix(dataFile), failed))
            return {};
        if (failed) {
            unreadable = "cannot read '" + failed->file + "'" +
                         (failed->file == old ? ", the data file printer '" + name + "' reads"
                                              : std::string()) +
                         ": " + failed->why;
            return {};
        }
        before = old;
        moved.push_back(name);
    }
    return moved;
}

// What printer add is asked to install.
struct NewPrinter {
    std::u16string name, driver, port, server, dataFile, configFile = defaultConfigFile(),
                                                         driverFile;
    std::vector<uint8_t> devMode;
    // The file the default record came from, as the person named it.
    std::string devModeFile;
};

// The printer's default record of a file; kExitDone, or the exit code of the failure said.
int readDefaultRecord(const std::string& file, std::vector<uint8_t>& devMode) {
    // The same reading and checks as every other record a person hands the host: a record is
    // its size fields' bytes, whatever the file holds after them.
    std::string problem;
    std::optional<std::vector<uint8_t>> record = readRecordFile(file, problem);
    if (!record)
        return commandFailed("printer add", problem);
    devMode = std::move(*record);
    return kExitDone;
}

// The driver hands a printer's default to every application as it is stored, and one it
// does not take gives way to its defaults without the person's knowing: what the driver
// would not take is refused here, where it comes in, by the driver's own verdict (which
// needs the driver's name, given in any order with the record).
int judgeDefaultRecord(const NewPrinter& printer) {
    if (printer.devMode.empty())
        return kExitDone;
    bool taken = true;
    const std::string said =
        recordVerdict(printer.devMode, printer.devModeFile, printer.driver, true, taken);
    return taken ? kExitDone : commandFailed("printer add", said);
}

// The options after the printer's name; kExitDone, or the exit code of the failure said.
int readPrinterOptions(const Arguments& a, NewPrinter& printer) {
    for (size_t i = 1; i < a.size(); i += 2) {
        if (i + 1 >= a.size())
            return usageError("printer add", "option '" + a[i] + "' needs a value");
        const std::string& option = a[i];
        std::u16string value = fromUtf8(a[i + 1]);
        if (option == "--driver") {
            printer.driver = value;
        } else if (option == "--port") {
            printer.port = value;
        } else if (option == "--server") {
            printer.server = value;
        } else if (option == "--data-file") {
            std::string problem;
            std::optional<std::u16string> file = existingFile(a[i + 1], problem);
            if (!file)
                return commandFailed("printer add", problem);
            printer.dataFile = *file;
        } else if (option == "--config-file") {
            printer.configFile = value;
        } else if (option == "--driver-file") {
            printer.driverFile = value;
        } else if (option == "--devmode") {
            if (const int failed = readDefaultRecord(a[i + 1], printer.devMode);
                failed != kExitDone)
                return failed;
            printer.devModeFile = a[i + 1];
        } else {
            return usageError("printer add", "unknown option '" + option + "'");
        }
    }
    return kExitDone;
}

// Why the spooler did not add the printer (given: its name as the person gave it).
int notAdded(DWORD error, const std::string& given, const std::u16string& driver) {
    if (error == ERROR_UNKNOWN_PRINTER_DRIVER)
        return commandFailed("printer add",
                             "no driver '" + toUtf8(driver) + "'; give --data-file to install it");
    if (error == ERROR_PRINTER_ALREADY_EXISTS)
        return commandFailed("printer add", "printer '" + given + "' exists already");
    if (error == ERROR_INVALID_PRINTER_NAME)
        return usageError("printer add",
                          "'" + given + "' cannot name a printer: " + kPrinterNameRule);
    return notWritten("printer add",
                      "cannot add printer '" + given + "' (error " + std::to_string(error) + ")");
}

int printerAdd(const Arguments& a) {
    if (a.empty() || a[0].rfind("--", 0) == 0)
        return usageError("printer add", "expects NAME --driver DRIVER --port PORT [options]");
    NewPrinter added;
    added.name = fromUtf8(a[0]);
    if (const int failed = readPrinterOptions(a, added); failed != kExitDone)
        return failed;
    std::u16string &name = added.name, &driver = added.driver, &dataFile = added.dataFile;
    if (driver.empty() || added.port.empty())
        return usageError("printer add", "--driver and --port are needed");
    if (name.empty())
        return usageError("printer add", "a printer needs a name");
    if (name.size() > 255 || name.find_first_of(u"\\,") != std::u16string::npos)
        return usageError("printer add",
                          "'" + a[0] + "' cannot name a printer: " + kPrinterNameRule);
    if (const int refused = judgeDefaultRecord(added); refused != kExitDone)
        return refused;
    if (dataFile.empty()) {
        dataFile = referenceDataFile(driver);
        std::error_code error;
        if (!dataFile.empty() &&
            !std::filesystem::is_regular_file(platform::WinPath::toPosix(dataFile), error))
            return commandFailed("printer add", "the driver data file of '" + toUtf8(driver) +
                                                    "' is missing (" + toUtf8(dataFile) +
                                                    "); build the reference printer first");
    }
    // The data file installed for a driver that has printers already serves them too: they
    // are named, as the model of another printer changes what each of them offers.
    std::string before, unreadable;
    const std::vector<std::string> moved =
        dataFile.empty() ? std::vector<std::string>()
                         : printersMoved(driver, dataFile, before, unreadable);
    // Whether the printers of the driver move to another model is not known: the person
    // learns what could not be read before anything changes.
    if (!unreadable.empty())
        return commandFailed("printer add", "cannot add printer '" + a[0] + "': " + unreadable);
    // The driver, the printer and the driver's set-up of it are one write: a run killed half
    // way leaves none of them, never a printer its driver has not set up. What failed is told
    // at once, as nothing is kept; what was done, once the store has kept it.
    int failed = kExitDone;
    bool setUp = false;
    const uint64_t refusedBefore = machine::storeRefusedWrites();
    const bool kept = machine::writeTogether([&] {
        if (!dataFile.empty()) {
            DRIVER_INFO_2W driverInfo{3,
                                      driver.data(),
                                      nullptr,
                                      added.driverFile.data(),
                                      dataFile.data(),
                                      added.configFile.data()};
            if (!AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driverInfo))) {
                failed =
                    notWritten("printer add", "cannot install driver '" + toUtf8(driver) + "'");
                return false;
            }
        }
        PRINTER_INFO_2W info{};
        info.pPrinterName = name.data();
        info.pPortName = added.port.data();
        info.pDriverName = driver.data();
        info.pDevMode =
            added.devMode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(added.devMode.data());
        HANDLE printer = AddPrinterW(added.server.empty() ? nullptr : added.server.data(), 2,
                                     reinterpret_cast<LPBYTE>(&info));
        if (!printer) {
            failed = notAdded(GetLastError(), a[0], driver);
            return false;
        }
        ClosePrinter(printer);
        // A printer of another server is set up by that server's spooler, not by the driver
        // of this machine (whose set-up of the name alone would reach a local printer of that
        // name).
        if (!added.server.empty())
            return true;
        // A printer its driver cannot serve is not kept: every command would refuse it.
        if (const std::string why = setUpPrinter(name, setUp); !why.empty()) {
            failed = commandFailed("printer add", "cannot add printer '" + a[0] + "': " + why);
            return false;
        }
        // A set-up the store took only in part is none: the driver may not have noticed.
        if (machine::storeRefusedWrites() != refusedBefore) {
            failed = commandFailed("printer add", "cannot add printer '" + a[0] +
                                                      "': " + notStored(machine::storeRefusal()));
            return false;
        }
        return true;
    });
    if (failed != kExitDone)
        return failed;
    if (!kept)
        return notWritten("printer add", "cannot add printer '" + a[0] + "'");
    noteStoredChange("printer '" + a[0] + "', added" + (setUp ? " and set up by its driver" : ""));
    if (!moved.empty()) {
        std::string names;
        for (const std::string& printer : moved)
            names += (names.empty() ? "'" : ", '") + printer + "'";
        std::printf("driver '%s' now reads '%s' in place of '%s', which changes the model of %s "
                    "%s\n",
                    toUtf8(driver).c_str(), platform::WinPath::toPosix(dataFile).c_str(),
                    before.c_str(), moved.size() == 1 ? "printer" : "printers", names.c_str());
    }
    if (setUp)
        std::printf("printer '%s' added and set up by its driver\n", a[0].c_str());
    else if (!added.server.empty())
        std::printf("printer '%s\\%s' added as a printer of server '%s': the server's spooler "
                    "sets it up, not the driver here, and it has no printer data yet\n",
                    toUtf8(added.server).c_str(), a[0].c_str(), toUtf8(added.server).c_str());
    else
        std::printf("printer '%s' added; its driver is not this module, which sets up only the "
                    "printers it serves\n",
                    a[0].c_str());
    return kExitDone;
}

int printerRemove(const std::string& name) {
    Printer printer(name, PRINTER_ALL_ACCESS);
    if (!printer.handle())
        return noPrinter("printer remove", name);
    return DeletePrinter(printer.handle())
               ? kExitDone
               : notWritten("printer remove", "cannot remove printer '" + name + "'");
}

int printerSetData(const Arguments& a) {
    if (a.size() < 4)
        return usageError("printer set-data", "expects PRINTER NAME TYPE VALUE...");
    std::optional<DWORD> type = parseValueType(a[2]);
    if (!type || (*type != REG_SZ && *type != REG_DWORD && *type != REG_BINARY))
        return usageError("printer set-data", "printer data is sz, dword or binary");
    std::string problem;
    std::optional<std::vector<uint8_t>> data =
        parseValue(*type, Arguments(a.begin() + 3, a.end()), problem);
    if (!data)
        return usageError("printer set-data", problem);
    Printer printer(a[0], PRINTER_ALL_ACCESS);
    if (!printer.handle())
        return noPrinter("printer set-data", a[0]);
    std::u16string name = fromUtf8(a[1]);
    DWORD error = SetPrinterDataW(printer.handle(), name.data(), *type, data->data(),
                                  static_cast<DWORD>(data->size()));
    return error == ERROR_SUCCESS
               ? kExitDone
               : notWritten("printer set-data",
                            "cannot set printer data (error " + std::to_string(error) + ")");
}

int formList() {
    Printer server("", PRINTER_ACCESS_USE);
    std::vector<uint8_t> buffer;
    DWORD needed = 0, returned = 0;
    EnumFormsW(server.handle(), 1, nullptr, 0, &needed, &returned);
    buffer.resize(needed);
    if (!EnumFormsW(server.handle(), 1, buffer.data(), needed, &needed, &returned))
        return commandFailed("form list", "cannot read the forms database");
    auto* forms = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        const char* kind = forms[i].Flags == FORM_BUILTIN   ? "built-in"
                           : forms[i].Flags == FORM_PRINTER ? "printer"
                                                            : "user";
        std::printf("%u\t%s\t%d x %d\t%s\n", i + 1, toUtf8(forms[i].pName).c_str(),
                    forms[i].Size.cx, forms[i].Size.cy, kind);
    }
    return kExitDone;
}

int formAdd(const Arguments& a) {
    if (a.size() < 3 || a.size() > 4 || (a.size() == 4 && a[3] != "--printer"))
        return usageError("form add", "expects NAME WIDTH HEIGHT [--printer] (micrometres)");
    std::optional<long long> width = hostjob::ParseNumber(a[1]),
                             height = hostjob::ParseNumber(a[2]);
    // A form keeps its size as two LONGs of micrometres. Every reason is said at once, so that
    // the next try is not refused for another.
    constexpr long long kMost = 0x7FFFFFFF;
    std::vector<std::string> faults;
    if (a[0].empty())
        faults.emplace_back("its name is empty");
    for (const auto& [which, text, number] :
         {std::tuple{"width", a[1], width}, std::tuple{"height", a[2], height}}) {
        if (number && *number > 0 && *number <= kMost)
            continue;
        faults.push_back(std::string("the ") + which + " '" + text + "' " +
                         (!number       ? "is no number"
                          : *number > 0 ? "exceeds " + std::to_string(kMost)
                                        : "is not positive"));
    }
    if (!faults.empty()) {
        std::string reasons;
        for (const std::string& fault : faults)
            reasons += (reasons.empty() ? "" : fault == faults.back() ? " and " : ", ") + fault;
        return usageError("form add",
                          "cannot add form '" + a[0] + "': " + reasons + ": a form has a name " +
                              "of 1 character or more, and its size is two positive numbers " +
                              "of micrometres, each up to " + std::to_string(kMost) +
                              " (A4 is 210000 297000)");
    }
    std::u16string name = fromUtf8(a[0]);
    auto w = static_cast<LONG>(*width), h = static_cast<LONG>(*height);
    FORM_INFO_1W form{a.size() == 4 ? FORM_PRINTER : FORM_USER, name.data(), {w, h}, {0, 0, w, h}};
    Printer server("", PRINTER_ACCESS_USE);
    if (AddFormW(server.handle(), 1, reinterpret_cast<LPBYTE>(&form)))
        return kExitDone;
    return GetLastError() == ERROR_FILE_EXISTS
               ? commandFailed("form add", "form '" + a[0] + "' exists already")
               : notWritten("form add", "cannot add form '" + a[0] + "'");
}

int formRemove(const std::string& nameText) {
    std::u16string name = fromUtf8(nameText);
    Printer server("", PRINTER_ACCESS_USE);
    if (DeleteFormW(server.handle(), name.data()))
        return kExitDone;
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_FORM_NAME)
        return commandFailed("form remove",
                             "no form '" + nameText + "' (see 'tarnhost form list')");
    if (error == ERROR_INVALID_PARAMETER)
        return commandFailed("form remove", "form '" + nameText + "' is built in");
    return notWritten("form remove", "cannot remove form '" + nameText + "'");
}

} // namespace

int printerCommand(const Arguments& a) {
    if (asksForHelp(a)) {
        std::fputs(kPrinterHelp, stdout);
        return kExitDone;
    }
    std::string action = a.empty() ? "" : a[0];
    Arguments rest(a.begin() + (a.empty() ? 0 : 1), a.end());
    if (action == "list" && rest.empty())
        return printerList();
    if (action == "show" && rest.size() == 1)
        return printerShow(rest[0]);
    if (action == "add")
        return printerAdd(rest);
    if (action == "remove" && rest.size() == 1)
        return printerRemove(rest[0]);
    if (action == "set-data")
        return printerSetData(rest);
    return usageError("printer",
                      "expects list | show NAME | add NAME ... | remove NAME | set-data ...");
}

int formCommand(const Arguments& a) {
    if (asksForHelp(a)) {
        std::fputs(kFormHelp, stdout);
        return kExitDone;
    }
    std::string action = a.empty() ? "" : a[0];
    Arguments rest(a.begin() + (a.empty() ? 0 : 1), a.end());
    if (action == "list" && rest.empty())
        return formList();
    if (action == "add")
        return formAdd(rest);
    if (action == "remove" && rest.size() == 1)
        return formRemove(rest[0]);
    return usageError("form", "expects list | add NAME WIDTH HEIGHT [--printer] | remove NAME");
}
