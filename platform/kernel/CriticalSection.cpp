/*
 * Provides Windows critical sections on top of recursive pthread mutexes, and the Interlocked
 * functions on GCC atomic builtins with full ordering. InitializeCriticalSection must run before
 * any other call on a section. OwningThread and RecursionCount change only while the mutex is
 * held.
 */
#include "platform/kernel/Kernel.h"
#include "platform/kernel/SpinLock.h"

#include <cerrno>

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // A recursive mutex lets the owning thread enter again; each Enter needs its own Leave.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->Mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    section->RecursionCount = 0;
    section->OwningThread = 0;
    section->Initialized = TRUE;
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
    // Initialized makes a second Delete do nothing.
    if (section->Initialized) {
        pthread_mutex_destroy(&section->Mutex);
        section->Initialized = FALSE;
    }
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
    // A section contended by other processors is spun on a little before the thread waits.
    if (!platform::SpinToLock([section] { return pthread_mutex_trylock(&section->Mutex) == 0; }))
        pthread_mutex_lock(&section->Mutex);
    section->OwningThread = GetCurrentThreadId();
    ++section->RecursionCount;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    if (pthread_mutex_trylock(&section->Mutex) != 0)
        return FALSE;
    section->OwningThread = GetCurrentThreadId();
    ++section->RecursionCount;
    return TRUE;
}

// The caller must own the section; the owner is cleared before unlocking, while the mutex is still
// held.
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
    if (--section->RecursionCount == 0)
        section->OwningThread = 0;
    pthread_mutex_unlock(&section->Mutex);
}

LONG WINAPI InterlockedIncrement(LONG volatile* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedDecrement(LONG volatile* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// Returns the value before the addition.
LONG WINAPI InterlockedExchangeAdd(LONG volatile* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

// On failure the builtin writes the current value into comparand; on success comparand already
// held it. Either way the old value comes back, for example 5 when target held 5.
LONG WINAPI InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

} // extern "C"
