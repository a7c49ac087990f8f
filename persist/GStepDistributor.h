// Spreads an integer amount over a number of steps as evenly as integers allow, in the
// manner of a line-drawing error term: each step yields a base value or the base value
// plus one. A distributor combines a main sequence with an optional second one, which the
// text-string graphic uses to hand out per-character amounts.
#pragma once

#include "platform/kernel/WinTypes.h"

// One sequence. To spread `amount` over `steps` steps: base = amount / steps, remainder =
// amount % steps, error = period = steps.
struct GStepSequence {
    WORD base;      // what every step yields at least
    WORD error;     // the error term; a step that takes it below 1 yields base + 1
    WORD remainder; // subtracted from the error term at each step
    WORD stepsLeft; // a sequence with none left yields 0
    WORD period;    // added back to the error term when it falls below 1
};
static_assert(sizeof(GStepSequence) == 10);

class GStepDistributor {
public:
    // Both sequences empty (base 0, error 1, nothing left); constant second, switch 1.
    GStepDistributor();
    // A set `constantSecond` turns the second sequence into one that yields its base at
    // every step and never runs out. `addSecond` 1 adds a second step to every Next.
    GStepDistributor(const GStepSequence& second, const GStepSequence& main, DWORD constantSecond,
                     DWORD addSecond);
    virtual ~GStepDistributor() = default;

    // One step of the second sequence.
    virtual DWORD NextSecond();
    // One step of the main sequence, plus one of the second when the switch is 1.
    virtual DWORD Next();
    // One step of `sequence`: 0 once it has no steps left, else base or base + 1.
    virtual DWORD StepOf(GStepSequence& sequence);

    // True while a sequence with steps left still has something to give (a non-zero base
    // or remainder); the second sequence counts even when the switch is off.
    bool HasAmount() const;

    const GStepSequence& Second() const { return second_; }
    const GStepSequence& Main() const { return main_; }

private:
    GStepSequence main_;
    GStepSequence second_;
    DWORD constantSecond_;
    DWORD addSecond_;
};
