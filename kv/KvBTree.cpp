#include "kv/KvBTree.h"

#include "kv/KvFactory.h"
#include "kv/KvIdentitySet.h"
#include "kv/KvNestingGuard.h"
#include "kv/kvstore.h"

#include <algorithm>

KV_REGISTER_CLASS(KvBTree);
KV_REGISTER_CLASS(KvBTreeDictionary);

namespace {

// Items and children of a node move as one when an item is put in or taken out; a leaf
// has items only.
template <class Node>
void insertAt(Node* node, uint32_t p, KvCollectable* item, Node* right) {
    std::copy_backward(node->items + p, node->items + node->n, node->items + node->n + 1);
    if (!node->leaf) {
        Node** children = node->childSlots();
        std::copy_backward(children + p + 1, children + node->n + 1, children + node->n + 2);
        children[p + 1] = right;
    }
    node->items[p] = item;
    ++node->n;
}

// Removes item p with the child after it (withRight) or before it.
template <class Node>
void removeAt(Node* node, uint32_t p, bool withRight) {
    std::copy(node->items + p + 1, node->items + node->n, node->items + p);
    if (!node->leaf) {
        Node** children = node->childSlots();
        uint32_t gone = withRight ? p + 1 : p;
        std::copy(children + gone + 1, children + node->n + 1, children + gone);
        children[node->n] = nullptr;
    }
    --node->n;
    node->items[node->n] = nullptr;
}

// Appends the separator and all of right (a node of the same kind) to left.
template <class Node>
void mergeInto(Node* left, KvCollectable* separator, Node* right) {
    left->items[left->n] = separator;
    std::copy(right->items, right->items + right->n, left->items + left->n + 1);
    if (!left->leaf)
        std::copy(right->childSlots(), right->childSlots() + right->n + 1,
                  left->childSlots() + left->n + 1);
    left->n += 1 + right->n;
}

} // namespace

// ---------------------------------------------------------------------------------------
// KvBTree

KvBTree::KvBTree(const KvBTree& other) : KvContainer(other), root_(nullptr), count_(0) {
    copyFrom(other);
}

KvBTree& KvBTree::operator=(const KvBTree& other) {
    if (this != &other) {
        removeAll();
        copyFrom(other);
    }
    return *this;
}

KvBTree::~KvBTree() { freeNodes(root_); }

void KvBTree::copyFrom(const KvBTree& other) {
    other.forEach(
        [](KvCollectable* element, void* self) { static_cast<KvBTree*>(self)->add(element); },
        this);
}

bool KvBTree::equals(const KvCollectable* other) const {
    if (other == this)
        return true;
    if (!other || other->classId() != classId())
        return false;
    const KvContainer* container = dynamic_cast<const KvContainer*>(other);
    return container && container->count() == count() && isSubsetOf(*container);
}

bool KvBTree::isSubsetOf(const KvContainer& other) const {
    struct Check {
        const KvContainer* other;
        bool held;
    } check{&other, true};
    forEach(
        [](KvCollectable* element, void* data) {
            Check& c = *static_cast<Check*>(data);
            if (c.held && !c.other->has(element))
                c.held = false;
        },
        &check);
    return check.held;
}

void KvBTree::visit(const Node* node, KvApplyFunction fn, void* data) {
    if (!node)
        return;
    for (uint32_t i = 0; i < node->n; ++i) {
        visit(node->child(i), fn, data);
        fn(node->items[i], data);
    }
    visit(node->child(node->n), fn, data);
}

void KvBTree::forEach(KvApplyFunction fn, void* data) const { visit(root_, fn, data); }

void KvBTree::freeNodes(Node* node) {
    if (!node)
        return;
    if (!node->leaf)
        for (uint32_t i = 0; i <= node->n; ++i)
            freeNodes(node->child(i));
    deleteNode(node);
}

void KvBTree::deleteNode(Node* node) {
    if (node->leaf)
        delete node;
    else
        delete static_cast<Inner*>(node);
}

void KvBTree::removeAll() {
    freeNodes(root_);
    root_ = nullptr;
    last_ = nullptr;
    count_ = 0;
}

uint32_t KvBTree::height() const {
    uint32_t levels = 0;
    for (const Node* node = root_; node; node = node->child(0))
        ++levels;
    return levels;
}

// The index of the first item that is not below item.
uint32_t KvBTree::position(const Node* node, const KvCollectable* item) {
    uint32_t n = node->n;
    if (n == 0 || node->items[0]->compareWith(item) >= 0)
        return 0;
    uint32_t hi = n - 1;
    if (node->items[hi]->compareWith(item) < 0)
        return n;
    uint32_t lo = 0;
    while (hi - lo >= 2) {
        uint32_t mid = (lo + hi) / 2;
        if (node->items[mid]->compareWith(item) < 0)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

KvCollectable* KvBTree::lookup(const KvCollectable* item) const {
    if (!item)
        return nullptr;
    for (const Node* node = root_; node;) {
        uint32_t p = position(node, item);
        if (p < node->n && node->items[p]->compareWith(item) == 0)
            return node->items[p];
        node = node->child(p);
    }
    return nullptr;
}

uint32_t KvBTree::countOf(const KvCollectable* item) const { return has(item) ? 1 : 0; }

KvCollectable* KvBTree::add(KvCollectable* item) {
    if (!item)
        return nullptr;
    // Items that come in ascending order, as a restore of a saved tree hands them over, go
    // after the last one: one comparison instead of a search, while the last leaf has room.
    if (root_) {
        Node* last = last_;
        if (!last) {
            last = root_;
            while (!last->leaf)
                last = last->child(last->n);
            last_ = last;
        }
        if (last->n > 0 && last->n < kOrder && last->items[last->n - 1]->compareWith(item) < 0) {
            last->items[last->n++] = item;
            ++count_;
            return item;
        }
    }
    KvCollectable* up = item; // on Duplicate: the stored element
    Node* right = nullptr;
    const Insert inserted = insert(root_, item, up, right);
    if (inserted != Insert::Duplicate)
        last_ = nullptr; // a split may have made another leaf the last
    switch (inserted) {
    case Insert::Duplicate:
        return up;
    case Insert::PushUp: {
        // The first item makes a leaf; a split below the root makes an inner node over the
        // two halves.
        Node* root = root_ ? new Inner : new Node;
        root->n = 1;
        root->items[0] = up;
        if (root_) {
            root->childSlots()[0] = root_;
            root->childSlots()[1] = right;
        }
        root_ = root;
        break;
    }
    case Insert::Done:
        break;
    }
    // The analyser loses a split's new half once the parent's insertAt takes it into its
    // children.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
    ++count_;
    return item;
}

KvBTree::Insert KvBTree::insert(Node* node, KvCollectable* item, KvCollectable*& up, Node*& right) {
    if (!node) {
        up = item;
        right = nullptr;
        return Insert::PushUp;
    }
    uint32_t p = position(node, item);
    if (p < node->n && node->items[p]->compareWith(item) == 0) {
        up = node->items[p];
        return Insert::Duplicate;
    }
    Insert result = Insert::PushUp; // a leaf takes the item itself
    if (node->leaf) {
        up = item;
        right = nullptr;
    } else {
        result = insert(node->child(p), item, up, right);
    }
    if (result != Insert::PushUp)
        return result;
    if (node->n < kOrder) {
        insertAt(node, p, up, right);
        return Insert::Done;
    }
    // The 101 items in order, with the pushed one at p: item 50 goes up, the node keeps
    // items 0-49, a new node takes items 51-100.
    KvCollectable* items[kOrder + 1];
    std::copy(node->items, node->items + p, items);
    items[p] = up;
    std::copy(node->items + p, node->items + kOrder, items + p + 1);

    Node* split = node->leaf ? new Node : new Inner;
    std::copy(items, items + kMinimum, node->items);
    std::fill(node->items + kMinimum, node->items + kOrder, nullptr);
    node->n = kMinimum;
    std::copy(items + kMinimum + 1, items + kOrder + 1, split->items);
    split->n = kOrder - kMinimum;
    if (!node->leaf) {
        Node* children[kOrder + 2];
        Node** own = node->childSlots();
        std::copy(own, own + p + 1, children);
        children[p + 1] = right;
        std::copy(own + p + 1, own + kOrder + 1, children + p + 2);
        std::copy(children, children + kMinimum + 1, own);
        std::fill(own + kMinimum + 1, own + kOrder + 1, nullptr);
        std::copy(children + kMinimum + 1, children + kOrder + 2, split->childSlots());
    }
    up = items[kMinimum];
    right = split;
    // The analyser loses the node pushed up from below once it is copied into the arrays
    // above; both halves hold it.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
    return Insert::PushUp;
}

KvCollectable* KvBTree::take(const KvCollectable* item) {
    if (!item || !root_)
        return nullptr;
    KvCollectable* removed = nullptr;
    Remove result = remove(root_, true, item, removed);
    if (result == Remove::NotFound)
        return nullptr;
    last_ = nullptr; // leaves may have merged
    if (result == Remove::TooFew) {
        // The root has emptied: its only child, if any, becomes the root.
        Node* old = root_;
        root_ = old->child(0);
        deleteNode(old);
    }
    --count_;
    return removed;
}

KvBTree::Remove KvBTree::remove(Node* node, bool isRoot, const KvCollectable* item,
                                KvCollectable*& removed) {
    uint32_t p = position(node, item);
    bool here = p < node->n && node->items[p]->compareWith(item) == 0;
    if (node->leaf) {
        if (!here)
            return Remove::NotFound;
        removed = node->items[p];
        removeAt(node, p, true);
        return node->n >= (isRoot ? 1 : kMinimum) ? Remove::Fine : Remove::TooFew;
    }
    if (here) {
        // The item trades places with its in-order predecessor, the last item of the
        // rightmost leaf under child p, and is then removed from that leaf.
        Node* leaf = node->child(p);
        while (!leaf->leaf)
            leaf = leaf->child(leaf->n);
        std::swap(node->items[p], leaf->items[leaf->n - 1]);
    }
    Remove result = remove(node->child(p), false, item, removed);
    return result == Remove::TooFew ? mend(node, isRoot, p) : result;
}

// Child p of node holds too few items: a sibling lends one through the separator, or the
// two merge around it.
KvBTree::Remove KvBTree::mend(Node* node, bool isRoot, uint32_t p) {
    Node* child = node->child(p);
    if (p == node->n) {
        Node* left = node->child(p - 1);
        insertAt(child, 0, node->items[p - 1], child->child(0));
        if (!child->leaf)
            child->childSlots()[0] = left->child(left->n);
        node->items[p - 1] = left->items[left->n - 1];
        removeAt(left, left->n - 1, true);
        if (left->n >= kMinimum)
            return Remove::Fine;
        mergeInto(left, node->items[p - 1], child);
        deleteNode(child);
        removeAt(node, p - 1, true);
    } else {
        Node* right = node->child(p + 1);
        if (right->n > kMinimum) {
            insertAt(child, child->n, node->items[p], right->child(0));
            node->items[p] = right->items[0];
            removeAt(right, 0, false);
            return Remove::Fine;
        }
        mergeInto(child, node->items[p], right);
        deleteNode(right);
        removeAt(node, p, true);
    }
    return node->n >= (isRoot ? 1 : kMinimum) ? Remove::Fine : Remove::TooFew;
}

// ---------------------------------------------------------------------------------------
// KvBTreeDictionary

KvBTreeDictionary::KvBTreeDictionary(const KvContainer& associations) { addAllFrom(associations); }

KvBTreeDictionary::KvBTreeDictionary(const KvBTreeDictionary& other) : KvBTree() {
    addAllFrom(other);
}

KvBTreeDictionary& KvBTreeDictionary::operator=(const KvContainer& associations) {
    if (this != &associations) {
        removeAll();
        addAllFrom(associations);
    }
    return *this;
}

KvBTreeDictionary& KvBTreeDictionary::operator=(const KvBTreeDictionary& other) {
    return *this = static_cast<const KvContainer&>(other);
}

KvBTreeDictionary::~KvBTreeDictionary() { deletePairs(); }

bool KvBTreeDictionary::equals(const KvCollectable* other) const {
    if (other == this)
        return true;
    if (!other || other->classId() != kClassId)
        return false;
    const KvBTreeDictionary* dictionary = dynamic_cast<const KvBTreeDictionary*>(other);
    // Values are compared with equals, which may lead back here through restored data
    // that contains itself.
    KvNestingGuard guard;
    if (!dictionary || dictionary->count() != count() || !guard.within())
        return false;
    struct Check {
        const KvBTreeDictionary* other;
        bool held;
    } check{dictionary, true};
    visitPairs(
        [](KvCollectable* key, KvCollectable* value, void* data) {
            Check& c = *static_cast<Check*>(data);
            if (!c.held)
                return;
            KvCollectable* otherValue = nullptr;
            bool found = c.other->find(key, otherValue) != nullptr;
            c.held = found && (value ? otherValue && value->equals(otherValue) : !otherValue);
        },
        &check);
    return check.held;
}

KvCollectableAssociation* KvBTreeDictionary::pairFor(const KvCollectable* key) const {
    return static_cast<KvCollectableAssociation*>(KvBTree::lookup(key));
}

KvCollectableAssociation* KvBTreeDictionary::adopt(KvCollectableAssociation* pair) {
    if (KvBTree::add(pair) == pair)
        return pair;
    delete pair;
    return nullptr;
}

void KvBTreeDictionary::deletePairs() {
    forEach([](KvCollectable* pair, void*) { delete pair; }, nullptr);
}

void KvBTreeDictionary::removeAll() {
    deletePairs();
    KvBTree::removeAll();
}

void KvBTreeDictionary::deleteAll() {
    uint32_t n = count() / 4;
    KvIdentitySet distinct(n ? n : 2);
    visitPairs(
        [](KvCollectable* key, KvCollectable* value, void* data) {
            KvIdentitySet& set = *static_cast<KvIdentitySet*>(data);
            set.add(key);
            if (value)
                set.add(value);
        },
        &distinct);
    removeAll();
    distinct.forEach([](KvCollectable* element, void*) { delete element; }, nullptr);
}

KvCollectable* KvBTreeDictionary::lookup(const KvCollectable* key) const { return keyFor(key); }

KvCollectable* KvBTreeDictionary::add(KvCollectable* item) {
    const KvCollectableAssociation* given = dynamic_cast<const KvCollectableAssociation*>(item);
    if (!given || !given->key())
        return nullptr;
    if (KvCollectableAssociation* stored = pairFor(given->key()))
        return stored;
    return adopt(static_cast<KvCollectableAssociation*>(given->duplicate()));
}

KvCollectable* KvBTreeDictionary::take(const KvCollectable* key) { return removeKey(key); }

void KvBTreeDictionary::takeAndDelete(const KvCollectable* key) { removeKeyAndDestroy(key); }

KvCollectable* KvBTreeDictionary::insertPair(KvCollectable* key, KvCollectable* value) {
    if (!key)
        return nullptr;
    return adopt(new KvCollectableAssociation(key, value)) ? key : nullptr;
}

KvCollectable* KvBTreeDictionary::valueFor(const KvCollectable* key) const {
    KvCollectableAssociation* pair = pairFor(key);
    return pair ? pair->value() : nullptr;
}

KvCollectable* KvBTreeDictionary::keyFor(const KvCollectable* key) const {
    KvCollectableAssociation* pair = pairFor(key);
    return pair ? pair->key() : nullptr;
}

KvCollectable* KvBTreeDictionary::find(const KvCollectable* key, KvCollectable*& value) const {
    KvCollectableAssociation* pair = pairFor(key);
    value = pair ? pair->value() : nullptr;
    return pair ? pair->key() : nullptr;
}

KvCollectable* KvBTreeDictionary::replaceValue(const KvCollectable* key, KvCollectable* value) {
    KvCollectableAssociation* pair = pairFor(key);
    return pair ? pair->setValue(value) : nullptr;
}

KvCollectable* KvBTreeDictionary::removeKey(const KvCollectable* key) {
    KvCollectableAssociation* pair = static_cast<KvCollectableAssociation*>(KvBTree::take(key));
    if (!pair)
        return nullptr;
    KvCollectable* stored = pair->key();
    delete pair;
    return stored;
}

void KvBTreeDictionary::removeKeyAndDestroy(const KvCollectable* key) {
    KvCollectableAssociation* pair = static_cast<KvCollectableAssociation*>(KvBTree::take(key));
    if (!pair)
        return;
    KvCollectable* storedKey = pair->key();
    KvCollectable* value = pair->value();
    delete pair;
    if (value != storedKey)
        delete value;
    delete storedKey;
}

void KvBTreeDictionary::visitPairs(KvApplyPairFunction fn, void* data) const {
    struct Visit {
        KvApplyPairFunction fn;
        void* data;
    } visit{fn, data};
    forEach(
        [](KvCollectable* element, void* v) {
            const Visit& job = *static_cast<Visit*>(v);
            KvCollectableAssociation* pair = static_cast<KvCollectableAssociation*>(element);
            job.fn(pair->key(), pair->value(), job.data);
        },
        &visit);
}

// A selection by key is a selection by pair whose test looks at the key only.
KvBTreeDictionary* KvBTreeDictionary::selectByKey(KvTestFunction predicate,
                                                  const void* data) const {
    const struct ByKey {
        KvTestFunction predicate;
        const void* data;
    } byKey{predicate, data};
    return selectByPair(
        [](const KvCollectable* key, const KvCollectable*, const void* b) {
            const ByKey& test = *static_cast<const ByKey*>(b);
            return test.predicate(key, test.data);
        },
        &byKey);
}

KvBTreeDictionary* KvBTreeDictionary::selectByPair(KvTestPairFunction predicate,
                                                   const void* data) const {
    struct Select {
        KvTestPairFunction predicate;
        const void* data;
        KvBTreeDictionary* selected;
    } select{predicate, data, new KvBTreeDictionary};
    visitPairs(
        [](KvCollectable* key, KvCollectable* value, void* s) {
            Select& job = *static_cast<Select*>(s);
            if (job.predicate(key, value, job.data))
                job.selected->insertPair(key, value);
        },
        &select);
    return select.selected;
}

void KvBTreeDictionary::restoreElement(KvCollectable* element) {
    // Outside a running restore nothing else can hold what was just read.
    bool outermost = KvRestoreTableScope::current() == nullptr;
    KvCollectableAssociation* pair = dynamic_cast<KvCollectableAssociation*>(element);
    if (!pair) {
        KvRejectRestoredClass(element, KvCollectableAssociation::kClassId, outermost);
        return;
    }
    if (pair->key() && pairFor(pair->key()) == pair) {
        // The same pair once more, by a reference: held once all the same.
        if (!outermost)
            KvDisownRestored(pair, false);
        return;
    }
    // A dictionary deletes its pairs: one that a reference handed out while another holder
    // has it (another dictionary, as it may be) is not taken.
    const KvRestoreTable* table = outermost ? nullptr : KvRestoreTableScope::current();
    const bool shared = table && table->holdersOf(pair) > 1;
    if (pair->key() && !shared && KvBTree::add(pair) == pair)
        return;
    // A pair without a key, a second pair for a key already held, or a shared one.
    KvDisownRestored(pair, outermost);
}
