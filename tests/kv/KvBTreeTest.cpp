/*
 * Exercises KvBTree, an ordered collection of KvCollectable items, and KvBTreeDictionary, which
 * keeps key-value pairs in the same kind of tree. Small tests pin down exact node shapes after
 * splits, borrows and merges; long runs with fixed random seeds compare each answer with std::set
 * or std::map. The Checked template derives from a tree so it can walk the nodes and assert the
 * structural rules: fill bounds, leaves at one depth, unused slots null, and totals matching
 * count() and height(). Other tests cover copies, deletion counted through TestNumber::destroyed,
 * and saving and restoring through binary files.
 */
#include "kv/KvBTree.h"
#include "kv/KvSet.h"
#include "kv/kvstore.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/kv/KvTestObjects.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

int32_t valueOf(const KvCollectable* number) {
    return static_cast<const TestNumber*>(number)->value;
}

// key=value for each pair of a dictionary, in key order (value -1 for a null value).
std::vector<std::pair<int32_t, int32_t>> pairsOf(const KvBTreeDictionary& dictionary) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // visitPairs takes a plain function and a data pointer, so the vector travels through that
    // pointer and the lambda captures nothing.
    dictionary.visitPairs(
        [](KvCollectable* key, KvCollectable* value, void* data) {
            static_cast<std::vector<std::pair<int32_t, int32_t>>*>(data)->emplace_back(
                valueOf(key), value ? valueOf(value) : -1);
        },
        &pairs);
    return pairs;
}

// A tree whose nodes the tests can look at: the B-tree rules hold after every operation.
template <class Tree>
class Checked : public Tree {
public:
    using Node = typename Tree::Node;

    const Node* top() const { return this->root(); }

    // Adds up items over the walk and takes the depth of the first leaf met; the total must equal
    // count() and that depth height(). An empty tree skips the walk, so both stay 0.
    void expectBalanced() const {
        uint32_t leafDepth = 0;
        uint32_t items = 0;
        if (top())
            walk(top(), true, 1, leafDepth, items);
        EXPECT_EQ(items, this->count());
        EXPECT_EQ(leafDepth, this->height());
    }

private:
    // A failed ASSERT returns only from this call, but the failure is still recorded. Each node
    // holds at most kOrder items and, unless it is the root, at least kMinimum; an inner node has
    // n + 1 children.
    void walk(const Node* node, bool isRoot, uint32_t depth, uint32_t& leafDepth,
              uint32_t& items) const {
        ASSERT_LE(node->n, KvBTree::kOrder);
        ASSERT_GE(node->n, isRoot ? 1u : KvBTree::kMinimum);
        items += node->n;
        const bool leaf = node->leaf;
        if (leaf) {
            if (leafDepth == 0)
                leafDepth = depth;
            ASSERT_EQ(depth, leafDepth) << "leaves at different depths";
            return checkEmptySlots(node);
        }
        for (uint32_t i = 0; i <= node->n; ++i) {
            ASSERT_NE(node->child(i), nullptr);
            ASSERT_EQ(node->child(i)->leaf, node->child(0)->leaf) << "siblings of two kinds";
            walk(node->child(i), false, depth + 1, leafDepth, items);
        }
        // Reached only for a non-leaf; the unused child slots up to index kOrder are read straight
        // from the inner node's array.
        auto* inner = static_cast<const typename Tree::Inner*>(node);
        for (uint32_t i = node->n + 1; i <= KvBTree::kOrder; ++i)
            ASSERT_EQ(inner->children[i], nullptr);
        checkEmptySlots(node);
    }
    static void checkEmptySlots(const Node* node) {
        for (uint32_t i = node->n; i < KvBTree::kOrder; ++i)
            ASSERT_EQ(node->items[i], nullptr);
    }
};

using CheckedTree = Checked<KvBTree>;

// Values of one node's items in slot order, used to check what a split or a borrow left in the
// root.
std::vector<int32_t> itemsOf(const CheckedTree::Node* node) {
    std::vector<int32_t> values;
    for (uint32_t i = 0; i < node->n; ++i)
        values.push_back(valueOf(node->items[i]));
    return values;
}

// One leaf holds 100 items; the 101st splits it, index 50 of the 101 rises into a new root and
// each half keeps 50.
TEST(KvBTree, TheHundredAndFirstItemSplitsTheRootInTheMiddle) {
    Numbers n;
    CheckedTree tree;
    for (int32_t v = 0; v < 100; ++v)
        tree.add(n(v));
    EXPECT_EQ(tree.height(), 1u);
    tree.add(n(100));
    EXPECT_EQ(tree.height(), 2u);
    ASSERT_EQ(itemsOf(tree.top()), std::vector<int32_t>{50});
    EXPECT_EQ(tree.top()->child(0)->n, 50u);
    EXPECT_EQ(tree.top()->child(1)->n, 50u);
    tree.expectBalanced();

    // Wherever the new item falls, the middle one of the 101 goes up.
    struct Case {
        int32_t added, risen;
    };
    // Trace over 0, 2, ..., 198: adding -1 puts 98 at index 50; 99 lands after the fifty values
    // 0..98, so it rises itself; adding 199 leaves 100 at index 50.
    for (const Case& c : {Case{-1, 98}, Case{99, 99}, Case{199, 100}}) {
        CheckedTree even;
        for (int32_t v = 0; v < 200; v += 2)
            even.add(n(v));
        even.add(n(c.added));
        EXPECT_EQ(itemsOf(even.top()), std::vector<int32_t>{c.risen}) << c.added;
        even.expectBalanced();
    }
}

TEST(KvBTree, AddingAnEqualItemAnswersTheStoredOne) {
    Numbers n;
    KvBTree tree;
    TestNumber* first = n(7);
    EXPECT_EQ(tree.add(first), first);
    EXPECT_EQ(tree.add(n(7)), first);
    EXPECT_EQ(tree.count(), 1u);
    EXPECT_EQ(tree.lookup(n(7)), first);
    EXPECT_EQ(tree.countOf(n(7)), 1u);
    EXPECT_EQ(tree.countOf(n(8)), 0u);
    EXPECT_EQ(tree.lookup(n(8)), nullptr);
    EXPECT_EQ(tree.add(nullptr), nullptr);
    EXPECT_EQ(tree.count(), 1u);
}

TEST(KvBTree, TakingTheOnlyItemEmptiesTheTree) {
    Numbers n;
    KvBTree tree;
    TestNumber* only = n(1);
    tree.add(only);
    EXPECT_EQ(tree.take(n(2)), nullptr);
    EXPECT_EQ(tree.take(n(1)), only);
    EXPECT_TRUE(tree.hasNone());
    EXPECT_EQ(tree.count(), 0u);
    EXPECT_EQ(tree.height(), 0u);
    EXPECT_EQ(tree.take(n(1)), nullptr);
}

// Each case takes one item from a tree whose root {50} sits over leaves of 0..49 and 51 upwards.
// Taking 0 leaves 49 beside a sibling of only 50, so both leaves and the separator merge into one
// root leaf of 100. With 51..150 on the right, that leaf lends 51 up while 50 comes down. With
// -30..-1 added, the left leaf lends 49 when 100 goes.
TEST(KvBTree, ALeafWithTooFewItemsBorrowsOrMerges) {
    Numbers n;
    struct Case {
        const char* name;
        std::vector<int32_t> added;
        int32_t taken;
        std::vector<int32_t> root;
        uint32_t height;
    };
    std::vector<int32_t> upTo100, upTo150, withSmaller;
    for (int32_t v = 0; v <= 100; ++v)
        upTo100.push_back(v);
    upTo150 = upTo100;
    withSmaller = upTo100;
    for (int32_t v = 101; v <= 150; ++v)
        upTo150.push_back(v);
    for (int32_t v = -1; v >= -30; --v)
        withSmaller.push_back(v);
    const Case cases[] = {
        {"first leaf merges with its right sibling", upTo100, 0, {}, 1},
        {"first leaf borrows from its right sibling", upTo150, 0, {51}, 2},
        {"last leaf merges with its left sibling", upTo100, 100, {}, 1},
        {"last leaf borrows from its left sibling", withSmaller, 100, {49}, 2},
        {"an inner item trades with its predecessor", upTo150, 50, {51}, 2},
    };
    for (const Case& c : cases) {
        CheckedTree tree;
        for (int32_t v : c.added)
            tree.add(n(v));
        ASSERT_NE(tree.take(n(c.taken)), nullptr) << c.name;
        EXPECT_EQ(tree.height(), c.height) << c.name;
        if (c.height == 2) {
            EXPECT_EQ(itemsOf(tree.top()), c.root) << c.name;
        }
        tree.expectBalanced();
        std::vector<int32_t> expected = c.added;
        std::sort(expected.begin(), expected.end());
        expected.erase(std::find(expected.begin(), expected.end(), c.taken));
        EXPECT_EQ(valuesOf(tree), expected) << c.name;
    }
}

// Items past the last one go straight into the last leaf while it has room; an equal item,
// one that falls before the last, and a full last leaf take the search.
TEST(KvBTree, AscendingItemsMixedWithOthersKeepTheTreeInOrder) {
    Numbers n;
    CheckedTree tree;
    std::set<int32_t> model;
    for (int32_t v = 0; v < 3000; v += 3) {
        // The second v is a duplicate, v - 1 falls just before the last item added and v + 1 goes
        // past it; with v stepping by 3, the other three are new each round.
        for (int32_t added : {v, v, v - 1, v + 1}) {
            TestNumber* item = n(added);
            const bool fresh = model.insert(added).second;
            KvCollectable* held = tree.add(item);
            ASSERT_EQ(held == item, fresh) << added;
            ASSERT_EQ(valueOf(held), added);
        }
    }
    tree.expectBalanced();
    EXPECT_EQ(tree.count(), model.size());
    EXPECT_EQ(valuesOf(tree), std::vector<int32_t>(model.begin(), model.end()));
    // The range runs past both ends of the stored values, so misses are checked too.
    for (int32_t v = -2; v < 3002; ++v)
        ASSERT_EQ(tree.has(n(v)), model.count(v) == 1) << v;
}

// Ascending adds go to the last leaf the tree remembers; takes that merge or free leaves
// at the high end, splits and a clearing must make it look again.
TEST(KvBTree, AscendingAddsAfterTakesAndClearingsStayInOrder) {
    Numbers n;
    CheckedTree tree;
    std::set<int32_t> model;
    int32_t next = 0;
    // Each round adds 700 ascending values and takes the 260 greatest, a net gain of 440; round 3
    // ends by clearing everything and restarting at 5.
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 700; ++i) {
            ASSERT_EQ(valueOf(tree.add(n(next))), next);
            model.insert(next++);
        }
        // The greatest items go, emptying the last leaves into their neighbours.
        for (int i = 0; i < 260; ++i) {
            const int32_t top = *model.rbegin();
            ASSERT_NE(tree.take(n(top)), nullptr) << top;
            model.erase(top);
        }
        // Adding resumes just above the greatest value left, so the next round's adds again go
        // past the last item.
        next = *model.rbegin() + 1;
        tree.expectBalanced();
        ASSERT_EQ(valuesOf(tree), std::vector<int32_t>(model.begin(), model.end()));
        if (round == 3) {
            tree.removeAll();
            model.clear();
            next = 5;
        }
    }
    // An item below the last one still finds its place.
    ASSERT_EQ(valueOf(tree.add(n(-1))), -1);
    model.insert(-1);
    tree.expectBalanced();
    EXPECT_EQ(valuesOf(tree), std::vector<int32_t>(model.begin(), model.end()));
}

TEST(KvBTree, RandomUseMatchesAnOrderedSet) {
    Numbers n;
    CheckedTree tree;
    std::set<int32_t> model;
    // The fixed seed makes the run repeat exactly, which the height check at step 23999 relies on.
    std::mt19937 random(11);
    for (int step = 0; step < 40000; ++step) {
        int32_t v = static_cast<int32_t>(random() % 20000);
        // Mostly inserts at first, then mostly removals, so the tree grows and shrinks.
        bool insert = random() % 100 < (step < 25000 ? 75 : 20);
        if (insert) {
            TestNumber* item = n(v);
            bool fresh = model.insert(v).second;
            KvCollectable* held = tree.add(item);
            ASSERT_EQ(held == item, fresh);
            ASSERT_EQ(valueOf(held), v);
        } else {
            KvCollectable* taken = tree.take(n(v));
            ASSERT_EQ(taken != nullptr, model.erase(v) == 1);
            if (taken) {
                ASSERT_EQ(valueOf(taken), v);
            }
        }
        ASSERT_EQ(tree.count(), model.size());
        if (step % 4000 == 3999) {
            tree.expectBalanced();
            EXPECT_EQ(valuesOf(tree), std::vector<int32_t>(model.begin(), model.end()));
            if (step == 23999) {
                EXPECT_EQ(tree.height(), 3u);
            }
        }
    }
    for (int32_t v = 0; v < 20000; ++v)
        ASSERT_EQ(tree.has(n(v)), model.count(v) == 1);
}

TEST(KvBTree, CopiesShareTheElementsAndCompareByContents) {
    Numbers n;
    KvBTree tree;
    for (int32_t v : {5, 3, 9})
        tree.add(n(v));
    // The copy holds the same element pointers as the original; the unique_ptr owns only the
    // copied tree.
    std::unique_ptr<KvBTree> copy(static_cast<KvBTree*>(tree.duplicate()));
    EXPECT_EQ(copy->lookup(n(3)), tree.lookup(n(3))) << "the same element objects";
    EXPECT_TRUE(copy->equals(&tree));
    EXPECT_TRUE(tree.isSubsetOf(*copy));
    copy->take(n(9));
    EXPECT_FALSE(copy->equals(&tree));
    EXPECT_TRUE(copy->isSubsetOf(tree));
    EXPECT_FALSE(tree.isSubsetOf(*copy));
    EXPECT_TRUE(KvBTree().isSubsetOf(tree));

    // Assignment drops the 100 held before and takes the three values of tree.
    KvBTree assigned;
    assigned.add(n(100));
    assigned = tree;
    EXPECT_EQ(valuesOf(assigned), (std::vector<int32_t>{3, 5, 9}));
    std::unique_ptr<KvCollectable> empty(tree.createSameKind());
    // An empty collection of the same class, with the class ID the saved tree shows at byte 4
    // below.
    EXPECT_EQ(empty->classId(), 0x8003);

    KvSet set;
    tree.copyInto(set);
    // Equality also demands the same class, while subset only needs each item found in the other
    // collection.
    EXPECT_FALSE(tree.equals(&set)) << "another class";
    EXPECT_TRUE(tree.isSubsetOf(set));
}

TEST(KvBTree, DeleteAllDeletesEachElementOnce) {
    KvBTree tree;
    for (int32_t v : {1, 2, 3})
        tree.add(new TestNumber(v));
    int before = TestNumber::destroyed;
    tree.deleteAll();
    EXPECT_EQ(TestNumber::destroyed - before, 3);
    EXPECT_TRUE(tree.hasNone());
}

TEST(KvBTree, SavedAndRestoredInKeyOrder) {
    Numbers n;
    KvBTree tree;
    std::vector<int32_t> values;
    for (int32_t v = 0; v < 300; ++v) {
        // 37 and 300 share no factor, so (v * 37) % 300 takes each of 0..299 once in scrambled
        // order, while values lists them sorted, as the restored tree must.
        tree.add(n((v * 37) % 300));
        values.push_back(v);
    }
    const std::string bytes = savedToFile(&tree);
    // The predicted byte count must match what the file received; a 2-byte little-endian class ID
    // sits at offset 4 and the 4-byte count 300 at offset 6.
    EXPECT_EQ(tree.graphStoredByteCount(), bytes.size());
    EXPECT_EQ(bytes.substr(4, 2), le16(0x8003));
    EXPECT_EQ(bytes.substr(6, 4), le32(300));

    KvBTree* restored = nullptr;
    withFile(bytes, [&](KvBinaryFile& file) { file >> restored; });
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(valuesOf(*restored), values);
    EXPECT_TRUE(restored->equals(&tree));
    // The reading made the restored tree and its elements, so both are deleted here.
    restored->deleteAll();
    delete restored;
}

TEST(KvBTreeDictionary, PairsAreInsertedOnceAndFoundByAnEqualKey) {
    Numbers n;
    KvBTreeDictionary dictionary;
    TestNumber* key = n(1);
    TestNumber* value = n(10);
    // insertPair answers the key when it adds a pair and nullptr when the key is present, keeping
    // the old value.
    EXPECT_EQ(dictionary.insertPair(key, value), key);
    EXPECT_EQ(dictionary.insertPair(n(1), n(11)), nullptr);
    EXPECT_EQ(dictionary.valueFor(n(1)), value) << "the stored value stays";
    EXPECT_EQ(dictionary.keyFor(n(1)), key);
    EXPECT_EQ(dictionary.lookup(n(1)), key);
    EXPECT_TRUE(dictionary.has(n(1)));
    EXPECT_EQ(dictionary.valueFor(n(2)), nullptr);

    KvCollectable* found = n(0);
    EXPECT_EQ(dictionary.find(n(1), found), key);
    EXPECT_EQ(found, value);
    EXPECT_EQ(dictionary.find(n(2), found), nullptr);
    EXPECT_EQ(found, nullptr);

    TestNumber* newer = n(12);
    EXPECT_EQ(dictionary.replaceValue(n(1), newer), value);
    EXPECT_EQ(dictionary.valueFor(n(1)), newer);
    // replaceValue answers the old value, or nullptr when no pair has the key, and then adds
    // nothing.
    EXPECT_EQ(dictionary.replaceValue(n(2), newer), nullptr);
    EXPECT_EQ(dictionary.count(), 1u);

    for (int32_t v : {5, 3, 4})
        dictionary.insertPair(n(v), v == 4 ? nullptr : n(v * 10));
    EXPECT_EQ(pairsOf(dictionary),
              (std::vector<std::pair<int32_t, int32_t>>{{1, 12}, {3, 30}, {4, -1}, {5, 50}}));

    KvCollectable* three = dictionary.keyFor(n(3));
    // removeKey and take both remove by key and answer the stored key; a second take finds
    // nothing.
    EXPECT_EQ(dictionary.removeKey(n(3)), three);
    EXPECT_NE(dictionary.take(n(5)), nullptr);
    EXPECT_EQ(dictionary.take(n(5)), nullptr);
    EXPECT_EQ(pairsOf(dictionary), (std::vector<std::pair<int32_t, int32_t>>{{1, 12}, {4, -1}}));
}

TEST(KvBTreeDictionary, RandomUseMatchesAnOrderedMap) {
    Numbers n;
    Checked<KvBTreeDictionary> dictionary;
    std::map<int32_t, int32_t> model;
    std::mt19937 random(13);
    for (int step = 0; step < 20000; ++step) {
        int32_t key = static_cast<int32_t>(random() % 8000);
        int32_t value = static_cast<int32_t>(random() % 1000);
        // Cases 0 and 1 make inserts half of all steps; replacing and removing take a quarter
        // each.
        switch (random() % 4) {
        case 0:
        case 1: {
            bool fresh = model.emplace(key, value).second;
            // Non-null just when the key was new, the same rule as emplace on the model.
            ASSERT_EQ(dictionary.insertPair(n(key), n(value)) != nullptr, fresh);
            break;
        }
        case 2: {
            KvCollectable* old = dictionary.replaceValue(n(key), n(value));
            auto it = model.find(key);
            ASSERT_EQ(old != nullptr, it != model.end());
            if (old) {
                ASSERT_EQ(valueOf(old), it->second);
                it->second = value;
            }
            break;
        }
        default: {
            KvCollectable* removed = dictionary.removeKey(n(key));
            ASSERT_EQ(removed != nullptr, model.erase(key) == 1);
        }
        }
        ASSERT_EQ(dictionary.count(), model.size());
        if (step % 5000 == 4999) {
            dictionary.expectBalanced();
            EXPECT_EQ(pairsOf(dictionary),
                      (std::vector<std::pair<int32_t, int32_t>>(model.begin(), model.end())));
        }
    }
    for (int32_t key = 0; key < 8000; ++key) {
        KvCollectable* value = dictionary.valueFor(n(key));
        auto it = model.find(key);
        ASSERT_EQ(value != nullptr, it != model.end());
        if (value) {
            ASSERT_EQ(valueOf(value), it->second);
        }
    }
}

TEST(KvBTreeDictionary, DestroyingDeletesKeyAndValueOnce) {
    KvBTreeDictionary dictionary;
    TestNumber* both = new TestNumber(1);
    dictionary.insertPair(both, both);
    dictionary.insertPair(new TestNumber(2), new TestNumber(20));
    // Lookups use stack objects equal to the stored keys; the counts then show what the dictionary
    // deleted.
    TestNumber one(1), two(2);
    int before = TestNumber::destroyed;
    dictionary.removeKeyAndDestroy(&one);
    EXPECT_EQ(TestNumber::destroyed - before, 1) << "key and value are one object";
    before = TestNumber::destroyed;
    // Key and value are separate objects here, so two are deleted.
    dictionary.takeAndDelete(&two);
    EXPECT_EQ(TestNumber::destroyed - before, 2);
    EXPECT_TRUE(dictionary.hasNone());

    TestNumber* shared = new TestNumber(7);
    dictionary.insertPair(new TestNumber(1), shared);
    dictionary.insertPair(new TestNumber(2), shared);
    dictionary.insertPair(new TestNumber(3), nullptr);
    before = TestNumber::destroyed;
    dictionary.deleteAll();
    EXPECT_EQ(TestNumber::destroyed - before, 4) << "three keys and the shared value once";
    EXPECT_TRUE(dictionary.hasNone());
}

TEST(KvBTreeDictionary, TheDictionaryOwnsItsPairs) {
    Numbers n;
    KvSet associations;
    KvCollectableAssociation a(n(2), n(20)), b(n(1), n(10));
    associations.add(&a);
    associations.add(&b);
    KvBTreeDictionary dictionary(associations);
    EXPECT_EQ(pairsOf(dictionary), (std::vector<std::pair<int32_t, int32_t>>{{1, 10}, {2, 20}}));
    // Key 2 is already present, so the count stays 2.
    KvCollectable* stored = dictionary.add(&a);
    EXPECT_NE(stored, &a) << "a pair of its own";
    EXPECT_EQ(dictionary.count(), 2u);
    EXPECT_EQ(dictionary.add(n(3)), nullptr) << "not an association";

    // Copies, selections and assignments each hold pairs of their own: destroying them
    // all deletes each pair once.
    KvBTreeDictionary copy(dictionary);
    EXPECT_TRUE(copy.equals(&dictionary));
    // select tests whole pairs, selectByKey only keys, and selectByPair key and value plus an
    // extra argument, here the bound 15 passed by address.
    std::unique_ptr<KvContainer> selected(dictionary.select(
        [](const KvCollectable* pair, const void*) {
            return valueOf(static_cast<const KvCollectableAssociation*>(pair)->key()) > 1;
        },
        nullptr));
    EXPECT_EQ(selected->count(), 1u);
    std::unique_ptr<KvBTreeDictionary> byKey(dictionary.selectByKey(
        [](const KvCollectable* key, const void*) { return valueOf(key) == 1; }, nullptr));
    EXPECT_EQ(pairsOf(*byKey), (std::vector<std::pair<int32_t, int32_t>>{{1, 10}}));
    const int32_t limit = 15;
    std::unique_ptr<KvBTreeDictionary> byPair(dictionary.selectByPair(
        [](const KvCollectable*, const KvCollectable* value, const void* bound) {
            return valueOf(value) > *static_cast<const int32_t*>(bound);
        },
        &limit));
    EXPECT_EQ(pairsOf(*byPair), (std::vector<std::pair<int32_t, int32_t>>{{2, 20}}));
    KvBTreeDictionary assigned;
    assigned.insertPair(n(9), n(9));
    assigned = dictionary;
    EXPECT_TRUE(assigned.equals(&dictionary));
    std::unique_ptr<KvCollectable> duplicate(dictionary.duplicate());
    EXPECT_TRUE(duplicate->equals(&dictionary));
}

TEST(KvBTreeDictionary, EqualityComparesValuesUnderEachKey) {
    Numbers n;
    KvBTreeDictionary a, b;
    for (KvBTreeDictionary* d : {&a, &b}) {
        d->insertPair(n(1), n(10));
        d->insertPair(n(2), nullptr);
    }
    // Both hold the same keys, with a null value under key 2 on each side.
    EXPECT_TRUE(a.equals(&b));
    b.replaceValue(n(1), n(11));
    EXPECT_FALSE(a.equals(&b));
    b.replaceValue(n(1), n(10));
    b.replaceValue(n(2), n(20));
    EXPECT_FALSE(a.equals(&b)) << "a null value against a value";
    KvBTree plain;
    EXPECT_FALSE(a.equals(&plain));
    EXPECT_FALSE(plain.equals(&a));

    // Dictionaries that hold each other as values: the comparison ends.
    KvBTreeDictionary one, other;
    // Each holds the other as the value under key 1, so comparing their values leads back to the
    // pair being compared.
    one.insertPair(n(1), &other);
    other.insertPair(n(1), &one);
    EXPECT_TRUE(one.equals(&one));
    EXPECT_FALSE(one.equals(&other));
}

TEST(KvBTreeDictionary, SavedAndRestoredWithTheSamePairsInKeyOrder) {
    Numbers n;
    KvBTreeDictionary dictionary;
    TestNumber* shared = n(99);
    // Keys go in from 250 down, every 50th key shares one value object, and key 0 gets null, so
    // the saved pairs include a shared value and a null one.
    for (int32_t v = 250; v > 0; --v)
        dictionary.insertPair(n(v), v % 50 ? n(v * 2) : shared);
    dictionary.insertPair(n(0), nullptr);
    const std::string bytes = savedToFile(&dictionary);
    EXPECT_EQ(dictionary.graphStoredByteCount(), bytes.size());

    KvBTreeDictionary* restored = nullptr;
    withFile(bytes, [&](KvBinaryFile& file) { file >> restored; });
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(pairsOf(*restored), pairsOf(dictionary));
    EXPECT_TRUE(restored->equals(&dictionary));
    // 50 and 100 are multiples of 50, so their values were the one shared object and must still be
    // one after restoring.
    EXPECT_EQ(restored->valueFor(n(50)), restored->valueFor(n(100))) << "shared stays shared";
    restored->deleteAll();
    delete restored;
}

TEST(KvBTreeDictionary, RestoringRefusesElementsThatAreNoPairs) {
    // The fields of a plain tree of numbers, read as a dictionary's.
    Numbers n;
    KvBTree tree;
    tree.add(n(1));
    tree.add(n(2));
    // Only the fields are written, inside a KvSaveTableScope, so the bytes go straight to the
    // dictionary's readFieldsFromFile.
    const std::string fields = savedToFile([&](KvBinaryFile& file) {
        KvSaveTableScope scope;
        tree.writeFieldsToFile(file);
    });

    KvErrorCapture errors;
    withFile(fields, [&](KvBinaryFile& file) {
        RestoredObjects made;
        KvBTreeDictionary dictionary;
        dictionary.readFieldsFromFile(file);
        EXPECT_TRUE(dictionary.hasNone());
    });
    // Both elements are numbers rather than pairs, so each read yields one error naming the class
    // ID found and the one expected, and the dictionary stays empty.
    EXPECT_EQ(errors.texts(),
              (std::vector<std::string>{"[ID] Unexpected class ID 259; should be 32776",
                                        "[ID] Unexpected class ID 259; should be 32776"}));
}

} // namespace
