// The abstract collection of collectables: the operations every collection of the library
// answers (hash tables and sets, lists, B-trees), and the saving and restoring they share.
//
// Elements are pointers to collectables. A collection never owns its elements: removing
// or clearing never deletes them, except through deleteAll and takeAndDelete. A stored
// element e matches an item when e->equals(item), unless the collection says otherwise.
#pragma once

#include "kv/KvCollectable.h"

class KvSet;

typedef void (*KvApplyFunction)(KvCollectable* element, void* data);
typedef bool (*KvTestFunction)(const KvCollectable* element, const void* data);

class KvContainer : public KvCollectable {
public:
    static constexpr KvClassId kClassId = 0x801d;

    KvClassId classId() const override;
    uint32_t storedByteCount() const override;

    // The count, then each element (in forEach order) as an object graph. Saving stops once
    // the file or the stream fails.
    void writeFieldsToFile(KvBinaryFile& file) const override;
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    // Empties the collection, reads the count and that many object graphs, handing each
    // restored element to restoreElement. A nil element is kept only by a sequence, where it
    // holds a place (a set or a tree cannot hold one), and reading stops at the first count or
    // element that cannot be read: what was read before it stays.
    void readFieldsFromFile(KvBinaryFile& file) override;
    void readFieldsFromStream(KvVirtualInputStream& stream) override;

    // The collection operations, in this order.
    virtual void forEach(KvApplyFunction fn, void* data) const = 0;
    // Empties the collection; the elements are not deleted.
    virtual void removeAll() = 0;
    // Deletes every distinct element once, then empties the collection.
    virtual void deleteAll();
    virtual bool has(const KvCollectable* item) const;
    virtual uint32_t count() const = 0;
    // The stored element that matches item, or null.
    virtual KvCollectable* lookup(const KvCollectable* item) const = 0;
    // Inserts; answers the element now held for item, or null when nothing was inserted.
    virtual KvCollectable* add(KvCollectable* item) = 0;
    virtual bool hasNone() const;
    virtual uint32_t countOf(const KvCollectable* item) const = 0;
    // Removes one matching entry and answers its element, or null.
    virtual KvCollectable* take(const KvCollectable* item) = 0;
    // take, then deletes the element taken.
    virtual void takeAndDelete(const KvCollectable* item);
    // Hash-based collections rehash into n buckets; the others ignore it.
    virtual void rebuild(uint32_t n);

    // Adds each element of other through add.
    void addAllFrom(const KvContainer& other);
    // Takes each element of other out of this collection.
    void removeAllFrom(const KvContainer& other);
    // Adds each element to target.
    void copyInto(KvContainer& target) const;
    // Adds a duplicate of each element to target; a duplicate that the target does not
    // keep (a set holding an equal element already) is deleted again.
    void deepCopyInto(KvContainer& target) const;
    // A new collection of this kind (createSameKind) holding the elements for which
    // predicate answers true, in iteration order. The caller owns it.
    KvContainer* select(KvTestFunction predicate, const void* data) const;
    // A new set with count / 2 buckets holding each distinct element. The caller owns it.
    KvSet* asSet() const;

protected:
    KvContainer() = default;
    KvContainer(const KvContainer&) = default;
    KvContainer& operator=(const KvContainer&) = default;

    // Where readFieldsFromFile and readFieldsFromStream put each restored element: add,
    // unless the collection's add does not keep the saved order (a stack).
    virtual void restoreElement(KvCollectable* element);
    // Whether a restored nil element is handed to restoreElement.
    virtual bool keepsNilElements() const { return false; }

private:
    template <class Source>
    void readElements(Source& source);
};
