// The machine's identity: the user's and the computer's names, kept in the host store
// (machine::setUserName and setComputerName change them).
#pragma once

#include "platform/kernel/WinTypes.h"

extern "C" {
// size: the buffer's characters; on success the characters copied with the terminator;
// a short buffer fails with ERROR_INSUFFICIENT_BUFFER and the size needed.
TARN_PLATFORM_API BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size);
TARN_PLATFORM_API BOOL WINAPI GetUserNameA(LPSTR buffer, LPDWORD size);
// size: on success the characters copied without the terminator; a short buffer fails
// with ERROR_BUFFER_OVERFLOW and the size needed with the terminator.
TARN_PLATFORM_API BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size);
TARN_PLATFORM_API BOOL WINAPI GetComputerNameA(LPSTR buffer, LPDWORD size);
}
