// The property-sheet host of one open sheet: it builds the record the configuration plug-ins
// share (GUIData), asks the printer's plug-ins for their pages, adds them to the sheet and
// destroys them again. Its two exported static members serve the pages: the page callback,
// and the hook that every plug-in's page procedure calls with each message.
//
// NonPropPageSheet stands in for the sheet's function when the plug-ins run without a sheet.
#pragma once

#include "winnt40/GExtensionUIManager.h"
#include "winnt40/GSheetContext.h"
#include "winnt40/GUIData.h"
#include "winnt40/LibraryEntry.h"

class GCPSOSUI {
public:
    // The AddPages selector of a run without a sheet.
    static constexpr DWORD kNoSheetRun = 0x789A;
    // The resource library's string the sheet's caption ends with.
    static constexpr UINT kCaptionString = 13620;
    // Longest caption and caption string read, in characters.
    static constexpr int kCaptionLength = 80;

    // A new host makes the next sheet's first page set the caption again.
    GCPSOSUI();
    ~GCPSOSUI();
    GCPSOSUI(const GCPSOSUI&) = delete;
    GCPSOSUI& operator=(const GCPSOSUI&) = delete;

    // Makes the context's GUIData and has the plug-ins make their pages: with the selector
    // kNoSheetRun one page record for the first plug-in, else every plug-in's pages. With a
    // sheet function each page is added to the sheet: the answer is minus the number added (0
    // when none). Without one, the sheet is opened with the context's own function: its
    // result when positive, else 0. 0 when the context is not one.
    LONG AddPages(GSheetContext* context, DWORD selector);
    // The plug-ins destroy their pages; the GUIData goes. 0.
    LONG DestroyPages(GSheetContext* context);

    // The context takes over the settings the plug-ins edit, when one of them put others in
    // the GUIData in place of the ones it was given.
    static void TakeLiveSettings(GSheetContext* context);

    // Exported: the sheet and the plug-ins' pages reach them by name.
    __attribute__((visibility("default"))) static UINT CALLBACK
    PropPageCallback(HWND window, UINT message, PROPSHEETPAGEW* page);
    __attribute__((visibility("default"))) static LONG CALLBACK
    DlgProcHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, GUIData* data);

    GExtensionUIManagerList& Plugins() { return plugins_; }

private:
    GExtensionUIManagerList plugins_;
};

TARN_MODULE_EXPORT LONG_PTR CALLBACK NonPropPageSheet(HANDLE sheet, UINT function,
                                                      LPARAM parameter1, LPARAM parameter2);
