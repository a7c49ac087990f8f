// A singly linked list of untyped pointers. The list allocates a node for each item and
// frees it when the item is removed; the items themselves are not owned. Positions are
// bounds-checked as on KvIntrusiveSList.
#pragma once

#include "kv/KvIntrusiveList.h"

#include <cstdint>

// A predicate answers whether an item matches, given the caller's data.
typedef bool (*KvPtrPredicate)(const void* item, void* data);
typedef void (*KvPtrVisitor)(void* item, void* data);

class KvPtrSList {
public:
    KvPtrSList() = default;
    // The same items in order, in nodes of its own.
    KvPtrSList(const KvPtrSList& other);
    KvPtrSList& operator=(const KvPtrSList& other);
    ~KvPtrSList() { clear(); }

    uint32_t count() const { return links_.count(); }
    bool isEmpty() const { return links_.isEmpty(); }
    // The first and last items, null when the list is empty.
    void* first() const;
    void* last() const;
    // The item at i, bounds-checked. The reference is to the stored pointer; after an
    // index error it is to a scratch pointer outside the list.
    void*& at(uint32_t i);
    void* at(uint32_t i) const;

    // Each answers the item, or null when the index was refused.
    void* append(void* item);
    void* prepend(void* item);
    // Before position i; i may equal the count.
    void* insertAt(uint32_t i, void* item);
    // After the item at i.
    void* insertAfterIndex(uint32_t i, void* item);

    void forEach(KvPtrVisitor visit, void* data) const;
    // Frees every node.
    void clear();

    // The first matching item, or null.
    void* find(KvPtrPredicate matches, void* data) const;
    void* findByAddress(const void* item) const;
    // The position of the first match, or KV_NPOS (-1).
    uint32_t indexOf(KvPtrPredicate matches, void* data) const;
    uint32_t countIf(KvPtrPredicate matches, void* data) const;
    uint32_t countByAddress(const void* item) const;
    // Remove the first match and answer its item, or null when none matches.
    void* removeIf(KvPtrPredicate matches, void* data);
    void* removeByAddress(const void* item);
    // Removes the first item and answers it; null when the list is empty.
    void* removeFirst();

private:
    friend class KvPtrSListCursor;
    struct Node : KvSLink {
        void* item;
    };
    static Node* node(KvSLink* link) { return static_cast<Node*>(link); }
    void* insertAfter(KvSLink* previous, void* item);
    // The link before the first match (the head sentinel for the first item), or null.
    KvSLink* beforeMatch(KvSLink* from, KvPtrPredicate matches, void* data) const;
    void* removeAfter(KvSLink* previous);

    KvIntrusiveSList links_;
};

// Stands before the first item when made or reset.
class KvPtrSListCursor {
public:
    explicit KvPtrSListCursor(KvPtrSList& list) : list_(&list) { reset(); }

    void reset() { current_ = list_->links_.head(); }
    // Moves n items forward; the item there, or null at the end.
    void* advance(uint32_t n = 1);
    // The current item, null before the first and at the end.
    void* item() const;
    // Moves to the next matching item and answers it; null (at the end) when none.
    void* findNext(KvPtrPredicate matches, void* data);
    void* findNextByAddress(const void* item);
    // At the end, the item goes to the end.
    void* insertAfterCurrent(void* item);
    // Remove the first match after the current position and answer it (the cursor stays).
    void* removeNextIf(KvPtrPredicate matches, void* data);
    void* removeNextByAddress(const void* item);

private:
    bool atEnd() const { return current_ == list_->links_.tail(); }

    KvPtrSList* list_;
    KvSLink* current_;
};
