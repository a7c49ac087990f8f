#include "winnt40/GUIDriver.h"

#include "model/GConfiguration.h"

namespace {

// The settings template of a printer's configuration.
constexpr uint32_t kSettingsTemplate = 359;

} // namespace

GUIDriver::GUIDriver(HANDLE printer, const KvWString& printerName, const KvWString& driverName,
                     const KvWString& portName)
    : GDriverObjectBase(printer, printerName, driverName, portName) {}

GUIDriver::~GUIDriver() = default;

DWORD GUIDriver::DeviceCapabilities(HANDLE, LPWSTR, WORD, void*, DEVMODEW*) { return 0; }

LONG GUIDriver::DrvDocumentProperties(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD) {
    return 0;
}

LONG GUIDriver::AdvancedDocumentProperties(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*) { return 0; }

BOOL GUIDriver::PrinterProperties(HWND, HANDLE) { return 0; }

LONG GUIDriver::DocumentPropertySheets(PROPSHEETUI_INFO*, LPARAM) { return 0; }

BOOL GUIDriver::ConvertDevMode(LPWSTR, DEVMODEW*, DEVMODEW*, LONG*, DWORD) { return 0; }

LONG GUIDriver::DevicePropertySheets(PROPSHEETUI_INFO*, LPARAM) { return 0; }

BOOL GUIDriver::DevQueryPrintEx(DEVQUERYPRINT_INFO*) { return 0; }

BOOL GUIDriver::UpgradePrinter(DWORD, LPBYTE) { return 0; }

BOOL GUIDriver::PrinterEvent(LPWSTR, int, DWORD, LPARAM) { return 0; }

MPersistentObject* GUIDriver::GetSettingsTree() {
    GConfiguration* configuration = GetConfiguration();
    MPersistentObject* settings =
        configuration ? configuration->FindByKey(kSettingsTemplate) : nullptr;
    return settings ? settings->CloneTree() : nullptr;
}

void GUIDriver::OnRelease() {}
