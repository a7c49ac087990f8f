// The per-printer object's answers to the spooler's printer events, to a driver upgrade and
// to the check before a job is sent: the printer's stored data is prepared at setup
// (settings, setting objects, default watermarks, forms, the mini-installer and, when the
// settings ask for it, a device query), a printer connection's font data files come from the
// print server, stored data is carried forward at upgrade, and a record that cannot be
// printed is refused with the reason in words.
#include "fonts/storage/FontLocations.h"
#include "model/GConfiguration.h"
#include "model/ModelKeys.h"
#include "platform/kernel/FileSearch.h"
#include "platform/kernel/Kernel.h"
#include "platform/store/DriverUi.h"
#include "winnt40/GDevMode.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/SettingsLookup.h"
#include "winnt40/services/GMiniInstallerClient.h"
#include "winnt40/services/GPrinterDataAccessor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int kFontLocationOfConfiguration = 6;
constexpr char16_t kQuickSetPool[] = u"QuicksetPool";
// The setup waits for the spooler to settle.
constexpr DWORD kSetupPause = 3000;
// The print server's driver directory, after the server's name.
constexpr char16_t kServerDriverDirectory[] = u"\\print$\\w32x86\\2\\";

// The resource strings of the reasons a record cannot be printed.
constexpr UINT kInvalidRecordText = 12001;
constexpr UINT kInvalidResolutionText = 12002;
constexpr UINT kPaperSizeText = 12003;
constexpr UINT kTrayText = 12004;
constexpr UINT kDuplexText = 12005;
constexpr UINT kCollationText = 12006;
constexpr DWORD kSmallestMessageBuffer = 256;

UINT ReasonText(DWORD reason) {
    switch (reason) {
    case 2:
    case 4:
    case 8:
    case 12:
    case 0x10000:
        return kPaperSizeText;
    case 512:
        return kTrayText;
    case 4096:
        return kDuplexText;
    case 32768:
        return kCollationText;
    case 1024:
    case 8192:
    case 9216:
        return kInvalidResolutionText;
    default:
        return kInvalidRecordText;
    }
}

HANDLE OpenByName(const KvWString& name, DWORD access) {
    std::u16string printer(name.data(), name.length());
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE handle = nullptr;
    return OpenPrinterW(printer.data(), &handle, access ? &defaults : nullptr) ? handle : nullptr;
}

} // namespace

std::u16string GUIDriver::ServerDriverDirectory(const KvWString& printerName) {
    std::u16string name(printerName.data(), printerName.length());
    if (name.size() < 2 || name[0] != u'\\' || name[1] != u'\\')
        return {};
    const size_t third = name.find(u'\\', 2);
    return name.substr(0, third) + kServerDriverDirectory;
}

// --- Printer events -----------------------------------------------------------------------------

BOOL GUIDriver::PrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM parameter) {
    switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION:
        return OnAddConnection(flags, parameter);
    case PRINTER_EVENT_DELETE_CONNECTION:
        return OnDeleteConnection(flags, parameter);
    case PRINTER_EVENT_INITIALIZE:
        return OnInitialize(flags, parameter);
    case PRINTER_EVENT_DELETE:
        return OnDelete(flags, parameter);
    case PRINTER_EVENT_CACHE_REFRESH:
        return OnCacheRefresh(flags, parameter);
    case PRINTER_EVENT_CACHE_DELETE:
        return OnCacheDelete(flags, parameter);
    default:
        return OnOtherEvent(printerName, event, flags, parameter);
    }
}

BOOL GUIDriver::OnAddConnection(DWORD, LPARAM) {
    CopyFilesFromServer();
    return 1;
}

BOOL GUIDriver::OnDeleteConnection(DWORD, LPARAM) { return 1; }

BOOL GUIDriver::OnDelete(DWORD, LPARAM) { return 1; }

BOOL GUIDriver::OnCacheRefresh(DWORD, LPARAM) {
    CopyFilesFromServer();
    return 1;
}

BOOL GUIDriver::OnCacheDelete(DWORD, LPARAM) { return 1; }

BOOL GUIDriver::OnOtherEvent(LPWSTR, int, DWORD, LPARAM) { return 0; }

BOOL GUIDriver::OnInitialize(DWORD, LPARAM) {
    HANDLE opened = OpenByName(GetPrinterName(), PRINTER_ALL_ACCESS);
    if (!opened)
        return 0;
    HANDLE former = printerHandle_;
    printerHandle_ = opened;
    BOOL answer = 0;
    ApplyFontLocation();
    if (LoadSettings(nullptr) == 1) {
        MPersistentObject* settings = GetDocumentSettings();
        CreateDefaultWatermarks(settings);
        {
            // The mini-installer works on the printer while it is set up, and stops here.
            GMiniInstallerClient installer(GetPrinterName(), opened);
            MPersistentObject* job = settings ? settings->FindByKey(keys::kJobSection) : nullptr;
            if (ValueOr(job, keys::kQueryAtSetup, 0) == 1)
                QueryDevice(0);
            if (settings)
                CommitSettings(settings, 1);
            SynchronizeForms();
        }
        answer = 1;
    }
    ClosePrinter(opened);
    printerHandle_ = former;
    Sleep(kSetupPause);
    return answer;
}

void GUIDriver::ApplyFontLocation() {
    const GStringAttribute* location =
        FindSetting<GStringAttribute>(GetConfiguration(), keys::kFontLocationText);
    if (!location || location->GetValue().length() == 0)
        return;
    if (ValueOr(GetConfiguration(), keys::kMassStorageFonts, 0) != 0)
        SetMassStorageFontsEnabled(1, *this);
    SetFontLocationPath(*this, kFontLocationOfConfiguration,
                        KvWString(location->GetValue(), KvWString::multiByte));
}

void GUIDriver::CopyFilesFromServer() {
    HANDLE opened = OpenByName(GetPrinterName(), 0);
    if (!opened)
        return;
    HANDLE former = printerHandle_;
    printerHandle_ = opened;
    const std::u16string directory = ServerDriverDirectory(GetPrinterName());
    for (int index = 0; index < kFontLocationCount && !directory.empty(); ++index) {
        const KvWString local = GetFontLocationPath(*this, index);
        if (local.length() == 0)
            continue;
        const std::u16string path(local.data(), local.length());
        const std::u16string file = path.substr(path.find_last_of(u'\\') + 1);
        // A file that does not come leaves that location as it was; the others still come.
        if (!file.empty())
            (void)CopyFileW((directory + file).c_str(), path.c_str(), FALSE);
    }
    ClosePrinter(opened);
    printerHandle_ = former;
}

// --- Upgrade ------------------------------------------------------------------------------------

BOOL GUIDriver::UpgradePrinter(DWORD level, LPBYTE info) {
    if (level != 1 || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The printer's data is read and written through a handle with all access.
    HANDLE opened = OpenByName(GetPrinterName(), PRINTER_ALL_ACCESS);
    if (!opened) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HANDLE former = printerHandle_;
    printerHandle_ = opened;

    bool complete = false;
    if (std::unique_ptr<MPersistentObject> options(LoadSettingObject(keys::kInstalledOptions));
        options) {
        // A device the user switched off stays off; the others are in use.
        for (int index = kFirstDimmLocation; index <= kLastDimmLocation; ++index)
            if (GetMassStorageDeviceState(*this, index) != kMassStorageOff)
                SetMassStorageDeviceState(*this, index, kMassStorageInUse);
        std::unique_ptr<MPersistentObject> watermarks(LoadSettingObject(keys::kWatermarkSection));
        std::unique_ptr<MPersistentObject> registry(LoadSettingObject(keys::kExtensionRegistry));
        complete = watermarks && registry;
        GPrinterDataAccessor data(*this);
        if (std::unique_ptr<MPersistentObject> pool(data.RestoreObject(KvWString(kQuickSetPool)));
            pool)
            data.StoreObject(KvWString(kQuickSetPool), *pool);
    }

    std::unique_ptr<GDevMode> record(new (std::nothrow) GDevMode(this, opened));
    if (record && !record->IsLoadedFromPrinter() && !complete) {
        DWORD needed = 0;
        GetPrinterW(opened, 2, nullptr, 0, &needed);
        std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1);
        auto* printer = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        const bool read =
            needed >= sizeof(PRINTER_INFO_2W) &&
            GetPrinterW(opened, 2, reinterpret_cast<LPBYTE>(printer), needed, &needed);
        std::unique_ptr<MPersistentObject> defaults(GetDefaultSettings());
        if (defaults)
            CommitSettings(defaults.get(), 1);
        if (read && printer->pDevMode)
            record->LoadFromRecord(printer->pDevMode);
    }
    ClosePrinter(opened);
    printerHandle_ = former;
    return 1;
}

// --- The job check ------------------------------------------------------------------------------

BOOL GUIDriver::DevQueryPrintEx(DEVQUERYPRINT_INFO* info) {
    if (!info || info->cbSize != sizeof(DEVQUERYPRINT_INFO) || info->Level != 1 || !info->hPrinter)
        return 0;
    if (!info->pDevMode)
        return 1;
    if (!LoadSettings(nullptr) || !record_)
        return 0;
    MPersistentObject* settings = GetDocumentSettings();
    if (!settings)
        return 0;
    ApplyDeviceSettings(nullptr);
    DWORD reason = 0;
    if (record_->ValidatePublic(info->pDevMode, settings, 0, reason))
        return 1;

    HMODULE library = LoadResourceLibrary();
    const KvWString text = LoadText(library, ReasonText(reason),
                                    int(std::max(info->cchErrorStr, kSmallestMessageBuffer)));
    if (library)
        FreeLibrary(library);
    // A caller without room gets no text, only the room it needs.
    const bool room = info->pszErrorStr && info->cchErrorStr >= 1;
    if (text.length() != 0) {
        if (room) {
            const DWORD n = std::min<DWORD>(text.length(), info->cchErrorStr - 1);
            std::memcpy(info->pszErrorStr, text.data(), n * sizeof(WCHAR));
            info->pszErrorStr[n] = 0;
        }
        info->cchNeeded = text.length() + 1;
    } else if (room) {
        info->pszErrorStr[0] = 0;
        info->cchNeeded = 1;
    }
    return 0;
}
