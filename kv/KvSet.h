// A hash table without duplicates: adding an item that an element already matches keeps
// the element and changes nothing.
#pragma once

#include "kv/KvClassTraits.h"
#include "kv/KvHashTable.h"

class KvSet : public KvHashTable {
    KV_CLASS(KvSet, 0x802b, Trusted);

public:
    explicit KvSet(uint32_t n = kDefaultBuckets) : KvHashTable(n) {}

    // Deletes each element (a set holds none twice), then empties the set.
    void deleteAll() override;
    // The element already matching item, or item once it is added.
    KvCollectable* add(KvCollectable* item) override;
    // 1 when the set has item, else 0.
    uint32_t countOf(const KvCollectable* item) const override;

    // Whether other has every element of this set.
    bool isSubsetOf(const KvContainer& other) const;
    bool isProperSubsetOf(const KvContainer& other) const;
    // Keeps only the elements that other has.
    void intersectWith(const KvContainer& other);
    // Adds to target each element that both this set and other have, walking the smaller.
    void intersectionInto(const KvSet& other, KvContainer& target) const;

protected:
    KvSet(uint32_t n, Matching matching) : KvHashTable(n, matching) {}
    bool keepsDuplicates() const override;
};
