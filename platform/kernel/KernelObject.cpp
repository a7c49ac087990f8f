/*
 * Maps handles to shared kernel objects: threads and semaphores. A created thread is a detached
 * pthread that first publishes its id, which CreateThread waits for, then runs its start routine.
 * ExitThread jumps back into that thread's run frame, which records the exit code and wakes
 * waiters. Threads the platform did not start are adopted through a thread_local record when first
 * asked for. Named semaphores are shared through weak references keyed by their upper-cased name.
 * Most creating entry points first ask whether a test injected a failure for them.
 */
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/ProcessExit.h"
#include "platform/kernel/Unicode.h"

#include <map>
#include <pthread.h>
#include <string>

namespace platform {
namespace {

// These pseudo handles are not table entries. find resolves only the thread one, so
// WaitForSingleObject on the process pseudo handle fails with ERROR_INVALID_HANDLE.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

struct Handles {
    std::mutex lock;
    // There is one entry per handle. DuplicateHandle adds another entry that shares the same
    // object, and the object lives while any entry or running thread holds it.
    std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 4; // multiples of 4, as Windows hands them out
    // A weak slot keeps a name alive only while some handle holds the semaphore. Once the last
    // handle closes, the next create with that name makes a fresh semaphore.
    std::map<std::u16string, std::weak_ptr<SemaphoreObject>> namedSemaphores;
};

Handles& handles() {
    static Handles* table = new Handles; // outlives the static destructors of its users
    return *table;
}

// The calling thread's object, and whether the platform started the thread. The main
// thread's end is the process's exit: as on Windows, where the other threads are stopped
// first, no thread sees it end, so nothing runs module code on a thread waiting for it
// while the process takes its libraries down.
struct CurrentThread {
    std::shared_ptr<ThreadObject> object;
    bool started = false;
    ~CurrentThread() {
        // Started threads finish in run and reset `object` first, so this finishes only adopted
        // threads, with exit code 0. The thread whose id equals the process id is skipped.
        if (object && !started && GetCurrentThreadId() != GetCurrentProcessId())
            object->finish(0);
    }
};

// The destructor runs as each thread ends, including through pthread_exit.
thread_local CurrentThread tCurrent;

} // namespace

bool ThreadObject::wait(DWORD milliseconds) {
    std::unique_lock<std::mutex> guard(lock_);
    // A finished thread stays signalled and the wait takes nothing, so any number of waiters
    // return true.
    return waitUntil(guard, milliseconds, [this] { return finished_; });
}

DWORD ThreadObject::exitCode() {
    std::lock_guard<std::mutex> guard(lock_);
    return exitCode_;
}

DWORD ThreadObject::id() {
    std::lock_guard<std::mutex> guard(lock_);
    return id_;
}

void ThreadObject::finish(DWORD exitCode) {
    std::lock_guard<std::mutex> guard(lock_);
    finished_ = true;
    exitCode_ = exitCode;
    signalled_.notify_all();
}

std::shared_ptr<ThreadObject> ThreadObject::current() {
    // An adopted thread gets its object lazily. A started thread already has one, set in run
    // before its start routine.
    if (!tCurrent.object) {
        tCurrent.object = std::make_shared<ThreadObject>();
        tCurrent.object->id_ = GetCurrentThreadId();
    }
    return tCurrent.object;
}

void* ThreadObject::run(void* argument) {
    auto* holder = static_cast<std::shared_ptr<ThreadObject>*>(argument);
    // The new thread owns the heap holder. On success it is freed here; on a failed
    // pthread_create, create deletes it instead.
    std::shared_ptr<ThreadObject> self = std::move(*holder);
    delete holder;
    // Both are set before the start routine runs, so an ExitThread from inside it takes the
    // longjmp path.
    tCurrent.object = self;
    tCurrent.started = true;
    {
        // Publishing id_ under the lock wakes the wait in create.
        std::lock_guard<std::mutex> guard(self->lock_);
        self->id_ = GetCurrentThreadId();
        self->signalled_.notify_all();
    }
    DWORD code;
    // setjmp answers 0 on the way in. exitCurrent's longjmp lands in the else branch with the code
    // it stored.
    if (setjmp(self->exit_) == 0)
        code = self->start_(self->parameter_);
    else
        code = self->pendingExitCode_;
    self->finish(code);
    // Dropping the thread_local reference keeps ~CurrentThread from finishing the thread a second
    // time.
    tCurrent.object.reset();
    return nullptr;
}

HANDLE ThreadObject::create(SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                            LPDWORD threadId) {
    auto thread = std::make_shared<ThreadObject>();
    thread->start_ = start;
    thread->parameter_ = parameter;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Detached, so the thread is never joined. Its ThreadObject lives on through the shared
    // pointers.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    size_t defaultSize = 0;
    pthread_attr_getstacksize(&attributes, &defaultSize);
    // The stack is only ever enlarged. For example, with a default of 8 MiB, a request of 0 or 64
    // KiB keeps 8 MiB.
    if (stackSize > defaultSize)
        pthread_attr_setstacksize(&attributes, stackSize);
    auto* holder = new std::shared_ptr<ThreadObject>(thread);
    pthread_t posixThread;
    int error = pthread_create(&posixThread, &attributes, &ThreadObject::run, holder);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete holder;
        // Every pthread_create error is reported as ERROR_NOT_ENOUGH_MEMORY.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        // The new thread tells its id before CreateThread returns, as Windows does.
        std::unique_lock<std::mutex> guard(thread->lock_);
        // id_ starts at 0, so this returns once run has stored the real id.
        thread->waitUntil(guard, INFINITE, [&thread] { return thread->id_ != 0; });
        if (threadId)
            *threadId = thread->id_;
    }
    // The thread may already have finished by now; the handle still works and reports its exit
    // code.
    return HandleTable::add(thread);
}

void ThreadObject::exitCurrent(DWORD exitCode) {
    // A started thread unwinds to run through exit_. An adopted thread is finished here, and its
    // reference dropped so the thread_local destructor does not finish it again with 0.
    if (tCurrent.started) {
        ThreadObject* self = tCurrent.object.get();
        self->pendingExitCode_ = exitCode;
        std::longjmp(self->exit_, 1);
    }
    current()->finish(exitCode);
    tCurrent.object.reset();
    pthread_exit(nullptr);
}

bool SemaphoreObject::wait(DWORD milliseconds) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!waitUntil(guard, milliseconds, [this] { return count_ > 0; }))
        return false;
    if (processExitingElsewhere()) {
        // Stopped before the count is taken: the exiting thread may still need it.
        guard.unlock();
        stopIfProcessExiting();
    }
    --count_;
    return true;
}

bool SemaphoreObject::release(LONG n, LONG* previous) {
    std::lock_guard<std::mutex> guard(lock_);
    // Comparing against `maximum_ - count_` avoids overflowing `count_ + n`. For example, with
    // maximum 5 and count 3, n = 2 succeeds and n = 3 fails, leaving the count and *previous
    // untouched.
    if (n > maximum_ - count_)
        return false;
    if (previous)
        *previous = count_;
    count_ += n;
    // Every waiter wakes and rechecks the count under the lock, so only as many proceed as there
    // are units.
    signalled_.notify_all();
    return true;
}

HANDLE HandleTable::add(std::shared_ptr<KernelObject> object) {
    Handles& table = handles();
    std::lock_guard<std::mutex> guard(table.lock);
    // Values start at 4 and grow by 4, so a handle is never 0, never reused, and never equal to a
    // pseudo handle.
    uintptr_t value = table.next;
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> HandleTable::find(HANDLE handle) {
    if (handle == kCurrentThread)
        return ThreadObject::current();
    Handles& table = handles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.objects.end() ? nullptr : it->second;
}

bool HandleTable::close(HANDLE handle) {
    if (handle == kCurrentThread || handle == kCurrentProcess)
        return true;                      // closing a pseudo handle does nothing
    // Declared before the guard, so the object is destroyed after the guard unlocks. A kernel
    // object's destruction never runs under the table lock.
    std::shared_ptr<KernelObject> object; // released outside the lock
    Handles& table = handles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end())
        return false;
    object = std::move(it->second);
    table.objects.erase(it);
    return true;
}

namespace {

HANDLE createSemaphore(LONG initialCount, LONG maximumCount, const std::u16string* name) {
    // The maximum must be at least 1, and the initial count must lie in 0..maximum.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!name)
        return HandleTable::add(std::make_shared<SemaphoreObject>(initialCount, maximumCount));
    // A named semaphore is shared by every creator within the process.
    Handles& table = handles();
    std::shared_ptr<SemaphoreObject> semaphore;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        // Names are compared after Unicode::upper, so they match regardless of case. operator[]
        // creates an empty slot for a new name.
        std::weak_ptr<SemaphoreObject>& slot = table.namedSemaphores[Unicode::upper(*name)];
        semaphore = slot.lock();
        if (!semaphore) {
            // On ERROR_ALREADY_EXISTS the existing semaphore keeps its own count and maximum, and
            // the caller's values are ignored.
            semaphore = std::make_shared<SemaphoreObject>(initialCount, maximumCount);
            slot = semaphore;
            SetLastError(ERROR_SUCCESS);
        } else {
            SetLastError(ERROR_ALREADY_EXISTS);
        }
    }
    // The last error is saved and restored around add, so the caller still sees ERROR_SUCCESS or
    // ERROR_ALREADY_EXISTS after the handle is made.
    DWORD error = GetLastError();
    HANDLE handle = HandleTable::add(semaphore);
    SetLastError(error);
    return handle;
}

} // namespace
} // namespace platform

using platform::HandleTable;
using platform::ThreadObject;

extern "C" {

HANDLE WINAPI CreateThread(LPVOID, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                           DWORD flags, LPDWORD threadId) {
    // An injected failure has already set the last error, so none is set here.
    if (platform::consumeInjectedFailure("CreateThread"))
        return nullptr;
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED); // no ResumeThread on this platform
        return nullptr;
    }
    return ThreadObject::create(stackSize, start, parameter, threadId);
}

void WINAPI ExitThread(DWORD exitCode) { ThreadObject::exitCurrent(exitCode); }

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    // The cast yields null for a semaphore handle, which then fails as ERROR_INVALID_HANDLE. A
    // running thread reports STILL_ACTIVE.
    auto object = std::dynamic_pointer_cast<ThreadObject>(HandleTable::find(thread));
    if (!object || !exitCode) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->exitCode();
    return TRUE;
}

HANDLE WINAPI GetCurrentThread(void) { return platform::kCurrentThread; }

HANDLE WINAPI GetCurrentProcess(void) { return platform::kCurrentProcess; }

BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess,
                            LPHANDLE target, DWORD, BOOL, DWORD options) {
    if (sourceProcess != platform::kCurrentProcess || targetProcess != platform::kCurrentProcess) {
        SetLastError(ERROR_INVALID_HANDLE); // one process: there is no other to reach
        return FALSE;
    }
    // The object is fetched before the close, so it survives it. With DUPLICATE_CLOSE_SOURCE and a
    // null target, the call only closes the source. The thread pseudo handle duplicates into a
    // real handle to the calling thread's object.
    std::shared_ptr<platform::KernelObject> object = HandleTable::find(source);
    if (options & DUPLICATE_CLOSE_SOURCE)
        HandleTable::close(source);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (target)
        *target = HandleTable::add(std::move(object));
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<platform::KernelObject> object = HandleTable::find(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // This runs before the wait begins, so a thread never starts a new wait while the process is
    // exiting.
    platform::stopIfProcessExiting();
    const bool signalled = object->wait(milliseconds);
    // A wait that ended signalled may have taken something; the thread runs on to its next
    // wait, sleep or library call rather than stop holding it.
    if (!signalled)
        platform::stopIfProcessExiting();
    return signalled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    if (HandleTable::close(handle))
        return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

HANDLE WINAPI CreateSemaphoreW(LPVOID, LONG initialCount, LONG maximumCount, LPCWSTR name) {
    if (platform::consumeInjectedFailure("CreateSemaphoreW"))
        return nullptr;
    std::u16string wide = name ? std::u16string(name) : std::u16string();
    // A null name and a given name stay distinct; only a given name goes through the shared named
    // table.
    return platform::createSemaphore(initialCount, maximumCount, name ? &wide : nullptr);
}

HANDLE WINAPI CreateSemaphoreA(LPVOID, LONG initialCount, LONG maximumCount, LPCSTR name) {
    if (platform::consumeInjectedFailure("CreateSemaphoreA"))
        return nullptr;
    // The ANSI name is widened with fromAnsi, so both variants share one name table.
    std::u16string wide = name ? platform::Unicode::fromAnsi(name) : std::u16string();
    return platform::createSemaphore(initialCount, maximumCount, name ? &wide : nullptr);
}

BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, PLONG previousCount) {
    auto object =
        std::dynamic_pointer_cast<platform::SemaphoreObject>(HandleTable::find(semaphore));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The handle is checked first, so a bad handle reports ERROR_INVALID_HANDLE even with a bad
    // count.
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!object->release(releaseCount, previousCount)) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
