// What the media option and booklet composites share: a plain attribute (not an attribute
// composite, despite their names: it has no children) that owns an ordered list of 16-bit
// option values for one owner id. The user interface finds such a list among the children of
// a settings composite by its owner id and reads the values one by one by index.
//
// Stored form after the flagged object's part: version word 2, the owner id, the auxiliary
// value (16-bit each), the value count (32-bit) and the values (16-bit each). A restore takes
// the owner id and the auxiliary value whatever the stored version; the values only from
// versions up to 2 (a later version keeps the values held).
#pragma once

#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <vector>

class GOptionValueList : public MFlaggedObject {
    M_STORED_FORM(GOptionValueList);

public:
    static constexpr uint32_t kVersion = 2;
    // What a look-up beyond the values answers.
    static constexpr WORD kNoValue = 0xFFFF;

    GOptionValueList(const GOptionValueList& other) = default;
    GOptionValueList& operator=(const GOptionValueList& other) = default;

    ~GOptionValueList() override;
    // The same class, equal keys, owner ids and values; the auxiliary value and the changed
    // flag take no part.
    bool IsSameContents(const MPersistentObject* other) const override;
    // None: the list has no children.
    MChildIterator* NewChildIterator() override;
    // Nothing to apply: answers 1.
    WORD Apply(GAttributeVisitor* visitor) override;

protected:
    // Key 0. The auxiliary value is stored and copied; nothing reads it.
    GOptionValueList(WORD ownerId, WORD auxiliary);

    WORD OwnerId() const { return ownerId_; }
    // The number of values, as 16 bits.
    WORD ValueCount() const { return WORD(values_.size()); }
    // The value at index, or kNoValue when index is negative or not below the count.
    WORD ValueAt(SHORT index) const;
    void AppendValue(WORD value) { values_.push_back(value); }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    WORD auxiliary_ = 0;
    WORD ownerId_ = 0;
    std::vector<WORD> values_;
};
