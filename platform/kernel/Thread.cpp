#include "platform/kernel/Kernel.h"

#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {

DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

void WINAPI Sleep(DWORD milliseconds) {
    timespec t{static_cast<time_t>(milliseconds / 1000),
               static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

DWORD WINAPI GetTickCount(void) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<DWORD>(static_cast<uint64_t>(t.tv_sec) * 1000u +
                              static_cast<uint64_t>(t.tv_nsec) / 1000000u);
}

} // extern "C"
