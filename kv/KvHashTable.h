// A hash table of collectables: buckets in index order, each keeping its elements in
// insertion order. Duplicates stay. A table starts with the buckets it is made with (or that
// rebuild gives it) and grows by itself, to twice as many buckets and one more, when an add
// leaves more than two elements per bucket on average, so that look-ups stay short however
// many elements a table holds.
//
// The buckets live in one array of slots, open addressed: each bucket has a home slot (its
// index scaled to the array), and its elements sit at or after it, packed behind those of
// the buckets before it. So the array read from start to end is the forEach order, a
// look-up reads one run of adjacent slots, and an element costs no allocation of its own.
// Each slot keeps the element's hash, so elements of other hashes are passed over without
// asking them: elements that are equals must have equal hash codes, as their buckets must.
#pragma once

#include "kv/KvClassTraits.h"
#include "kv/KvContainer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class KvHashTable : public KvContainer {
    KV_CLASS(KvHashTable, 0x805e, Trusted);

public:
    // The bucket count of the tables that the factory and createSameKind make.
    static constexpr uint32_t kDefaultBuckets = 64;
    // The average number of elements per bucket above which an add grows the table.
    static constexpr uint32_t kMostPerBucket = 2;

    // n buckets, all unused; n = 0 gives 2.
    explicit KvHashTable(uint32_t n = kDefaultBuckets);
    // The same buckets holding the same element pointers in the same order.
    KvHashTable(const KvHashTable& other);
    KvHashTable& operator=(const KvHashTable& other);
    ~KvHashTable() override;

    // The same class id, the same count, and every element of this one held in other at
    // least as many times as here.
    bool equals(const KvCollectable* other) const override;

    // Buckets in index order, and within a bucket, elements in insertion order. fn may take
    // the element it is given out of this table.
    void forEach(KvApplyFunction fn, void* data) const override;
    void removeAll() override;
    uint32_t count() const override { return count_; }
    KvCollectable* lookup(const KvCollectable* item) const override;
    // Appends item to its bucket and answers it (null for a null item, or when there is no
    // memory for it).
    KvCollectable* add(KvCollectable* item) override;
    uint32_t countOf(const KvCollectable* item) const override;
    KvCollectable* take(const KvCollectable* item) override;
    // Rehashes into n buckets, each element going through this table's own add (so a set
    // merges duplicates). n = 0: count * 3 / 2 from 12 entries on, else 16. The table has
    // exactly n buckets afterwards, however full they are; the next add grows it if need be.
    void rebuild(uint32_t n) override;

    uint32_t buckets() const { return buckets_; }

protected:
    // How elements match items: by equals and hashCode, or by address alone (then the
    // bucket is the identity hash of the whole address modulo the bucket count; the 64-bit
    // hash would lose its upper half as a 32-bit code).
    enum class Matching : uint8_t { kByEquals, kByAddress };
    KvHashTable(uint32_t n, Matching matching);

    // Whether a stored element matches the item sought, and the hash that places an item.
    bool matches(const KvCollectable* element, const KvCollectable* item) const {
        return matching_ == Matching::kByAddress ? element == item : element->equals(item);
    }
    uint32_t hashOf(const KvCollectable* item) const {
        return matching_ == Matching::kByAddress ? KvIdentityHashCode(item) : item->hashCode();
    }
    // Whether add keeps an item that an element already matches (a set's does not).
    virtual bool keepsDuplicates() const;

    // Where an item belongs: its hash and its bucket.
    struct Probe {
        uint32_t hash;
        uint32_t bucket;
    };
    Probe probeOf(const KvCollectable* item) const;
    // The first element of the probe's bucket that matches item, or null.
    KvCollectable* find(const KvCollectable* item, const Probe& probe) const;
    // Appends item to the probe's bucket, which must be item's own; null when there is no
    // memory for it.
    KvCollectable* insert(KvCollectable* item, const Probe& probe);

private:
    friend class KvHashTableIterator;
    struct Slot {
        KvCollectable* item; // null: a free slot
        uint32_t hash;
        uint32_t bucket;
    };
    static constexpr size_t kNone = SIZE_MAX;

    void setBuckets(uint32_t n);
    // The bucket among n of an element whose hashOf is hash; inverse is inverseOf(n).
    uint32_t bucketAmong(const KvCollectable* element, uint32_t hash, uint32_t n,
                         uint64_t inverse) const;
    // 2^64 / n rounded up, with which remainderOf finds hash % n by multiplication.
    static uint64_t inverseOf(uint32_t n);
    static uint32_t remainderOf(uint32_t hash, uint32_t n, uint64_t inverse);
    size_t homeOf(uint32_t bucket) const { return size_t((uint64_t{bucket} * spread_) >> 16); }
    // The slot of the first element of bucket, or where its first would go.
    size_t startOf(uint32_t bucket) const;
    // The first slot at or after at that is free, one past the array when none is.
    size_t freeFrom(size_t at) const;
    // Makes room at slot at by moving the run there one slot on; false without memory.
    bool openAt(size_t at);
    // Empties slot at, closing the gap with the elements behind it that stand past home.
    void removeAt(size_t at);
    // Makes room for one more element, growing the buckets or the array when due.
    bool roomForOneMore();
    // Lays the elements out anew over n buckets and an array of the given capacity, keeping
    // forEach's order within each new bucket; false (and nothing changed) without memory.
    bool relayOut(uint32_t n, size_t capacity);
    // The elements laid out over a capacity of slots, in the same buckets or in n new ones.
    std::vector<Slot> spreadOut(size_t capacity) const;
    std::vector<Slot> regroup(uint32_t n, size_t capacity) const;
    static size_t capacityFor(uint64_t elements);
    // Drops each element that matches one before it in its bucket.
    void dropRepeats();

    std::vector<Slot> slots_;
    size_t capacity_ = 0;  // the slots the homes spread over; the array may run past them
    uint64_t spread_ = 0;  // slots per bucket, fixed point with 16 bits of fraction
    uint64_t inverse_ = 0; // inverseOf(buckets_)
    uint32_t buckets_ = 0;
    uint32_t count_ = 0;
    Matching matching_ = Matching::kByEquals;
    bool rebuilding_ = false; // rebuild sets the bucket count itself
};

// Walks a hash table in forEach order. The table must outlive the iterator, and nothing
// but the iterator's own remove and removeNext may change it meanwhile.
class KvHashTableIterator {
public:
    explicit KvHashTableIterator(KvHashTable& table);

    // Back to before the first element.
    void reset();
    // The next element, or null at the end.
    KvCollectable* next();
    // The next element that matches item (as the table matches), or null.
    KvCollectable* findNext(const KvCollectable* item);
    // The current element, or null before the first and at the end.
    KvCollectable* key() const;
    // Removes the current element and answers it; the iterator then stands on the
    // element before it in its bucket (none when it was the bucket's first). Null when there
    // is no current element.
    KvCollectable* remove();
    // Removes and answers the next element that matches item, or null.
    KvCollectable* removeNext(const KvCollectable* item);

private:
    KvHashTable* table_;
    size_t at_;   // the current element's slot, or kNone
    size_t from_; // where the walk goes on
    bool ended_;
};
