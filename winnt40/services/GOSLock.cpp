/*
 * Turns failed Lock and Unlock results into fatal critical errors that name the caller's source
 * file and line.
 */
#include "winnt40/services/GOSLock.h"

#include "winnt40/services/CriticalError.h"

bool EnterLock(GOSLock& lock, const char* source, DWORD line) {
    if (lock.Lock() == GOSLock::kDone)
        return true;
    ReportCriticalError(kSeverityFatal, kErrorLockFailed, source, line, "");
    return false;
}

void LeaveLock(GOSLock& lock, const char* source, DWORD line) {
    // Only kReleaseFailed is reported; any other result counts as released.
    if (lock.Unlock() == GOSLock::kReleaseFailed)
        ReportCriticalError(kSeverityFatal, kErrorUnlockFailed, source, line, "");
}
