// Signed and unsigned 32-bit numbers as persistent objects, chiefly as the key objects of
// maps and pools: two numbers are equals, order and hash by their values alone, whatever
// their attribute keys.
//
// Stored form after the object base's part: version word 1, the value (32-bit).
#pragma once

#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

// What both classes share; Derived gives the class traits, T the value's type.
template <class Derived, class T>
class GPersistableNumber : public MPersistentObject {
    M_STORED_FORM(GPersistableNumber);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0.
    GPersistableNumber() = default;
    explicit GPersistableNumber(T value) : value_(value) {}
    // Key 0, a new serial number and the value: a copy is a new number.
    GPersistableNumber(const GPersistableNumber& other)
        : MPersistentObject(), value_(other.value_) {}
    // The value; key and serial number stay.
    GPersistableNumber& operator=(const GPersistableNumber& other) {
        value_ = other.value_;
        return *this;
    }

    // By value (signed or unsigned as T) against a number of the same class: -1, 0 or 1;
    // against anything else the identity order.
    int compareWith(const KvCollectable* other) const override;
    // From the value, since equal numbers are equals.
    uint32_t hashCode() const override;
    // The same class and equal values; keys do not count.
    bool equals(const KvCollectable* other) const override;
    // The same class, equal keys and equal values.
    bool IsSameContents(const MPersistentObject* other) const override;

    T Value() const { return value_; }

private:
    // The other object as a number of this class, or null.
    const GPersistableNumber* SameClass(const KvCollectable* other) const;
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    T value_ = 0;
};

class GPersistableLong final : public GPersistableNumber<GPersistableLong, LONG> {
    M_CLASS(GPersistableLong, GPersistableNumber, 777, Data);

public:
    using GPersistableNumber::GPersistableNumber;
};

class GPersistableULong final : public GPersistableNumber<GPersistableULong, ULONG> {
    M_CLASS(GPersistableULong, GPersistableNumber, 778, Data);

public:
    using GPersistableNumber::GPersistableNumber;
};

extern template class GPersistableNumber<GPersistableLong, LONG>;
extern template class GPersistableNumber<GPersistableULong, ULONG>;
