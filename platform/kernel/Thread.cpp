#include "platform/kernel/Kernel.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {}

namespace {

// The id is asked of the system once per thread: every critical section entered records
// its owner, and a system call each time would cost more than the lock. A forked child's
// one thread has an id of its own, so the child forgets the id it inherited.
thread_local DWORD tThreadId = 0;

void forgetThreadId() { tThreadId = 0; }

[[maybe_unused]] const int kForkHandler = pthread_atfork(nullptr, nullptr, forgetThreadId);

} // namespace

extern "C" {

DWORD WINAPI GetCurrentThreadId(void) {
    if (tThreadId == 0)
        tThreadId = static_cast<DWORD>(syscall(SYS_gettid));
    return tThreadId;
}

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

} // extern "C"
