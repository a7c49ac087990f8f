#include "platform/kernel/Kernel.h"

#include <sys/syscall.h>
#include <unistd.h>

extern "C" {

DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

} // extern "C"
