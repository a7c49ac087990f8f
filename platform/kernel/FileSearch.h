// Files found by name pattern, and deleted by name, through the Windows calls. A pattern is
// a directory and a name with wildcards ("C:\fonts\*.pfm"): '*' stands for any run of
// characters, '?' for one, and names match without regard to case, as Windows file names do.
// The calls are made in FileSystem.cpp with the attributes of File.h.
#pragma once

#include "platform/kernel/File.h"     // FILE_ATTRIBUTE_*
#include "platform/kernel/WinTypes.h" // FILETIME, ERROR_NO_MORE_FILES

typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
static_assert(sizeof(WIN32_FIND_DATAW) == 592);

extern "C" {
// The entries of the pattern's directory whose names match, in the order of their names
// without regard to case ("." and ".." never). The first comes with the handle; none:
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when the
// directory is missing. The record holds the name, the size (high and low 32 bits), the
// times and the attributes, as GetFileAttributesW answers them (FILE_ATTRIBUTE_DIRECTORY,
// FILE_ATTRIBUTE_READONLY for a file that cannot be written, the hidden, system and archive
// flags kept in the machine's store; FILE_ATTRIBUTE_NORMAL for a file with none of them).
TARN_PLATFORM_API HANDLE WINAPI FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found);
// The next match: FALSE with ERROR_NO_MORE_FILES after the last.
TARN_PLATFORM_API BOOL WINAPI FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW found);
TARN_PLATFORM_API BOOL WINAPI FindClose(HANDLE search);
// Removes a file, and with it the attributes the store kept for it; a directory or a
// read-only file is refused with ERROR_ACCESS_DENIED, as Windows does, a missing one with
// ERROR_FILE_NOT_FOUND (or ERROR_PATH_NOT_FOUND).
TARN_PLATFORM_API BOOL WINAPI DeleteFileW(LPCWSTR name);
// Copies a file's bytes to a new name; with failIfExists an existing target is refused with
// ERROR_FILE_EXISTS, else it is replaced (a read-only one is refused with
// ERROR_ACCESS_DENIED). A missing source fails with ERROR_FILE_NOT_FOUND (or
// ERROR_PATH_NOT_FOUND).
[[nodiscard]] TARN_PLATFORM_API BOOL WINAPI CopyFileW(LPCWSTR existing, LPCWSTR target,
                                                      BOOL failIfExists);
}
