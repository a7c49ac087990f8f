#include "fonts/GPageStoreLock.h"

#include "platform/kernel/SpinLock.h"

#include <atomic>
#include <mutex>
#include <pthread.h>

namespace {

// The lock's state is constant-initialised: it works before any constructor of the library
// has run, and after the last has (nothing in it is ever destroyed in a way that matters).
struct State {
    std::mutex section;
    // The thread that holds the lock (none: the default id), and how many of its Locks are
    // not given back yet; the count is touched only by that thread.
    std::atomic<pthread_t> owner{};
    unsigned depth = 0;
};
constinit State gState;

} // namespace

void GPageStoreLock::Lock() {
    const pthread_t me = pthread_self();
    if (gState.owner.load(std::memory_order_relaxed) == me) {
        ++gState.depth;
        return;
    }
    // Held around each store operation, so it is free again in a moment.
    if (!platform::SpinToLock([] { return gState.section.try_lock(); }))
        gState.section.lock();
    gState.owner.store(me, std::memory_order_relaxed);
    gState.depth = 1;
}

void GPageStoreLock::Unlock() {
    if (gState.owner.load(std::memory_order_relaxed) != pthread_self())
        return;
    if (--gState.depth != 0)
        return;
    gState.owner.store(pthread_t(), std::memory_order_relaxed);
    gState.section.unlock();
}

bool GPageStoreLock::IsHeld() {
    return gState.owner.load(std::memory_order_relaxed) == pthread_self();
}
