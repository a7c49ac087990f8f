// In-memory B-trees of collectables, kept in the order of compareWith and without
// duplicates: KvBTree, and KvBTreeDictionary, whose elements are key/value associations
// ordered by key.
//
// A node holds at most 100 items; every node but the root holds at least 50, and all
// leaves lie at the same depth. An element e orders before an item when
// e->compareWith(item) is negative, so an association, which compares as its key does,
// is found in a dictionary by a plain key object.
#pragma once

#include "kv/KvClassTraits.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvContainer.h"

typedef void (*KvApplyPairFunction)(KvCollectable* key, KvCollectable* value, void* data);
typedef bool (*KvTestPairFunction)(const KvCollectable* key, const KvCollectable* value,
                                   const void* data);

class KvBTree : public KvContainer {
    KV_CLASS(KvBTree, 0x8003, Trusted);

public:
    // The most items a node holds; every node but the root holds at least half as many.
    static constexpr uint32_t kOrder = 100;
    static constexpr uint32_t kMinimum = kOrder / 2;

    KvBTree() : root_(nullptr), count_(0) {}
    // The same element pointers, inserted one by one in key order.
    KvBTree(const KvBTree& other);
    // Empties this tree first.
    KvBTree& operator=(const KvBTree& other);
    // Frees the nodes; the elements survive.
    ~KvBTree() override;

    // The same class id, the same count, and other has every element of this tree.
    bool equals(const KvCollectable* other) const override;

    // In ascending order.
    void forEach(KvApplyFunction fn, void* data) const override;
    void removeAll() override;
    uint32_t count() const override { return count_; }
    bool hasNone() const override { return root_ == nullptr; }
    // The stored element that compares equal to item, or null.
    KvCollectable* lookup(const KvCollectable* item) const override;
    // Inserts item and answers it; when an equal element is stored already, answers that
    // element and inserts nothing. A null item is not inserted.
    KvCollectable* add(KvCollectable* item) override;
    // 1 when the tree has item, else 0.
    uint32_t countOf(const KvCollectable* item) const override;
    // Removes the element that compares equal to item and answers it, or null.
    KvCollectable* take(const KvCollectable* item) override;

    // 0 for an empty tree, else the number of levels.
    uint32_t height() const;
    // Whether other has every element of this tree.
    bool isSubsetOf(const KvContainer& other) const;

protected:
    // A leaf has no room for children: most nodes are leaves, and those a rising sequence
    // of items leaves behind are half full, so their memory is mostly the item slots. A node
    // is a leaf or an inner node for its whole life.
    struct Inner;
    struct Node {
        uint32_t n = 0;
        bool leaf = true;
        KvCollectable* items[kOrder] = {};
        // Child i, or null in a leaf.
        Node* child(uint32_t i) const;
        // The child slots of an inner node.
        Node** childSlots();
    };
    struct Inner : Node {
        Inner() { leaf = false; }
        Node* children[kOrder + 1] = {};
    };

    const Node* root() const { return root_; }

private:
    enum class Insert { Done, Duplicate, PushUp };
    enum class Remove { NotFound, Fine, TooFew };

    static uint32_t position(const Node* node, const KvCollectable* item);
    static void freeNodes(Node* node);
    static void deleteNode(Node* node);
    static void visit(const Node* node, KvApplyFunction fn, void* data);
    Insert insert(Node* node, KvCollectable* item, KvCollectable*& up, Node*& right);
    Remove remove(Node* node, bool isRoot, const KvCollectable* item, KvCollectable*& removed);
    Remove mend(Node* node, bool isRoot, uint32_t p);
    void copyFrom(const KvBTree& other);

    Node* root_;
    uint32_t count_;
    // The leaf that holds the greatest items, once an add has looked for it; forgotten
    // whenever nodes split, merge or go. Items that come in ascending order go there.
    Node* last_ = nullptr;
};

inline KvBTree::Node* KvBTree::Node::child(uint32_t i) const {
    return leaf ? nullptr : static_cast<const Inner*>(this)->children[i];
}

inline KvBTree::Node** KvBTree::Node::childSlots() { return static_cast<Inner*>(this)->children; }

class KvBTreeDictionary : public KvBTree {
    KV_CLASS(KvBTreeDictionary, 0x8004, Trusted);

public:
    KvBTreeDictionary() = default;
    // A new pair for each association of the collection (the same keys and values).
    explicit KvBTreeDictionary(const KvContainer& associations);
    KvBTreeDictionary(const KvBTreeDictionary& other);
    // Empty this dictionary first, then take new pairs as the constructor does.
    KvBTreeDictionary& operator=(const KvContainer& associations);
    KvBTreeDictionary& operator=(const KvBTreeDictionary& other);
    // Deletes the pairs; keys and values survive.
    ~KvBTreeDictionary() override;

    // Class 0x8004, the same count, and for every pair (k, v) here, other holds k with a
    // value w such that v and w are both null or v equals w.
    bool equals(const KvCollectable* other) const override;

    // Deletes the pairs; keys and values survive.
    void removeAll() override;
    // Deletes every distinct key and value once, then the pairs.
    void deleteAll() override;
    // keyFor.
    KvCollectable* lookup(const KvCollectable* key) const override;
    // The dictionary owns its pairs, so it keeps a new pair for the association given,
    // with the same key and value, and answers it; when the key is present already, the
    // stored pair. Anything but an association with a key is not inserted (null).
    KvCollectable* add(KvCollectable* item) override;
    // removeKey.
    KvCollectable* take(const KvCollectable* key) override;
    // removeKeyAndDestroy.
    void takeAndDelete(const KvCollectable* key) override;

    // Inserts a new pair and answers key; null when the key was present already (the
    // stored value stays).
    KvCollectable* insertPair(KvCollectable* key, KvCollectable* value);
    // The value stored under an equal key, or null.
    KvCollectable* valueFor(const KvCollectable* key) const;
    // The stored key equal to key, or null.
    KvCollectable* keyFor(const KvCollectable* key) const;
    // The stored key (null when absent), and its value in value (null when absent).
    KvCollectable* find(const KvCollectable* key, KvCollectable*& value) const;
    // Stores the new value and answers the old one; null and no change when absent.
    KvCollectable* replaceValue(const KvCollectable* key, KvCollectable* value);
    // Removes the pair and answers its stored key, or null.
    KvCollectable* removeKey(const KvCollectable* key);
    // Removes the pair and deletes its key and its value (once when they are one object).
    void removeKeyAndDestroy(const KvCollectable* key);
    // fn(key, value, data) for each pair in key order.
    void visitPairs(KvApplyPairFunction fn, void* data) const;
    // New dictionaries of the pairs whose key, or key and value, pass the predicate. The
    // caller owns them.
    KvBTreeDictionary* selectByKey(KvTestFunction predicate, const void* data) const;
    KvBTreeDictionary* selectByPair(KvTestPairFunction predicate, const void* data) const;

protected:
    // A restored pair is kept as it is; anything else is refused with [ID].
    void restoreElement(KvCollectable* element) override;

private:
    KvCollectableAssociation* pairFor(const KvCollectable* key) const;
    // Inserts a pair the dictionary now owns; answers it, or null (and deletes it) when its
    // key is present already.
    KvCollectableAssociation* adopt(KvCollectableAssociation* pair);
    void deletePairs();
};
