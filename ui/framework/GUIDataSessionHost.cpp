/*
 * Adapts the sheet host's GUIData record to the session host interface: each method reads or
 * writes the record's fields, and the printer and driver names are copied once, at construction.
 */
#include "ui/framework/GUIDataSessionHost.h"

#include "model/GConfiguration.h"
#include "winnt40/GSheetContext.h"
#include "winnt40/GUIData.h"
#include "winnt40/GUIDriver.h"

namespace {

KvWString NameOf(const WCHAR* name) { return name ? KvWString(name) : KvWString(); }

} // namespace

GUIDataSessionHost::GUIDataSessionHost(GUIData& data)
    : data_(data), printerName_(NameOf(data.printerName)), driverName_(NameOf(data.driverName)) {}

GUIDriver* GUIDataSessionHost::DriverObject() {
    // Null when the record holds no driver or when its driver is not a GUIDriver.
    return data_.driver ? dynamic_cast<GUIDriver*>(data_.driver) : nullptr;
}

MPersistentObject* GUIDataSessionHost::Capabilities() {
    // The configuration of the model the record holds, which is the driver object's own.
    GUIDriver* driver = DriverObject();
    return driver ? driver->GetConfiguration() : nullptr;
}

MPersistentObject* GUIDataSessionHost::Settings() { return data_.settings; }

MPersistentObject* GUIDataSessionHost::ReplaceSettings(MPersistentObject* fresh) {
    MPersistentObject* old = data_.settings;
    data_.settings = fresh;
    if (data_.context)
        data_.context->settings = fresh;
    // The old composite goes back to the caller; ResetToDefaults deletes it once both pointers
    // have moved on.
    return old;
}

DWORD GUIDataSessionHost::AccessMode() { return data_.accessMode; }

bool GUIDataSessionHost::CallHostHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) {
    // Without a hook, result is left untouched and false tells the caller so.
    if (!data_.hostHook)
        return false;
    result = data_.hostHook(window, message, wParam, lParam, &data_);
    return true;
}
