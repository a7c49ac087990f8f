// What the per-printer driver object keeps for one open property sheet (or one run of the
// plug-ins without a sheet): who asks, what is edited, how far the user may change it, and the
// sheet the pages go to. GUIDriver::MakeSheetContext makes it, FreeSheetContext frees it.
#pragma once

#include "platform/ui/PropertySheet.h"

class GDriverInterface;
class MPersistentObject;
struct GOsVersionInfo;
struct GUIData;

struct GSheetContext {
    // Apply states.
    static constexpr WORD kNotApplied = 2;
    static constexpr WORD kApplied = 1;

    DWORD size;
    GDriverInterface* driver;
    // Owned.
    GOsVersionInfo* osVersion;
    // The settings being edited, owned. While pages exist, the record's settings are the live
    // ones (a plug-in may replace them there); the context takes them over (TakeLiveSettings).
    MPersistentObject* settings;
    MPersistentObject* modelRoot;
    HINSTANCE module;
    DWORD pageKind;
    DWORD accessMode;
    HANDLE sheet;
    PFNCOMPROPSHEET sheetFunction;
    // Used only without a sheet function: the sheet is then opened with these.
    HWND parent;
    PFNPROPSHEETUI ownFunction;
    LPARAM parameter;
    WORD applyState;
    WORD reserved;
    GUIData* data;
};
