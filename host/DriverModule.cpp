/*
 * Gives the host the module loaded beside it and a spooler printer open for an object's life, with
 * the printer's spooler name, its driver's data file and whether that driver's configuration file
 * is the module. openServedPrinter joins opening with that check, asOneChange runs module calls as
 * one change of the machine's store, and unservedPrinter picks the failure message from the data
 * file's problem when there is one.
 */
#include "host/DriverModule.h"
#include "host/HostText.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ModuleInfo.h"
#include "platform/store/Machine.h"

#include <cstdio>
#include <strings.h>

DriverModule::DriverModule() {
    const std::u16string path = besideHost(TARN_MODULE_FILE);
    module_ = LoadLibraryW(path.c_str());
    if (!module_)
        error_ = "cannot load " + toUtf8(path) + ": " + platform::ModuleInfo::lastLoadError();
}

DriverModule::~DriverModule() {
    if (module_)
        FreeLibrary(module_);
}

OpenedPrinter::OpenedPrinter(const std::string& name, DWORD access) : name_(fromUtf8(name)) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    // On failure the handle is reset, so handle() reports it and the destructor skips
    // ClosePrinter; name_ keeps the given name.
    if (!OpenPrinterW(name_.data(), &handle_, &defaults)) {
        handle_ = nullptr;
        return;
    }
    DWORD needed = 0;
    // The first call, with no buffer, only learns the size; a size of zero leaves the given name.
    GetPrinterW(handle_, 2, nullptr, 0, &needed);
    std::vector<uint8_t> info(needed);
    if (needed && GetPrinterW(handle_, 2, info.data(), needed, &needed))
        name_ = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrinterName;
    needed = 0;
    GetPrinterDriverW(handle_, nullptr, 2, nullptr, 0, &needed);
    std::vector<uint8_t> driver(needed);
    if (needed && GetPrinterDriverW(handle_, nullptr, 2, driver.data(), needed, &needed)) {
        const auto* d = reinterpret_cast<DRIVER_INFO_2W*>(driver.data());
        if (d->pDataFile)
            dataFile_ = d->pDataFile;
        std::string config = d->pConfigFile ? toUtf8(d->pConfigFile) : "";
        config = config.substr(config.find_last_of("\\/") + 1);
        servedByModule_ = strcasecmp(config.c_str(), TARN_MODULE_FILE) == 0;
    }
}

OpenedPrinter::~OpenedPrinter() {
    if (handle_)
        ClosePrinter(handle_);
}

std::u16string besideHost(const std::string& file) {
    WCHAR self[4096];
    DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    std::u16string path(self, n);
    return path.substr(0, path.find_last_of(u'\\') + 1) + fromUtf8(file);
}

int openServedPrinter(const std::string& command, const std::string& name, DWORD access,
                      std::unique_ptr<OpenedPrinter>& printer) {
    // Made even when opening fails, so the caller holds the object either way.
    printer = std::make_unique<OpenedPrinter>(name, access);
    if (!printer->handle())
        return commandFailed(command, "no printer '" + name + "' (see 'tarnhost printer list')");
    if (!printer->servedByModule())
        return commandFailed(command,
                             "printer '" + name + "' has another driver than " + TARN_MODULE_FILE);
    return kExitDone;
}

std::string asOneChange(const std::function<void()>& calls) {
    // The store answers whether it kept every write of the change: a refused one is its own to
    // count.
    const bool kept = machine::writeTogetherFromFirstWrite([&calls] {
        calls();
        // The calls report nothing; whether the change was kept is the store's answer alone.
        return true;
    });
    if (kept)
        return {};
    const std::string why = machine::storeRefusal();
    return why.empty() ? "the store did not keep it" : why;
}

std::string notStored(const std::string& why) {
    return "the driver's changes were not stored, none of them: " + why;
}

int unservedPrinter(const std::string& command, const OpenedPrinter& printer,
                    const std::string& given, const std::string& otherwise) {
    // Only a printer whose driver names a data file is checked; an empty problem falls through to
    // the command's own message.
    if (const std::string problem =
            printer.dataFile().empty() ? std::string() : dataFileProblem(printer.dataFile());
        !problem.empty())
        return commandFailed(command,
                             "the driver cannot serve printer '" + given + "': " + problem);
    return commandFailed(command, otherwise);
}
