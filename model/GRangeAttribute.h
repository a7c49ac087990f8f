// A bounded number setting: a signed 16-bit value with a minimum, a maximum and a step.
//
// The constructor puts the value inside [minimum, maximum] and makes the step at least 1.
// The setters keep only what each of them says: moving a bound does not move the value,
// and SetStep accepts 0; SetValue, Increment and Decrement clamp the value to the bounds.
//
// Stored form after the flagged object's part: version word 1, then minimum, maximum, step
// and value as 16-bit numbers.
#pragma once

#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>

class GRangeAttribute : public MFlaggedObject {
    M_CLASS(GRangeAttribute, MFlaggedObject, 762, Data);
    M_STORED_FORM(GRangeAttribute);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, minimum 0, maximum 0, step 1, value 0.
    GRangeAttribute() = default;
    // A maximum below the minimum becomes the minimum; the value is raised to the minimum,
    // then lowered to the maximum; a step of 0 becomes 1.
    GRangeAttribute(SHORT minimum, SHORT maximum, WORD step, SHORT value, uint32_t key);
    GRangeAttribute(const GRangeAttribute& other) = default;
    GRangeAttribute& operator=(const GRangeAttribute& other) = default;

    ~GRangeAttribute() override;
    // The same class, equal keys, and equal minimum, maximum, step and value.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitRangeAttribute; 0 without a visitor.
    WORD Apply(GAttributeVisitor* visitor) override;
    // A maximum below the minimum, or a value outside the two: no constructor or setter that
    // clamps makes such a range, and what reads it would offer what the printer cannot take.
    std::string RestoredDamage() const override;

    SHORT GetMinimum() const { return minimum_; }
    SHORT GetMaximum() const { return maximum_; }
    WORD GetStep() const { return step_; }
    SHORT GetValue() const { return value_; }

    // The minimum, or the maximum when v is above it; the value stays.
    void SetMinimum(SHORT v);
    // The maximum, or the minimum when v is below it; the value stays.
    void SetMaximum(SHORT v);
    // Any step, 0 included.
    void SetStep(WORD v) { step_ = v; }
    // v clamped to [minimum, maximum].
    void SetValue(SHORT v) { value_ = Clamped(v); }
    // One step up or down, clamped. The sum is taken in full, so that a step past either
    // end of the 16-bit range stops at the bound instead of wrapping around.
    void Increment() { value_ = Clamped(int32_t{value_} + step_); }
    void Decrement() { value_ = Clamped(int32_t{value_} - step_); }
    // minimum <= v <= maximum.
    bool Contains(SHORT v) const { return minimum_ <= v && v <= maximum_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    // v raised to the minimum, then lowered to the maximum.
    SHORT Clamped(int32_t v) const;

    SHORT minimum_ = 0;
    SHORT maximum_ = 0;
    WORD step_ = 1;
    SHORT value_ = 0;
};
