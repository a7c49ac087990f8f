/*
 * Tests KvHashTable and its two subclasses, KvSet (which keeps the first of equal elements) and
 * KvIdentitySet (which matches by address), covering bucket counts, growth, rebuild, iteration,
 * removal during a walk, equality, deletion, set algebra, associations, and saving and restoring.
 * The central test drives a table and ChainTable, a plain model with one vector per bucket,
 * through the same random adds, takes, iterator removals and rebuilds. After each step it compares
 * count, buckets, lookup and countOf, and at intervals the forEach order. Saved and restored
 * graphs go through the file helpers, and hand-built byte strings use le16, le32 and kMagicBytes.
 * RestoredObjects deletes whatever a restore made once its scope ends.
 */
#include "kv/KvHashTable.h"
#include "kv/KvAsciiStream.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvFactory.h"
#include "kv/KvIdentitySet.h"
#include "kv/KvSet.h"
#include "kv/KvSlistCollectables.h"
#include "kv/kvstore.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/kv/KvTestObjects.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace {

// Takes the vector by value and returns it sorted, for checks where the order of buckets does not
// matter.
std::vector<int32_t> sorted(std::vector<int32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(KvHashTable, BucketCounts) {
    // Zero buckets is raised to 2, and any other count is taken as given.
    EXPECT_EQ(KvHashTable(0).buckets(), 2u);
    EXPECT_EQ(KvHashTable(7).buckets(), 7u);
    for (KvClassId id : {KvHashTable::kClassId, KvSet::kClassId, KvIdentitySet::kClassId}) {
        std::unique_ptr<KvCollectable> made(KvCreateFromFactory(id));
        auto* table = dynamic_cast<KvHashTable*>(made.get());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->classId(), id);
        EXPECT_EQ(table->buckets(), 64u);
        // A factory-made table and createSameKind both give 64 buckets, whatever the source table
        // had (5 here).
        std::unique_ptr<KvCollectable> same(KvHashTable(5).createSameKind());
        EXPECT_EQ(static_cast<KvHashTable*>(same.get())->buckets(), 64u);
    }
}

TEST(KvHashTable, TableKeepsDuplicatesSetKeepsTheFirst) {
    Numbers n;
    TestNumber* a = n(5);
    TestNumber* alsoFive = n(5);

    KvHashTable table;
    EXPECT_EQ(table.add(a), a);
    EXPECT_EQ(table.add(a), a);
    EXPECT_EQ(table.add(alsoFive), alsoFive);
    EXPECT_EQ(table.count(), 3u);
    // countOf counts by value, not by address: a held twice plus alsoFive makes 3.
    EXPECT_EQ(table.countOf(n(5)), 3u);
    // a was added before alsoFive, so it comes first in the bucket and is the one taken.
    EXPECT_EQ(table.take(n(5)), a) << "the first of the equal elements goes";
    EXPECT_EQ(table.countOf(a), 2u);
    EXPECT_EQ(table.take(n(6)), nullptr);
    EXPECT_EQ(table.count(), 2u);

    KvSet set;
    EXPECT_EQ(set.add(a), a);
    EXPECT_EQ(set.add(alsoFive), a);
    EXPECT_EQ(set.count(), 1u);
    EXPECT_EQ(set.countOf(alsoFive), 1u);
    EXPECT_EQ(set.lookup(n(5)), a);

    KvIdentitySet identities;
    EXPECT_EQ(identities.add(a), a);
    EXPECT_EQ(identities.add(alsoFive), alsoFive);
    EXPECT_EQ(identities.add(a), a);
    EXPECT_EQ(identities.count(), 2u) << "two objects that are equals are two entries";
    EXPECT_EQ(identities.lookup(alsoFive), alsoFive);
    // n(5) makes a new object, so an identity set cannot find it even though its value equals a's.
    EXPECT_FALSE(identities.has(n(5)));
    EXPECT_EQ(identities.take(alsoFive), alsoFive);
    EXPECT_EQ(identities.lookup(a), a);

    // A null element is refused: add answers nullptr and the count stays 2.
    EXPECT_EQ(table.add(nullptr), nullptr);
    EXPECT_EQ(table.lookup(nullptr), nullptr);
    EXPECT_EQ(table.count(), 2u);
}

TEST(KvHashTable, RebuildSizesAndKeepsEveryElement) {
    struct Case {
        int entries;
        uint32_t n;
        uint32_t buckets;
    } cases[] = {{11, 0, 16}, {12, 0, 18}, {20, 0, 30}, {20, 3, 3}, {0, 0, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        Numbers n;
        KvHashTable table(4);
        for (int i = 0; i < c.entries; ++i)
            table.add(n(i % 7));
        table.rebuild(c.n);
        EXPECT_EQ(table.buckets(), c.buckets);
        EXPECT_EQ(table.count(), uint32_t(c.entries));
        for (int i = 0; i < 7 && i < c.entries; ++i)
            EXPECT_EQ(table.countOf(n(i)), uint32_t((c.entries - i + 6) / 7));
    }

    Numbers n;
    KvSet set(2);
    for (int i = 0; i < 30; ++i)
        set.add(n(i));
    set.rebuild(0);
    // The set has grown past its first 2 buckets while adding, but rebuild(0) sizes by count
    // alone: 30*3/2 = 45.
    EXPECT_EQ(set.buckets(), 45u);
    EXPECT_EQ(sorted(valuesOf(set)).size(), 30u);
}

TEST(KvHashTable, GrowsByItselfPastTwoElementsABucket) {
    Numbers n;
    std::vector<TestNumber*> held;
    KvSet set; // 64 buckets, as the factory makes
    // held[i] is whatever add returned for value i, so allFound can check that lookups find those
    // same objects.
    auto add = [&](int value) { held.push_back(static_cast<TestNumber*>(set.add(n(value)))); };
    // An equal number looked up finds the one held.
    auto allFound = [&] {
        for (size_t i = 0; i < held.size(); ++i) {
            if (set.lookup(n(int32_t(i))) != held[i])
                return false;
        }
        return true;
    };
    for (int i = 0; i < 128; ++i)
        add(i);
    // Growth happens only when count exceeds twice the buckets; 128 in 64 buckets is exactly two
    // each.
    EXPECT_EQ(set.buckets(), 64u) << "two elements a bucket on average is not yet too many";
    add(128);
    // The 129th element makes count exceed 128, and the table grows to 2*64+1.
    EXPECT_EQ(set.buckets(), 129u);
    EXPECT_TRUE(allFound());

    // A rebuild gives exactly what it is asked for, however full; the next add grows it.
    set.rebuild(4);
    EXPECT_EQ(set.buckets(), 4u);
    EXPECT_EQ(set.count(), 129u);
    add(129);
    // 130 exceeds 2*4, so the table grows once to 9 buckets, even though 130 still exceeds 2*9;
    // each add grows at most one step.
    EXPECT_EQ(set.buckets(), 9u);
    EXPECT_TRUE(allFound());

    // A table of duplicates grows as well, and keeps every one of them.
    KvHashTable table(2);
    for (int i = 0; i < 50; ++i)
        table.add(n(i % 3));
    // Growth comes at the 5th, 11th, 23rd and 47th add, each time count exceeding twice the
    // buckets; 50 stays below 2*47.
    EXPECT_EQ(table.buckets(), 47u) << "2, 5, 11, 23, 47";
    // Of the values 0..49, i%3 is 0 seventeen times (0..48) and 2 sixteen times (2..47).
    EXPECT_EQ(table.countOf(n(0)), 17u);
    EXPECT_EQ(table.countOf(n(2)), 16u);
}

// A hash table kept the plain way, one list per bucket, that the table is held to: the same
// elements in the same order, the same buckets and the same answers after every step.
class ChainTable {
public:
    enum Kind { kTable, kSet, kIdentitySet };
    // Zero buckets becomes 2, as in KvHashTable(0).
    ChainTable(Kind kind, uint32_t n) : kind_(kind), chains_(n ? n : 2) {}

    // Sets of either kind answer the equal element already in the bucket instead of adding.
    // growing is false only from regroup, so a rebuild that refills through add never grows
    // partway.
    TestNumber* add(TestNumber* item, bool growing = true) {
        std::vector<TestNumber*>& chain = chains_[bucketOf(item, buckets())];
        if (kind_ != kTable) {
            for (TestNumber* element : chain)
                if (matches(element, item))
                    return element;
        }
        chain.push_back(item);
        ++count_;
        // size_t keeps 2*buckets from wrapping in 32 bits; growth regroups by appending, without
        // add, into 2*buckets+1 chains.
        if (growing && count_ > 2 * size_t{buckets()})
            regroup(buckets() * 2 + 1, false);
        return item;
    }
    // Answers the first match in the item's bucket in chain order, which is the element the
    // table's lookup is expected to give.
    TestNumber* lookup(TestNumber* item) const {
        for (TestNumber* element : chains_[bucketOf(item, buckets())])
            if (matches(element, item))
                return element;
        return nullptr;
    }
    uint32_t countOf(TestNumber* item) const {
        // A set of either kind holds at most one match, so its count is 0 or 1.
        if (kind_ != kTable)
            return lookup(item) ? 1 : 0;
        uint32_t n = 0;
        for (TestNumber* element : chains_[bucketOf(item, buckets())])
            n += matches(element, item) ? 1 : 0;
        return n;
    }
    // Removes the first match; erasing from the vector keeps the rest of the chain in order.
    TestNumber* take(TestNumber* item) {
        std::vector<TestNumber*>& chain = chains_[bucketOf(item, buckets())];
        for (auto it = chain.begin(); it != chain.end(); ++it) {
            if (matches(*it, item)) {
                TestNumber* taken = *it;
                chain.erase(it);
                --count_;
                return taken;
            }
        }
        return nullptr;
    }
    // Takes the element at place i of the order; answers it and the element before it in
    // its bucket, if any.
    std::pair<TestNumber*, TestNumber*> takeAt(size_t i) {
        // i is counted down chain by chain. For chain sizes 2 and 3, i = 3 passes the first chain
        // (i becomes 1) and takes the second chain's element at index 1.
        for (std::vector<TestNumber*>& chain : chains_) {
            if (i < chain.size()) {
                TestNumber* taken = chain[i];
                // before is null when the taken element was first in its bucket; the test expects
                // this as the iterator's key after remove.
                TestNumber* before = i ? chain[i - 1] : nullptr;
                chain.erase(chain.begin() + ptrdiff_t(i));
                --count_;
                return {taken, before};
            }
            i -= chain.size();
        }
        return {nullptr, nullptr};
    }
    void rebuild(uint32_t n) {
        // The same sizing rule the rebuild test expects: 16 below 12 elements, otherwise
        // count*3/2.
        if (n == 0)
            n = count_ >= 12 ? uint32_t(count_ * 3 / 2) : 16;
        regroup(n, true);
    }
    // Bucket by bucket, each in chain order, which is the order forEach is held to.
    std::vector<TestNumber*> order() const {
        std::vector<TestNumber*> all;
        for (const auto& chain : chains_)
            all.insert(all.end(), chain.begin(), chain.end());
        return all;
    }
    uint32_t buckets() const { return uint32_t(chains_.size()); }
    size_t count() const { return count_; }

private:
    // Non-identity kinds place by value converted to unsigned, so negatives wrap: -1 becomes
    // 4294967295, which modulo 7 is bucket 3.
    uint32_t bucketOf(TestNumber* item, uint32_t n) const {
        if (kind_ == kIdentitySet)
            return uint32_t(KvIdentityHash(item) % n);
        return uint32_t(item->value) % n;
    }
    bool matches(TestNumber* element, TestNumber* item) const {
        return kind_ == kIdentitySet ? element == item : element->value == item->value;
    }
    // Each element in order through add (rebuild) or appended to its new bucket (growth).
    void regroup(uint32_t n, bool throughAdd) {
        // The order is copied before assign empties the chains it reads from.
        const std::vector<TestNumber*> all = order();
        chains_.assign(n, {});
        count_ = 0;
        for (TestNumber* element : all) {
            if (throughAdd) {
                // For a set, every element is already distinct, so add appends each one; growing
                // false keeps the requested bucket count.
                add(element, false);
            } else {
                chains_[bucketOf(element, n)].push_back(element);
                ++count_;
            }
        }
    }

    Kind kind_;
    std::vector<std::vector<TestNumber*>> chains_;
    size_t count_ = 0;
};

// forEach takes a plain callback and a data pointer, so the vector is passed as void* and cast
// back inside.
std::vector<TestNumber*> orderOf(const KvContainer& container) {
    std::vector<TestNumber*> all;
    container.forEach(
        [](KvCollectable* element, void* data) {
            static_cast<std::vector<TestNumber*>*>(data)->push_back(
                static_cast<TestNumber*>(element));
        },
        &all);
    return all;
}

TEST(KvHashTable, KeepsTheOrderAndAnswersOfATableOfChains) {
    // Indexed by kind, in the order of ChainTable::Kind.
    std::unique_ptr<KvHashTable> (*const makers[])(uint32_t) = {
        [](uint32_t n) { return std::make_unique<KvHashTable>(n); },
        [](uint32_t n) { return std::unique_ptr<KvHashTable>(std::make_unique<KvSet>(n)); },
        [](uint32_t n) { return std::unique_ptr<KvHashTable>(std::make_unique<KvIdentitySet>(n)); },
    };
    for (int kind : {ChainTable::kTable, ChainTable::kSet, ChainTable::kIdentitySet}) {
        for (uint32_t n : {0u, 1u, 7u, 64u}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << n << " buckets");
            // The seed is fixed per kind and bucket count, so each run repeats the same steps.
            std::mt19937 random(uint32_t(kind * 100 + n));
            Numbers numbers;
            // Small values repeat and collide; any 32-bit value tests the bucket arithmetic.
            std::vector<TestNumber*> pool;
            for (int i = 0; i < 300; ++i)
                pool.push_back(numbers(i % 3 ? int32_t(random() % 97) : int32_t(random())));
            auto any = [&] { return pool[random() % pool.size()]; };
            std::unique_ptr<KvHashTable> table = makers[kind](n);
            ChainTable model(ChainTable::Kind(kind), n);
            // About 60% of steps are adds, 25% takes, 12% iterator removals and the rest rebuilds;
            // when the model is empty, the removal range falls through to a rebuild.
            for (int step = 0; step < 2500; ++step) {
                const uint32_t what = uint32_t(random() % 100);
                if (what < 60) {
                    TestNumber* item = any();
                    ASSERT_EQ(table->add(item), model.add(item));
                } else if (what < 85) {
                    TestNumber* item = any();
                    ASSERT_EQ(table->take(item), model.take(item));
                } else if (what < 97 && model.count()) {
                    const size_t at = random() % model.count();
                    KvHashTableIterator it(*table);
                    // next is called at+1 times, so the iterator stands on the element at place
                    // at.
                    for (size_t i = 0; i <= at; ++i)
                        it.next();
                    const auto [taken, before] = model.takeAt(at);
                    ASSERT_EQ(it.remove(), taken);
                    // After remove, key is expected to be the element before the removed one in
                    // its bucket, or null.
                    ASSERT_EQ(it.key(), before);
                } else {
                    // Zero exercises the sizing rule, 1 and 3 force crowded buckets, and 1000
                    // leaves most buckets empty.
                    const uint32_t buckets[] = {0, 1, 3, 50, 1000};
                    const uint32_t to = buckets[random() % 5];
                    table->rebuild(to);
                    model.rebuild(to);
                }
                ASSERT_EQ(table->count(), model.count());
                ASSERT_EQ(table->buckets(), model.buckets());
                TestNumber* probe = any();
                ASSERT_EQ(table->lookup(probe), model.lookup(probe));
                ASSERT_EQ(table->countOf(probe), model.countOf(probe));
                // The full order is compared every 50th step and once more at the end.
                if (step % 50 == 0) {
                    ASSERT_EQ(orderOf(*table), model.order());
                }
            }
            ASSERT_EQ(orderOf(*table), model.order());
            // The copy constructor is expected to keep both the element order and the bucket
            // count.
            KvHashTable copy(*table);
            EXPECT_EQ(orderOf(copy), model.order());
            EXPECT_EQ(copy.buckets(), model.buckets());
        }
    }
}

TEST(KvHashTable, AManyThousandElementSetFindsEachAndForgetsWhatIsTaken) {
    Numbers n;
    KvSet set;
    std::vector<TestNumber*> held;
    for (int32_t i = 0; i < 100000; ++i)
        held.push_back(static_cast<TestNumber*>(set.add(n(i * 7919))));
    EXPECT_EQ(set.count(), 100000u);
    // After ten growths the count is 64*1024 + 1023 = 66559; nine growths give 33279, and 2*33279
    // is below 100000.
    EXPECT_EQ(set.buckets(), 66559u) << "64 doubled and one more, ten times";
    // Even indices are taken, and each take must answer the very object add had returned.
    for (int32_t i = 0; i < 100000; i += 2)
        ASSERT_EQ(set.take(n(i * 7919)), held[size_t(i)]);
    for (int32_t i = 0; i < 100000; ++i)
        ASSERT_EQ(set.lookup(n(i * 7919)), i % 2 ? held[size_t(i)] : nullptr) << i;
    std::vector<int32_t> left = sorted(valuesOf(set));
    ASSERT_EQ(left.size(), 50000u);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], int32_t(2 * i + 1) * 7919);
}

// The callback takes the element it is visiting (odd values); the walk must still visit every
// element once in the original order.
TEST(KvHashTable, AnElementTakenByTheWalkItselfLeavesTheRestToBeVisited) {
    Numbers n;
    KvSet set(3);
    for (int32_t v = 0; v < 40; ++v)
        set.add(n(v));
    const std::vector<int32_t> before = valuesOf(set);
    struct Walk {
        KvSet* set;
        std::vector<int32_t> visited;
    } walk{&set, {}};
    set.forEach(
        [](KvCollectable* element, void* data) {
            Walk& w = *static_cast<Walk*>(data);
            w.visited.push_back(static_cast<TestNumber*>(element)->value);
            if (w.visited.back() % 2)
                w.set->take(element);
        },
        &walk);
    EXPECT_EQ(walk.visited, before);
    std::vector<int32_t> even;
    for (int32_t v : before)
        if (v % 2 == 0)
            even.push_back(v);
    // Only the evens remain, still in forEach order.
    EXPECT_EQ(valuesOf(set), even);
}

TEST(KvHashTable, EqualityByContentsAndClass) {
    Numbers n;
    KvHashTable a(64), b(3);
    for (int v : {1, 2, 3, 2})
        a.add(n(v));
    for (int v : {2, 3, 2, 1})
        b.add(n(v));
    // Equality ignores bucket count and insertion order but counts duplicates.
    EXPECT_TRUE(a.equals(&b)) << "other buckets and order, equal elements";
    EXPECT_TRUE(a.isEqual(&b));

    KvHashTable c;
    for (int v : {1, 2, 3, 3})
        c.add(n(v));
    EXPECT_FALSE(a.equals(&c)) << "2 twice here, once there";

    KvSet s1, s2;
    KvHashTable t;
    for (int v : {1, 2}) {
        s1.add(n(v));
        s2.add(n(v));
        t.add(n(v));
    }
    EXPECT_TRUE(s1.equals(&s2));
    // A set and a table with the same elements are unequal in either direction, so class matters.
    EXPECT_FALSE(s1.equals(&t));
    EXPECT_FALSE(t.equals(&s1));
    EXPECT_FALSE(t.equals(nullptr));
}

TEST(KvHashTable, DeleteAllDeletesEachDistinctElementOnce) {
    int before = TestNumber::destroyed;
    KvHashTable table;
    TestNumber* x = new TestNumber(1);
    table.add(x);
    table.add(x);
    table.add(x);
    table.add(new TestNumber(1));
    // x is held three times but deleted once; with the other 1 that makes 2.
    table.deleteAll();
    EXPECT_EQ(TestNumber::destroyed - before, 2);
    EXPECT_TRUE(table.hasNone());

    before = TestNumber::destroyed;
    KvSet set;
    set.add(new TestNumber(1));
    set.add(new TestNumber(2));
    set.deleteAll();
    EXPECT_EQ(TestNumber::destroyed - before, 2);

    before = TestNumber::destroyed;
    table.add(new TestNumber(3));
    // takeAndDelete removes and deletes the held 3 that equals the probe; the probe itself is
    // deleted on the next line, making 2.
    table.takeAndDelete(x = new TestNumber(3));
    delete x;
    EXPECT_EQ(TestNumber::destroyed - before, 2);
    EXPECT_TRUE(table.hasNone());
}

TEST(KvHashTable, IteratorWalksInForEachOrderAndRemoves) {
    Numbers n;
    KvHashTable table(5);
    for (int v = 0; v < 20; ++v)
        table.add(n(v % 10));
    const std::vector<int32_t> order = valuesOf(table);

    KvHashTableIterator it(table);
    // key is null before the first next and again after the walk ends.
    EXPECT_EQ(it.key(), nullptr);
    std::vector<int32_t> walked;
    while (KvCollectable* e = it.next()) {
        EXPECT_EQ(it.key(), e);
        walked.push_back(static_cast<TestNumber*>(e)->value);
    }
    EXPECT_EQ(walked, order);
    EXPECT_EQ(it.key(), nullptr);
    EXPECT_EQ(it.next(), nullptr);

    it.reset();
    it.next();
    // A copied iterator continues from the same place as the original.
    KvHashTableIterator copy(it);
    EXPECT_EQ(copy.key(), it.key());
    EXPECT_EQ(copy.next(), it.next());

    it.reset();
    while (KvCollectable* e = it.next()) {
        if (static_cast<TestNumber*>(e)->value % 2 == 0) {
            EXPECT_EQ(it.remove(), e);
        }
    }
    EXPECT_EQ(table.count(), 10u);
    // Values 0..9 were added twice each; removing the evens leaves five odd values twice.
    EXPECT_EQ(sorted(valuesOf(table)), (std::vector<int32_t>{1, 1, 3, 3, 5, 5, 7, 7, 9, 9}));

    it.reset();
    KvCollectable* three = it.findNext(n(3));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(static_cast<TestNumber*>(three)->value, 3);
    it.reset();
    // Starting from a reset, removeNext finds the same first 3 that findNext found, then the
    // second, and then none.
    EXPECT_EQ(it.removeNext(n(3)), three);
    EXPECT_NE(it.removeNext(n(3)), nullptr);
    EXPECT_EQ(it.removeNext(n(3)), nullptr);
    EXPECT_EQ(table.count(), 8u);
    EXPECT_EQ(table.countOf(n(3)), 0u);
}

TEST(KvHashTable, SetAlgebra) {
    Numbers n;
    KvSet small, large, other;
    for (int v : {1, 2})
        small.add(n(v));
    for (int v : {1, 2, 3})
        large.add(n(v));
    for (int v : {2, 3, 4})
        other.add(n(v));
    EXPECT_TRUE(small.isSubsetOf(large));
    EXPECT_TRUE(small.isProperSubsetOf(large));
    EXPECT_TRUE(small.isSubsetOf(small));
    EXPECT_FALSE(small.isProperSubsetOf(small));
    EXPECT_FALSE(large.isSubsetOf(small));

    KvSet both;
    large.intersectionInto(other, both);
    EXPECT_EQ(sorted(valuesOf(both)), (std::vector<int32_t>{2, 3}));
    KvSet both2;
    small.intersectionInto(other, both2);
    EXPECT_EQ(sorted(valuesOf(both2)), (std::vector<int32_t>{2}));

    large.intersectWith(other);
    EXPECT_EQ(sorted(valuesOf(large)), (std::vector<int32_t>{2, 3}));
    // Intersecting with an empty temporary set empties the set.
    large.intersectWith(KvSet());
    EXPECT_TRUE(large.hasNone());
}

TEST(KvHashTable, CollectionOperations) {
    Numbers n;
    KvHashTable table;
    for (int v : {1, 2, 2, 3, 4})
        table.add(n(v));

    // select answers a new container of the table's own class holding the matches; the unique_ptr
    // owns it.
    std::unique_ptr<KvContainer> even(
        table.select([](const KvCollectable* e,
                        const void*) { return static_cast<const TestNumber*>(e)->value % 2 == 0; },
                     nullptr));
    EXPECT_EQ(even->classId(), KvHashTable::kClassId);
    EXPECT_EQ(sorted(valuesOf(*even)), (std::vector<int32_t>{2, 2, 4}));

    std::unique_ptr<KvSet> set(table.asSet());
    // The test expects the set from asSet to have 2 buckets.
    EXPECT_EQ(set->buckets(), 2u);
    EXPECT_EQ(sorted(valuesOf(*set)), (std::vector<int32_t>{1, 2, 3, 4}));

    KvSlistCollectables list;
    table.copyInto(list);
    EXPECT_EQ(list.count(), 5u);
    list.removeAllFrom(*even);
    EXPECT_EQ(sorted(valuesOf(list)), (std::vector<int32_t>{1, 3}));
    // Adding a list to itself copies its two elements once instead of looping on what it appends.
    list.addAllFrom(list);
    EXPECT_EQ(list.count(), 4u) << "adding a collection to itself doubles it once";

    int before = TestNumber::destroyed;
    KvSet copies;
    copies.add(n(2));
    // Copies of 1, 2, 2, 3 and 4 are offered; the set already holds a 2, so both copies of 2 are
    // refused and destroyed.
    table.deepCopyInto(copies);
    EXPECT_EQ(sorted(valuesOf(copies)), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(TestNumber::destroyed - before, 2) << "the copies of 2 the set refused";
    // The 2 left in the set is the one made through n, so it is taken out before deleteAll deletes
    // the copies.
    copies.take(n(2));
    copies.deleteAll();
}

TEST(KvHashTable, AssociationsAreFoundByTheirKey) {
    Numbers n;
    TestNumber* key = n(42);
    TestNumber* value = n(7);
    KvCollectableAssociation pair(key, value);
    KvSet set;
    set.add(&pair);
    // The association hashes and compares through its key, so an equal number finds it.
    EXPECT_EQ(set.lookup(n(42)), &pair) << "an equal key finds the pair";
    EXPECT_EQ(pair.hashCode(), 42u);
    EXPECT_LT(pair.compareWith(n(43)), 0);
    EXPECT_EQ(pair.compareWith(n(42)), 0);
    EXPECT_EQ(pair.setValue(n(8)), value);
    std::unique_ptr<KvCollectable> copy(pair.duplicate());
    EXPECT_EQ(static_cast<KvCollectableAssociation*>(copy.get())->key(), key);

    // Keyed by address: found through a key that hashes by its address too.
    TestNode node(1), equalNode(1);
    KvCollectableIDAssociation byAddress(&node, value);
    KvSet ids;
    ids.add(&byAddress);
    EXPECT_EQ(ids.lookup(&node), &byAddress);
    // The ID association keys by address, so a node with an equal value is not found.
    EXPECT_EQ(ids.lookup(&equalNode), nullptr);
    KvCollectableIDAssociation sameKey(&node, nullptr);
    EXPECT_TRUE(byAddress.equals(&sameKey));
    EXPECT_EQ(byAddress.hashCode(), KvIdentityHashCode(&node));
    EXPECT_EQ(byAddress.compareWith(&node), 0);

    KvCollectableAssociation empty;
    // With no key, the hash is 0 and equals(nullptr) is false.
    EXPECT_EQ(empty.hashCode(), 0u) << "a nil key hashes without a key to ask";
    EXPECT_FALSE(empty.equals(nullptr));
}

TEST(KvHashTable, APairThatIsItsOwnKeyIsRestoredWithoutEndlessHashing) {
    // A set holding one pair (number 2) whose key refers back to the pair.
    const std::string bytes = kMagicBytes + le16(KvSet::kClassId) + le32(1) +
                              le16(KvCollectableAssociation::kClassId) + le16(0xFFFF) + le32(2) +
                              le16(0xFFFF) + le32(0);
    KvCollectable* restored = nullptr;
    ASSERT_TRUE(restoredFromFile(bytes, restored));
    std::unique_ptr<KvSet> set(dynamic_cast<KvSet*>(restored));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count(), 1u);
    KvHashTableIterator it(*set);
    auto* pair = static_cast<KvCollectableAssociation*>(it.next());
    EXPECT_EQ(pair->key(), pair);
    EXPECT_EQ(pair->hashCode(), 0u) << "the walk along the key stops at the nesting limit";
    // Deleting the set does not delete the pair, so it is deleted here.
    delete pair;
}

TEST(KvHashTable, EmptyTableSavesItsCountOnly) {
    KvHashTable table;
    // An empty table writes only its 32-bit element count of zero, which storedByteCount also
    // gives.
    EXPECT_EQ(hexOf(savedToFile([&](KvBinaryFile& file) { table.writeFieldsToFile(file); })),
              "00 00 00 00");
    EXPECT_EQ(table.storedByteCount(), 4u);
}

TEST(KvHashTable, SavedTablesKeepSharedElementsShared) {
    Numbers n;
    TestNumber* shared = n(3);
    KvHashTable table;
    table.add(shared);
    table.add(shared);
    table.add(n(4));
    const std::string bytes = savedToFile(&table);
    // graphStoredByteCount must match the bytes the save actually wrote.
    EXPECT_EQ(table.graphStoredByteCount(), bytes.size());

    KvCollectable* restored = nullptr;
    ASSERT_TRUE(restoredFromFile(bytes, restored));
    std::unique_ptr<KvHashTable> copy(dynamic_cast<KvHashTable*>(restored));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->equals(&table));
    KvHashTableIterator it(*copy);
    KvCollectable* first = it.findNext(n(3));
    // Both 3s restore as one object, so it is deleted once, along with the 4, since the restored
    // table does not delete its elements.
    EXPECT_EQ(it.findNext(n(3)), first) << "one object, held twice";
    delete first;
    delete copy->lookup(n(4));
}

TEST(KvHashTable, RestoringIntoASetEmptiesItAndMergesDuplicates) {
    Numbers n;
    KvHashTable saved;
    saved.add(n(1));
    saved.add(n(1));
    saved.add(n(2));
    std::stringstream text;
    {
        KvAsciiOutputStream out(text);
        // The save table scope stays open for the whole write of the fields.
        KvSaveTableScope scope;
        saved.writeFieldsToStream(out);
    }
    KvSet set;
    set.add(n(9));
    {
        RestoredObjects made;
        KvAsciiInputStream in(text);
        // Reading fields replaces the 9, and the set merges the two saved 1s; RestoredObjects
        // deletes the restored numbers when its block closes.
        set.readFieldsFromStream(in);
        EXPECT_TRUE(in.good());
        EXPECT_EQ(sorted(valuesOf(set)), (std::vector<int32_t>{1, 2}));
    }
}

TEST(KvHashTable, RestoreStopsAtTheFirstElementThatCannotBeRead) {
    // The count promises four numbers; the second is the nil object, the third a class
    // nobody registered, the fourth is never read.
    const std::string fields = le32(4) + le16(TestNumber::kClassId) + le32(1) + le16(0xFFFF) +
                               le32(0) + le16(0x4321) + le16(TestNumber::kClassId) + le32(3);
    KvErrorCapture errors;
    withFile(fields, [&](KvBinaryFile& file) {
        KvSet set;
        RestoredObjects made;
        set.readFieldsFromFile(file);
        // Reading stops at the nil object before the unregistered class 0x4321 is reached, and one
        // error is reported.
        EXPECT_EQ(valuesOf(set), (std::vector<int32_t>{1})) << "no null element is added";
    });
    EXPECT_EQ(errors.count(), 1u);

    // A count far beyond the input ends with the input.
    withFile(le32(0xFFFFFFFF) + le16(TestNumber::kClassId) + le32(8), [&](KvBinaryFile& file) {
        KvSet set;
        RestoredObjects made;
        set.readFieldsFromFile(file);
        EXPECT_EQ(valuesOf(set), (std::vector<int32_t>{8}));
    });
}

} // namespace
