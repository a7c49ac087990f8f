// A text setting (names, paths, the add-on names of a configuration).
//
// Stored form after the flagged object's part: version word 1, then the text (its 32-bit
// length and its bytes).
#pragma once

#include "kv/KvCString.h"
#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GStringAttribute : public MFlaggedObject {
    M_CLASS(GStringAttribute, MFlaggedObject, 776, Data);
    M_STORED_FORM(GStringAttribute);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, the empty text.
    GStringAttribute() = default;
    // A null text is the empty text.
    GStringAttribute(const char* text, uint32_t key);
    GStringAttribute(const KvCString& value, uint32_t key);
    GStringAttribute(const GStringAttribute& other) = default;
    // Key, serial number, flag and text.
    GStringAttribute& operator=(const GStringAttribute& other) = default;

    ~GStringAttribute() override;
    // The same class, equal keys and texts of the same bytes and length.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitStringAttribute; 0 without a visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

    const KvCString& GetValue() const { return value_; }
    void SetValue(const KvCString& value) { value_ = value; }
    // A null text stores the empty text.
    void SetText(const char* text);

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    KvCString value_;
};
