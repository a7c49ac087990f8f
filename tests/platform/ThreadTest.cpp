/*
 * Checks the emulated Windows thread and synchronization calls end to end: thread creation, exit
 * codes, waits with and without timeouts, handle duplication and closing, semaphores (including
 * named ones), critical sections, thread-local slots, the per-thread last error and the
 * interlocked operations. The fixture calls machine::reset() before and after every test, so
 * machine state set by one test does not reach the next. Refusals are read back through
 * GetLastError. Out-of-memory paths are forced with machine::failNext, which, as used here, makes
 * the named function's next call fail with the given code.
 */
#include "platform/kernel/Kernel.h"
#include "platform/store/Machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Holds no state of its own; it only brackets each test with a machine reset.
class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override { machine::reset(); }
    void TearDown() override { machine::reset(); }
};

// The start parameter carries an integer, not an address, so casting it back through uintptr_t
// turns 99 into the exit code 99.
DWORD WINAPI returnParameter(LPVOID parameter) {
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
}

// ExitThread is called from a function nested inside the thread procedure, so the test shows that
// the exit code arrives even when the procedure never returns; [[noreturn]] lets exitEarly end
// without a return statement.
[[noreturn]] void exitFromDeepInside(DWORD code) { ExitThread(code); }

DWORD WINAPI exitEarly(LPVOID) { exitFromDeepInside(7); }

// Blocks until the test releases the semaphore; it returns 1 only if the wait actually succeeded.
DWORD WINAPI waitForSemaphore(LPVOID semaphore) {
    return WaitForSingleObject(static_cast<HANDLE>(semaphore), INFINITE) == WAIT_OBJECT_0 ? 1 : 0;
}

TEST_F(ThreadTest, AThreadRunsAndLeavesItsExitCode) {
    DWORD id = 0;
    // The value 99 rides in the pointer argument and should come back through GetExitCodeThread.
    HANDLE thread = CreateThread(nullptr, 0, returnParameter, reinterpret_cast<LPVOID>(99), 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0); // stays signalled
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 99u);
    EXPECT_TRUE(CloseHandle(thread));
    // After the first close the handle is gone, so a second close is refused with
    // ERROR_INVALID_HANDLE instead of closing anything else.
    EXPECT_FALSE(CloseHandle(thread));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // A null id pointer is allowed; the thread still runs.
    thread = CreateThread(nullptr, 0, exitEarly, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);
}

TEST_F(ThreadTest, ARunningThreadTimesOutAndIsStillActive) {
    // Initial count 0 and maximum 1, so the new thread stays blocked until ReleaseSemaphore below.
    HANDLE go = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, waitForSemaphore, go, 0, nullptr);
    // The 20 ms timeout runs out while the thread is still blocked.
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(ReleaseSemaphore(go, 1, nullptr));
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 1u);
    CloseHandle(thread);
    CloseHandle(go);
}

TEST_F(ThreadTest, EachThreadAndAForkedChildHasItsOwnId) {
    const DWORD mine = GetCurrentThreadId();
    EXPECT_EQ(mine, GetCurrentThreadId());
    DWORD other = 0;
    // A thread started with std::thread rather than CreateThread still gets its own non-zero id.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, mine);
    EXPECT_NE(other, 0u);
    // The child's one thread is a new thread of a new process: its id is its process id.
    pid_t child = fork();
    // The child calls _exit so that it skips the test framework's exit handlers; its status is 0
    // only when the ids match.
    if (child == 0)
        _exit(GetCurrentThreadId() == static_cast<DWORD>(getpid()) ? 0 : 1);
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ThreadTest, BadHandlesFail) {
    // This handle value was not returned by any creation call in this test, so every call given it
    // must fail.
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFC));
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DWORD code;
    EXPECT_FALSE(GetExitCodeThread(bogus, &code));
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    // Each call checks the kind of object behind the handle, not just whether the handle exists.
    EXPECT_FALSE(GetExitCodeThread(semaphore, &code));              // not a thread
    EXPECT_FALSE(ReleaseSemaphore(GetCurrentThread(), 1, nullptr)); // not a semaphore
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(semaphore);
    machine::failNext("CreateThread", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(CreateThread(nullptr, 0, returnParameter, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

// Shared between the test and the thread. The thread writes handle before it releases go, so the
// test may read handle only after its wait on go succeeds.
struct Duplicated {
    HANDLE handle = nullptr;
    HANDLE go = nullptr;
};

DWORD WINAPI duplicateOwnHandle(LPVOID parameter) {
    auto* d = static_cast<Duplicated*>(parameter);
    // The pseudo handle means "the calling thread" only to its caller; a duplicate is a
    // real handle that another thread can wait on.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &d->handle,
                         0, FALSE, DUPLICATE_SAME_ACCESS))
        return 1;
    // Releasing go only after DuplicateHandle has filled d->handle is what makes the test's read
    // safe.
    ReleaseSemaphore(d->go, 1, nullptr);
    // Keeps the thread alive for a while, so the test can close the original handle before the
    // thread ends.
    Sleep(20);
    return 5;
}

TEST_F(ThreadTest, ADuplicatedPseudoHandleIsARealHandle) {
    Duplicated d;
    d.go = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, duplicateOwnHandle, &d, 0, nullptr);
    // The 5000 ms bound keeps the test from hanging if the thread fails at DuplicateHandle and
    // returns 1 without releasing go.
    ASSERT_EQ(WaitForSingleObject(d.go, 5000), WAIT_OBJECT_0);
    ASSERT_NE(d.handle, nullptr);
    EXPECT_NE(d.handle, thread);
    EXPECT_TRUE(CloseHandle(thread)); // the duplicate keeps the thread object
    EXPECT_EQ(WaitForSingleObject(d.handle, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(d.handle, &code));
    EXPECT_EQ(code, 5u);

    HANDLE copy = nullptr;
    // DUPLICATE_CLOSE_SOURCE closes d.handle as part of the copy, which is why closing it again
    // fails.
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), d.handle, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    EXPECT_FALSE(CloseHandle(d.handle)); // closed by the duplication
    EXPECT_TRUE(CloseHandle(copy));
    CloseHandle(d.go);

    // The current thread's pseudo handle answers for the current thread.
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
    // A running thread reports STILL_ACTIVE, here through the pseudo handle.
    EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // Closing the pseudo handle reports success.
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));
}

TEST_F(ThreadTest, ASemaphoreServesAsAMutexWithTimeOuts) {
    // Count 1 with maximum 1 makes a binary semaphore, used here like a mutex.
    HANDLE mutex = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // The count is now 0, so the other thread's 30 ms wait expires.
    std::thread other([mutex] { EXPECT_EQ(WaitForSingleObject(mutex, 30), WAIT_TIMEOUT); });
    other.join();
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(mutex, 1, &previous));
    EXPECT_EQ(previous, 0);
    // Past the maximum: refused, count unchanged.
    EXPECT_FALSE(ReleaseSemaphore(mutex, 1, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    // A release count of 0 is an invalid parameter, not a no-op.
    EXPECT_FALSE(ReleaseSemaphore(mutex, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Mutual exclusion among threads.
    int counter = 0;
    std::vector<HANDLE> threads;
    // The lambda below captures nothing, so it converts to a plain function pointer for
    // CreateThread. Its state reaches it through this struct, passed as the start parameter.
    struct Work {
        HANDLE mutex;
        int* counter;
    } work{mutex, &counter};
    for (int t = 0; t < 4; ++t) {
        threads.push_back(CreateThread(
            nullptr, 0,
            [](LPVOID p) -> DWORD {
                auto* w = static_cast<Work*>(p);
                for (int i = 0; i < 2000; ++i) {
                    if (WaitForSingleObject(w->mutex, INFINITE) != WAIT_OBJECT_0)
                        return 1;
                    // Reading and writing the counter in two separate steps would lose increments
                    // if two threads were inside at once. Under the semaphore, 4 threads × 2000
                    // rounds must give exactly 8000.
                    int seen = *w->counter;
                    *w->counter = seen + 1;
                    ReleaseSemaphore(w->mutex, 1, nullptr);
                }
                return 0;
            },
            &work, 0, nullptr));
    }
    for (HANDLE t : threads) {
        EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
        CloseHandle(t);
    }
    EXPECT_EQ(counter, 8000);
    CloseHandle(mutex);
}

TEST_F(ThreadTest, SemaphoreArgumentsAndNames) {
    // Refused: the initial count is above the maximum. The two calls after it test a maximum of 0
    // and a negative initial count.
    EXPECT_EQ(CreateSemaphoreA(nullptr, 2, 1, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(CreateSemaphoreA(nullptr, -1, 1, nullptr), nullptr);

    // Creating a new named semaphore sets the last error to ERROR_SUCCESS.
    HANDLE first = CreateSemaphoreW(nullptr, 0, 3, u"TarnTestSemaphore");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The name differs only in case and still opens the same semaphore, with ERROR_ALREADY_EXISTS
    // and a distinct handle.
    HANDLE second = CreateSemaphoreA(nullptr, 0, 3, "tarntestsemaphore");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(first, second);
    EXPECT_TRUE(ReleaseSemaphore(first, 2, nullptr));
    LONG previous = 0;
    // previous is 2 because the release through first reached the same count.
    EXPECT_TRUE(ReleaseSemaphore(second, 1, &previous));
    EXPECT_EQ(previous, 2);
    CloseHandle(first);
    CloseHandle(second);
}

TEST_F(ThreadTest, CriticalSectionsAreReentrantForTheirOwner) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section); // the owner enters again without blocking
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    // The count is 3: two EnterCriticalSection calls and one successful TryEnterCriticalSection,
    // and each needs its own leave.
    EXPECT_EQ(section.RecursionCount, 3);
    EXPECT_EQ(section.OwningThread, GetCurrentThreadId());
    // Tries from a fresh thread and leaves at once if it got in, so that a success does not leave
    // the section held by a thread that has ended.
    auto tryFromOtherThread = [&section] {
        BOOL entered = FALSE;
        std::thread([&] {
            entered = TryEnterCriticalSection(&section);
            if (entered)
                LeaveCriticalSection(&section);
        }).join();
        return entered;
    };
    EXPECT_FALSE(tryFromOtherThread());
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    EXPECT_FALSE(tryFromOtherThread()); // still held once
    LeaveCriticalSection(&section);
    // After the last leave, no thread owns the section.
    EXPECT_EQ(section.OwningThread, 0u);
    EXPECT_TRUE(tryFromOtherThread());
    DeleteCriticalSection(&section);
}

TEST_F(ThreadTest, ThreadLocalSlotsAreSeparatePerThread) {
    DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int mine = 1, theirs = 2;
    EXPECT_TRUE(TlsSetValue(slot, &mine));
    std::thread([slot, &theirs] {
        // A new thread starts with the slot empty; it does not see the value the test thread set.
        EXPECT_EQ(TlsGetValue(slot), nullptr); // a new thread starts empty
        EXPECT_TRUE(TlsSetValue(slot, &theirs));
        EXPECT_EQ(TlsGetValue(slot), &theirs);
    }).join();
    EXPECT_EQ(TlsGetValue(slot), &mine);
    // A successful TlsGetValue sets the last error to ERROR_SUCCESS.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(TlsFree(slot));
    EXPECT_FALSE(TlsFree(slot));
    // A freed slot reads as nullptr with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // A slot allocated again starts empty in every thread.
    DWORD again = TlsAlloc();
    EXPECT_EQ(TlsGetValue(again), nullptr);
    TlsFree(again);
    // With TlsAlloc forced to fail, it returns TLS_OUT_OF_INDEXES.
    machine::failNext("TlsAlloc", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(TlsAlloc(), TLS_OUT_OF_INDEXES);
}

TEST_F(ThreadTest, TheLastErrorBelongsToEachThread) {
    SetLastError(1234);
    std::thread([] {
        // A new thread starts with last error 0, and the 5 it sets does not reach the test
        // thread's 1234.
        EXPECT_EQ(GetLastError(), 0u);
        SetLastError(5);
    }).join();
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(ThreadTest, InterlockedOperationsAnswerAsWindowsDoes) {
    LONG volatile value = 5;
    // Increment and decrement return the new value, while exchange and exchange-add return the old
    // one. So the value goes 5, 6, 5, then 9 (returns 5), then 12 (returns 9).
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
    // The value 12 matches the comparand, so 1 is stored and the old 12 is returned. The next
    // call's comparand 12 does not match 1, so nothing is stored and 1 comes back.
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(InterlockedCompareExchange(&value, 7, 12), 1);
    EXPECT_EQ(value, 1);
}

} // namespace
