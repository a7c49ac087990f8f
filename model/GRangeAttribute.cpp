/*
 * Keeps a signed 16-bit setting within its bounds. The constructor and the bound setters keep the
 * minimum at or below the maximum, and Clamped brings any value inside them. Save and Restore
 * carry the four fields in one fixed order.
 */
#include "model/GRangeAttribute.h"

#include "kv/KvFactory.h"
#include "model/GAttributeVisitor.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <string>

KV_REGISTER_CLASS(GRangeAttribute);

// minimum_ and maximum_ are set before value_ is clamped against them: (10, 5, 0, 3) gives maximum
// 10, step 1 and value 10.
GRangeAttribute::GRangeAttribute(SHORT minimum, SHORT maximum, WORD step, SHORT value, uint32_t key)
    : MFlaggedObject(key), minimum_(minimum), maximum_(maximum < minimum ? minimum : maximum),
      step_(step == 0 ? 1 : step), value_(Clamped(value)) {}

GRangeAttribute::~GRangeAttribute() = default;

void GRangeAttribute::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion);
    out.PutShort(minimum_).PutShort(maximum_).PutUShort(step_).PutShort(value_);
}

// The fields change together or not at all: a range cut short keeps what it had.
void GRangeAttribute::Restore(MFieldReader in) {
    if (!in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        return;
    SHORT minimum = 0, maximum = 0, value = 0;
    WORD step = 0;
    // Restored values are not clamped; RestoredDamage is what finds a range left inverted or a
    // value outside it.
    if (in.GetShort(minimum) && in.GetShort(maximum) && in.GetUShort(step) && in.GetShort(value)) {
        minimum_ = minimum;
        maximum_ = maximum;
        step_ = step;
        value_ = value;
    }
}

std::string GRangeAttribute::RestoredDamage() const {
    if (maximum_ < minimum_)
        return "its maximum " + std::to_string(maximum_) + " is below its minimum " +
               std::to_string(minimum_);
    if (!Contains(value_))
        return "its value " + std::to_string(value_) + " is outside its range " +
               std::to_string(minimum_) + " to " + std::to_string(maximum_);
    return {};
}

bool GRangeAttribute::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GRangeAttribute* same = SameClass(*this, other);
    return same && MFlaggedObject::IsSameContents(other) && same->minimum_ == minimum_ &&
           same->maximum_ == maximum_ && same->step_ == step_ && same->value_ == value_;
}

WORD GRangeAttribute::Apply(GAttributeVisitor* visitor) {
    return visitor ? visitor->VisitRangeAttribute(this) : 0;
}

// With bounds 0 and 10, SetMinimum(20) sets the minimum to 10.
void GRangeAttribute::SetMinimum(SHORT v) { minimum_ = v > maximum_ ? maximum_ : v; }

void GRangeAttribute::SetMaximum(SHORT v) { maximum_ = v < minimum_ ? minimum_ : v; }

// The result is the minimum, the maximum or a v already between them, so the cast never narrows an
// out-of-range sum.
SHORT GRangeAttribute::Clamped(int32_t v) const {
    if (v < minimum_)
        v = minimum_;
    if (v > maximum_)
        v = maximum_;
    return static_cast<SHORT>(v);
}
