// The C runtime's locale-dependent multibyte and character functions, as the runtime of
// the original platform has them: the "C" locale until crt_setlocale selects the
// machine's ANSI code page with ".ACP", then that code page. Wide characters are WCHAR.
#pragma once

#include "platform/kernel/WinTypes.h"

#define CRT_LC_ALL 0
#define CRT_LC_COLLATE 1
#define CRT_LC_CTYPE 2
#define CRT_LC_MONETARY 3
#define CRT_LC_NUMERIC 4
#define CRT_LC_TIME 5

extern "C" {
// Returns the new locale's name, or null when the request cannot be met.
TARN_PLATFORM_API const char* crt_setlocale(int category, const char* locale);
// The current maximum bytes per multibyte character (1 in the "C" locale).
TARN_PLATFORM_API int crt_mb_cur_max(void);
// Bytes of the multibyte character at s (at most n), 0 for the zero byte, -1 if invalid.
TARN_PLATFORM_API int crt_mblen(const char* s, size_t n);
// As mbstowcs/wcstombs: (size_t)-1 on an invalid sequence; null target counts.
TARN_PLATFORM_API size_t crt_mbstowcs(WCHAR* target, const char* source, size_t count);
TARN_PLATFORM_API size_t crt_wcstombs(char* target, const WCHAR* source, size_t count);
TARN_PLATFORM_API int crt_strcoll(const char* a, const char* b);
TARN_PLATFORM_API size_t crt_strxfrm(char* target, const char* source, size_t count);
TARN_PLATFORM_API int crt_wcscoll(const WCHAR* a, const WCHAR* b);
TARN_PLATFORM_API size_t crt_wcsxfrm(WCHAR* target, const WCHAR* source, size_t count);
TARN_PLATFORM_API WCHAR crt_towupper(WCHAR c);
TARN_PLATFORM_API WCHAR crt_towlower(WCHAR c);
TARN_PLATFORM_API int crt_iswspace(WCHAR c);
}
