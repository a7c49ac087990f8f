// Property sheets: pages made from PROPSHEETPAGEW records, and the common property-sheet
// host that a sheet function fills through its callback (INIT, GET_INFO_HEADER,
// SET_RESULT, DESTROY). The sheet is a modal dialog with a tab per page and the OK,
// Cancel, Apply and Help buttons; pages are created when first shown, as on Windows.
#pragma once

#include "platform/ui/Controls.h"

// The page record and its flags go to CreatePropertySheetPageW, which returns an opaque
// HPROPSHEETPAGE that DestroyPropertySheetPage takes back. CommonPropertySheetUIW calls the sheet
// function with a PROPSHEETUI_INFO whose Reason says why it was called. That record's
// hComPropSheet and pfnComPropSheet are what the function calls back with a CPSFUNC_ code and two
// parameters to add pages, pick the start page or set the result. The header record and
// SETRESULT_INFO are the payloads of particular reasons, and the CPSUI_ values are what the host
// writes through its result pointer.
struct _PSP;
typedef struct _PSP* HPROPSHEETPAGE;
struct _PROPSHEETPAGEW;
// message is one of the PSPCB_ codes, and page points at the page's own record so the callback can
// read its lParam.
typedef UINT(CALLBACK* LPFNPSPCALLBACKW)(HWND window, UINT message, struct _PROPSHEETPAGEW* page);

// dwFlags chooses each union member: PSP_DLGINDIRECT means pResource holds an in-memory template
// rather than pszTemplate naming one, and PSP_USEHICON or PSP_USEICONID choose hIcon or pszIcon.
typedef struct _PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    union {
        LPCWSTR pszTemplate;
        LPCDLGTEMPLATEW pResource;
    };
    union {
        HICON hIcon;
        LPCWSTR pszIcon;
    };
    LPCWSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACKW pfnCallback;
    // Only read when PSP_USEREFPARENT is set.
    UINT* pcRefParent;
} PROPSHEETPAGEW, *LPPROPSHEETPAGEW;
typedef const PROPSHEETPAGEW* LPCPROPSHEETPAGEW;

#define PSP_DEFAULT 0x0000
#define PSP_DLGINDIRECT 0x0001
#define PSP_USEHICON 0x0002
#define PSP_USEICONID 0x0004
#define PSP_USETITLE 0x0008
#define PSP_RTLREADING 0x0010
#define PSP_HASHELP 0x0020
#define PSP_USEREFPARENT 0x0040
#define PSP_USECALLBACK 0x0080
#define PSP_PREMATURE 0x0400

#define PSPCB_ADDREF 0
#define PSPCB_RELEASE 1
#define PSPCB_CREATE 2

// 0u - 200 wraps around in unsigned arithmetic, so every PSN_ code is unsigned and they count
// downward, for example PSN_APPLY is PSN_FIRST - 2.
#define PSN_FIRST (0u - 200)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)
// Values a page gives back for a notification; zero accepts.
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

// hdr.code carries one of the PSN_ values.
typedef struct _PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

// Message numbers are WM_USER offsets and are not listed in numeric order: PSM_GETTABCONTROL, at
// 116, comes last.
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_SETTITLEW (WM_USER + 120)
#define PSM_GETTABCONTROL (WM_USER + 116)

// The sheet's own controls.
#define IDC_SHEET_TABS 0x3020
#define IDC_SHEET_APPLY 0x3021

// The common property-sheet host.
typedef LONG_PTR(CALLBACK* PFNCOMPROPSHEET)(HANDLE sheet, UINT function, LPARAM parameter1,
                                            LPARAM parameter2);

// Version is PROPSHEETUI_INFO_VERSION, Flags may hold PSUIINFO_UNICODE, and Reason holds a
// PROPSHEETUI_REASON_ value.
typedef struct _PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;
    WORD Flags;
    WORD Reason;
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit;
    ULONG_PTR UserData;
    ULONG_PTR Result;
} PROPSHEETUI_INFO, *PPROPSHEETUI_INFO;

typedef LONG(CALLBACK* PFNPROPSHEETUI)(PPROPSHEETUI_INFO info, LPARAM parameter);

// Flags holds PSUIHDRF_ bits; PSUIHDRF_USEHICON chooses hIcon over IconID in the union.
typedef struct _PROPSHEETUI_INFO_HEADER {
    WORD cbSize;
    WORD Flags;
    LPWSTR pTitle;
    HWND hWndParent;
    HINSTANCE hInst;
    union {
        HICON hIcon;
        ULONG_PTR IconID;
    };
} PROPSHEETUI_INFO_HEADER, *PPROPSHEETUI_INFO_HEADER;

typedef struct _SETRESULT_INFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hSetResult;
    LRESULT Result;
} SETRESULT_INFO, *PSETRESULT_INFO;

#define PROPSHEETUI_INFO_VERSION 0x0100
#define PSUIINFO_UNICODE 0x0001

#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3
#define PROPSHEETUI_REASON_GET_ICON 4

#define PSUIHDRF_OBSOLETE 0x0001
#define PSUIHDRF_NOAPPLYNOW 0x0002
#define PSUIHDRF_PROPTITLE 0x0004
#define PSUIHDRF_USEHICON 0x0008
#define PSUIHDRF_DEFTITLE 0x0010
#define PSUIHDRF_EXACT_PTITLE 0x0020

// Passed as the function argument of PFNCOMPROPSHEET.
#define CPSFUNC_ADD_HPROPSHEETPAGE 0
#define CPSFUNC_ADD_PROPSHEETPAGEW 1
#define CPSFUNC_ADD_PFNPROPSHEETUIW 5
#define CPSFUNC_DELETE_HCOMPROPSHEET 6
#define CPSFUNC_SET_HSTARTPAGE 7
#define CPSFUNC_GET_PAGECOUNT 8
#define CPSFUNC_SET_RESULT 9

// Values stored through CommonPropertySheetUIW's result pointer.
#define CPSUI_CANCEL 0
#define CPSUI_OK 1
#define CPSUI_RESTARTWINDOWS 2
#define CPSUI_REBOOTSYSTEM 3

// Error returns are negative, so they cannot be mistaken for the non-negative CPSUI_ values.
#define ERR_CPSUI_GETLASTERROR (-1)
#define ERR_CPSUI_NO_PROPSHEETPAGE (-16)

extern "C" {

TARN_PLATFORM_API HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW page);
TARN_PLATFORM_API BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page);
TARN_PLATFORM_API LONG WINAPI CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI function,
                                                     LPARAM parameter, LPDWORD result);

} // extern "C"
