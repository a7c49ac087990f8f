// A lock on an unnamed semaphore of count 1: a mutex that any thread may release. It is not
// re-entrant: a thread that locks it twice blocks itself.
#pragma once

#include "winnt40/services/GOSLock.h"

class GSemaphoreLock : public GOSLock {
public:
    // A failed creation leaves the handle null: every Lock then answers kWaitFailed and
    // every Unlock kReleaseFailed.
    GSemaphoreLock();
    ~GSemaphoreLock() override;

    // Releases the semaphore by one: kDone, or kReleaseFailed.
    int Unlock() override;
    // Waits for the semaphore without a time limit: kDone, or kWaitFailed.
    int Lock() override;

    bool IsValid() const { return semaphore_ != nullptr; }

private:
    HANDLE semaphore_;
};
