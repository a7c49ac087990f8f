// A singly linked list of collectables, its stack variant and its iterator. The list is
// also the bucket of the hash tables.
#pragma once

#include "kv/KvClassTraits.h"
#include "kv/KvPtrSList.h"
#include "kv/KvSequence.h"

class KvSlistCollectables : public KvSequence {
    KV_CLASS(KvSlistCollectables, 0x8033, Trusted);

public:
    KvSlistCollectables() = default;
    // The same element pointers in the same order.
    KvSlistCollectables(const KvSlistCollectables& other) = default;
    KvSlistCollectables& operator=(const KvSlistCollectables& other) = default;

    // The same class id, the same length, and each pair of elements in order equals.
    bool equals(const KvCollectable* other) const override;

    // Front to back.
    void forEach(KvApplyFunction fn, void* data) const override;
    void removeAll() override;
    uint32_t count() const override { return list_.count(); }
    KvCollectable* lookup(const KvCollectable* item) const override;
    // Appends at the end.
    KvCollectable* add(KvCollectable* item) override;
    uint32_t countOf(const KvCollectable* item) const override;
    // Removes the first matching element.
    KvCollectable* take(const KvCollectable* item) override;

    KvCollectable* append(KvCollectable* item) override;
    KvCollectable* itemAt(uint32_t i) const override;
    KvCollectable*& itemAt(uint32_t i) override;
    KvCollectable* first() const override;
    uint32_t indexOf(const KvCollectable* item) const override;
    KvCollectable* insertAt(uint32_t i, KvCollectable* item) override;
    KvCollectable* last() const override;
    KvCollectable* prepend(KvCollectable* item) override;
    KvCollectable* insertAfterIndex(uint32_t i, KvCollectable* item) override;

protected:
    KvPtrSList list_;

private:
    friend class KvSlistCollectablesIterator;
};

// A stack on the list: its front is the top. add pushes, take pops whatever the argument,
// and restoring keeps the saved order, so the saved top is the top again.
class KvSlistCollectablesStack : public KvSlistCollectables {
    KV_CLASS(KvSlistCollectablesStack, 0x8036, Trusted);

public:
    // push.
    KvCollectable* add(KvCollectable* item) override;
    // pop: the argument is ignored.
    KvCollectable* take(const KvCollectable* item) override;
    // Does nothing: a stack gives up its elements only through pop.
    void takeAndDelete(const KvCollectable* item) override;
    // Adds nothing and answers null: a stack grows only at its top.
    KvCollectable* append(KvCollectable* item) override;

    KvCollectable* push(KvCollectable* item) { return prepend(item); }
    // Removes and answers the top, or null when the stack is empty.
    KvCollectable* pop();
    KvCollectable* top() const { return first(); }

protected:
    void restoreElement(KvCollectable* element) override;
};

// Walks a list front to back. The list must outlive the iterator, and nothing but the
// iterator's own remove may change it meanwhile.
class KvSlistCollectablesIterator {
public:
    explicit KvSlistCollectablesIterator(KvSlistCollectables& list);

    // The next element, or null at the end.
    KvCollectable* next();
    // The current element, or null before the first and at the end.
    KvCollectable* key() const;
    // Back to before the first element.
    void reset();
    // The next element that equals item, or null.
    KvCollectable* findNext(const KvCollectable* item);
    // Removes the current element and answers it; the iterator then stands on the element
    // before it (or before the first). Null when there is no current element.
    KvCollectable* remove();

private:
    KvPtrSList* list_;
    KvPtrSListCursor cursor_;   // on the current element, or before the first
    KvPtrSListCursor previous_; // on the element before it, when previousKnown_
    uint32_t position_;         // of the current element, from 1; 0 before the first
    bool previousKnown_;
    bool atEnd_;
};
