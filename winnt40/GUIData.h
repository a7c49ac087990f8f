// The record the property-sheet host hands to every configuration plug-in, and the block each
// of its page records points to. Plug-ins are separate libraries that see exactly these
// layouts: the fields keep their order, and the size field holds the record's own size.
//
// The plug-in entry points take this record; their types are here so that the loader and the
// module's own plug-in agree on them.
#pragma once

#include "platform/ui/PropertySheet.h"

class GDriverInterface;
class MPersistentObject;
struct GSheetContext;
struct GUIData;

// What a plug-in's page procedure calls for every message (GCPSOSUI::DlgProcHook).
using GUIHostHook = LONG(CALLBACK*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    GUIData* data);

struct GUIData {
    // Page kinds.
    static constexpr DWORD kDocumentPages = 3;
    static constexpr DWORD kDevicePages = 4;
    // Access-mode bits.
    static constexpr DWORD kReadOnly = 1;
    static constexpr DWORD kLimited = 2;

    DWORD size;
    GDriverInterface* driver;
    // The settings being edited. A plug-in that puts another composite here owns the one it
    // replaced; the sheet takes the new one over.
    MPersistentObject* settings;
    MPersistentObject* modelRoot;
    HINSTANCE module;
    DWORD pageKind;
    DWORD accessMode;
    GUIHostHook hostHook;
    WORD pageCount;
    WORD reserved;
    // pageCount records, each with its GPageBlock as lParam; null until the pages are asked for.
    PROPSHEETPAGEW* pages;
    GSheetContext* context;
    void* plugin;
    // Copies the record owns.
    WCHAR* driverName;
    WCHAR* printerName;
    WCHAR* portName;
};

// The lParam of each page record.
struct GPageBlock {
    DWORD size;
    // Set when the page's dialog is made.
    HWND window;
    // What the sheet's add-page function answered for the page.
    HPROPSHEETPAGE sheetPage;
    GUIData* data;
    DWORD created;
    DWORD released;
    // The page object of the plug-in that filled the record (the plug-in's own type), which
    // its page procedure finds again through the record.
    void* page;
};

// The configuration plug-in interface ("UI_INTERFACEVERSION" answers kUIInterfaceVersion).
inline constexpr DWORD kUIInterfaceVersion = 2;
using UIInterfaceVersionProc = DWORD(WINAPI*)();
using UIInitializeProc = WORD(WINAPI*)(GUIData* data, DWORD firstPage);
using UIDataProc = WORD(WINAPI*)(GUIData* data);
