// The sheet host's record as a UI session sees it: the session of a configuration plug-in is
// made over the GUIData the property-sheet host handed to the plug-in's UI_INITIALIZE.
#pragma once

#include "kv/KvWString.h"
#include "ui/framework/GUISessionHost.h"

struct GUIData;

class GUIDataSessionHost : public GUISessionHost {
public:
    // Keeps the record (not owned), which must outlive the host, and copies its names.
    explicit GUIDataSessionHost(GUIData& data);
    GUIDataSessionHost(const GUIDataSessionHost&) = delete;
    GUIDataSessionHost& operator=(const GUIDataSessionHost&) = delete;

    GUIDriver* DriverObject() override;
    MPersistentObject* Capabilities() override;
    MPersistentObject* Settings() override;
    // The record and its sheet context both take `fresh` at once, so that an OK after the
    // reset commits what the session edits, never the composite the caller deletes.
    MPersistentObject* ReplaceSettings(MPersistentObject* fresh) override;
    DWORD AccessMode() override;
    bool CallHostHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                      LRESULT& result) override;
    const KvWString& PrinterName() override { return printerName_; }
    const KvWString& DriverName() override { return driverName_; }

    GUIData& Data() { return data_; }

private:
    GUIData& data_;
    KvWString printerName_;
    KvWString driverName_;
};
