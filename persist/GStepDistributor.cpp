/*
 * Each step subtracts the remainder from a 16-bit error term. It yields base + 1 when the term,
 * read as signed, drops below 1, and the period is then added back.
 */
#include "persist/GStepDistributor.h"

#include <cstdint>

namespace {

// stepsLeft 0, so StepOf yields 0 at once.
constexpr GStepSequence kEmptySequence{0, 1, 0, 0, 0};

bool hasAmount(const GStepSequence& sequence) {
    return sequence.stepsLeft != 0 && (sequence.base != 0 || sequence.remainder != 0);
}

} // namespace

GStepDistributor::GStepDistributor()
    : main_(kEmptySequence), second_(kEmptySequence), constantSecond_(1), addSecond_(1) {}

GStepDistributor::GStepDistributor(const GStepSequence& second, const GStepSequence& main,
                                   DWORD constantSecond, DWORD addSecond)
    : main_(main), second_(second), constantSecond_(constantSecond), addSecond_(addSecond) {
    if (constantSecond_) {
        // Error 1 less remainder 0 never falls below 1: the base at every step.
        second_.remainder = 0;
        second_.error = 1;
        second_.stepsLeft = 1;
        second_.period = 1;
    }
}

// Example: 7 over 3 steps gives base 2, remainder 1, error 3. The error runs 2 and 1, yielding 2
// and 2, then 0, which yields 3 and resets the error to 3, for 7 in all.
DWORD GStepDistributor::StepOf(GStepSequence& sequence) {
    if (sequence.stepsLeft == 0)
        return 0;
    --sequence.stepsLeft;
    sequence.error = static_cast<WORD>(sequence.error - sequence.remainder);
    // Read as signed, so a subtraction that wraps below zero counts as below 1, not as a large
    // value.
    if (static_cast<int16_t>(sequence.error) < 1) {
        sequence.error = static_cast<WORD>(sequence.error + sequence.period);
        return DWORD{sequence.base} + 1;
    }
    return sequence.base;
}

DWORD GStepDistributor::NextSecond() {
    WORD stepsLeft = second_.stepsLeft;
    DWORD step = StepOf(second_);
    // Putting stepsLeft back keeps a constant second sequence from running out.
    if (constantSecond_)
        second_.stepsLeft = stepsLeft;
    return step;
}

DWORD GStepDistributor::Next() {
    // Only a switch of exactly 1 adds a step of the second sequence, taken before the main one.
    DWORD second = addSecond_ == 1 ? NextSecond() : 0;
    return second + StepOf(main_);
}

bool GStepDistributor::HasAmount() const { return hasAmount(second_) || hasAmount(main_); }
