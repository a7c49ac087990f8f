// Kernel services: modules, threads, synchronisation, thread-local storage, the last
// error, time and the system version, with the Windows behaviour the system relies on.
#pragma once

#include "platform/kernel/WinTypes.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);
typedef BOOL(WINAPI* DLLMAIN_PROC)(HINSTANCE, DWORD, LPVOID);

// A critical section is re-entrant for its owning thread, as on Windows.
typedef struct _RTL_CRITICAL_SECTION {
    pthread_mutex_t Mutex;
    LONG RecursionCount;
    DWORD OwningThread;
    BOOL Initialized;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

typedef struct _OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *LPOSVERSIONINFOW;

typedef struct _OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

extern "C" {

// Modules. Libraries load with dlopen; a library exporting DllMain is called with
// DLL_PROCESS_ATTACH on its first load and DLL_PROCESS_DETACH on its last free.
TARN_PLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR name);
TARN_PLATFORM_API HMODULE WINAPI LoadLibraryW(LPCWSTR name);
TARN_PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE module);
[[noreturn]] TARN_PLATFORM_API void WINAPI FreeLibraryAndExitThread(HMODULE module, DWORD exitCode);
TARN_PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
TARN_PLATFORM_API HMODULE WINAPI GetModuleHandleA(LPCSTR name);
TARN_PLATFORM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR name);
TARN_PLATFORM_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
TARN_PLATFORM_API DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// Threads and handles.
TARN_PLATFORM_API HANDLE WINAPI CreateThread(LPVOID security, SIZE_T stackSize,
                                             LPTHREAD_START_ROUTINE start, LPVOID parameter,
                                             DWORD flags, LPDWORD threadId);
[[noreturn]] TARN_PLATFORM_API void WINAPI ExitThread(DWORD exitCode);
TARN_PLATFORM_API BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
TARN_PLATFORM_API HANDLE WINAPI GetCurrentThread(void);
TARN_PLATFORM_API DWORD WINAPI GetCurrentThreadId(void);
TARN_PLATFORM_API HANDLE WINAPI GetCurrentProcess(void);
TARN_PLATFORM_API DWORD WINAPI GetCurrentProcessId(void);
TARN_PLATFORM_API BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE source,
                                              HANDLE targetProcess, LPHANDLE target, DWORD access,
                                              BOOL inherit, DWORD options);
TARN_PLATFORM_API DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
TARN_PLATFORM_API BOOL WINAPI CloseHandle(HANDLE handle);
TARN_PLATFORM_API void WINAPI Sleep(DWORD milliseconds);
TARN_PLATFORM_API DWORD WINAPI GetTickCount(void);

// Synchronisation.
TARN_PLATFORM_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
TARN_PLATFORM_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);
TARN_PLATFORM_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
TARN_PLATFORM_API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);
TARN_PLATFORM_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
TARN_PLATFORM_API HANDLE WINAPI CreateSemaphoreA(LPVOID security, LONG initialCount,
                                                 LONG maximumCount, LPCSTR name);
TARN_PLATFORM_API HANDLE WINAPI CreateSemaphoreW(LPVOID security, LONG initialCount,
                                                 LONG maximumCount, LPCWSTR name);
TARN_PLATFORM_API BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount,
                                               PLONG previousCount);
TARN_PLATFORM_API LONG WINAPI InterlockedIncrement(LONG volatile* value);
TARN_PLATFORM_API LONG WINAPI InterlockedDecrement(LONG volatile* value);
TARN_PLATFORM_API LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value);
TARN_PLATFORM_API LONG WINAPI InterlockedExchangeAdd(LONG volatile* target, LONG value);
TARN_PLATFORM_API LONG WINAPI InterlockedCompareExchange(LONG volatile* target, LONG exchange,
                                                         LONG comparand);

// Thread-local storage.
TARN_PLATFORM_API DWORD WINAPI TlsAlloc(void);
TARN_PLATFORM_API LPVOID WINAPI TlsGetValue(DWORD index);
TARN_PLATFORM_API BOOL WINAPI TlsSetValue(DWORD index, LPVOID value);
TARN_PLATFORM_API BOOL WINAPI TlsFree(DWORD index);

// The calling thread's last error.
TARN_PLATFORM_API DWORD WINAPI GetLastError(void);
TARN_PLATFORM_API void WINAPI SetLastError(DWORD error);

// Text for a debugger. This machine has none: each text goes to standard error as one line,
// marked "[debug]", where the person running the host reads what a driver had to say.
TARN_PLATFORM_API void WINAPI OutputDebugStringW(LPCWSTR text);

// a * b / c in 64 bits, rounded half away from zero; -1 when c is 0 or the result does
// not fit in 32 bits.
TARN_PLATFORM_API int WINAPI MulDiv(int number, int numerator, int denominator);

// The system version, answered from the simulated machine's settings.
TARN_PLATFORM_API BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info);
TARN_PLATFORM_API DWORD WINAPI GetVersion(void);

} // extern "C"
