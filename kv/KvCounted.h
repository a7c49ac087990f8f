// Reference counts that several threads change: a count word holds the number of
// references minus one and changes only under a KvLock. Each source module keeps its
// own lock for the counts it changes.
#pragma once

#include "platform/kernel/Kernel.h"

#include <mutex>

// A critical section set up on first use, so that a lock at namespace scope may be used
// before static initialisation reaches it, and deleted at exit if it was ever set up.
// Re-entrant for the thread that holds it.
class KvLock {
public:
    constexpr KvLock() = default;
    ~KvLock();
    KvLock(const KvLock&) = delete;
    KvLock& operator=(const KvLock&) = delete;

    void enter();
    void leave();
    // For std::lock_guard.
    void lock() { enter(); }
    void unlock() { leave(); }

    bool isInitialised() const { return initialised_; }

private:
    std::once_flag once_;
    CRITICAL_SECTION section_{};
    bool initialised_ = false;
};

struct KvCounted {
    // One reference more.
    template <typename Count>
    static void retain(Count& count, KvLock& lock) {
        std::lock_guard<KvLock> hold(lock);
        ++count;
    }
    // One reference less; answers the count before the subtraction, so 0 means the last
    // reference went and the caller deletes the object.
    template <typename Count>
    static Count release(Count& count, KvLock& lock) {
        std::lock_guard<KvLock> hold(lock);
        return count--;
    }
};
