// The print spooler, kept in the host store: printers (with their default settings
// record, a security descriptor placeholder and printer data), drivers and the forms
// database. A printer's data is the registry key
// HKLM\System\CurrentControlSet\Control\Print\Printers\<printer>\PrinterDriverData:
// one store, two views. Records are laid out as on 64-bit Windows; the buffers of the
// Get and Enum functions hold the records first and their strings and bytes after them.
#pragma once

#include "platform/kernel/WinTypes.h"

// Declares the spooler's public interface: access masks and flag values, the settings record, the
// printer, driver, form and defaults records, and the C-linkage entry points that read and change
// them. A caller opens a printer with OpenPrinterW, passing a defaults record whose DesiredAccess
// is built from the masks below. It then hands the returned handle to the Get, Set, data and form
// calls, and finally to ClosePrinter. The Get and Enum calls pair a caller buffer with its byte
// size and a needed out-parameter. Static assertions pin each record's size to the pointer width.
#define PRINTER_ACCESS_ADMINISTER 0x00000004u
#define PRINTER_ACCESS_USE 0x00000008u
// The low bits combine USE and ADMINISTER on top of 0x000F0000: 0x000F0000 | 0x8 | 0x4 =
// 0x000F000C.
#define PRINTER_ALL_ACCESS 0x000F000Cu
#define SERVER_ACCESS_ADMINISTER 0x00000001u
// The low bits are 0x000F0000 | 0x1 | 0x2 = 0x000F0003, where 0x1 is SERVER_ACCESS_ADMINISTER and
// 0x2 has no name in this header.
#define SERVER_ALL_ACCESS 0x000F0003u

#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010u

// FORM_USER is zero, so a user form is recognised by Flags being equal to it, not by a bit test.
#define FORM_USER 0x00000000u
#define FORM_BUILTIN 0x00000001u
#define FORM_PRINTER 0x00000002u

// These are WCHAR counts, so each name array takes 64 bytes of the settings record.
#define CCHDEVICENAME 32
#define CCHFORMNAME 32

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL;

typedef struct _SIZEL {
    LONG cx;
    LONG cy;
} SIZEL;

typedef struct _RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECTL;

// The public part of the settings record, as printer drivers see it.
typedef struct _devicemodeW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // dmSize holds the byte count of this public part, and dmDriverExtra holds the count of
    // driver-private bytes that follow it.
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    SHORT dmPaperLength;
    SHORT dmPaperWidth;
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags; // dmNup for printers
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

// The fields of the settings record's public part that hold a value (dmFields).
#define DM_ORIENTATION 0x00000001u
#define DM_PAPERSIZE 0x00000002u
#define DM_PAPERLENGTH 0x00000004u
#define DM_PAPERWIDTH 0x00000008u
#define DM_SCALE 0x00000010u
#define DM_COPIES 0x00000100u
#define DM_DEFAULTSOURCE 0x00000200u
#define DM_PRINTQUALITY 0x00000400u
#define DM_COLOR 0x00000800u
#define DM_DUPLEX 0x00001000u
#define DM_YRESOLUTION 0x00002000u
#define DM_TTOPTION 0x00004000u
#define DM_COLLATE 0x00008000u
#define DM_FORMNAME 0x00010000u
#define DM_ICMMETHOD 0x02000000u
#define DM_ICMINTENT 0x04000000u

#define DM_SPECVERSION 0x0401
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMPAPER_LETTER 1
#define DMPAPER_USER 256
#define DMBIN_FORMSOURCE 15
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3
#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1
#define DMICMMETHOD_NONE 1
#define DMICMMETHOD_SYSTEM 2
#define DMICM_SATURATE 1
#define DMICM_CONTRAST 2
#define DMICM_COLORIMETRIC 3
#define DMICM_ABS_COLORIMETRIC 4

typedef void* PSECURITY_DESCRIPTOR;

// OpenPrinterW takes this record, with DesiredAccess built from the PRINTER_ or SERVER_ masks
// above.
typedef struct _PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    LPDEVMODEW pDevMode;
    DWORD DesiredAccess;
} PRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

typedef struct _PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    LPDEVMODEW pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    PSECURITY_DESCRIPTOR pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
} PRINTER_INFO_2W, *LPPRINTER_INFO_2W;

typedef struct _DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
} DRIVER_INFO_2W, *LPDRIVER_INFO_2W;

// Sizes are in micrometres, so Letter paper (8.5 by 11 inches at 25400 per inch) is Size 215900 by
// 279400.
typedef struct _FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    SIZEL Size;          // micrometres
    RECTL ImageableArea; // micrometres
} FORM_INFO_1W, *LPFORM_INFO_1W;

// The public part totals 220 bytes: 64 for the device name, 8 for the four WORDs, 4 for dmFields,
// 26 for the thirteen SHORTs, 64 for the form name, 2 for dmLogPixels, and 52 for the thirteen
// DWORDs. No padding is needed.
static_assert(sizeof(DEVMODEW) == 220);
static_assert(sizeof(POINTL) == 8 && sizeof(SIZEL) == 8 && sizeof(RECTL) == 16);
// The record holds thirteen pointers plus eight DWORDs (32 bytes). On 64-bit that is 104 + 32 =
// 136, with no padding.
static_assert(sizeof(PRINTER_INFO_2W) == 13 * sizeof(void*) + 32);
// cVersion is padded to pointer width before the five string pointers, giving 48 bytes on 64-bit
// and 24 on 32-bit.
static_assert(sizeof(DRIVER_INFO_2W) == 6 * sizeof(void*));
// On 64-bit, Flags is padded to 8 bytes and the name pointer takes 8 more, then SIZEL and RECTL
// add 24, for 40 bytes in total.
static_assert(sizeof(FORM_INFO_1W) == 2 * sizeof(void*) + 24);

extern "C" {
TARN_PLATFORM_API BOOL WINAPI OpenPrinterW(LPWSTR printerName, LPHANDLE printer,
                                           LPPRINTER_DEFAULTSW defaults);
TARN_PLATFORM_API BOOL WINAPI ClosePrinter(HANDLE printer);
// Level 2; the new printer's handle has PRINTER_ALL_ACCESS.
TARN_PLATFORM_API HANDLE WINAPI AddPrinterW(LPWSTR serverName, DWORD level, LPBYTE printer);
TARN_PLATFORM_API BOOL WINAPI DeletePrinter(HANDLE printer);
TARN_PLATFORM_API BOOL WINAPI GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size,
                                          LPDWORD needed);
TARN_PLATFORM_API BOOL WINAPI SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command);
TARN_PLATFORM_API BOOL WINAPI AddPrinterDriverW(LPWSTR serverName, DWORD level, LPBYTE driver);
TARN_PLATFORM_API BOOL WINAPI GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level,
                                                LPBYTE buffer, DWORD size, LPDWORD needed);
// Unlike the BOOL entry points, the three printer-data calls return a DWORD status.
TARN_PLATFORM_API DWORD WINAPI GetPrinterDataW(HANDLE printer, LPWSTR name, LPDWORD type,
                                               LPBYTE data, DWORD size, LPDWORD needed);
TARN_PLATFORM_API DWORD WINAPI SetPrinterDataW(HANDLE printer, LPWSTR name, DWORD type, LPBYTE data,
                                               DWORD size);
TARN_PLATFORM_API DWORD WINAPI DeletePrinterDataW(HANDLE printer, LPWSTR name);

// Besides the byte count in needed, this call reports how many form records it wrote in returned.
TARN_PLATFORM_API BOOL WINAPI EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size,
                                         LPDWORD needed, LPDWORD returned);
TARN_PLATFORM_API BOOL WINAPI GetFormW(HANDLE printer, LPWSTR name, DWORD level, LPBYTE buffer,
                                       DWORD size, LPDWORD needed);
TARN_PLATFORM_API BOOL WINAPI AddFormW(HANDLE printer, DWORD level, LPBYTE form);
TARN_PLATFORM_API BOOL WINAPI SetFormW(HANDLE printer, LPWSTR name, DWORD level, LPBYTE form);
TARN_PLATFORM_API BOOL WINAPI DeleteFormW(HANDLE printer, LPWSTR name);
}
