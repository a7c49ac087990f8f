/*
 * Checks GMarginPool, a keyed pool of GMarginEntry records that each hold 16 values. The tests
 * cover appending copies and looking them up by index, copying and assignment, class identity and
 * comparison by key only, and the stored form. entryFrom builds entries whose every value the test
 * can predict, and storedEntry gives the bytes one entry takes on file. A stored pool is checked
 * byte by byte as the object part, a version word of 1, a count word and the entries, then read
 * back directly, by round trip and through each stream kind. A restore that fails must leave the
 * pool keyed but empty.
 */
#include "model/GMarginPool.h"

#include "kv/KvFactory.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// An entry whose values are first, first + 1, ..., first + 15.
GMarginEntry entryFrom(ULONG first) {
    GMarginEntry entry;
    // Sixteen values fill the whole array, so entryFrom(100) holds 100 to 115, and entries built
    // from starts 16 or more apart share no value.
    for (ULONG i = 0; i < 16; ++i)
        entry.values[i] = first + i;
    return entry;
}

bool sameEntry(const GMarginEntry* a, const GMarginEntry& b) {
    // A null pointer, which GetEntry gives for an index out of range, counts as a mismatch, so a
    // missing entry fails the check instead of being dereferenced.
    return a && std::equal(std::begin(a->values), std::end(a->values), std::begin(b.values));
}

std::string storedEntry(const GMarginEntry& entry) {
    // Each value goes through le32 in array order, and two entries count as 128 bytes in the tests
    // below, so one entry is 64 bytes.
    std::string bytes;
    for (ULONG value : entry.values)
        bytes += le32(value);
    return bytes;
}

// A pool restored from the bytes of its own fields.
std::unique_ptr<GMarginPool> restoredPool(const std::string& bytes, GMarginPool* into = nullptr) {
    // The pool is put in the unique_ptr before reading, so a pool passed in, such as the holdings
    // built in the failure test, is deleted along with the result; with none passed, a fresh
    // default pool is read into.
    std::unique_ptr<GMarginPool> pool(into ? into : new GMarginPool);
    withFile(bytes, [&pool](KvBinaryFile& file) { pool->readFieldsFromFile(file); });
    return pool;
}

TEST(GMarginPool, AppendsCopiesOfEntriesAndHandsThemOutByIndex) {
    GMarginPool pool;
    // 959 is the key a default pool carries; the factory and restore tests expect the same key.
    EXPECT_EQ(pool.Key(), 959u);
    EXPECT_EQ(pool.Count(), 0u);
    EXPECT_EQ(pool.GetEntry(0), nullptr) << "an empty pool";

    GMarginEntry first = entryFrom(100);
    EXPECT_EQ(pool.AddEntry(&first), 0);
    // A null entry is refused with -1 and adds nothing, so the count stays 1 and the next entry
    // still gets index 1.
    EXPECT_EQ(pool.AddEntry(nullptr), -1);
    EXPECT_EQ(pool.Count(), 1u);
    const GMarginEntry second = entryFrom(200);
    EXPECT_EQ(pool.AddEntry(&second), 1);
    // The caller's entry is changed after it was added, and the pool's entry 0 is then compared
    // with a fresh entryFrom(100), which shows the pool kept its own copy.
    first.values[0] = 7;

    EXPECT_TRUE(sameEntry(pool.GetEntry(0), entryFrom(100))) << "a copy was taken";
    EXPECT_TRUE(sameEntry(pool.GetEntry(1), second));
    EXPECT_EQ(pool.GetEntry(2), nullptr) << "the index equal to the count";
    // The largest ULONG index is answered with null like any other index at or past the count.
    EXPECT_EQ(pool.GetEntry(0xFFFFFFFF), nullptr);
}

TEST(GMarginPool, CopiesItsEntriesIntoArraysOfTheirOwn) {
    GMarginPool source(12);
    const GMarginEntry entry = entryFrom(1);
    source.AddEntry(&entry);
    source.AddEntry(&entry);

    // Copy construction keeps the key and serial number but gives the copy its own entries, so the
    // entry pointers differ while the values match.
    const GMarginPool copy(source);
    EXPECT_EQ(copy.Key(), 12u);
    EXPECT_EQ(copy.SerialNumber(), source.SerialNumber());
    ASSERT_EQ(copy.Count(), 2u);
    EXPECT_NE(copy.GetEntry(0), source.GetEntry(0));
    EXPECT_TRUE(sameEntry(copy.GetEntry(1), entry));

    GMarginPool target;
    const GMarginEntry other = entryFrom(50);
    target.AddEntry(&other);
    // Assignment replaces the single entry target held with source's two entries and its key with
    // 12.
    target = source;
    EXPECT_EQ(target.Key(), 12u);
    ASSERT_EQ(target.Count(), 2u);
    EXPECT_TRUE(sameEntry(target.GetEntry(0), entry));
    GMarginPool& self = target;
    // Self-assignment through a reference must leave both entries in place.
    target = self;
    EXPECT_EQ(target.Count(), 2u);

    // Assigning a fresh temporary empties the pool, so index 0 then gives null.
    target = GMarginPool();
    EXPECT_EQ(target.Count(), 0u);
    EXPECT_EQ(target.GetEntry(0), nullptr);

    // duplicate returns a new heap pool that the caller owns, hence the unique_ptr.
    std::unique_ptr<GMarginPool> duplicate(source.duplicate());
    EXPECT_TRUE(sameEntry(duplicate->GetEntry(1), entry));
}

TEST(GMarginPool, IsALeafComparedByKeyOnly) {
    GMarginPool pool;
    for (KvClassId id : std::initializer_list<KvClassId>{1014, 751})
        EXPECT_TRUE(pool.IsClassId(id)) << id;
    EXPECT_FALSE(pool.IsClassId(753)) << "no flagged object";
    // The factory builds a default pool from the class id, so it carries the default key 959.
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(GMarginPool::kClassId));
    ASSERT_NE(dynamic_cast<GMarginPool*>(made.get()), nullptr);
    EXPECT_EQ(static_cast<GMarginPool*>(made.get())->Key(), 959u);
    EXPECT_STREQ(KvStringIDForClassId(GMarginPool::kClassId).data(), "GMarginPool");

    GMarginPool other;
    const GMarginEntry entry = entryFrom(3);
    other.AddEntry(&entry);
    // Contents compare by key alone: a pool holding an entry equals an empty pool of the same key,
    // while key 960 differs.
    EXPECT_TRUE(pool.IsSameContents(&other)) << "the margins take no part";
    const GMarginPool otherKey(960);
    EXPECT_FALSE(pool.IsSameContents(&otherKey));
}

TEST(GMarginPool, StoresVersionCountAndEntries) {
    GMarginPool empty;
    // An empty pool stores the object part, version word 1 and count 0, which is eight bytes past
    // the object part.
    EXPECT_EQ(fieldsOnFile(empty), objectPart(empty) + le32(1) + le32(0));
    EXPECT_EQ(empty.storedByteCount(), objectPart(empty).size() + 8);

    GMarginPool pool(959);
    // The second entry runs from 0xFFFFFFF0 up to 0xFFFFFFFF, so the top of the 32-bit range has
    // to survive storing.
    const GMarginEntry first = entryFrom(2540), second = entryFrom(0xFFFFFFF0);
    pool.AddEntry(&first);
    pool.AddEntry(&second);
    EXPECT_EQ(fieldsOnFile(pool),
              objectPart(pool) + le32(1) + le32(2) + storedEntry(first) + storedEntry(second));
    expectCountsMatchSaves(pool);
    // 8 bytes for the version and count plus 64 per entry: 8 + 2 × 64 = 136 past the object part.
    EXPECT_EQ(pool.storedByteCount(), objectPart(pool).size() + 8 + 128);

    std::unique_ptr<GMarginPool> restored = roundTrip(pool);
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->Count(), 2u);
    EXPECT_TRUE(sameEntry(restored->GetEntry(1), second));
    for (const StreamKind& kind : allStreamKinds()) {
        // Each stream kind saves and restores through its own path, and the object that comes back
        // must be a GMarginPool with both entries in order.
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&pool)));
        auto* backPool = dynamic_cast<GMarginPool*>(back.get());
        ASSERT_NE(backPool, nullptr) << kind.name;
        ASSERT_EQ(backPool->Count(), 2u) << kind.name;
        EXPECT_TRUE(sameEntry(backPool->GetEntry(0), first)) << kind.name;
        EXPECT_TRUE(sameEntry(backPool->GetEntry(1), second)) << kind.name;
    }
}

TEST(GMarginPool, ARestoreThatFailsLeavesThePoolEmpty) {
    const GMarginEntry entry = entryFrom(10);
    // Every case reads into a pool that already holds two entries, so a count of 0 afterwards
    // shows that a failed read drops what was held.
    const auto holding = [&entry] {
        auto* pool = new GMarginPool(959);
        pool->AddEntry(&entry);
        pool->AddEntry(&entry);
        return pool;
    };
    // base is the object part of a pool keyed 959, so the key read back matches the key the
    // holding pool had.
    const std::string base = objectPart(GMarginPool(959));
    // The last case ends right after the version word, with no count.
    const std::string cases[] = {
        // Another version, whatever follows.
        base + le32(2) + le32(1) + storedEntry(entry),
        // Cut short inside the second entry.
        base + le32(1) + le32(2) + storedEntry(entry) + storedEntry(entry).substr(0, 60),
        // A count far beyond the input: no room is made for it ahead of the data.
        base + le32(1) + le32(0xFFFFFFFF) + storedEntry(entry),
        base + le32(1),
    };
    for (const std::string& bytes : cases) {
        std::unique_ptr<GMarginPool> pool = restoredPool(bytes, holding());
        EXPECT_EQ(pool->Key(), 959u);
        // hexOf prints the input, so a failing case can be told apart from the others.
        EXPECT_EQ(pool->Count(), 0u) << hexOf(bytes);
        EXPECT_EQ(pool->GetEntry(0), nullptr);
    }
}

TEST(GMarginPool, RestoresManyEntriesAsTheInputArrives) {
    // A count of 1000 followed by all 1000 entries must restore every one; entries at both ends
    // and at 256 in the middle are checked.
    std::string bytes = objectPart(GMarginPool(959)) + le32(1) + le32(1000);
    for (ULONG i = 0; i < 1000; ++i)
        bytes += storedEntry(entryFrom(i));
    std::unique_ptr<GMarginPool> pool = restoredPool(bytes);
    ASSERT_EQ(pool->Count(), 1000u);
    EXPECT_TRUE(sameEntry(pool->GetEntry(0), entryFrom(0)));
    EXPECT_TRUE(sameEntry(pool->GetEntry(256), entryFrom(256)));
    EXPECT_TRUE(sameEntry(pool->GetEntry(999), entryFrom(999)));
}

} // namespace
