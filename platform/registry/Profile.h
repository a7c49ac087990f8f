// win.ini, kept in the host store: sections and keys are case-insensitive and keep the
// case they were first written with; lists and lengths follow Windows.
#pragma once

#include "platform/kernel/WinTypes.h"

extern "C" {
// Copies the value (or, with a null key, the section's key names; with a null section,
// the section names: each terminated, the list ending with one more zero) into buffer,
// truncated to fit; answers the characters copied without the final terminator.
TARN_PLATFORM_API DWORD WINAPI GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText,
                                                 LPWSTR buffer, DWORD size);
TARN_PLATFORM_API DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText,
                                                 LPSTR buffer, DWORD size);
TARN_PLATFORM_API UINT WINAPI GetProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue);
TARN_PLATFORM_API UINT WINAPI GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue);
// Sets a value; a null value deletes the key, a null key the whole section.
[[nodiscard]] TARN_PLATFORM_API BOOL WINAPI WriteProfileStringW(LPCWSTR section, LPCWSTR key,
                                                                LPCWSTR value);
[[nodiscard]] TARN_PLATFORM_API BOOL WINAPI WriteProfileStringA(LPCSTR section, LPCSTR key,
                                                                LPCSTR value);
}
