/*
 * Creates each lock's critical section on its first entry, once even under racing threads, and
 * deletes it only if created.
 */
#include "kv/KvCounted.h"

KvLock::~KvLock() {
    // A lock never entered has no section to delete.
    if (initialised_)
        DeleteCriticalSection(&section_);
}

void KvLock::enter() {
    std::call_once(once_, [this] {
        InitializeCriticalSection(&section_);
        initialised_ = true;
    });
    EnterCriticalSection(&section_);
}

void KvLock::leave() { LeaveCriticalSection(&section_); }
