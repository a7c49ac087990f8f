#include "winnt40/GModuleKeepAlive.h"

#include "platform/kernel/Kernel.h"
#include "platform/store/Machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// The rounds run on real time: long enough that a test thread touching every few
// milliseconds never misses one, short enough to keep the tests quick.
constexpr DWORD kRound = 200;

bool WaitUntil(const std::function<bool()>& done, DWORD milliseconds = 5000) {
    for (DWORD waited = 0; !done(); waited += 5) {
        if (waited >= milliseconds)
            return false;
        Sleep(5);
    }
    return true;
}

// Keeps the module in use for that long, touching it every few milliseconds.
void KeepTouching(GModuleKeepAlive& keepAlive, DWORD milliseconds) {
    for (DWORD spent = 0; spent < milliseconds; spent += 10) {
        EXPECT_EQ(keepAlive.Touch(), 1);
        Sleep(10);
    }
}

bool Loaded() { return GetModuleHandleA("STANDIN.DLL") != nullptr; }

// The keep-alive object holds STANDIN.DLL, a library of no code, in place of the module.
class KeepAliveTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        module_ = LoadLibraryA("STANDIN.DLL");
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        if (module_)
            FreeLibrary(module_);
        EXPECT_TRUE(WaitUntil([this] { return keepAlive_.ThreadId() == 0; }));
        EXPECT_TRUE(WaitUntil([] { return !Loaded(); })) << "every reference dropped";
        machine::reset();
    }
    // The test's own reference goes; the keep-alive thread's stays.
    void DropOwnReference() {
        FreeLibrary(module_);
        module_ = nullptr;
    }

    GModuleKeepAlive keepAlive_{kRound};
    HMODULE module_ = nullptr;
};

TEST_F(KeepAliveTest, CallsWithinARoundKeepTheModuleAndAQuietRoundLetsItGo) {
    ASSERT_EQ(keepAlive_.Start(module_), 1);
    const DWORD thread = keepAlive_.ThreadId();
    EXPECT_NE(thread, 0u);
    EXPECT_EQ(keepAlive_.Start(module_), 0) << "one runs already";
    DropOwnReference();
    KeepTouching(keepAlive_, 3 * kRound);
    EXPECT_EQ(keepAlive_.ThreadId(), thread);
    EXPECT_TRUE(Loaded());
    EXPECT_TRUE(WaitUntil([this] { return keepAlive_.ThreadId() == 0; }, 4 * kRound));
    EXPECT_TRUE(WaitUntil([] { return !Loaded(); }, kRound));
}

TEST_F(KeepAliveTest, AnOpenDocumentKeepsItThroughQuietRounds) {
    ASSERT_EQ(keepAlive_.Start(module_), 1);
    EXPECT_EQ(keepAlive_.SetDocumentOpen(1), 1);
    DropOwnReference();
    Sleep(3 * kRound);
    EXPECT_NE(keepAlive_.ThreadId(), 0u);
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(keepAlive_.SetDocumentOpen(0), 1);
    EXPECT_TRUE(WaitUntil([this] { return keepAlive_.ThreadId() == 0; }, 4 * kRound));
    EXPECT_TRUE(WaitUntil([] { return !Loaded(); }, kRound));
}

TEST_F(KeepAliveTest, OpeningADocumentWhileIdleStartsItAgain) {
    EXPECT_EQ(keepAlive_.SetDocumentOpen(1), 0) << "never started: no module known";
    EXPECT_EQ(keepAlive_.SetDocumentOpen(0), 1);
    ASSERT_EQ(keepAlive_.Start(module_), 1);
    ASSERT_TRUE(WaitUntil([this] { return keepAlive_.ThreadId() == 0; }));
    EXPECT_EQ(keepAlive_.SetDocumentOpen(0), 1);
    EXPECT_EQ(keepAlive_.ThreadId(), 0u) << "closing a document starts nothing";
    EXPECT_EQ(keepAlive_.SetDocumentOpen(1), 1);
    EXPECT_NE(keepAlive_.ThreadId(), 0u);
    EXPECT_EQ(keepAlive_.SetDocumentOpen(0), 1);
}

TEST_F(KeepAliveTest, TheModuleGoesWhenTheWatchedThreadEnds) {
    GModuleKeepAlive slow(60000);
    std::thread starter([&] {
        EXPECT_EQ(slow.Start(module_), 1);
        EXPECT_EQ(slow.SetDocumentOpen(1), 1);
    });
    starter.join();
    // The thread that started it has ended: though a document is open, the module goes now,
    // long before the round of a minute is up.
    EXPECT_TRUE(WaitUntil([&] { return slow.ThreadId() == 0; }, 5000));
    EXPECT_EQ(slow.SetDocumentOpen(0), 1);
}

TEST_F(KeepAliveTest, WhatCannotStartHoldsNothing) {
    machine::failNext("LoadLibraryA", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(keepAlive_.Start(module_), 0);
    machine::failNext("CreateThread", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(keepAlive_.Start(module_), 0);
    EXPECT_EQ(keepAlive_.ThreadId(), 0u);
    EXPECT_EQ(keepAlive_.Start(reinterpret_cast<HMODULE>(0x1234)), 0) << "no such module";
    DropOwnReference();
    EXPECT_FALSE(Loaded()) << "the reference taken for the failed thread was given back";

    machine::failNext("CreateSemaphoreA", ERROR_NOT_ENOUGH_MEMORY);
    GModuleKeepAlive unguarded(kRound);
    EXPECT_EQ(unguarded.Touch(), 0);
    EXPECT_EQ(unguarded.SetDocumentOpen(1), 0);
    EXPECT_EQ(unguarded.Start(GetModuleHandleA(nullptr)), 0);
}

} // namespace
