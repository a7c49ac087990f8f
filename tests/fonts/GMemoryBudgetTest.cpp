/*
 * Tests GMemoryBudget, which tracks a byte capacity, the bytes used and a mode. Reserve and
 * Release answer the bytes remaining. A reservation that does not fit fills the budget and answers
 * 0, and later reservations keep answering 0 until a release or a reset. Reset sets a new capacity
 * with nothing used and keeps the mode, and Clear empties the budget but keeps its capacity.
 */
#include "fonts/GMemoryBudget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(GMemoryBudget, ANewBudgetHasOneMebibyteAndModeOne) {
    const GMemoryBudget budget;
    // The default capacity is 0x100000, 1048576 bytes.
    EXPECT_EQ(budget.Remaining(), 1048576u);
    EXPECT_EQ(budget.Mode(), 1);
    EXPECT_EQ(budget.Used(), 0u);
    EXPECT_EQ(GMemoryBudget(5000).Remaining(), 5000u);
}

// Each case runs its steps on one budget: +n reserves, -n releases, R sets a new capacity;
// each step's answer and the bytes used after it.
TEST(GMemoryBudget, ReservationsAndReleases) {
    enum Op { kReserve, kRelease, kReset, kClear };
    struct Step {
        Op op;
        DWORD n;
        LONG answer;
        DWORD used;
    };
    struct Case {
        const char* name;
        DWORD capacity;
        std::vector<Step> steps;
    };
    // The same as the default capacity.
    constexpr DWORD kCap = 0x100000;
    const Case cases[] = {
        {"an exact fill answers 0", kCap, {{kReserve, kCap, 0, kCap}}},
        {"one byte too many fills the budget", kCap, {{kReserve, kCap + 1, 0, kCap}}},
        {"a refusal sticks until a release",
         kCap,
         {{kReserve, 1000, LONG(kCap - 1000), 1000},
          {kReserve, kCap, 0, kCap},
          {kReserve, 1, 0, kCap},
          {kRelease, 10, 10, kCap - 10},
          {kReserve, 1, 9, kCap - 9}}},
        {"a refusal sticks until a reset",
         kCap,
         {{kReserve, kCap + 5, 0, kCap},
          {kReserve, 1, 0, kCap},
          {kReset, 5000, 0, 0},
          {kReserve, 4000, 1000, 4000},
          {kReserve, 1001, 0, 5000}}},
        {"a release beyond the used bytes gives the capacity",
         kCap,
         {{kReserve, 100, LONG(kCap - 100), 100}, {kRelease, 101, LONG(kCap), 0}}},
        {"a release on an empty budget", 300, {{kRelease, 0xFFFFFFFF, 300, 0}}},
        {"clearing keeps the capacity", 300, {{kReserve, 200, 100, 200}, {kClear, 0, 300, 0}}},
        {"a reservation near the top of the range does not wrap",
         0xFFFFFFFF,
         {{kReserve, 0xFFFFFFF0, 15, 0xFFFFFFF0}, {kReserve, 0xFFFFFFFF, 0, 0xFFFFFFFF}}},
    };
    // Each case starts from a fresh budget. Reset answers nothing, so its steps expect 0.
    for (const Case& c : cases) {
        GMemoryBudget budget(c.capacity);
        int i = 0;
        for (const Step& step : c.steps) {
            LONG answer = 0;
            switch (step.op) {
            case kReserve:
                answer = budget.Reserve(step.n);
                break;
            case kRelease:
                answer = budget.Release(step.n);
                break;
            case kReset:
                budget.Reset(step.n);
                break;
            case kClear:
                answer = LONG(budget.Clear());
                break;
            }
            // The messages name the case and the step's index, since every case runs in this one
            // loop.
            EXPECT_EQ(answer, step.answer) << c.name << ", step " << i;
            EXPECT_EQ(budget.Used(), step.used) << c.name << ", step " << i;
            ++i;
        }
    }
}

TEST(GMemoryBudget, ResetKeepsTheModeAndCopiesCompareAllThreeFields) {
    GMemoryBudget budget;
    budget.SetMode(932);
    budget.Reserve(10);
    // The 10 reserved bytes go with the reset, so all 5000 bytes remain, while mode 932 stays.
    budget.Reset(5000);
    EXPECT_EQ(budget.Mode(), 932);
    EXPECT_EQ(budget.Remaining(), 5000u);

    GMemoryBudget copy(budget);
    // Equality compares capacity, bytes used and mode, so one reserved byte or a new mode breaks
    // it.
    EXPECT_TRUE(copy == budget);
    copy.Reserve(1);
    EXPECT_FALSE(copy == budget);
    copy = budget;
    EXPECT_TRUE(copy == budget);
    copy.SetMode(2);
    EXPECT_FALSE(copy == budget);
}

} // namespace
