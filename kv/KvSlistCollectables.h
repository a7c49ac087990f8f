// A singly linked list of collectables, its stack variant and its iterator. The list is
// also the bucket of the hash tables.
#pragma once

#include "kv/KvSequence.h"

class KvSlistCollectables : public KvSequence {
public:
    static constexpr KvClassId kClassId = 0x8033;
    static constexpr char kClassName[] = "KvSlistCollectables";

    KvSlistCollectables();
    // The same element pointers in the same order.
    KvSlistCollectables(const KvSlistCollectables& other);
    KvSlistCollectables& operator=(const KvSlistCollectables& other);
    ~KvSlistCollectables() override;

    KvCollectable* createSameKind() const override;
    KvCollectable* duplicate() const override;
    KvClassId classId() const override;
    // The same class id, the same length, and each pair of elements in order equals.
    bool equals(const KvCollectable* other) const override;

    // Front to back.
    void forEach(KvApplyFunction fn, void* data) const override;
    void removeAll() override;
    uint32_t count() const override { return count_; }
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
    int32_t indexOf(const KvCollectable* item) const override;
    KvCollectable* insertAt(uint32_t i, KvCollectable* item) override;
    KvCollectable* last() const override;
    KvCollectable* prepend(KvCollectable* item) override;
    KvCollectable* insertAfterIndex(uint32_t i, KvCollectable* item) override;

private:
    friend class KvSlistCollectablesIterator;

    struct Node {
        Node* next;
        KvCollectable* item;
    };

    // The node at position i (i below the count).
    Node* nodeAt(uint32_t i) const;
    // Links a new node holding item after `previous` (null: at the front).
    KvCollectable* linkAfter(Node* previous, KvCollectable* item);
    // Unlinks the node after `previous` (null: the first) and answers its item.
    KvCollectable* unlinkAfter(Node* previous);
    // The first node whose element matches item, and the node before it.
    Node* find(const KvCollectable* item, Node*& previous) const;
    // The node before `node` (null for the first).
    Node* predecessorOf(const Node* node) const;

    Node* head_;
    Node* tail_;
    uint32_t count_;
};

// A stack on the list: its front is the top. add pushes, take pops whatever the argument,
// and restoring keeps the saved order, so the saved top is the top again.
class KvSlistCollectablesStack : public KvSlistCollectables {
public:
    static constexpr KvClassId kClassId = 0x8036;
    static constexpr char kClassName[] = "KvSlistCollectablesStack";

    KvCollectable* createSameKind() const override;
    KvCollectable* duplicate() const override;
    KvClassId classId() const override;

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
    KvCollectable* key() const { return cursor_ && !atEnd_ ? cursor_->item : nullptr; }
    // Back to before the first element.
    void reset();
    // The next element that equals item, or null.
    KvCollectable* findNext(const KvCollectable* item);
    // Removes the current element and answers it; the iterator then stands on the element
    // before it (or before the first). Null when there is no current element.
    KvCollectable* remove();

private:
    using Node = KvSlistCollectables::Node;

    KvSlistCollectables* list_;
    Node* cursor_;       // the node stood on; null before the first
    Node* previous_;     // the node before cursor_ (null at the front), when known
    bool previousKnown_; // false after a remove, until the next step
    bool atEnd_;
};
