// The lock objects of the driver: every lock is made by the operating-system factory
// (GOSFactory::MakeLock) and deleted through its virtual destructor. A lock reports failure
// only through its results; the users turn a failed Lock into critical error 301 and a
// failed Unlock into 302 through EnterLock and LeaveLock, naming their source file.
#pragma once

#include "platform/kernel/WinTypes.h"

class GOSLock {
public:
    // Results of Lock and Unlock.
    static constexpr int kDone = 0;
    static constexpr int kWaitFailed = -1;
    static constexpr int kReleaseFailed = -2;

    GOSLock(const GOSLock&) = delete;
    GOSLock& operator=(const GOSLock&) = delete;
    virtual ~GOSLock() = default;

    // kDone, or kReleaseFailed.
    virtual int Unlock() = 0;
    // kDone, or non-zero when the lock could not be taken.
    virtual int Lock() = 0;

protected:
    GOSLock() = default;
};

// Takes the lock; a failure is reported as critical error 301 (severity 2) from source and
// line. True when the lock is held.
bool EnterLock(GOSLock& lock, const char* source, DWORD line);
// Gives the lock back; a release failure is reported as critical error 302 (severity 2).
void LeaveLock(GOSLock& lock, const char* source, DWORD line);
