// The booklet option values of one owner id, added in pairs.
#pragma once

#include "model/GOptionValueList.h"

class GBookletComposite : public GOptionValueList {
public:
    static constexpr KvClassId kClassId = 794;
    static constexpr char kClassName[] = "GBookletComposite";

    // Key 0, owner id 0, no values.
    GBookletComposite();
    GBookletComposite(WORD ownerId, WORD auxiliary);
    GBookletComposite(const GBookletComposite& other) = default;
    GBookletComposite& operator=(const GBookletComposite& other) = default;

    GBookletComposite* createSameKind() const override;
    // The same key, serial number, flag, owner id and auxiliary value, and a list of its own.
    GBookletComposite* duplicate() const override;
    KvClassId classId() const override;
    ~GBookletComposite() override;
    // 794, 753 and 751.
    bool IsClassId(KvClassId id) const override;

    // Appends a, then b: booklet values come in pairs.
    void AddPair(WORD a, WORD b) {
        AppendValue(a);
        AppendValue(b);
    }
    WORD GetOwnerId() const { return OwnerId(); }
    WORD GetItemCount() const { return ValueCount(); }
    // The value at index, or 0xFFFF when index is negative or not below the count.
    WORD GetItem(SHORT index) const { return ValueAt(index); }
};
