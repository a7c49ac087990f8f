// What a UI session asks of the property sheet it serves: the shared record the sheet host
// hands to every configuration plug-in, and the sheet context that owns the settings being
// edited. The sheet host implements it over its record; the session never sees the record's
// layout, so the framework stays below the host's own files.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

class GUIDriver;
class MPersistentObject;

class GUISessionHost {
public:
    virtual ~GUISessionHost() = default;

    // The per-printer driver object of the sheet.
    virtual GUIDriver* DriverObject() = 0;
    // The capability composite: the configuration of the printer's model.
    virtual MPersistentObject* Capabilities() = 0;
    // The settings composite being edited.
    virtual MPersistentObject* Settings() = 0;
    // The sheet edits and commits `fresh` from now on, in the shared record and in the sheet
    // context alike. Answers the composite it held until now, which the caller deletes: the
    // context must never commit a composite that is gone.
    virtual MPersistentObject* ReplaceSettings(MPersistentObject* fresh) = 0;
    // The access-mode word: bit 0 read-only, bit 1 restricted.
    virtual DWORD AccessMode() = 0;
    // Calls the sheet host's hook with the message; false, calling nothing, when the record
    // holds no hook.
    virtual bool CallHostHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) = 0;
    virtual const KvWString& PrinterName() = 0;
    virtual const KvWString& DriverName() = 0;
};
