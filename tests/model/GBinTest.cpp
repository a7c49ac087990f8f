/*
 * Checks that a GBin keeps the values given to its constructor, and that IsSameContents notices a
 * change to any one compared field but ignores the flag. It also checks that the class is
 * registered with the factory and claims a fixed set of class ids. Copies and duplicate() must
 * compare equal to their source, and a copy keeps the serial number.
 */
#include "model/GBin.h"
#include "kv/KvFactory.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// 7101 with "Face down" and "BINS.DLL" form the display string, 41 is the bin id and 91 the key;
// the numbers between are first value, second value, capacity, level, third and fourth value in
// that order, as the getters below confirm.
GBin faceDown() {
    return GBin(7101, "Face-down bin", 41, 5, -6, 250, 17, 1, 8, "Face down", "BINS.DLL", 91);
}

TEST(GBin, HoldsWhatItIsMadeWith) {
    const GBin bin = faceDown();
    EXPECT_EQ(bin.GetName(), "Face-down bin");
    EXPECT_EQ(bin.GetBinId(), 41);
    EXPECT_EQ(bin.GetFirstValue(), 5);
    EXPECT_EQ(bin.GetSecondValue(), -6);
    EXPECT_EQ(bin.GetCapacity(), 250);
    EXPECT_EQ(bin.GetLevel(), 17);
    EXPECT_EQ(bin.GetThirdValue(), 1);
    EXPECT_EQ(bin.GetFourthValue(), 8);
    const GDisplayString name(7101, "Face down", "BINS.DLL");
    EXPECT_TRUE(bin.GetDisplayString().IsSameContents(&name));
    EXPECT_EQ(bin.Key(), 91u);

    const GBin copy(bin);
    EXPECT_TRUE(copy.IsSameContents(&bin));
    EXPECT_EQ(copy.SerialNumber(), bin.SerialNumber());
    std::unique_ptr<GBin> duplicate(bin.duplicate());
    EXPECT_TRUE(duplicate->IsSameContents(&bin));
}

TEST(GBin, DiffersInAnyOneField) {
    const GBin bin = faceDown();
    const std::function<void(GBin&)> changes[] = {
        [](GBin& b) { b.SetKey(92); },
        [](GBin& b) { b.SetName("Face-down bin "); },
        [](GBin& b) { b.SetSecondValue(6); },
        [](GBin& b) { b.SetCapacity(251); },
        [](GBin& b) { ASSERT_TRUE(b.SetLevel(18, false)); },
        [](GBin& b) { b.SetThirdValue(0); },
        [](GBin& b) { b.SetFourthValue(9); },
        [](GBin& b) { b.SetDisplayString(GDisplayString(7101, "Face down", "OTHER.DLL")); },
    };
    // Each change goes to a fresh copy, so only one field differs per round; equality is checked
    // in both directions so that neither side's comparison alone passes.
    for (size_t i = 0; i < std::size(changes); ++i) {
        GBin changed = bin;
        changes[i](changed);
        EXPECT_FALSE(changed.IsSameContents(&bin)) << "change " << i;
        EXPECT_FALSE(bin.IsSameContents(&changed)) << "change " << i;
    }
    // Two bins built the other way, differing only in bin id, 41 against 42.
    const GBin bin41(nullptr, 41, 91), bin42(nullptr, 42, 91);
    EXPECT_FALSE(bin41.IsSameContents(&bin42));
    GBin other = bin;
    other.SetFlag(0);
    EXPECT_TRUE(other.IsSameContents(&bin)) << "the changed flag takes no part";
    bool deleted = false;
    // An object of another kind with the same key 91 must not compare equal.
    const NotAnAttribute stranger(deleted, 91);
    EXPECT_FALSE(bin.IsSameContents(&stranger));
}

TEST(GBin, IsARegisteredAttributeThatVisitsNothing) {
    GBin bin = faceDown();
    for (KvClassId id : std::initializer_list<KvClassId>{1009, 753, 751})
        EXPECT_TRUE(bin.IsClassId(id)) << id;
    for (KvClassId id : std::initializer_list<KvClassId>{1001, 1010, 757, 752})
        EXPECT_FALSE(bin.IsClassId(id)) << id;
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(1009));
    ASSERT_NE(dynamic_cast<GBin*>(made.get()), nullptr);
    EXPECT_STREQ(KvStringIDForClassId(1009).data(), "GBin");

    RecordingVisitor visitor;
    // Apply reports 1 without visiting anything, and the test expects the same result for a null
    // visitor.
    EXPECT_EQ(bin.Apply(&visitor), 1);
    EXPECT_TRUE(visitor.visits.empty());
    EXPECT_EQ(bin.Apply(nullptr), 1);
}

} // namespace
