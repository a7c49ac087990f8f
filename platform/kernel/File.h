// Files, as far as the system opens them through the Windows calls: CreateFileW opens or
// creates a file by its Windows-style path and answers a handle that CloseHandle closes.
// Sharing modes are accepted and not enforced. Files have their attributes: read-only is the
// file's write permission, directory what the file is, and the flags POSIX has no place for
// (hidden, system, archive) are kept by the layer in the machine's store, per file, until the
// file is deleted through DeleteFileW. Finding files by pattern and deleting them:
// FileSearch.h.
#pragma once

#include "platform/kernel/WinTypes.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// GetBinaryTypeW.
#define SCS_32BIT_BINARY 0u
#define SCS_DOS_BINARY 1u
#define SCS_64BIT_BINARY 6u

extern "C" {
// INVALID_HANDLE_VALUE on failure, with ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND (the
// directory is missing), ERROR_FILE_EXISTS (CREATE_NEW) or ERROR_ACCESS_DENIED (no
// permission, or the path is a directory). CREATE_ALWAYS and OPEN_ALWAYS on an existing file
// succeed with ERROR_ALREADY_EXISTS as the last error. A file opened with no access can be
// neither read nor written, but it is open: the file exists.
TARN_PLATFORM_API HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode,
                                            LPVOID security, DWORD disposition, DWORD flags,
                                            HANDLE templateFile);

// INVALID_FILE_ATTRIBUTES when the file is missing; FILE_ATTRIBUTE_NORMAL for a file with
// none of the others.
TARN_PLATFORM_API DWORD WINAPI GetFileAttributesW(LPCWSTR name);
[[nodiscard]] TARN_PLATFORM_API BOOL WINAPI SetFileAttributesW(LPCWSTR name, DWORD attributes);
// Programs only: a program of 32 or 64 bits (ELF, or a PE image) answers SCS_32BIT_BINARY
// or SCS_64BIT_BINARY, an MZ image without a PE header SCS_DOS_BINARY; a library (a shared
// object, or a PE image marked as a DLL) or any other file fails with
// ERROR_BAD_EXE_FORMAT, as a DLL does on Windows.
TARN_PLATFORM_API BOOL WINAPI GetBinaryTypeW(LPCWSTR name, LPDWORD type);
}
