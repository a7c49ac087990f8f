// The open-file dialog of the common dialogs. Headless: the person's choice comes from the
// desktop's script (platform/ui/Desktop.h), and the answer is written into the caller's
// record as the dialog writes it.
#pragma once

#include "platform/ui/User.h"

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;
// The record without its last three fields, as older callers give it.
#define OPENFILENAME_SIZE_VERSION_400W offsetof(OPENFILENAMEW, pvReserved)

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ENABLEHOOK 0x00000020u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u

// CommDlgExtendedError.
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define FNERR_INVALIDFILENAME 0x3002u
#define FNERR_BUFFERTOOSMALL 0x3003u

extern "C" {
// Runs the dialog modally over its owner (disabled meanwhile). TRUE when the person chose:
// one file gives its whole path, several (OFN_ALLOWMULTISELECT) the directory and then
// each name, every text ending in a zero and the whole in a second one; nFileOffset is
// where the (first) name starts. FALSE when the person cancelled (CommDlgExtendedError 0)
// or the record is unusable, or the buffer too small (FNERR_BUFFERTOOSMALL, with the
// characters needed in its first two bytes).
TARN_PLATFORM_API BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW record);
// Why the last common dialog of the thread failed; 0 when it was cancelled.
TARN_PLATFORM_API DWORD WINAPI CommDlgExtendedError(void);
}
