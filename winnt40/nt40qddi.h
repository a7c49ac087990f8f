// The module's exported printer-driver calls, with the signatures the printer-driver
// interface gives them. Each marks the module as used, builds the key of its printer,
// obtains the printer's per-printer object from the driver server, runs one operation of it
// and gives the object back; without an object it answers the interface's failure value
// (0, or -1 for a property-sheet call without its header).
#pragma once

#include "platform/store/DriverUi.h"
#include "platform/ui/PropertySheet.h"
#include "winnt40/LibraryEntry.h"

TARN_MODULE_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName,
                                                      WORD iDevCap, void* pvOutput,
                                                      DEVMODEW* pDevMode);
TARN_MODULE_EXPORT LONG WINAPI DrvDocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                                     DEVMODEW* pdmOutput, DEVMODEW* pdmInput,
                                                     DWORD fMode);
TARN_MODULE_EXPORT LONG WINAPI DrvAdvancedDocumentProperties(HWND hWnd, HANDLE hPrinter,
                                                             LPWSTR pDeviceName,
                                                             DEVMODEW* pdmOutput,
                                                             DEVMODEW* pdmInput);
TARN_MODULE_EXPORT BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter);
// pPSUIInfo's lParamInit (lParam without a sheet) is the DOCUMENTPROPERTYHEADER.
TARN_MODULE_EXPORT LONG WINAPI DrvDocumentPropertySheets(PROPSHEETUI_INFO* pPSUIInfo,
                                                         LPARAM lParam);
TARN_MODULE_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW* pdmIn,
                                                 DEVMODEW* pdmOut, LONG* pcbNeeded, DWORD fMode);
// pPSUIInfo's lParamInit is the DEVICEPROPERTYHEADER.
TARN_MODULE_EXPORT LONG WINAPI DrvDevicePropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam);
TARN_MODULE_EXPORT BOOL WINAPI DevQueryPrintEx(DEVQUERYPRINT_INFO* pDQPInfo);
// Only level 1 with a printer name and an old driver directory is served; anything else
// fails with ERROR_INVALID_PARAMETER.
TARN_MODULE_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD dwLevel, LPBYTE pDriverUpgradeInfo);
TARN_MODULE_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, int DriverEvent, DWORD Flags,
                                               LPARAM lParam);
// Every stage of a device context's life and of each document printed on it: the printer's
// object is held from the context's creation to its deletion. -1 when no object can be had.
TARN_MODULE_EXPORT int WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn,
                                               PVOID pvIn, ULONG cbOut, PVOID pvOut);
