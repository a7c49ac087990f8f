/*
 * Hosts one property sheet for the printer's configuration plug-ins. AddPages fills a GUIData from
 * the context, has the plug-in list build pages into it, and then either adds each page through
 * the sheet function or opens the sheet itself. DestroyPages tears the pages and the GUIData down
 * again. The page callback and the dialog hook reach that GUIData through each page's GPageBlock.
 * gCaptionDone is shared by every host, so only the first page initialised after a host is
 * constructed extends the caption.
 */
#include "winnt40/GCPSOSUI.h"

#include "platform/kernel/Kernel.h"
#include "winnt40/GDriverBase.h"
#include "winnt40/services/GDriverInterface.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// Only the first page of a sheet extends the sheet's caption; a new host clears it.
std::atomic<bool> gCaptionDone{false};

// A copy the record owns, or null.
WCHAR* CopyName(const KvWString& name) {
    // With nothrow, a failed allocation gives null, which AddPages treats as a missing name.
    auto* copy = new (std::nothrow) WCHAR[name.length() + 1];
    if (!copy)
        return nullptr;
    std::memcpy(copy, name.data(), name.length() * sizeof(WCHAR));
    copy[name.length()] = 0;
    return copy;
}

void FreeData(GUIData* data) {
    delete[] data->driverName;
    delete[] data->printerName;
    delete[] data->portName;
    delete data;
}

// The page block of a page record, when it is one of the GUIData's.
GPageBlock* BlockOf(const PROPSHEETPAGEW* page) {
    // lParam is a GPageBlock only when its size matches and it points back to a GUIData; anything
    // else is ignored.
    auto* block = page ? reinterpret_cast<GPageBlock*>(page->lParam) : nullptr;
    return block && block->size == sizeof(GPageBlock) && block->data ? block : nullptr;
}

// Appends " - " and the resource library's caption string to the sheet's caption.
void ExtendCaption(HWND sheet, GUIData* data) {
    // Only a GDriverBase can load the resource library, so other drivers leave the caption
    // unchanged.
    auto* driver = data->driver ? dynamic_cast<GDriverBase*>(data->driver) : nullptr;
    HMODULE library = driver ? driver->LoadResourceLibrary() : nullptr;
    if (!library)
        return;
    const KvWString text =
        GDriverBase::LoadText(library, GCPSOSUI::kCaptionString, GCPSOSUI::kCaptionLength);
    if (text.length() > 0 && sheet) {
        WCHAR caption[GCPSOSUI::kCaptionLength + 1] = {};
        // GetWindowTextW returns 0 or less on failure, and the title then starts empty.
        const int length = GetWindowTextW(sheet, caption, GCPSOSUI::kCaptionLength + 1);
        std::u16string title(caption, length > 0 ? size_t(length) : 0);
        title += u" - ";
        title.append(text.data(), text.length());
        SetWindowTextW(sheet, title.c_str());
    }
    FreeLibrary(library);
}

} // namespace

// The constructor clears the flag so the next sheet's first page extends its caption again.
GCPSOSUI::GCPSOSUI() { gCaptionDone = false; }

GCPSOSUI::~GCPSOSUI() = default;

LONG GCPSOSUI::AddPages(GSheetContext* context, DWORD selector) {
    if (!context || context->size != sizeof(GSheetContext))
        return 0;
    auto* data = new (std::nothrow) GUIData{};
    if (!data)
        return 0;
    data->size = sizeof(GUIData);
    data->driver = context->driver;
    data->settings = context->settings;
    data->modelRoot = context->modelRoot;
    data->module = context->module;
    data->pageKind = context->pageKind;
    data->accessMode = context->accessMode;
    data->hostHook = &GCPSOSUI::DlgProcHook;
    data->context = context;
    if (GDriverInterface* driver = context->driver) {
        data->driverName = CopyName(driver->GetDriverName());
        data->printerName = CopyName(driver->GetPrinterName());
        data->portName = CopyName(driver->GetPortName());
    }
    // A null driver leaves all three names null, so the GUIData is freed and context->data is
    // never set.
    if (!data->driverName || !data->printerName || !data->portName) {
        FreeData(data);
        return 0;
    }
    context->data = data;

    const DWORD pages =
        selector == kNoSheetRun ? plugins_.InitializeSingle(data, 0) : plugins_.InitializeAll(data);
    // The GUIData stays in the context even when no pages are made; DestroyPages frees it.
    if (pages == 0)
        return 0;
    if (context->sheetFunction) {
        LONG added = 0;
        for (WORD i = 0; i < data->pageCount; ++i) {
            PROPSHEETPAGEW& page = data->pages[i];
            // The callback lets PropPageCallback see each page's creation and release.
            page.dwFlags |= PSP_USECALLBACK;
            page.pfnCallback = &GCPSOSUI::PropPageCallback;
            const LONG_PTR handle = context->sheetFunction(
                context->sheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0);
            // The handle is kept so that PSN_APPLY can report the result for this particular page.
            if (GPageBlock* block = BlockOf(&page))
                block->sheetPage = reinterpret_cast<HPROPSHEETPAGE>(handle);
            if (handle)
                ++added;
        }
        return -added;
    }
    DWORD result = 0;
    const LONG shown =
        CommonPropertySheetUIW(context->parent, context->ownFunction, context->parameter, &result);
    return shown >= 1 ? shown : 0;
}

LONG GCPSOSUI::DestroyPages(GSheetContext* context) {
    if (!context || !context->data)
        return 0;
    GUIData* data = context->data;
    // Plug-ins are destroyed first, then their last settings are taken, and only then is the
    // GUIData freed that holds those settings.
    plugins_.DestroyAll(data);
    // What the plug-ins edited last is what the context keeps.
    TakeLiveSettings(context);
    FreeData(data);
    context->data = nullptr;
    return 0;
}

void GCPSOSUI::TakeLiveSettings(GSheetContext* context) {
    if (context && context->data && context->data->settings &&
        context->data->settings != context->settings)
        context->settings = context->data->settings;
}

UINT CALLBACK GCPSOSUI::PropPageCallback(HWND, UINT message, PROPSHEETPAGEW* page) {
    GPageBlock* block = BlockOf(page);
    if (!block)
        return 0;
    switch (message) {
    case PSPCB_CREATE:
        // Returning nonzero from PSPCB_CREATE lets the page be created.
        block->created = 1;
        return 1;
    case PSPCB_RELEASE:
        TakeLiveSettings(block->data->context);
        block->released = 1;
        return 0;
    default:
        return 0;
    }
}

LONG CALLBACK GCPSOSUI::DlgProcHook(HWND window, UINT message, WPARAM, LPARAM lParam,
                                    GUIData* data) {
    if (!data || !window)
        return 0;
    // After WM_INITDIALOG the page record is read from DWLP_USER; during WM_INITDIALOG itself
    // lParam carries it.
    auto* page = reinterpret_cast<PROPSHEETPAGEW*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!page && message == WM_INITDIALOG)
        page = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
    GPageBlock* block = BlockOf(page);
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        GSheetContext* context = data->context;
        if (header && header->code == PSN_APPLY && context && block) {
            context->applyState = GSheetContext::kApplied;
            if (context->sheetFunction)
                context->sheetFunction(context->sheet, CPSFUNC_SET_RESULT,
                                       reinterpret_cast<LPARAM>(block->sheetPage), CPSUI_OK);
        }
    } else if (message == WM_INITDIALOG) {
        // exchange returns the old value, so only the first page initialised since the flag was
        // cleared extends the caption.
        if (!gCaptionDone.exchange(true))
            ExtendCaption(GetParent(window), data);
        if (block)
            block->window = window;
    }
    return 0;
}

// Gives back the first parameter unchanged, whatever function is requested.
LONG_PTR CALLBACK NonPropPageSheet(HANDLE, UINT, LPARAM parameter1, LPARAM) { return parameter1; }
