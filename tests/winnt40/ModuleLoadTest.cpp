// The module itself, loaded as the spooler loads it: TARNUI.DLL beside the test program,
// with the application-flags sibling beside it.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ModuleInfo.h"
#include "platform/store/Machine.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

bool Loaded() { return GetModuleHandleA("TARNUI.DLL") != nullptr; }

bool WaitUntilUnloaded() {
    for (DWORD waited = 0; Loaded(); waited += 10) {
        if (waited >= 5000)
            return false;
        Sleep(10);
    }
    return true;
}

class ModuleLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer's runtime keeps a library mapped after its last free, so the
        // loads and unloads these tests watch cannot be seen.
        GTEST_SKIP() << "the module stays mapped under the thread sanitizer";
#endif
        machine::reset();
        machine::setMessageBoxEcho(false);
        ASSERT_FALSE(Loaded());
    }
    void TearDown() override {
        if (IsSkipped())
            return;
        EXPECT_TRUE(WaitUntilUnloaded());
        machine::reset();
    }
};

// A module the system loader keeps mapped after its last free keeps its static objects, the
// factory among them; a process that loaded the module before cannot show the first load.
bool MappedBefore() {
    const std::string path = testBinaryDir() + "/TARNUI.DLL";
    void* mapped = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (mapped)
        dlclose(mapped);
    return mapped != nullptr;
}

TEST_F(ModuleLoadTest, ALoadWithoutTheFactoryIsRefused) {
    if (MappedBefore())
        GTEST_SKIP() << "the module's statics outlived an earlier load in this process";
    machine::failNext("CreateSemaphoreW", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(LoadLibraryW(u"TARNUI.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
    EXPECT_FALSE(Loaded());
    EXPECT_TRUE(machine::messageBoxes().empty());
}

TEST_F(ModuleLoadTest, TheModuleKeepsItselfLoadedForARound) {
    HMODULE module = LoadLibraryW(u"TARNUI.DLL");
    ASSERT_NE(module, nullptr) << platform::ModuleInfo::lastLoadError();
    const std::vector<std::string> exports = platform::ModuleInfo::exports(module);
    EXPECT_NE(std::find(exports.begin(), exports.end(), "DllMain"), exports.end());
    ASSERT_EQ(machine::messageBoxes().size(), 1u) << "the sibling was asked for the flags";
    EXPECT_TRUE(machine::messageBoxes()[0].caption == u"GetAppFlags");

    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(Loaded()) << "the keep-alive thread holds it";
    EXPECT_TRUE(WaitUntilUnloaded()) << "and lets it go after a quiet round";

    // Loaded again, it attaches afresh.
    module = LoadLibraryW(u"TARNUI.DLL");
    ASSERT_NE(module, nullptr) << platform::ModuleInfo::lastLoadError();
    EXPECT_EQ(machine::messageBoxes().size(), 2u);
    FreeLibrary(module);
}

} // namespace
