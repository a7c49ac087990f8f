// A hash table of collectables: a fixed number of buckets, each a list that keeps its
// elements in insertion order. Duplicates stay. The table never grows by itself; a caller
// that wants fewer collisions calls rebuild.
#pragma once

#include "kv/KvClassTraits.h"
#include "kv/KvContainer.h"
#include "kv/KvPtrVector.h"

class KvSlistCollectables;
class KvSlistCollectablesIterator;

class KvHashTable : public KvContainer {
    KV_CLASS(KvHashTable, 0x805e, Trusted);

public:
    // The bucket count of the tables that the factory and createSameKind make.
    static constexpr uint32_t kDefaultBuckets = 64;

    // n buckets, all unused; n = 0 gives 2.
    explicit KvHashTable(uint32_t n = kDefaultBuckets);
    // The same buckets holding the same element pointers in the same order.
    KvHashTable(const KvHashTable& other);
    KvHashTable& operator=(const KvHashTable& other);
    ~KvHashTable() override;

    // The same class id, the same count, and every element of this one held in other at
    // least as many times as here.
    bool equals(const KvCollectable* other) const override;

    // Buckets in index order, and within a bucket, elements in insertion order.
    void forEach(KvApplyFunction fn, void* data) const override;
    void removeAll() override;
    uint32_t count() const override { return count_; }
    KvCollectable* lookup(const KvCollectable* item) const override;
    // Appends item to its bucket and answers it (null for a null item).
    KvCollectable* add(KvCollectable* item) override;
    uint32_t countOf(const KvCollectable* item) const override;
    KvCollectable* take(const KvCollectable* item) override;
    // Rehashes into n buckets, each element going through this table's own add (so a set
    // merges duplicates). n = 0: count * 3 / 2 from 12 entries on, else 16.
    void rebuild(uint32_t n) override;

    uint32_t buckets() const { return buckets_.length(); }

protected:
    // Whether a stored element matches the item sought, and the bucket an item belongs in:
    // equals and hashCode, unless the table compares by address.
    virtual bool matches(const KvCollectable* element, const KvCollectable* item) const;
    virtual uint32_t bucketOf(const KvCollectable* item) const;

private:
    friend class KvHashTableIterator;

    static bool probeMatches(const void* element, void* probe);
    KvSlistCollectables* bucket(uint32_t i) const;
    KvSlistCollectables* bucketFor(const KvCollectable* item) const;
    void copyBuckets(const KvHashTable& other);

    KvPtrVector buckets_; // KvSlistCollectables*, null for a bucket never used
    uint32_t count_;
};

// Walks a hash table in forEach order. The table must outlive the iterator, and nothing
// but the iterator's own remove and removeNext may change it meanwhile.
class KvHashTableIterator {
public:
    explicit KvHashTableIterator(KvHashTable& table);
    // A copy stands at the same place.
    KvHashTableIterator(const KvHashTableIterator& other);
    KvHashTableIterator& operator=(const KvHashTableIterator& other);
    ~KvHashTableIterator();

    // Back to before the first element.
    void reset();
    // The next element, or null at the end.
    KvCollectable* next();
    // The next element that matches item (as the table matches), or null.
    KvCollectable* findNext(const KvCollectable* item);
    // The current element, or null before the first and at the end.
    KvCollectable* key() const;
    // Removes the current element and answers it; the iterator then stands on the
    // element before it. Null when there is no current element.
    KvCollectable* remove();
    // Removes and answers the next element that matches item, or null.
    KvCollectable* removeNext(const KvCollectable* item);

private:
    bool enterNextBucket();

    KvHashTable* table_;
    uint32_t bucket_;
    KvSlistCollectablesIterator* inBucket_; // null before the first bucket and at the end
};
