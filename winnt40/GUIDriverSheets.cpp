// The property sheets of the per-printer driver object, and the plug-ins' conversion of the
// configuration into settings.
#include "winnt40/GUIDriver.h"

#include "model/GConfiguration.h"
#include "model/GOsVersionInfo.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/MessageBox.h"
#include "winnt40/GCPSOSUI.h"
#include "winnt40/GDevMode.h"
#include "winnt40/GExtensionLoader.h"
#include "winnt40/GSheetContext.h"
#include "winnt40/nt40qddi.h"
#include "winnt40/services/GDeviceQueryRegistry.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The printer-data value a document sheet writes to learn whether its handle may change the
// printer's data.
constexpr char16_t kSheetWriteTest[] = u"RegWriteTest";
// Before NT 5 a printer on a server never took settings from a sheet of this machine.
constexpr DWORD kFirstMajorVersion = 5;
// Compared against the upper-cased path of the running executable as a substring, so any path that
// contains this name counts.
constexpr char16_t kExplorer[] = u"EXPLORER.EXE";

// A failed GetModuleFileNameW returns 0 and leaves an empty string, which never matches. Only
// ASCII a to z are upper-cased; other characters are compared as they are.
bool RunsInExplorer() {
    WCHAR path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // On truncation GetModuleFileNameW reports MAX_PATH, so the length is capped there to stay
    // inside the buffer.
    std::u16string module(path, std::min<DWORD>(length, MAX_PATH));
    for (char16_t& c : module)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return module.find(kExplorer) != std::u16string::npos;
}

// A copy the GUIData owns, or null.
WCHAR* CopyName(const KvWString& name) {
    // The caller releases the copy with delete[], as ConfigurationToSettings does. A null return
    // makes that caller skip the plug-ins.
    auto* copy = new (std::nothrow) WCHAR[name.length() + 1];
    if (!copy)
        return nullptr;
    std::memcpy(copy, name.data(), name.length() * sizeof(WCHAR));
    copy[name.length()] = 0;
    return copy;
}

// The module's string, or the same text when the module's strings cannot be had.
std::u16string ModuleText(UINT id, const char16_t* fallback) {
    GOSFactory* factory = GOSFactory::Instance();
    WCHAR buffer[256] = {};
    // LoadStringW gives 0 for a missing string, and the length is set to 0 when there is no
    // factory. Both cases fall back to the given text, which is capped at 255 characters by the
    // buffer.
    const int length =
        factory ? LoadStringW(factory->GetModuleHandle(), id, buffer, int(std::size(buffer))) : 0;
    return length > 0 ? std::u16string(buffer, size_t(length)) : std::u16string(fallback);
}

} // namespace

// --- Contexts ------------------------------------------------------------------------------------

GSheetContext* GUIDriver::MakeSheetContext() {
    // The context owns osVersion and settings, because FreeSheetContext deletes both. If either is
    // missing, everything built so far is freed and null is returned. With no factory, the version
    // stays default-constructed and module is null.
    GOSFactory* factory = GOSFactory::Instance();
    auto* context = new (std::nothrow) GSheetContext{};
    if (!context)
        return nullptr;
    context->size = sizeof(GSheetContext);
    context->driver = this;
    context->osVersion = new (std::nothrow) GOsVersionInfo;
    if (context->osVersion && factory)
        factory->GetOsVersion(*context->osVersion);
    context->settings = GetCurrentSettings();
    if (!context->settings || !context->osVersion) {
        FreeSheetContext(context);
        return nullptr;
    }
    // Tells the pages whether a device query can run: 1 when at least one registered query handler
    // supports the capability, else 0. A missing attribute, or one that is not a value attribute,
    // is skipped.
    if (auto* status =
            MClassCast<GValueAttribute>(context->settings->FindByKey(keys::kDeviceQueryStatus)))
        status->SetValue(
            GDeviceQueryRegistry::Instance().CountSupporting(kDeviceQueryCapability) ? 1 : 0);
    context->modelRoot = GetModelRoot();
    context->module = factory ? factory->GetModuleHandle() : nullptr;
    context->applyState = GSheetContext::kNotApplied;
    return context;
}

// Accepts null. It frees only what the context owns; driver, modelRoot and module are left alone.
void GUIDriver::FreeSheetContext(GSheetContext* context) {
    if (!context)
        return;
    delete context->osVersion;
    delete context->settings;
    delete context;
}

// The previous sheet is closed first, so at most one context and host are live. If either
// allocation fails, false is returned and whichever part was made is kept until the next
// CloseSheet.
bool GUIDriver::OpenSheet(PROPSHEETUI_INFO& info, DWORD pageKind) {
    CloseSheet();
    sheetContext_ = MakeSheetContext();
    sheetHost_.reset(new (std::nothrow) GCPSOSUI);
    if (!sheetContext_ || !sheetHost_)
        return false;
    sheetContext_->sheet = info.hComPropSheet;
    sheetContext_->sheetFunction = info.pfnComPropSheet;
    sheetContext_->pageKind = pageKind;
    sheetContext_->accessMode = 0;
    // Clearing the flag lets the new sheet commit again after an earlier failure.
    sheetCommitFailed_ = false;
    return true;
}

void GUIDriver::CloseSheet() {
    // The pages are destroyed while the context they use still exists. A null host is skipped and
    // FreeSheetContext takes null, so this also works when nothing is open.
    if (sheetHost_)
        sheetHost_->DestroyPages(sheetContext_);
    sheetHost_.reset();
    FreeSheetContext(sheetContext_);
    sheetContext_ = nullptr;
}

// The checks go in order: no permission gives read-only, advanced gives limited, and user default
// gives full access (0). Otherwise, a test write to the printer's data decides between full and
// limited. If the present handle fails, an all-access handle is opened and the write is tried
// again.
DWORD GUIDriver::DocumentSheetAccess(DWORD mode) {
    if (mode & kNoPermission)
        return GUIData::kReadOnly;
    if (mode & kAdvanced)
        return GUIData::kLimited;
    if (mode & kUserDefault)
        return 0;
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return GUIData::kLimited;
    GOsVersionInfo version;
    factory->GetOsVersion(version);
    // The major version is the high word, e.g. 0x00040000 >> 16 = 4, which is below 5 and gives
    // limited access.
    if (IsRemotePrinter() && ((version.version >> 16) < kFirstMajorVersion || !RunsInExplorer()))
        return GUIData::kLimited;
    const KvWString value(kSheetWriteTest);
    if (factory->SetPrinterDataString(*this, value, value))
        return 0;
    if (!OpenAllAccessHandle())
        return GUIData::kLimited;
    // On success the all-access handle stays in use. The DESTROY reason of the document sheet
    // releases it.
    UseAllAccessHandle(1);
    if (factory->SetPrinterDataString(*this, value, value))
        return 0;
    UseAllAccessHandle(0);
    CloseAllAccessHandle();
    return GUIData::kLimited;
}

void GUIDriver::FillSheetHeader(PROPSHEETUI_INFO_HEADER& header, WORD flags, LPWSTR title,
                                ULONG_PTR icon) {
    GOSFactory* factory = GOSFactory::Instance();
    header.Flags = flags;
    if (!title) {
        // A caller that named no printer still sees which printer it is.
        sheetTitle_.assign(GetPrinterName().data(), GetPrinterName().length());
        title = sheetTitle_.data();
    }
    header.pTitle = title;
    header.hInst = factory ? factory->GetModuleHandle() : nullptr;
    header.IconID = icon;
}

bool GUIDriver::CommitSheet(bool store, bool printerData, const std::function<bool()>& write) {
    // Once a commit has failed, every later one is refused until OpenSheet clears the flag.
    if (!sheetContext_ || sheetCommitFailed_)
        return false;
    GCPSOSUI::TakeLiveSettings(sheetContext_);
    // Cleared so that, for a commit without printer data, only a flag raised during this
    // CommitSettings call counts as done.
    modelCommitted_ = false;
    const bool committed =
        sheetContext_->settings && (CommitSettings(sheetContext_->settings, store ? 1 : 0) ||
                                    (!printerData && modelCommitted_));
    // The write step runs only after the settings are committed. Either failure shows the error
    // box once and reports false.
    if (committed && write())
        return true;
    sheetCommitFailed_ = true;
    const std::u16string text =
        ModuleText(kCommitFailedText, u"Не удалось сохранить параметры принтера.");
    const std::u16string caption = ModuleText(kCommitFailedCaption, u"Параметры принтера");
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    return false;
}

// --- The document sheet
// ----------------------------------------------------------------------------

LONG GUIDriver::DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter) {
    // With no info there is no sheet, and the parameter itself is the header. A null header gives
    // -1.
    if (!info) {
        auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(parameter);
        return header ? DocumentPropertiesNoUI(*header) : -1;
    }
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
    if (!header)
        return -1;
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
        // The input record is used only when the caller asks to modify it; otherwise the settings
        // load without one.
        LoadSettings(header->fMode & kModify ? header->pdmIn : nullptr);
        LONG added = 0;
        if (OpenSheet(*info, GUIData::kDocumentPages)) {
            sheetContext_->accessMode = DocumentSheetAccess(header->fMode);
            added = sheetHost_->AddPages(sheetContext_, 0);
        }
        info->Result = 0;
        // Success means that pages were added. Result is 0 in every case.
        return added != 0 ? 1 : 0;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* sheetHeader = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(parameter);
        if (!sheetHeader)
            return 0;
        const WORD flags =
            kSheetHeaderFlags | (header->fMode & kUserDefault ? PSUIHDRF_DEFTITLE : 0);
        FillSheetHeader(*sheetHeader, flags, header->pszPrinterName, 0);
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
        CloseSheet();
        // Releases the all-access handle that DocumentSheetAccess may have left in use.
        if (allAccess_) {
            UseAllAccessHandle(0);
            CloseAllAccessHandle();
        }
        return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
        auto* result = reinterpret_cast<SETRESULT_INFO*>(parameter);
        if (!result)
            return 0;
        LRESULT answer = result->Result;
        if (answer == CPSUI_OK && sheetContext_) {
            // Settings are stored only when the access mode has neither of its two low bits set,
            // as with the 0 that DocumentSheetAccess gives for full access.
            const bool store = (sheetContext_->accessMode & 3) == 0;
            const bool written = CommitSheet(store, false, [&] {
                // With no update or copy asked for, or no output record, there is nothing to
                // write, so the commit alone decides.
                if (!(header->fMode & (kUpdate | kCopy)) || !header->pdmOut)
                    return true;
                return record_ && record_->WriteRecord(header->pdmOut);
            });
            if (!written)
                answer = CPSUI_CANCEL;
        }
        info->Result = ULONG_PTR(answer);
        return 1;
    }
    default:
        return 0;
    }
}

// --- The device sheet
// ------------------------------------------------------------------------------

LONG GUIDriver::DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter) {
    // The device sheet has no path without a sheet: a null info or header gives -1.
    auto* header = info ? reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit) : nullptr;
    if (!header)
        return -1;
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
        LoadSettings(nullptr);
        if (OpenSheet(*info, GUIData::kDevicePages)) {
            // The device sheet never gets full access. It is read-only without permission and
            // limited otherwise, and only read-only stops the commit.
            sheetContext_->accessMode =
                header->Flags & DPS_NOPERMISSION ? GUIData::kReadOnly : GUIData::kLimited;
            // The page count is ignored, and INIT reports 1 even when OpenSheet failed.
            sheetHost_->AddPages(sheetContext_, 0);
        }
        info->Result = 0;
        return 1;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* sheetHeader = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(parameter);
        if (!sheetHeader)
            return 0;
        FillSheetHeader(*sheetHeader, kSheetHeaderFlags, header->pszPrinterName, kDeviceSheetIcon);
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
        CloseSheet();
        return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
        auto* result = reinterpret_cast<SETRESULT_INFO*>(parameter);
        if (!result)
            return 0;
        LRESULT answer = result->Result;
        // Passing true for printer data means the modelCommitted_ fallback cannot count, so
        // CommitSettings itself must succeed before the default record is written.
        if (answer == CPSUI_OK && sheetContext_ &&
            !(sheetContext_->accessMode & GUIData::kReadOnly) &&
            !CommitSheet(true, true, [&] { return WritePrinterDefaultRecord() != 0; }))
            answer = CPSUI_CANCEL;
        info->Result = ULONG_PTR(answer);
        return 1;
    }
    default:
        return 0;
    }
}

// The header names no printer, so FillSheetHeader shows this printer's own name. The call succeeds
// only when the sheet ran and its result is positive.
BOOL GUIDriver::PrinterProperties(HWND window, HANDLE printer) {
    DEVICEPROPERTYHEADER header{};
    header.cbSize = WORD(sizeof header);
    header.Flags = 0;
    header.hPrinter = printer;
    header.pszPrinterName = nullptr;
    DWORD result = 1;
    const LONG shown = CommonPropertySheetUIW(window, DrvDevicePropertySheets,
                                              reinterpret_cast<LPARAM>(&header), &result);
    return shown > 0 && LONG(result) > 0 ? 1 : 0;
}

// --- Plug-ins without a sheet ------------------------------------------------------------------

BOOL GUIDriver::RunPluginsWithoutSheet() {
    // Runs the plug-ins through the same host with no common sheet. The module handle stands in
    // for the sheet and NonPropPageSheet for its function, and the pages are destroyed right away.
    // It always reports 1.
    GSheetContext* context = MakeSheetContext();
    auto host = std::unique_ptr<GCPSOSUI>(new (std::nothrow) GCPSOSUI);
    if (context && host) {
        GOSFactory* factory = GOSFactory::Instance();
        context->sheet = factory ? factory->GetModuleHandle() : nullptr;
        context->sheetFunction = NonPropPageSheet;
        context->pageKind = GUIData::kDocumentPages;
        context->accessMode = 0;
        host->AddPages(context, GCPSOSUI::kNoSheetRun);
        host->DestroyPages(context);
    }
    host.reset();
    FreeSheetContext(context);
    // The plug-ins may have opened the all-access handle through DocumentSheetAccess-style paths,
    // so it is released here as after a sheet.
    if (allAccess_) {
        UseAllAccessHandle(0);
        CloseAllAccessHandle();
    }
    return 1;
}

// Plug-ins run only when all three name copies exist. The copies are freed afterwards, and
// delete[] on a null copy does nothing. The result is 1 when the plug-ins report a change.
BOOL GUIDriver::ConfigurationToSettings() {
    MPersistentObject* settings = GetDocumentSettings();
    if (!settings)
        return 0;
    GOSFactory* factory = GOSFactory::Instance();
    GUIData data{};
    data.size = sizeof data;
    data.driver = this;
    data.settings = settings;
    data.modelRoot = GetModelRoot();
    data.module = factory ? factory->GetModuleHandle() : nullptr;
    data.driverName = CopyName(GetDriverName());
    data.printerName = CopyName(GetPrinterName());
    data.portName = CopyName(GetPortName());
    BOOL changed = 0;
    if (data.driverName && data.printerName && data.portName) {
        GExtensionUIManagerList plugins;
        changed = plugins.ConfigToSettingsAll(&data) != 0 ? 1 : 0;
    }
    delete[] data.driverName;
    delete[] data.printerName;
    delete[] data.portName;
    return changed;
}

// --- Driver extensions ---------------------------------------------------------------------------

WORD GUIDriver::RegisterExtension(const char* name, DWORD argument) {
    // With an empty or null name, nothing is registered and the configured support value is
    // returned. With a name, the result is unsupported when that value is 0 or there is no
    // extension list. An argument of 0 registers; any other value unregisters.
    const bool named = name && name[0];
    if (!IsRemotePrinter())
        TestRegistryWrite();
    LoadSettings(nullptr);
    SetDeviceState(GetCurrentSettings());
    GConfiguration* configuration = GetConfiguration();
    auto* support =
        configuration
            ? MClassCast<GValueAttribute>(configuration->FindByKey(keys::kExtensionSupport))
            : nullptr;
    // The support value is cut to 16 bits.
    const WORD value = support ? WORD(support->GetValue()) : 0;
    WORD answer = value;
    if (named) {
        if (value == 0 || !extensions_)
            answer = kExtUnsupported;
        else
            answer = argument == 0 ? extensions_->RegisterExtension(name)
                                   : extensions_->UnregisterExtension(name);
        // Only a successful change is committed into the device state and written as the printer's
        // default record.
        if (answer == kExtOk && GetDeviceState() && CommitSettings(GetDeviceState(), 1))
            WritePrinterDefaultRecord();
    }
    if (allAccess_) {
        UseAllAccessHandle(0);
        CloseAllAccessHandle();
    }
    return answer;
}
