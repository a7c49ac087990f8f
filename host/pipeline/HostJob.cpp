#include "host/pipeline/HostJob.h"

#include "filters/GPageSpool.h"
#include "host/pipeline/DataFileDamage.h"
#include "host/pipeline/JobFilters.h"
#include "kv/KvCString.h"
#include "model/GState.h"
#include "persist/model/MSpoolFolder.h"
#include "persist/model/MStoreFolder.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Crt.h"
#include "platform/registry/Registry.h"
#include "platform/store/Spooler.h"
#include "winnt40/GDeviceJobBuilder.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/drvrsrvr.h"
#include "winnt40/services/GPrinterContext.h"
#include "winnt40/services/GPrinterKey.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace hostjob {
namespace {

// Why the driver cannot serve the printer, in words that follow "printer 'NAME'": its data
// file's problem, as the driver judges the file.
std::string Unserved(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    std::vector<uint8_t> driver(needed);
    if (needed && GetPrinterDriverW(printer, nullptr, 2, driver.data(), needed, &needed)) {
        const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(driver.data());
        if (info->pDataFile)
            if (std::string problem = dataFileProblem(info->pDataFile); !problem.empty())
                return ": " + problem;
    }
    return ": its driver data cannot be read";
}

} // namespace

std::string FileFailureText(const GJobCommandBuilder& builder) {
    const KvFileFailure& failure = builder.GetFileFailure();
    if (!failure.known())
        return {};
    // A link or another file at the name of a file the job made: the job's own is gone.
    const std::string reason = !failure.notOwn ? std::strerror(failure.systemError)
                               : failure.reading
                                   ? "it is not the file the job made there (a link, or another "
                                     "file put in its place)"
                                   : "something the job did not make stands at its name";
    if (failure.makingFolder)
        return "cannot make the job's spool folder in '" + failure.file + "': " + reason;
    if (failure.reading) {
        if (const DWORD page = GPageSpool::PageNumberOf(failure.file, builder.GetObjectId()))
            return "cannot read page " + std::to_string(page) + " back from the job's spool, '" +
                   failure.file + "': " + reason;
    }
    return std::string(failure.reading ? "cannot read '" : "cannot write '") + failure.file +
           "': " + reason;
}

namespace {

// A printer of the store as the factory sees it when it reads the printer's data.
class StorePrinter : public GPrinterContext {
public:
    StorePrinter(const std::u16string& name, HANDLE handle)
        : name_(name.data(), uint32_t(name.size())), handle_(handle) {}
    const KvWString& GetPrinterName() const override { return name_; }
    HANDLE GetPrinterHandle() const override { return handle_; }
    MPersistentObject* GetSettingsTree() override { return nullptr; }
    GConfiguration* GetConfiguration() override { return nullptr; }

private:
    KvWString name_;
    HANDLE handle_;
};

// The folders the printers of the store spool their jobs in (file system names).
std::set<std::string> SpoolFoldersOfThePrinters(GOSFactory& factory) {
    std::set<std::string> folders;
    HKEY printers = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0,
                      KEY_READ, &printers) != ERROR_SUCCESS)
        return folders;
    for (DWORD i = 0;; ++i) {
        char16_t key[MAX_PATH + 1] = {};
        DWORD length = MAX_PATH + 1;
        if (RegEnumKeyExW(printers, i, key, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        // A printer's key holds its name with each backslash a comma.
        std::u16string name(key, length);
        std::replace(name.begin(), name.end(), u',', u'\\');
        HANDLE handle = nullptr;
        if (!OpenPrinterW(name.data(), &handle, nullptr))
            continue;
        StorePrinter printer(name, handle);
        KvWString directory;
        factory.GetSpoolTempDirectory(directory, printer);
        ClosePrinter(handle);
        bool lost = false;
        const KvCString narrow = directory.toMultiByteText(&lost);
        if (!lost && directory.length() != 0)
            folders.insert(MStoreFolder::FileName(narrow));
    }
    RegCloseKey(printers);
    return folders;
}

} // namespace

void RemoveSpoolLeftovers() {
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return;
    for (const std::string& folder : SpoolFoldersOfThePrinters(*factory))
        MSpoolFolder::RemoveLeftovers(folder);
}

HostJob::~HostJob() {
    if (!runtimeLocale_.empty())
        crt_setlocale(CRT_LC_CTYPE, runtimeLocale_.c_str());
    if (builder_)
        GDriverServer::Instance()->ReleaseDevice(builderCookie_);
    if (printer_)
        ClosePrinter(printer_);
    if (ownsServer_)
        delete GDriverServer::Instance();
    if (ownsFactory_)
        delete GOSFactory::Instance();
}

int HostJob::Open(const std::string& printer, const std::vector<uint8_t>* record,
                  const std::vector<Assignment>& changes, std::string& problem) {
    // Text of the settings (a watermark's) is read in the machine's code page, as the module
    // reads it once its library entry chose the runtime's locale.
    if (const char* before = crt_setlocale(CRT_LC_CTYPE, nullptr))
        runtimeLocale_ = before;
    if (!crt_setlocale(CRT_LC_CTYPE, ".ACP")) {
        // The "C" locale left in its place would print each letter of such a text as '?'.
        problem = "the machine's ANSI code page " + std::to_string(GetACP()) +
                  " cannot be converted: the system has no converter for it";
        return kFailed;
    }
    ownsFactory_ = GOSFactory::Instance() == nullptr;
    if (!GDeviceJobBuilder::OSFactory::Create()) {
        ownsFactory_ = false;
        problem = "the driver's factory cannot be made";
        return kFailed;
    }
    ownsServer_ = GDriverServer::Instance() == nullptr;
    GDriverServer* server = GDriverServer::Create();
    if (!server) {
        ownsServer_ = false;
        problem = "the driver server cannot be made";
        return kFailed;
    }
    std::u16string name = Utf16(printer);
    if (!OpenPrinterW(name.data(), &printer_, nullptr)) {
        printer_ = nullptr;
        problem = "no printer '" + printer + "' (see 'tarnhost printer list')";
        return kFailed;
    }
    const KvWString printerName(name.data(), uint32_t(name.size()));

    // The settings the printer's driver reads from the record, as it does for an
    // application's job, with the changes made as the driver takes them.
    {
        DWORD cookie = 0;
        auto* driver = dynamic_cast<GUIDriver*>(
            server->Lookup(new GPrinterKey(printer_, printerName, 0), cookie));
        if (!driver) {
            if (cookie)
                server->Release(cookie);
            problem = "the driver cannot serve printer '" + printer + "'" + Unserved(printer_);
            return kFailed;
        }
        driver->LoadSettings(record ? reinterpret_cast<const DEVMODEW*>(record->data()) : nullptr);
        const bool taken = ChangeSettings(*driver, changes, settings_, problem);
        server->Release(cookie);
        if (!taken)
            return kUsage;
    }
    // What jobs of killed processes left in the spool folders of the store's printers goes
    // before another job begins: once the job is known to be one, since a request refused as
    // bad usage touches nothing (the store's spool folders are made on the way).
    RemoveSpoolLeftovers();
    if (!settings_) {
        problem = "printer '" + printer + "' has no settings";
        return kFailed;
    }

    DWORD cookie = 0;
    builder_ = dynamic_cast<GDeviceJobBuilder*>(static_cast<GJobCommandBuilder*>(
        server->LookupDevice(new GPrinterKey(printer_, printerName, 0), cookie)));
    if (!builder_) {
        if (cookie)
            server->ReleaseDevice(cookie);
        problem = "the driver cannot serve printer '" + printer + "'" + Unserved(printer_);
        return kFailed;
    }
    builderCookie_ = cookie;
    return kDone;
}

void HostJob::HandOverSettings() { builder_->SetJobSettings(settings_.release()); }

} // namespace hostjob
