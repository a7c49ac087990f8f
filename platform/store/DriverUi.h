// The records of the printer-driver user-interface calls: what the spooler and the
// applications hand a driver's user-interface module with its exported calls (document and
// device property headers, the print-job check, the upgrade notice), with their constants.
// They carry pointers: they live in memory only, laid out as on 64-bit Windows.
#pragma once

#include "platform/store/Spooler.h"

// DrvDocumentPropertySheets' header (the lParamInit of the sheet's PROPSHEETUI_INFO, or
// the call's lParam without a sheet).
typedef struct _DOCUMENTPROPERTYHEADER {
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
    PDEVMODEW pdmIn;
    PDEVMODEW pdmOut;
    DWORD cbOut;
    DWORD fMode;
} DOCUMENTPROPERTYHEADER, *PDOCUMENTPROPERTYHEADER;

// DrvDevicePropertySheets' header.
typedef struct _DEVICEPROPERTYHEADER {
    WORD cbSize;
    WORD Flags;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
} DEVICEPROPERTYHEADER, *PDEVICEPROPERTYHEADER;

#define DPS_NOPERMISSION 0x0001

// DevQueryPrintEx's question: may this job print with this settings record?
typedef struct _DEVQUERYPRINT_INFO {
    WORD cbSize;
    WORD Level;
    HANDLE hPrinter;
    DEVMODEW* pDevMode;
    LPWSTR pszErrorStr;
    DWORD cchErrorStr;
    DWORD cchNeeded;
} DEVQUERYPRINT_INFO, *PDEVQUERYPRINT_INFO;

// DrvUpgradePrinter's level-1 notice.
typedef struct _DRIVER_UPGRADE_INFO_1W {
    LPWSTR pPrinterName;
    LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1W, *PDRIVER_UPGRADE_INFO_1W;

static_assert(sizeof(DOCUMENTPROPERTYHEADER) == 4 * sizeof(void*) + 16);
static_assert(sizeof(DEVICEPROPERTYHEADER) == 3 * sizeof(void*));
static_assert(sizeof(DEVQUERYPRINT_INFO) == 4 * sizeof(void*) + 8);
static_assert(sizeof(DRIVER_UPGRADE_INFO_1W) == 2 * sizeof(void*));
