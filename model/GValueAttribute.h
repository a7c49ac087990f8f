// The number settings: GValueAttribute holds a signed 16-bit value (the most read setting of
// the model; flags are values 0 and 1), GValue32Attribute an unsigned 32-bit one.
//
// Stored form after the flagged object's part: version word 1, then the value (16 or 32
// bits).
#pragma once

#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GValueAttribute : public MFlaggedObject {
    M_CLASS(GValueAttribute, MFlaggedObject, 763, Data);
    M_STORED_FORM(GValueAttribute);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, value 0.
    GValueAttribute() = default;
    GValueAttribute(SHORT value, uint32_t key);
    GValueAttribute(const GValueAttribute& other) = default;
    GValueAttribute& operator=(const GValueAttribute& other) = default;

    ~GValueAttribute() override;
    // The same class, equal keys and equal values.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitValueAttribute; 0 without a visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

    SHORT GetValue() const { return value_; }
    // Answers the value set.
    SHORT SetValue(SHORT value) { return value_ = value; }
    // The value as a flag: 1 for any non-zero argument, else 0. (This sets the value; the
    // changed flag is MFlaggedObject::SetFlag.)
    void SetFlag(int32_t flag) { value_ = flag != 0 ? 1 : 0; }
    bool IsSet() const { return value_ != 0; }
    bool IsClear() const { return value_ == 0; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    SHORT value_ = 0;
};

class GValue32Attribute : public MFlaggedObject {
    M_CLASS(GValue32Attribute, MFlaggedObject, 789, Data);
    M_STORED_FORM(GValue32Attribute);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, value 0.
    GValue32Attribute() = default;
    GValue32Attribute(ULONG value, uint32_t key);
    GValue32Attribute(const GValue32Attribute& other) = default;
    GValue32Attribute& operator=(const GValue32Attribute& other) = default;

    ~GValue32Attribute() override;
    // The same class, equal keys and equal values.
    bool IsSameContents(const MPersistentObject* other) const override;
    // No pipeline element acts on it: answers 0 and visits nothing.
    WORD Apply(GAttributeVisitor* visitor) override;

    ULONG GetValue() const { return value_; }
    void SetValue(ULONG value) { value_ = value; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    ULONG value_ = 0;
};
