// Module resources: the compiled resource scripts a library carries (ResourceImage.h tells
// where), found by type, name and language as Windows finds them.
#pragma once

#include "platform/kernel/WinTypes.h"

// The number sits in the low 16 bits of a pointer value, and the WORD cast drops anything above:
// MAKEINTRESOURCEW(0x10001) gives the same key as 1.
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)((WORD)(i)))
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
// A pointer counts as a number when every bit above the low 16 is zero, so a real name pointer
// must lie at or above 0x10000.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// Type numbers in MAKEINTRESOURCEW form; ResourceKey::from turns each into a numeric key.
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)

extern "C" {

// FindResourceW and FindResourceA take the name before the type, while FindResourceExW takes the
// type first and then a language, where 0 means the user's default.
TARN_PLATFORM_API HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
TARN_PLATFORM_API HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
TARN_PLATFORM_API HRSRC WINAPI FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name,
                                               WORD language);
// LoadResource answers a pointer into the module's image, LockResource hands it back unchanged,
// and FreeResource frees nothing.
TARN_PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
TARN_PLATFORM_API LPVOID WINAPI LockResource(HGLOBAL data);
TARN_PLATFORM_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
TARN_PLATFORM_API BOOL WINAPI FreeResource(HGLOBAL data);

} // extern "C"
