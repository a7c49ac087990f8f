#include "platform/kernel/Kernel.h"
#include "platform/store/Machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override { machine::reset(); }
    void TearDown() override { machine::reset(); }
};

TEST_F(ClockTest, AManualClockMovesOnlyWhenAdvancedOrSleptOn) {
    machine::useManualClock();
    DWORD start = GetTickCount();
    EXPECT_EQ(GetTickCount(), start);
    machine::advanceClock(250);
    EXPECT_EQ(GetTickCount() - start, 250u);
    Sleep(3000); // the thread that moves time sleeps: time passes at once
    EXPECT_EQ(GetTickCount() - start, 3250u);
    machine::useRealClock();
    EXPECT_GE(GetTickCount() - start, 3250u); // no step back when the clock changes hands
}

TEST_F(ClockTest, OtherThreadsWaitUntilTheClockReachesTheirDeadline) {
    machine::useManualClock();
    HANDLE never = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    std::atomic<int> state{0};
    std::thread waiter([&] {
        state = WaitForSingleObject(never, 500) == WAIT_TIMEOUT ? 1 : 2;
        Sleep(100);
        state = 3;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(state.load(), 0);
    machine::advanceClock(499);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(state.load(), 0);
    machine::advanceClock(1);
    while (state.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(state.load(), 1);
    machine::advanceClock(100);
    waiter.join();
    EXPECT_EQ(state.load(), 3);
    CloseHandle(never);
}

} // namespace
