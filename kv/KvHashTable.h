// A hash table of collectables: buckets, each a chain that keeps its elements in insertion
// order. Duplicates stay. A table starts with the buckets it is made with (or that rebuild
// gives it) and grows by itself, to twice as many buckets and one more, when an add leaves
// more than two elements per bucket on average, so that look-ups stay short however many
// elements a table holds.
#pragma once

#include "kv/KvClassTraits.h"
#include "kv/KvContainer.h"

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
    // merges duplicates). n = 0: count * 3 / 2 from 12 entries on, else 16. The table has
    // exactly n buckets afterwards, however full they are; the next add grows it if need be.
    void rebuild(uint32_t n) override;

    uint32_t buckets() const { return static_cast<uint32_t>(buckets_.size()); }

protected:
    // Whether a stored element matches the item sought, and the hash that places an item:
    // equals and hashCode, unless the table compares by address.
    virtual bool matches(const KvCollectable* element, const KvCollectable* item) const;
    virtual uint32_t hashOf(const KvCollectable* item) const;

    // The first element of item's bucket that matches item, or null.
    KvCollectable* find(const KvCollectable* item, uint32_t bucket) const;
    uint32_t bucketOf(const KvCollectable* item) const { return hashOf(item) % buckets(); }
    // Appends item to the bucket, which must be its own.
    KvCollectable* insert(KvCollectable* item, uint32_t bucket);

private:
    friend class KvHashTableIterator;
    struct Node {
        Node* next;
        KvCollectable* item;
    };
    struct Bucket {
        Node* first = nullptr;
        Node* last = nullptr;
    };

    void copyBuckets(const KvHashTable& other);
    void append(Bucket& bucket, Node* node);
    // Takes node out of its bucket; previous is the node before it, or null.
    void unlink(Bucket& bucket, Node* previous, Node* node);
    // Redistributes the elements over twice as many buckets and one more, keeping the
    // order in which forEach met them within each new bucket.
    void grow();

    std::vector<Bucket> buckets_;
    uint32_t count_;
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
    // element before it. Null when there is no current element.
    KvCollectable* remove();
    // Removes and answers the next element that matches item, or null.
    KvCollectable* removeNext(const KvCollectable* item);

private:
    using Node = KvHashTable::Node;

    KvHashTable* table_;
    uint32_t bucket_; // the bucket of at_, or where the walk goes on
    Node* at_;        // the current element's node; null: before the bucket's first
    Node* previous_;  // the node before at_ in its bucket, when previousKnown_
    bool previousKnown_;
    bool started_; // false before the first element
    bool ended_;
};
