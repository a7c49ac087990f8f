// The per-printer driver object of the user-interface module: the driver server makes one
// per printer through the operating-system factory, and every exported printer-driver call
// runs as one of its operations. Here the object as the exported calls reach it: its
// operations, each answering what the call answers when it cannot be served, and the cookie
// under which an open property sheet holds it. What the calls do is added operation by
// operation.
#pragma once

#include "platform/store/DriverUi.h"
#include "platform/ui/PropertySheet.h"
#include "winnt40/GDriverInterface.h"

class GUIDriver : public GDriverInterface {
public:
    GUIDriver(HANDLE printer, const KvWString& printerName, const KvWString& driverName,
              const KvWString& portName);
    ~GUIDriver() override;

    // --- The exported calls, with the calls' arguments ---
    virtual DWORD DeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD capability,
                                     void* output, DEVMODEW* record);
    virtual LONG DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName,
                                       DEVMODEW* output, DEVMODEW* input, DWORD mode);
    virtual LONG AdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName,
                                            DEVMODEW* output, DEVMODEW* input);
    virtual BOOL PrinterProperties(HWND window, HANDLE printer);
    virtual LONG DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter);
    virtual BOOL ConvertDevMode(LPWSTR printerName, DEVMODEW* input, DEVMODEW* output, LONG* needed,
                                DWORD mode);
    virtual LONG DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter);
    virtual BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info);
    virtual BOOL UpgradePrinter(DWORD level, LPBYTE info);
    virtual BOOL PrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM parameter);

    // The cookie under which the driver server holds the object while a property sheet is
    // open (from its INIT to its DESTROY).
    DWORD GetSheetCookie() const { return sheetCookie_; }
    void SetSheetCookie(DWORD cookie) { sheetCookie_ = cookie; }

    // The printer's settings as its model defines them (the configuration's settings
    // template), a new tree; null without a model.
    MPersistentObject* GetSettingsTree() override;
    // The module makes no device objects.
    void* GetDeviceObject() override { return nullptr; }
    void OnRelease() override;

private:
    DWORD sheetCookie_ = 0;
};
