#include "platform/kernel/Kernel.h"
#include "platform/kernel/ModuleInfo.h"
#include "platform/kernel/WinPath.h"
#include "platform/store/Machine.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
    }
    void TearDown() override { machine::reset(); }

    // The DllMain calls so far, as "attach <file>" / "detach <file>".
    static std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const machine::MessageBoxRecord& box : machine::messageBoxes())
            out.push_back(std::string(box.caption.begin(), box.caption.end()) + " " +
                          std::string(box.text.begin(), box.text.end()));
        return out;
    }

    static std::string binaryDirectory() {
        std::u16string path = platform::WinPath::fromPosix(testBinaryDir());
        return std::string(path.begin(), path.end());
    }
};

using FixtureSelfProc = HMODULE (*)();

TEST_F(ModuleTest, DllMainSeesTheFirstLoadAndTheLastFree) {
    const std::string file = binaryDirectory() + "\\FIXTURE.DLL";
    HMODULE first = LoadLibraryA("FIXTURE.DLL");
    ASSERT_NE(first, nullptr) << platform::ModuleInfo::lastLoadError();
    EXPECT_EQ(calls(), std::vector<std::string>{"attach " + file});

    // Another name for the same library: case-insensitive, ".DLL" implied.
    HMODULE second = LoadLibraryW(u"fixture");
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetModuleHandleA("Fixture.Dll"), first);
    EXPECT_EQ(calls().size(), 1u);

    // The library learnt its own handle, and its file name is the Windows-style path.
    auto self = reinterpret_cast<FixtureSelfProc>(GetProcAddress(first, "FixtureSelf"));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self(), first);
    char name[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(first, name, MAX_PATH), file.size());
    EXPECT_EQ(name, file);

    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(calls().size(), 1u); // still referenced
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(calls(), (std::vector<std::string>{"attach " + file, "detach " + file}));
    EXPECT_EQ(GetModuleHandleA("FIXTURE.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // Loaded again, it is attached again.
    HMODULE again = LoadLibraryA((binaryDirectory() + "\\fixture.dll").c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(calls().size(), 3u);
    EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(ModuleTest, AnAttachAnsweringFalseFailsTheLoad) {
    const std::string file = binaryDirectory() + "\\REFUSE.DLL";
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadLibraryA("REFUSE.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    testing::internal::GetCapturedStderr();
    // Why the module refused, as it last told the debugger, is the load's error.
    EXPECT_EQ(platform::ModuleInfo::lastLoadError(), "the fixture refuses to be loaded");
    EXPECT_EQ(calls(), (std::vector<std::string>{"attach " + file, "detach " + file}));
    EXPECT_EQ(GetModuleHandleA("REFUSE.DLL"), nullptr);
}

TEST_F(ModuleTest, MissingModulesAndProcedures) {
    EXPECT_EQ(LoadLibraryA("NOSUCH.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryW(u"\\no\\such\\dir\\FIXTURE.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    HMODULE module = LoadLibraryA("FIXTURE.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // Only the module's own exports: not those of the libraries it uses.
    EXPECT_EQ(GetProcAddress(module, "MessageBoxA"), nullptr);
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(1)), nullptr);
    EXPECT_EQ(platform::ModuleInfo::exports(module),
              (std::vector<std::string>{"DllMain", "FixtureSelf", "FixtureStartWatcher",
                                        "FixtureThreadProc"}));
    EXPECT_TRUE(FreeLibrary(module));
    machine::failNext("LoadLibraryA", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(LoadLibraryA("FIXTURE.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST_F(ModuleTest, FileNamesAreTruncatedAsWindowsDoes) {
    HMODULE module = LoadLibraryA("FIXTURE.DLL");
    ASSERT_NE(module, nullptr);
    WCHAR full[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, full, MAX_PATH);
    ASSERT_GT(length, 5u);
    WCHAR small[5] = {u'#', u'#', u'#', u'#', u'#'};
    EXPECT_EQ(GetModuleFileNameW(module, small, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::u16string(small), std::u16string(full, 4));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, TheExecutableIsAModuleToo) {
    HMODULE exe = GetModuleHandleW(nullptr);
    EXPECT_NE(exe, nullptr);
    char name[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, name, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::string(name), binaryDirectory() + "\\platform_tests");
    EXPECT_EQ(GetModuleFileNameA(exe, name, MAX_PATH), length);
    // A library the executable was linked with, found by its name.
    HMODULE platformLibrary = GetModuleHandleA("libtarnplatform.so");
    ASSERT_NE(platformLibrary, nullptr);
    EXPECT_NE(GetProcAddress(platformLibrary, "MessageBoxA"), nullptr);
}

TEST_F(ModuleTest, AThreadFreesItsOwnLibraryAsItExits) {
    HMODULE module = LoadLibraryA("FIXTURE.DLL");
    ASSERT_NE(module, nullptr);
    HMODULE held = LoadLibraryA("FIXTURE.DLL"); // the thread's own reference
    auto proc =
        reinterpret_cast<LPTHREAD_START_ROUTINE>(GetProcAddress(module, "FixtureThreadProc"));
    ASSERT_NE(proc, nullptr);
    HANDLE go = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, proc, go, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(ReleaseSemaphore(go, 1, nullptr));
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(GetModuleHandleA("FIXTURE.DLL"), nullptr); // the last reference went with it
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[1].substr(0, 6), "detach");
    EXPECT_NE(held, nullptr);
    CloseHandle(thread);
    CloseHandle(go);
}

// The exit code of a child process that runs body (which ends by exiting); -1 when it did not
// exit.
int ChildExitCode(void (*body)()) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(127);
    }
    int status = -1;
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(ModuleTest, TheProcessExitStopsOtherThreadsBeforeALibrarysStaticsGo) {
    // A child process exits with the library loaded and one of its threads running: on
    // Windows that thread is stopped before the library's static objects are destroyed, those
    // its DllMain made among them.
    EXPECT_EQ(ChildExitCode([] {
                  HMODULE module = LoadLibraryA("FIXTURE.DLL");
                  auto start = module ? reinterpret_cast<BOOL (*)()>(
                                            GetProcAddress(module, "FixtureStartWatcher"))
                                      : nullptr;
                  if (!start || !start())
                      _exit(2);
                  Sleep(20);
                  std::exit(0);
              }),
              0)
        << "3: the thread ran on while the statics went";
}

// What the exiting thread needs after the exit began.
HANDLE gExitSemaphore = nullptr;

DWORD WINAPI takeTheExitSemaphore(LPVOID) {
    WaitForSingleObject(gExitSemaphore, INFINITE);
    return 0;
}

void releaseAndTakeBack() {
    ReleaseSemaphore(gExitSemaphore, 1, nullptr);
    Sleep(50);
    _exit(WaitForSingleObject(gExitSemaphore, 2000) == WAIT_OBJECT_0 ? 0 : 3);
}

TEST_F(ModuleTest, AThreadTheExitStopsKeepsNothingItsWaitWouldHaveTaken) {
    // A library's static object may take its own lock as it goes (the module's keep-alive
    // does). Another thread waiting for that lock when the exit begins is stopped on Windows
    // without taking it; had it taken the count and then stopped, the exit would wait forever.
    EXPECT_EQ(ChildExitCode([] {
                  gExitSemaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
                  std::atexit(releaseAndTakeBack); // runs after the exit has marked itself
                  if (!LoadLibraryA("FIXTURE.DLL") || !gExitSemaphore)
                      _exit(2);
                  DWORD id = 0;
                  if (!CreateThread(nullptr, 0, &takeTheExitSemaphore, nullptr, 0, &id))
                      _exit(2);
                  Sleep(20);
                  std::exit(0);
              }),
              0)
        << "3: the stopped thread kept the semaphore's count";
}

} // namespace
