/*
 * Checks GStepDistributor. On each call StepOf hands out a sequence's base or base plus one and
 * counts stepsLeft down, yielding 0 once none are left, so an amount spread over its steps sums
 * back to it exactly. Next adds the second sequence's step to the main one only when the last
 * constructor switch is 1. A constant second sequence never runs out, and HasAmount tells whether
 * anything is still to give.
 */
#include "persist/GStepDistributor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each StepOf call advances this copy of the sequence in place, as the first test's last checks
// show.
std::vector<DWORD> stepsOf(GStepSequence sequence, int count) {
    GStepDistributor distributor;
    std::vector<DWORD> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back(distributor.StepOf(sequence));
    return steps;
}

// The sequence that spreads `amount` over `steps` steps.
GStepSequence spreading(WORD amount, WORD steps) {
    // Base is the quotient and remainder the rest: 10 over 4 gives {2, 4, 2, 4, 4}, so two of the
    // four steps yield 3 and two yield 2.
    return {static_cast<WORD>(amount / steps), steps, static_cast<WORD>(amount % steps), steps,
            steps};
}

TEST(GStepDistributor, AStepYieldsTheBaseOrOneMoreUntilNoStepsAreLeft) {
    EXPECT_EQ(stepsOf({2, 2, 1, 4, 3}, 6), (std::vector<DWORD>{2, 3, 2, 2, 0, 0}));
    // With no steps left nothing is yielded, whatever the base and remainder.
    EXPECT_EQ(stepsOf({5, 1, 3, 0, 4}, 2), (std::vector<DWORD>{0, 0}));
    EXPECT_EQ(stepsOf({0xFFFF, 1, 1, 1, 1}, 1), (std::vector<DWORD>{0x10000}))
        << "one more than the largest base does not wrap";

    GStepSequence sequence{2, 2, 1, 4, 3};
    GStepDistributor().StepOf(sequence);
    // One step uses one of the four steps left and moves the error from 3 to 1.
    EXPECT_EQ(sequence.stepsLeft, 3);
    EXPECT_EQ(sequence.error, 1);
}

TEST(GStepDistributor, SpreadsAnAmountExactlyAndEvenly) {
    struct Case {
        WORD amount;
        WORD steps;
    };
    // Cases cover a zero amount, fewer units than steps (3 over 7: base 0, remainder 3), a single
    // step, and amounts near the 16-bit limit.
    for (Case c : {Case{10, 4}, Case{3, 7}, Case{0, 5}, Case{100, 1}, Case{65535, 32767},
                   Case{12345, 1000}}) {
        SCOPED_TRACE(testing::Message() << c.amount << " over " << c.steps);
        GStepSequence sequence = spreading(c.amount, c.steps);
        GStepDistributor distributor;
        DWORD total = 0;
        for (int i = 0; i < c.steps; ++i) {
            DWORD step = distributor.StepOf(sequence);
            ASSERT_GE(step, sequence.base);
            ASSERT_LE(step, sequence.base + 1u);
            total += step;
        }
        EXPECT_EQ(total, c.amount);
        EXPECT_EQ(distributor.StepOf(sequence), 0u);
    }
}

TEST(GStepDistributor, AConstantSecondSequenceYieldsItsBaseForEver) {
    // With the constant switch on, the second sequence's remainder reads 0 and stepsLeft 1 after
    // construction, and NextSecond keeps yielding its base 7; Next adds 7 to the main steps 2, 3,
    // 2, 2, 0.
    GStepDistributor distributor({7, 2, 1, 2, 3}, {2, 2, 1, 4, 3}, 1, 1);
    EXPECT_EQ(distributor.Second().remainder, 0);
    EXPECT_EQ(distributor.Second().stepsLeft, 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(distributor.NextSecond(), 7u);
    std::vector<DWORD> steps;
    for (int i = 0; i < 5; ++i)
        steps.push_back(distributor.Next());
    EXPECT_EQ(steps, (std::vector<DWORD>{9, 10, 9, 9, 7}));
}

TEST(GStepDistributor, TheSwitchDecidesWhetherNextAddsTheSecondSequence) {
    struct Case {
        DWORD constantSecond;
        DWORD addSecond;
        std::vector<DWORD> steps;
    };
    const Case cases[] = {
        {0, 1, {4, 4, 2, 2, 0}}, // the second yields 2, 1 and runs out
        {0, 0, {2, 3, 2, 2, 0}},
        {0, 2, {2, 3, 2, 2, 0}}, // only 1 switches it on
        {1, 0, {2, 3, 2, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.constantSecond << " " << c.addSecond);
        GStepDistributor distributor({1, 1, 1, 2, 2}, {2, 2, 1, 4, 3}, c.constantSecond,
                                     c.addSecond);
        std::vector<DWORD> steps;
        for (size_t i = 0; i < c.steps.size(); ++i)
            steps.push_back(distributor.Next());
        EXPECT_EQ(steps, c.steps);
    }
}

TEST(GStepDistributor, HasAmountWhileASequenceHasSomethingToGive) {
    const GStepSequence empty{0, 1, 0, 0, 0};
    struct Case {
        GStepSequence second;
        GStepSequence main;
        DWORD constantSecond;
        bool hasAmount;
    };
    const Case cases[] = {
        {empty, empty, 0, false},
        {empty, {3, 1, 0, 0, 1}, 0, false}, // no steps left
        {empty, {0, 1, 0, 4, 1}, 0, false}, // steps yielding nothing
        {empty, {0, 4, 1, 4, 4}, 0, true},  // a remainder to spread
        {empty, {2, 1, 0, 1, 1}, 0, true},
        {{2, 1, 0, 0, 0}, empty, 1, true}, // a constant second never runs out
        {{2, 1, 0, 0, 0}, empty, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GStepDistributor(c.second, c.main, c.constantSecond, 1).HasAmount(), c.hasAmount);

    GStepDistributor byDefault;
    EXPECT_FALSE(byDefault.HasAmount());
    EXPECT_EQ(byDefault.Next(), 0u);

    // One unit per step over two steps: two Next calls use it up.
    GStepDistributor runningOut(empty, {1, 1, 0, 2, 1}, 0, 1);
    runningOut.Next();
    EXPECT_TRUE(runningOut.HasAmount());
    runningOut.Next();
    EXPECT_FALSE(runningOut.HasAmount());
}

} // namespace
