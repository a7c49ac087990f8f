// Files, as far as the system opens them through the Windows calls: CreateFileW opens or
// creates a file by its Windows-style path and answers a handle that CloseHandle closes.
// Sharing modes are accepted and not enforced.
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
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

extern "C" {
// INVALID_HANDLE_VALUE on failure, with ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND (the
// directory is missing), ERROR_FILE_EXISTS (CREATE_NEW) or ERROR_ACCESS_DENIED (no
// permission, or the path is a directory). CREATE_ALWAYS and OPEN_ALWAYS on an existing file
// succeed with ERROR_ALREADY_EXISTS as the last error. A file opened with no access can be
// neither read nor written, but it is open: the file exists.
TARN_PLATFORM_API HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode,
                                            LPVOID security, DWORD disposition, DWORD flags,
                                            HANDLE templateFile);
}
