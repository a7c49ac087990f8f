// The registry, with Windows semantics, kept in the host store (platform/store/Machine.h
// chooses the store). Names are case-insensitive and keep their case; paths are
// backslash-separated; the A functions convert names and string data through the
// machine's ANSI code page.
#pragma once

#include "platform/kernel/WinTypes.h"

// The four root handles are the fixed values 0x80000000 through 0x80000003. RegistryApi recognizes
// exactly this range as predefined and maps each root to store key (value − 0x80000000) + 1. For
// example, HKEY_CLASSES_ROOT is key 1 and HKEY_USERS is key 4.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

// A handle keeps the access mask it was opened with. A call that needs any of these bits fails
// with ERROR_ACCESS_DENIED unless every needed bit is in that mask.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
// 0x20019 contains KEY_QUERY_VALUE (1), KEY_ENUMERATE_SUB_KEYS (8) and KEY_NOTIFY (0x10). A
// KEY_READ handle therefore passes value queries and enumeration, but it cannot set values or
// create subkeys. KEY_EXECUTE has the same value and the same effect.
#define KEY_READ 0x20019u
// 0x20006 is KEY_SET_VALUE (2) plus KEY_CREATE_SUB_KEY (4). A handle opened only with KEY_WRITE
// cannot query or enumerate.
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE 0x20019u
// This mask holds all six low access bits. Predefined root handles are always treated as having
// it.
#define KEY_ALL_ACCESS 0xF003Fu

// RegCreateKeyEx ignores its options argument, so this value has no effect there.
#define REG_OPTION_NON_VOLATILE 0x0u
// createKey reports REG_CREATED_NEW_KEY when the tree made the key during this call, and
// REG_OPENED_EXISTING_KEY when the path already existed.
#define REG_CREATED_NEW_KEY 0x1u
#define REG_OPENED_EXISTING_KEY 0x2u

typedef DWORD REGSAM;
typedef DWORD ACCESS_MASK;

extern "C" {
// The options argument is ignored, and a null subKey is passed on as an empty name. The new handle
// gets the requested access unchecked, and the parent handle needs no access bit. A missing path
// answers ERROR_FILE_NOT_FOUND.
[[nodiscard]] TARN_PLATFORM_API LONG WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options,
                                                          REGSAM access, PHKEY result);
[[nodiscard]] TARN_PLATFORM_API LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options,
                                                          REGSAM access, PHKEY result);
// The reserved, class, options and security arguments are ignored. A null subKey gives
// ERROR_INVALID_PARAMETER, and a leading backslash gives ERROR_BAD_PATHNAME. Making a new key
// needs KEY_CREATE_SUB_KEY on a non-root parent handle.
[[nodiscard]] TARN_PLATFORM_API LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey,
                                                            DWORD reserved, LPWSTR keyClass,
                                                            DWORD options, REGSAM access,
                                                            LPVOID security, PHKEY result,
                                                            LPDWORD disposition);
[[nodiscard]] TARN_PLATFORM_API LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved,
                                                            LPSTR keyClass, DWORD options,
                                                            REGSAM access, LPVOID security,
                                                            PHKEY result, LPDWORD disposition);
// Closing a root handle always succeeds and does nothing. An unknown handle answers
// ERROR_INVALID_HANDLE.
TARN_PLATFORM_API LONG WINAPI RegCloseKey(HKEY key);
// With a null data pointer, *size receives the byte count needed. If the buffer is too small, the
// call answers ERROR_MORE_DATA and *size is set to the count required.
TARN_PLATFORM_API LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved,
                                               LPDWORD type, LPBYTE data, LPDWORD size);
// For string types, both the data and its size are in ANSI code-page bytes.
TARN_PLATFORM_API LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved,
                                               LPDWORD type, LPBYTE data, LPDWORD size);
[[nodiscard]] TARN_PLATFORM_API LONG WINAPI RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved,
                                                           DWORD type, const BYTE* data,
                                                           DWORD size);
// String-typed data is converted from the ANSI code page to UTF-16 before it is stored. Other
// types are stored as given.
[[nodiscard]] TARN_PLATFORM_API LONG WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved,
                                                           DWORD type, const BYTE* data,
                                                           DWORD size);
// Needs KEY_SET_VALUE. Deleting a value that does not exist answers ERROR_FILE_NOT_FOUND.
TARN_PLATFORM_API LONG WINAPI RegDeleteValueW(HKEY key, LPCWSTR name);
TARN_PLATFORM_API LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR name);
// Needs no access bit on the handle, and a null subKey gives ERROR_INVALID_PARAMETER. Other
// handles still open on the removed key then answer ERROR_KEY_DELETED.
TARN_PLATFORM_API LONG WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey);
TARN_PLATFORM_API LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
// On input *nameLength counts the terminator. On success it holds the length without it. The class
// comes back empty and lastWrite comes back zeroed.
TARN_PLATFORM_API LONG WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                                            LPDWORD reserved, LPWSTR keyClass, LPDWORD classLength,
                                            PFILETIME lastWrite);
TARN_PLATFORM_API LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength,
                                            LPDWORD reserved, LPSTR keyClass, LPDWORD classLength,
                                            PFILETIME lastWrite);
TARN_PLATFORM_API LONG WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                                            LPDWORD reserved, LPDWORD type, LPBYTE data,
                                            LPDWORD size);
TARN_PLATFORM_API LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength,
                                            LPDWORD reserved, LPDWORD type, LPBYTE data,
                                            LPDWORD size);
// The class and security descriptor sizes are always reported as zero, and lastWrite is zeroed.
TARN_PLATFORM_API LONG WINAPI RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength,
                                               LPDWORD reserved, LPDWORD subKeys,
                                               LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                               LPDWORD values, LPDWORD maxValueNameLength,
                                               LPDWORD maxValueLength, LPDWORD securityDescriptor,
                                               PFILETIME lastWrite);
TARN_PLATFORM_API LONG WINAPI RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength,
                                               LPDWORD reserved, LPDWORD subKeys,
                                               LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                               LPDWORD values, LPDWORD maxValueNameLength,
                                               LPDWORD maxValueLength, LPDWORD securityDescriptor,
                                               PFILETIME lastWrite);
}
