// Taking a lock that another thread holds for a moment: a few tries with a pause between
// them before the caller blocks. A lock held around each of many short operations (a
// stored command, a reference count) is given up again within a microsecond or so; a
// thread that goes to sleep on it at once pays a wake-up that costs more than the work the
// lock guards, and the threads then spend their time handing the lock to each other.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Tries `tryLock` for a short while; true once it succeeded. The caller blocks when it
// answers false.
template <class TryLock>
bool SpinToLock(TryLock&& tryLock) {
    constexpr int kTries = 64;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (tryLock())
            return true;
        // A pause that grows with the attempts keeps the spinning threads off the lock's
        // cache line while its holder works.
        for (int i = 0, n = 1 << (attempt < 7 ? attempt : 7); i < n; ++i)
            CpuRelax();
    }
    return false;
}

} // namespace platform
