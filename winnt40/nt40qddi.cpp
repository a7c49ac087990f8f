// The keep-alive thread holds the module another round after every call. A property sheet
// holds its object from INIT to DESTROY under the cookie the INIT's look-up gave.
#include "winnt40/nt40qddi.h"

#include "platform/kernel/Kernel.h"
#include "winnt40/GDocumentEventTable.h"
#include "winnt40/GExtensionExports.h"
#include "winnt40/GModuleKeepAlive.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/LibraryEntry.h"
#include "winnt40/drvrsrvr.h"
#include "winnt40/services/GPrinterKey.h"

#include <new>

namespace {

// The object for the printer, held under cookie until Give; null when none can be had.
GUIDriver* Take(HANDLE printer, LPCWSTR printerName, DWORD& cookie) {
    cookie = 0;
    GDriverServer* server = GDriverServer::Instance();
    if (!server)
        return nullptr;
    auto* key = new (std::nothrow)
        GPrinterKey(printer, printerName ? KvWString(printerName) : KvWString(), 0);
    if (!key)
        return nullptr;
    // The interface part is the object's second base: the object is reached through it.
    return static_cast<GUIDriver*>(server->Lookup(key, cookie));
}

void Give(DWORD cookie) {
    if (GDriverServer* server = GDriverServer::Instance())
        server->Release(cookie);
}

// The common road: one operation on the printer's object, or failure without one. Nothing
// thrown leaves the module: it ends the call as a failure, and the object goes back.
template <class Result, class Operation>
Result OnPrinter(HANDLE printer, LPCWSTR printerName, Result failure, Operation operation) {
    DWORD cookie = 0;
    GUIDriver* driver = nullptr;
    try {
        driver = Take(printer, printerName, cookie);
        if (!driver)
            return failure;
        const Result result = operation(*driver);
        Give(cookie);
        return result;
    } catch (...) {
        if (driver)
            Give(cookie);
        return failure;
    }
}

// The property-sheet road: INIT takes the object and keeps it in the sheet's UserData under
// its cookie, every later reason finds it there, and DESTROY gives it back.
template <class Operation>
LONG OnSheet(PROPSHEETUI_INFO* info, HANDLE printer, LPARAM parameter, Operation operation) {
    GUIDriver* driver = nullptr;
    LONG result = 0;
    try {
        if (info->Reason == PROPSHEETUI_REASON_INIT) {
            DWORD cookie = 0;
            driver = Take(printer, nullptr, cookie);
            if (!driver)
                return 0;
            driver->SetSheetCookie(cookie);
            info->UserData = reinterpret_cast<ULONG_PTR>(driver);
        } else {
            driver = reinterpret_cast<GUIDriver*>(info->UserData);
            if (!driver)
                return 0;
        }
        result = operation(*driver, info, parameter);
    } catch (...) {
        result = 0;
    }
    // The host follows every INIT, a failed one too, with a DESTROY: the object goes back
    // there, once.
    if (driver && info->Reason == PROPSHEETUI_REASON_DESTROY) {
        info->UserData = 0;
        Give(driver->GetSheetCookie());
    }
    return result;
}

} // namespace

TARN_MODULE_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName,
                                                      WORD iDevCap, void* pvOutput,
                                                      DEVMODEW* pDevMode) {
    ModuleKeepAlive().Touch();
    return OnPrinter<DWORD>(hPrinter, pDeviceName, 0, [&](GUIDriver& driver) {
        return driver.DeviceCapabilities(hPrinter, pDeviceName, iDevCap, pvOutput, pDevMode);
    });
}

TARN_MODULE_EXPORT LONG WINAPI DrvDocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                                     DEVMODEW* pdmOutput, DEVMODEW* pdmInput,
                                                     DWORD fMode) {
    ModuleKeepAlive().Touch();
    return OnPrinter<LONG>(hPrinter, pDeviceName, 0, [&](GUIDriver& driver) {
        return driver.DocumentPropertiesEntry(hWnd, hPrinter, pDeviceName, pdmOutput, pdmInput,
                                              fMode);
    });
}

TARN_MODULE_EXPORT LONG WINAPI DrvAdvancedDocumentProperties(HWND hWnd, HANDLE hPrinter,
                                                             LPWSTR pDeviceName,
                                                             DEVMODEW* pdmOutput,
                                                             DEVMODEW* pdmInput) {
    ModuleKeepAlive().Touch();
    return OnPrinter<LONG>(hPrinter, pDeviceName, 0, [&](GUIDriver& driver) {
        return driver.AdvancedDocumentProperties(hWnd, hPrinter, pDeviceName, pdmOutput, pdmInput);
    });
}

TARN_MODULE_EXPORT BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter) {
    ModuleKeepAlive().Touch();
    return OnPrinter<BOOL>(hPrinter, nullptr, 0, [&](GUIDriver& driver) {
        return driver.PrinterProperties(hWnd, hPrinter);
    });
}

TARN_MODULE_EXPORT LONG WINAPI DrvDocumentPropertySheets(PROPSHEETUI_INFO* pPSUIInfo,
                                                         LPARAM lParam) {
    ModuleKeepAlive().Touch();
    auto* header =
        reinterpret_cast<DOCUMENTPROPERTYHEADER*>(pPSUIInfo ? pPSUIInfo->lParamInit : lParam);
    if (!header)
        return -1;
    auto operation = [](GUIDriver& driver, PROPSHEETUI_INFO* info, LPARAM parameter) {
        return driver.DocumentPropertySheets(info, parameter);
    };
    // Without a sheet: the settings are asked for without a user interface.
    if (!pPSUIInfo)
        return OnPrinter<LONG>(header->hPrinter, nullptr, 0, [&](GUIDriver& driver) {
            return operation(driver, nullptr, lParam);
        });
    return OnSheet(pPSUIInfo, header->hPrinter, lParam, operation);
}

TARN_MODULE_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW* pdmIn,
                                                 DEVMODEW* pdmOut, LONG* pcbNeeded, DWORD fMode) {
    ModuleKeepAlive().Touch();
    // Finding the printer's object asks the spooler, which sets errors of its own; the
    // conversion leaves the caller's last error when it fails without one.
    const DWORD callersError = GetLastError();
    bool served = false;
    const BOOL converted = OnPrinter<BOOL>(nullptr, pPrinterName, 0, [&](GUIDriver& driver) {
        served = true;
        SetLastError(callersError);
        return driver.ConvertDevMode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode);
    });
    // Without the printer's object (a data file that cannot be read, say) the spooler's last
    // answer would stand, and a size query's "buffer too small" would send the caller off
    // to make its buffer larger.
    if (!served)
        SetLastError(callersError);
    return converted;
}

TARN_MODULE_EXPORT LONG WINAPI DrvDevicePropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam) {
    ModuleKeepAlive().Touch();
    if (!pPSUIInfo)
        return -1;
    auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(pPSUIInfo->lParamInit);
    if (!header)
        return -1;
    return OnSheet(pPSUIInfo, header->hPrinter, lParam,
                   [](GUIDriver& driver, PROPSHEETUI_INFO* info, LPARAM parameter) {
                       return driver.DevicePropertySheets(info, parameter);
                   });
}

TARN_MODULE_EXPORT BOOL WINAPI DevQueryPrintEx(DEVQUERYPRINT_INFO* pDQPInfo) {
    ModuleKeepAlive().Touch();
    if (!pDQPInfo)
        return 0;
    return OnPrinter<BOOL>(pDQPInfo->hPrinter, nullptr, 0,
                           [&](GUIDriver& driver) { return driver.DevQueryPrintEx(pDQPInfo); });
}

TARN_MODULE_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD dwLevel, LPBYTE pDriverUpgradeInfo) {
    ModuleKeepAlive().Touch();
    auto* info = reinterpret_cast<DRIVER_UPGRADE_INFO_1W*>(pDriverUpgradeInfo);
    if (dwLevel != 1 || !info || !info->pPrinterName || !info->pOldDriverDirectory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return OnPrinter<BOOL>(nullptr, info->pPrinterName, 0, [&](GUIDriver& driver) {
        return driver.UpgradePrinter(dwLevel, pDriverUpgradeInfo);
    });
}

TARN_MODULE_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, int DriverEvent, DWORD Flags,
                                               LPARAM lParam) {
    ModuleKeepAlive().Touch();
    return OnPrinter<BOOL>(nullptr, pPrinterName, 0, [&](GUIDriver& driver) {
        return driver.PrinterEvent(pPrinterName, DriverEvent, Flags, lParam);
    });
}

TARN_MODULE_EXPORT DWORD WINAPI TarnDrv_RegisterExtension(const char* printerName, void*,
                                                          const char* library, DWORD argument) {
    const KvWString name = printerName ? KvWString(printerName) : KvWString();
    return OnPrinter<DWORD>(
        nullptr, printerName ? name.data() : nullptr, 1,
        [&](GUIDriver& driver) -> DWORD { return driver.RegisterExtension(library, argument); });
}

TARN_MODULE_EXPORT int WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn,
                                               PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    ModuleKeepAlive().Touch();
    GWordHashTable* table = DocumentEventTable();
    GOSLock* lock = DocumentEventLock();
    GDriverServer* server = GDriverServer::Instance();
    if (!table || !lock || !server)
        return -1;
    try {
        GDocumentEventTable events(*table, *lock, *server, &ModuleKeepAlive());
        return events.Dispatch(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut);
    } catch (...) {
        return -1;
    }
}
