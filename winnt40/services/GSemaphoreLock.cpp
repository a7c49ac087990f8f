/*
 * Wraps a Windows semaphore with initial and maximum count 1 as a GOSLock. Lock waits on it;
 * Unlock releases it.
 */
#include "winnt40/services/GSemaphoreLock.h"

#include "platform/kernel/Kernel.h"

// An initial count of 1 starts the lock free. A maximum of 1 makes a release that would exceed the
// maximum fail.
GSemaphoreLock::GSemaphoreLock() : semaphore_(CreateSemaphoreW(nullptr, 1, 1, nullptr)) {}

GSemaphoreLock::~GSemaphoreLock() {
    if (semaphore_)
        CloseHandle(semaphore_);
}

int GSemaphoreLock::Unlock() {
    // Releasing a lock that nobody holds would push the count above its maximum of 1, so it
    // answers kReleaseFailed.
    return ReleaseSemaphore(semaphore_, 1, nullptr) ? kDone : kReleaseFailed;
}

int GSemaphoreLock::Lock() {
    return WaitForSingleObject(semaphore_, INFINITE) == WAIT_FAILED ? kWaitFailed : kDone;
}
