// Code pages: conversions between the machine's ANSI (or any named) code page and
// UTF-16, built on iconv. The machine's code page and languages are settings of the
// simulated machine (platform/store/Machine.h): those of a Russian machine (ANSI 1251,
// OEM 866, language 0x0419) unless changed.
//
// Known code pages: 874, 1250-1258, 932, 936, 949, 950, UTF-8, the OEM code pages 437,
// 737, 775, 850, 852, 857, 862, 866 and the Macintosh code page 10000. Conversions map
// one to one, as with WC_NO_BEST_FIT_CHARS: a UTF-16 unit that the code page cannot show
// becomes the default character (each unit of a surrogate pair alike).
#pragma once

#include "platform/kernel/WinTypes.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001u
#define MB_COMPOSITE 0x00000002u
#define MB_USEGLYPHCHARS 0x00000004u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_DISCARDNS 0x00000010u
#define WC_SEPCHARS 0x00000020u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_COMPOSITECHECK 0x00000200u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

extern "C" {
TARN_PLATFORM_API UINT WINAPI GetACP(void);
TARN_PLATFORM_API UINT WINAPI GetOEMCP(void);
TARN_PLATFORM_API LANGID WINAPI GetSystemDefaultLangID(void);
TARN_PLATFORM_API LANGID WINAPI GetUserDefaultLangID(void);
TARN_PLATFORM_API BOOL WINAPI IsValidCodePage(UINT codePage);
TARN_PLATFORM_API BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
TARN_PLATFORM_API BOOL WINAPI IsDBCSLeadByte(BYTE testChar);
TARN_PLATFORM_API int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source,
                                                 int sourceBytes, LPWSTR target, int targetChars);
TARN_PLATFORM_API int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source,
                                                 int sourceChars, LPSTR target, int targetBytes,
                                                 LPCSTR defaultChar, LPBOOL usedDefaultChar);
}
