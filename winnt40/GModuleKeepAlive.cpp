/*
 * Keeps the driver module loaded while calls keep arriving or a document is open. Start or
 * SetDocumentOpen takes an extra reference to the module and starts a thread that watches the
 * starting thread. Each round, the thread waits on the watched thread for the timeout. It goes on
 * only if Touch marked the round or a document is open. Otherwise it clears its fields and drops
 * the reference as it exits. Every field is read and written under a one-count semaphore.
 */
#include "winnt40/GModuleKeepAlive.h"

#include "platform/kernel/Kernel.h"

namespace {

// Built with the default round during static initialisation, so it exists before any exported
// call.
GModuleKeepAlive gModuleKeepAlive(GModuleKeepAlive::kDefaultTimeout);

// The thread's stack: it only waits, sleeps and counts.
constexpr SIZE_T kStackSize = 4096;

} // namespace

GModuleKeepAlive& ModuleKeepAlive() { return gModuleKeepAlive; }

// Initial and maximum count 1: the semaphore works as a lock. A timeout of 0 becomes 500 ms.
GModuleKeepAlive::GModuleKeepAlive(DWORD timeout)
    : guard_(CreateSemaphoreA(nullptr, 1, 1, nullptr)),
      timeout_(timeout ? timeout : kDefaultTimeout) {
    path_[0] = 0;
}

GModuleKeepAlive::~GModuleKeepAlive() {
    // Goes on even when the guard cannot be taken.
    const bool guarded = TakeGuard();
    self_ = nullptr;
    if (watched_)
        CloseHandle(watched_);
    watched_ = nullptr;
    if (guarded)
        ReleaseGuard();
    if (guard_)
        CloseHandle(guard_);
}

bool GModuleKeepAlive::TakeGuard() { return WaitForSingleObject(guard_, INFINITE) != WAIT_FAILED; }

void GModuleKeepAlive::ReleaseGuard() { ReleaseSemaphore(guard_, 1, nullptr); }

BOOL GModuleKeepAlive::Start(HMODULE module) {
    if (!TakeGuard())
        return 0;
    BOOL started = 0;
    // Only when no thread runs; the stored path is what StartThread loads.
    if (!self_ && GetModuleFileNameA(module, path_, MAX_PATH))
        started = StartThread();
    ReleaseGuard();
    return started;
}

BOOL GModuleKeepAlive::StartThread() {
    if (self_)
        return 0;
    // Loading its own file adds a reference that only the thread drops.
    self_ = LoadLibraryA(path_);
    if (!self_)
        return 0;
    if (watched_)
        CloseHandle(watched_);
    watched_ = nullptr;
    // Without a watched thread the rounds are plain sleeps.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &watched_, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, kStackSize, &GModuleKeepAlive::ThreadMain, this, 0, &id);
    // The extra reference is given back and self_ stays null, so a later Start can try again.
    if (!thread) {
        FreeLibrary(self_);
        self_ = nullptr;
        return 0;
    }
    threadId_ = id;
    CloseHandle(thread);
    return 1;
}

BOOL GModuleKeepAlive::Touch() {
    if (!TakeGuard())
        return 0;
    touched_ = 1;
    ReleaseGuard();
    return 1;
}

BOOL GModuleKeepAlive::SetDocumentOpen(BOOL open) {
    if (!TakeGuard())
        return 0;
    documentOpen_ = open;
    BOOL result = 1;
    // Only opening restarts; closing just stores 0, and the thread ends after its next idle round.
    if (open && !self_)
        result = StartThread();
    ReleaseGuard();
    return result;
}

BOOL GModuleKeepAlive::IsDocumentOpen() {
    if (!TakeGuard())
        return 0;
    const BOOL open = documentOpen_ ? 1 : 0;
    ReleaseGuard();
    return open;
}

DWORD GModuleKeepAlive::ThreadId() {
    if (!TakeGuard())
        return 0;
    const DWORD id = threadId_;
    ReleaseGuard();
    return id;
}

DWORD WINAPI GModuleKeepAlive::ThreadMain(LPVOID object) {
    auto* self = static_cast<GModuleKeepAlive*>(object);
    bool guarded = self->TakeGuard();
    while (guarded) {
        HANDLE watched = self->watched_;
        const DWORD timeout = self->timeout_;
        self->ReleaseGuard();
        if (watched) {
            if (WaitForSingleObject(watched, timeout) != WAIT_TIMEOUT) {
                // The watched thread has ended (or cannot be waited on): the module goes.
                guarded = self->TakeGuard();
                break;
            }
        } else {
            Sleep(timeout);
        }
        guarded = self->TakeGuard();
        if (!guarded)
            break;
        // With a 500 ms round and a last Touch inside round N, round N continues and round N+1
        // ends the thread, so the module goes within about 1000 ms unless a document is open.
        if (self->touched_) {
            self->touched_ = 0;
            continue;
        }
        if (!self->documentOpen_)
            break;
    }
    // Cleared under the guard before the reference is dropped, so Start can begin a new thread.
    HMODULE module = self->self_;
    self->self_ = nullptr;
    self->threadId_ = 0;
    if (guarded)
        self->ReleaseGuard();
    FreeLibraryAndExitThread(module, 0);
}
