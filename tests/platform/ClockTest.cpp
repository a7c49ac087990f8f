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
    std::atomic<DWORD> waited{0}, slept{0};
    std::thread waiter([&] {
        DWORD start = GetTickCount();
        state = WaitForSingleObject(never, 500) == WAIT_TIMEOUT ? 1 : 2;
        waited = GetTickCount() - start;
        start = GetTickCount();
        Sleep(100);
        slept = GetTickCount() - start;
        state = 3;
    });
    // Real time alone moves nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(state.load(), 0);
    // The clock moves in small steps until the waiter has seen both deadlines pass.
    for (int step = 0; step < 10000 && state.load() != 3; ++step) {
        machine::advanceClock(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiter.join();
    EXPECT_EQ(state.load(), 3);
    EXPECT_GE(waited.load(), 500u);
    EXPECT_GE(slept.load(), 100u);
    CloseHandle(never);
}

} // namespace
