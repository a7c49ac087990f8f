// The booklet option values of one owner id, added in pairs.
#pragma once

#include "model/GOptionValueList.h"

class GBookletComposite : public GOptionValueList {
    M_CLASS(GBookletComposite, GOptionValueList, 794, Data);

public:
    // Key 0, owner id 0, no values.
    GBookletComposite();
    GBookletComposite(WORD ownerId, WORD auxiliary);
    GBookletComposite(const GBookletComposite& other) = default;
    GBookletComposite& operator=(const GBookletComposite& other) = default;

    ~GBookletComposite() override;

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
