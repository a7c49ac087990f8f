/*
 * Checks GMediaPool, an enumeration whose children are GMedia options, against a fixture pool of
 * eight media. FindMedia picks the first child that matches a media id, a rotation and the x and y
 * resolutions. CreateMediaIterator walks every child that matches a rotation and resolution and
 * whose size lies within inclusive bounds. Further tests cover class identity, visiting the pool
 * as a single enumeration, copies that share their media, the pool and a plain enumeration of the
 * same key replacing each other inside a GState, and the stored form: the enumeration's fields
 * followed by a version word.
 */
#include "model/GMediaPool.h"

#include "kv/KvFactory.h"
#include "model/GAttributeVisitor.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

GMedia* media(const char* name, WORD id, LONG rotation, WORD x, WORD y, GShortPair paper) {
    // Paper and printable size are both given as paper, with the origin at 0,0, key
    // keys::kMediaEntry, aux value 0 and no alt or type name; the caller holds the new object
    // until it is added to a pool.
    return new GMedia(name, paper, paper, {0, 0}, rotation, id, x, y, keys::kMediaEntry, 0, nullptr,
                      nullptr);
}

// Letter (id 2) made for several rotations and resolutions, a size whose width went
// negative before a sound one of the same id (5), and two entries of one id and filter (7).
class LetterPool : public testing::Test {
protected:
    LetterPool() {
        GMedia* entries[] = {
            media("letter", 2, 0, 600, 600, {5100, 6600}),
            media("letter 90", 2, 90, 600, 600, {6600, 5100}),
            media("letter 1200", 2, 0, 1200, 1200, {10200, 13200}),
            media("letter 600x1200", 2, 0, 600, 1200, {5100, 13200}),
            media("wrapped", 5, 0, 600, 600, {-29536, 6600}),
            media("small", 5, 0, 600, 600, {300, 400}),
            media("first", 7, 0, 600, 600, {4000, 5000}),
            media("second", 7, 0, 600, 600, {4000, 5000}),
        };
        // Children are added in array order, so index i in the tests below refers to the i-th
        // entry of this array.
        for (GMedia* entry : entries)
            pool->AddChild(entry);
    }

    // The index of media among the options, or -1.
    int IndexOf(const GMedia* found) const {
        // Compares pointers, so it finds the exact child that was returned, not merely an equal
        // one; a null result gives -1.
        for (uint32_t i = 0; i < pool->ChildCount(); ++i) {
            if (pool->ChildAt(i) == found)
                return int(i);
        }
        return -1;
    }

    // held owns the pool through a counted pointer and pool is a typed view of the same object;
    // held must be declared first, because members are initialised in declaration order.
    GCountedPtr held{new GMediaPool(keys::kMediaPool)};
    GMediaPool* pool = static_cast<GMediaPool*>(held.Get());
};

TEST_F(LetterPool, FindsTheFirstMediaOfTheIdForTheRotationAndResolution) {
    ASSERT_EQ(pool->ChildCount(), 8u);
    struct Case {
        WORD id;
        LONG rotation;
        WORD x, y;
        int expected;
    };
    // Expected values are indices into the fixture, and -1 means FindMedia returned null.
    const Case cases[] = {
        {2, 0, 600, 600, 0},
        {2, 90, 600, 600, 1},
        {2, 0, 1200, 1200, 2},
        {2, 0, 600, 1200, 3},
        {2, 180, 600, 600, -1},
        {2, 0, 1200, 600, -1},
        {2, 0, 300, 300, -1},
        {3, 0, 600, 600, -1},
        // The negative width is passed over for the sound size after it.
        {5, 0, 600, 600, 5},
        // Of two entries that fit, the earlier.
        {7, 0, 600, 600, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IndexOf(pool->FindMedia(c.id, c.rotation, c.x, c.y)), c.expected)
            << c.id << " at " << c.rotation << ", " << c.x << " by " << c.y;
    }
    // The three-argument form matches the entry with 1200 on both axes, and 900 matches no entry.
    EXPECT_EQ(IndexOf(pool->FindMedia(2, 0, 1200)), 2);
    EXPECT_EQ(pool->FindMedia(2, 0, 900), nullptr);
}

TEST_F(LetterPool, IteratesOverTheMediaThatFitTheRotationResolutionAndSizes) {
    // Advance steps to the next match and returns false once none remain; walk collects the
    // fixture index of each match.
    const auto walk = [this](GMediaIterator& iterator) {
        std::vector<int> found;
        while (iterator.Advance())
            found.push_back(IndexOf(iterator.CurrentMedia()));
        return found;
    };
    std::unique_ptr<GMediaIterator> all(pool->CreateMediaIterator(0, 600, {0, 0}, {32767, 32767}));
    EXPECT_EQ(walk(*all), (std::vector<int>{0, 5, 6, 7}));
    // A second walk over the same iterator gives the same list, so after Advance returns false the
    // iterator starts over.
    EXPECT_EQ(walk(*all), (std::vector<int>{0, 5, 6, 7})) << "past the end it starts again";

    // The bounds are included; the width of the wrapped size is below any minimum of 0.
    std::unique_ptr<GMediaIterator> window(
        pool->CreateMediaIterator(0, 600, 600, {300, 400}, {4000, 5000}));
    EXPECT_EQ(walk(*window), (std::vector<int>{5, 6, 7}));
    std::unique_ptr<GMediaIterator> negative(
        pool->CreateMediaIterator(0, 600, 600, {-32768, 0}, {0, 32767}));
    // Only the wrapped entry, whose width is -29536, lies in a range that reaches down to -32768.
    EXPECT_EQ(walk(*negative), (std::vector<int>{4}));
    std::unique_ptr<GMediaIterator> tall(
        pool->CreateMediaIterator(0, 600, 1200, {0, 0}, {32767, 32767}));
    // Only the 600 by 1200 entry matches both resolutions.
    EXPECT_EQ(walk(*tall), (std::vector<int>{3}));

    ASSERT_TRUE(window->Advance());
    ASSERT_TRUE(window->Advance());
    EXPECT_EQ(IndexOf(window->CurrentMedia()), 6);
    // Rewind goes back before the first match, so the next Advance lands on index 5 again.
    window->Rewind();
    ASSERT_TRUE(window->Advance());
    EXPECT_EQ(IndexOf(window->CurrentMedia()), 5);
}

TEST(GMediaPool, FindsNothingInAPoolOfOtherOptions) {
    GMediaPool empty(189);
    EXPECT_EQ(empty.FindMedia(2, 0, 600), nullptr);
    std::unique_ptr<GMediaIterator> none(empty.CreateMediaIterator(0, 600, {0, 0}, {10, 10}));
    EXPECT_FALSE(none->Advance());

    // Options restored from damaged data need not be media.
    GMediaPool values(189);
    // A child that is a value attribute rather than a media is passed over by both FindMedia and
    // the iterator.
    values.AddChild(new GValueAttribute(2, 190));
    ASSERT_EQ(values.ChildCount(), 1u);
    EXPECT_EQ(values.FindMedia(0, 0, 600), nullptr);
    std::unique_ptr<GMediaIterator> walk(values.CreateMediaIterator(0, 600, {0, 0}, {10, 10}));
    EXPECT_FALSE(walk->Advance());
}

// Records the enumerations handed to it.
class PoolVisitor : public GAttributeVisitor {
public:
    // Returns 3 so the test can see that the pool's Apply hands back this visitor's answer.
    WORD VisitEnumAttribute(GEnumAttribute* enumeration) override {
        visited.push_back(enumeration);
        return 3;
    }
    // Counts media visits; the count stays 0 when Apply visits the pool only as an enumeration.
    WORD VisitMedia(GMedia*) override { return ++media; }
    std::vector<GEnumAttribute*> visited;
    WORD media = 0;
};

TEST_F(LetterPool, IsAnEnumerationOfMedia) {
    for (KvClassId id : std::initializer_list<KvClassId>{1006, 764, 757, 753, 751})
        EXPECT_TRUE(pool->IsClassId(id)) << id;
    EXPECT_EQ(pool->classId(), 1006);
    EXPECT_EQ(pool->ClassIdOf(), 764) << "one enumeration per key in a settings state";
    EXPECT_EQ(pool->GetOptionClassId(), GMedia::kClassId);
    // A fresh pool has its first child selected.
    EXPECT_EQ(pool->GetSelected(), pool->ChildAt(0));
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(GMediaPool::kClassId));
    ASSERT_NE(dynamic_cast<GMediaPool*>(made.get()), nullptr);
    EXPECT_EQ(static_cast<GMediaPool*>(made.get())->Key(), 0u);
    EXPECT_STREQ(KvStringIDForClassId(GMediaPool::kClassId).data(), "GMediaPool");

    PoolVisitor visitor;
    EXPECT_EQ(pool->Apply(&visitor), 3);
    EXPECT_EQ(visitor.visited, std::vector<GEnumAttribute*>{pool});
    EXPECT_EQ(visitor.media, 0) << "the media are not applied one by one";

    const GMediaPool copy(*pool);
    // The copy holds the same child pointers as the pool, so it compares equal without any media
    // being copied.
    EXPECT_EQ(copy.ChildAt(3), pool->ChildAt(3)) << "the copy shares the media";
    EXPECT_TRUE(copy.IsSameContents(pool));
    GEnumAttribute enumeration(pool->Key());
    // A plain enumeration of the same key differs in both directions of comparison, even though a
    // settings state treats the two alike.
    EXPECT_FALSE(pool->IsSameContents(&enumeration));
    EXPECT_FALSE(enumeration.IsSameContents(pool));
}

// Both answer 764 from ClassIdOf, so a settings state keeps one of them per key.
TEST_F(LetterPool, TakesThePlaceOfAnEnumerationOfItsKeyInASettingsState) {
    GState state(243);
    auto* enumeration = new GEnumAttribute(pool->Key());
    enumeration->AddChild(new GValueAttribute(1, 2));
    state.AddChild(enumeration);
    // The pool replaces the enumeration of the same key, leaving one child.
    state.AddChild(pool->duplicate());
    ASSERT_EQ(state.ChildCount(), 1u);
    EXPECT_EQ(state.ChildAt(0)->classId(), GMediaPool::kClassId);
    // A later plain enumeration of that key replaces the pool in turn, so the one added last is
    // kept.
    state.AddChild(new GEnumAttribute(pool->Key()));
    ASSERT_EQ(state.ChildCount(), 1u);
    EXPECT_EQ(state.ChildAt(0)->classId(), GEnumAttribute::kClassId);
}

TEST_F(LetterPool, StoresTheEnumerationThenItsVersion) {
    // Moving the selection to index 1 lets the restore show that the selection is stored.
    pool->SelectNext();
    const std::string enumerationPart =
        savedToFile([this](KvBinaryFile& file) { pool->GEnumAttribute::writeFieldsToFile(file); });
    EXPECT_EQ(fieldsOnFile(*pool), enumerationPart + le32(1));
    expectCountsMatchSaves(*pool);

    std::unique_ptr<GMediaPool> restored = roundTrip(*pool);
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->IsSameContents(pool));
    EXPECT_EQ(restored->GetSelected(), restored->ChildAt(1));
    EXPECT_NE(restored->FindMedia(7, 0, 600), nullptr);
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(pool)));
        EXPECT_TRUE(pool->equals(back.get())) << kind.name;
    }

    // Another version of the pool's own word still leaves the media read before it.
    GMediaPool other;
    // Version 2 is not taken as this pool's own, yet the eight media and the key read as
    // enumeration data stay in place.
    withFile(enumerationPart + le32(2),
             [&other](KvBinaryFile& file) { other.readFieldsFromFile(file); });
    EXPECT_EQ(other.ChildCount(), 8u);
    EXPECT_EQ(other.Key(), pool->Key());
}

} // namespace
