#include "fonts/GPageStoreLock.h"

#include "platform/kernel/Kernel.h"

#include <atomic>
#include <mutex>

namespace {

// The lock's state, valid before any constructor runs: a user that comes before the
// load-time construction makes the critical section itself.
struct State {
    CRITICAL_SECTION section;
    std::atomic<int> initialised;
    // The thread that holds the lock (0: none), and how many of its Locks are not given
    // back yet; the count is touched only by that thread.
    std::atomic<DWORD> owner;
    DWORD depth;
};
constinit State gState{};
// Makes the critical section exactly once, whoever comes first.
constinit std::mutex gCreation;

void Initialise() {
    if (gState.initialised.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> hold(gCreation);
    if (gState.initialised.load(std::memory_order_relaxed))
        return;
    InitializeCriticalSection(&gState.section);
    gState.initialised.store(1, std::memory_order_release);
}

// Construction at load, deletion at unload.
struct Keeper {
    Keeper() { Initialise(); }
    ~Keeper() {
        std::lock_guard<std::mutex> hold(gCreation);
        if (gState.initialised.exchange(0))
            DeleteCriticalSection(&gState.section);
    }
} gKeeper;

} // namespace

void GPageStoreLock::Lock() {
    const DWORD me = GetCurrentThreadId();
    if (gState.owner.load(std::memory_order_relaxed) == me) {
        ++gState.depth;
        return;
    }
    Initialise();
    EnterCriticalSection(&gState.section);
    gState.owner.store(me, std::memory_order_relaxed);
    gState.depth = 1;
}

void GPageStoreLock::Unlock() {
    if (gState.owner.load(std::memory_order_relaxed) != GetCurrentThreadId())
        return;
    if (--gState.depth != 0)
        return;
    gState.owner.store(0, std::memory_order_relaxed);
    LeaveCriticalSection(&gState.section);
}

bool GPageStoreLock::IsHeld() {
    return gState.owner.load(std::memory_order_relaxed) == GetCurrentThreadId();
}
