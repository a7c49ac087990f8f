// Kernel objects behind handles: threads and semaphores, each a waitable object shared by
// every handle that refers to it (DuplicateHandle makes another). A handle is a small
// number, never reused; closing the last handle of a running thread leaves it running.
#pragma once

#include "platform/kernel/Clock.h"
#include "platform/kernel/Kernel.h"

#include <condition_variable>
#include <csetjmp>
#include <memory>
#include <mutex>

namespace platform {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waits until the object is signalled, taking what a wait takes (a semaphore's count);
    // false when the time-out passes first.
    virtual bool wait(DWORD milliseconds) = 0;

protected:
    std::mutex lock_;
    std::condition_variable signalled_;
    // Waits on signalled_ until ready() holds; the lock is held on return.
    // Time-outs run on the platform's clock.
    template <class Ready>
    bool waitUntil(std::unique_lock<std::mutex>& guard, DWORD milliseconds, Ready ready) {
        return Clock::wait(guard, signalled_, milliseconds, ready);
    }
};

class ThreadObject : public KernelObject {
public:
    bool wait(DWORD milliseconds) override;
    DWORD exitCode();
    DWORD id();
    void finish(DWORD exitCode);

    // The calling thread's object; threads the platform did not start get one on first
    // use, finished when they end.
    static std::shared_ptr<ThreadObject> current();
    static HANDLE create(SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                         LPDWORD threadId);
    [[noreturn]] static void exitCurrent(DWORD exitCode);

private:
    static void* run(void* self);

    bool finished_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
    DWORD id_ = 0;
    LPTHREAD_START_ROUTINE start_ = nullptr;
    LPVOID parameter_ = nullptr;
    // ExitThread returns here without unwinding the thread's frames, as on Windows: the
    // frames may belong to a library that FreeLibraryAndExitThread has just unloaded.
    std::jmp_buf exit_;
    DWORD pendingExitCode_ = 0;
};

class SemaphoreObject : public KernelObject {
public:
    SemaphoreObject(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}
    bool wait(DWORD milliseconds) override;
    // Adds n to the count unless that passes the maximum.
    bool release(LONG n, LONG* previous);

private:
    LONG count_;
    LONG maximum_;
};

class HandleTable {
public:
    static HANDLE add(std::shared_ptr<KernelObject> object);
    // The object of a handle (the current thread's for its pseudo handle), or null.
    static std::shared_ptr<KernelObject> find(HANDLE handle);
    static bool close(HANDLE handle);
};

} // namespace platform
