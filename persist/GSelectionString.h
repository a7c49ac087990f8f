// A text with a 16-bit value: one entry of a selection, such as a name looked up by its
// code or an escape template of an output language.
//
// Stored form after the object base's part: version word 1, the text (class-library
// string form), the value (16-bit).
#pragma once

#include "kv/KvCString.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

class GSelectionString : public MPersistentObject {
    M_CLASS(GSelectionString, MPersistentObject, 1008, Data);
    M_STORED_FORM(GSelectionString);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, value 0, empty text.
    GSelectionString();
    GSelectionString(const KvCString& text, WORD value, uint32_t key = 0);
    // Key, serial number, value and text.
    GSelectionString(const GSelectionString& other) = default;
    GSelectionString& operator=(const GSelectionString& other) = default;

    ~GSelectionString() override;
    // The same class and equal keys, and the same object or equal values and texts.
    bool IsSameContents(const MPersistentObject* other) const override;

    const KvCString& Text() const { return text_; }
    WORD Value() const { return value_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    WORD value_ = 0;
    KvCString text_;
};
