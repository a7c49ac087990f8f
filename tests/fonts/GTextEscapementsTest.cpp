/*
 * Tests GTextEscapements, which turns an angle and a table of widths into x and y advance tables.
 * Each position is the running sum of widths times the angle's cosine or its negated sine,
 * rounded, and each advance is the step between rounded positions. A table is left out when its
 * component is zero at that angle. A second constructor takes ready tables and a count. The stored
 * form is a 12-byte base part, a version word and a 16-bit count, then each table's flag followed
 * by its entries when present.
 */
#include "fonts/GTextEscapements.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The escapements take the table as it is handed over; the test never deletes it.
GShortTable* TableOf(const std::vector<SHORT>& values) {
    auto* table = new GShortTable(ULONG(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        table->Set(ULONG(i), values[i]);
    return table;
}

// A missing table and an empty one both give an empty vector here, which is why the cases also
// check hasX and hasY.
std::vector<SHORT> Entries(const GShortTable* table) {
    if (!table)
        return {};
    return std::vector<SHORT>(table->Values(), table->Values() + table->Count());
}

TEST(GTextEscapementsTest, AdvancesFollowTheAngle) {
    struct Case {
        float degrees;
        std::vector<SHORT> widths;
        bool hasX;
        std::vector<SHORT> x;
        bool hasY;
        std::vector<SHORT> y;
    };
    const Case cases[] = {
        {45, {10, 10, 10}, true, {7, 7, 7}, true, {-7, -7, -7}},
        {0, {10, 20, -5}, true, {10, 20, -5}, false, {}},
        {360, {10, 20}, true, {10, 20}, false, {}},
        {90, {10, 20, -5}, false, {}, true, {-10, -20, 5}},
        {-270, {10}, false, {}, true, {-10}},
        {180, {10, 20}, true, {-10, -20}, false, {}},
        {270, {10, 20}, false, {}, true, {10, 20}},
        // Positions 0.866 x and -0.5 x the sums 10, 20, 30, rounded as the running sums are.
        {30, {10, 10, 10}, true, {9, 8, 9}, true, {-5, -5, -5}},
        // The rounding adds 0.5 before truncating toward zero, so the mirrored angle is no
        // mirror image: x positions -8.16, -16.82, -25.48 truncate to -8, -16, -25.
        {150, {10, 10, 10}, true, {-8, -8, -9}, true, {-5, -5, -5}},
        {45, {}, true, {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // At 0, 180 and 360 degrees no y table is built, and at 90, 270 and -270 degrees no x
        // table is built.
        const GTextEscapements escapements(GAngle(c.degrees), TableOf(c.widths));
        EXPECT_EQ(escapements.Count(), c.widths.size());
        EXPECT_EQ(escapements.XTable() != nullptr, c.hasX);
        EXPECT_EQ(escapements.YTable() != nullptr, c.hasY);
        EXPECT_EQ(Entries(escapements.XTable()), c.x);
        EXPECT_EQ(Entries(escapements.YTable()), c.y);
        for (WORD i = 0; i < escapements.Count(); ++i) {
            if (!c.hasX) {
                // A missing table answers 0 for every index.
                EXPECT_EQ(escapements.XAdvance(i), 0);
            }
            if (!c.hasY) {
                EXPECT_EQ(escapements.YAdvance(i), 0);
            }
        }
    }
}

TEST(GTextEscapementsTest, TheAngleTakesTheFloatOfOneDegree) {
    // In float, sin(9.6 x 0.017453292f) x 3265 is 544.49994, so the position rounds to -544;
    // a constant a little above that float makes it exactly 544.5, and -545.
    const GTextEscapements escapements(GAngle(9.6f), TableOf({3265}));
    // The y position is the rounded product negated.
    EXPECT_EQ(Entries(escapements.YTable()), (std::vector<SHORT>{-544}));
}

TEST(GTextEscapementsTest, ReadsCopiesAndCompares) {
    const GTextEscapements escapements(TableOf({1, 2}), nullptr, 2);
    EXPECT_EQ(escapements.XAdvance(1), 2);
    // An index at or past the count answers 0, and a missing y table answers 0 with a null array.
    EXPECT_EQ(escapements.XAdvance(2), 0);
    EXPECT_EQ(escapements.YAdvance(0), 0);
    EXPECT_EQ(escapements.YAdvances(), nullptr);
    const GTextEscapements copy(escapements);
    // The copy has its own x array with the same entries.
    EXPECT_NE(copy.XAdvances(), escapements.XAdvances());
    EXPECT_TRUE(copy.IsSameContents(&escapements));

    // Different entries, a table on the other axis, a different count, or an extra all-zero y
    // table each break equality.
    EXPECT_FALSE(GTextEscapements(TableOf({1, 3}), nullptr, 2).IsSameContents(&escapements));
    EXPECT_FALSE(GTextEscapements(nullptr, TableOf({1, 2}), 2).IsSameContents(&escapements));
    EXPECT_FALSE(GTextEscapements(TableOf({1, 2}), nullptr, 1).IsSameContents(&escapements));
    EXPECT_FALSE(
        GTextEscapements(TableOf({1, 2}), TableOf({0, 0}), 2).IsSameContents(&escapements));
    const GTextEscapements none;
    EXPECT_TRUE(GTextEscapements().IsSameContents(&none));
}

TEST(GTextEscapementsTest, StoresEachPresentTableAfterItsFlag) {
    const GTextEscapements cases[] = {
        GTextEscapements(GAngle(45), TableOf({10, 10, 10})),
        GTextEscapements(GAngle(0), TableOf({10, 20})),
        GTextEscapements(),
    };
    for (const GTextEscapements& escapements : cases) {
        const std::string fields = fieldsOnFile(escapements);
        const size_t tables = (escapements.XTable() ? 1 : 0) + (escapements.YTable() ? 1 : 0);
        // Each record is 12 base bytes, then 14 bytes of version, count and two flags, then 2
        // bytes per entry per present table; the 45-degree case is 12 + 14 + 12 = 38 bytes.
        EXPECT_EQ(fields.size(), 12 + 14 + 2 * escapements.Count() * tables);
        EXPECT_EQ(escapements.storedByteCount(), fields.size());
        std::unique_ptr<GTextEscapements> back = roundTrip(escapements);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->IsSameContents(&escapements));
    }
    // Version 1, count 2, the x flag and its entries 10 and 20, then the y flag 0.
    EXPECT_EQ(fieldsOnFile(cases[1]).substr(12),
              le32(1) + le16(2) + le32(1) + le16(10) + le16(20) + le32(0));
}

TEST(GTextEscapementsTest, RestoresEmptyTablesAndKeepsItsOwnOnDamagedInput) {
    // Only the 12-byte base part of an empty record is kept for building inputs.
    const std::string base = fieldsOnFile(GTextEscapements()).substr(0, 12);
    GTextEscapements empty;
    // Count 0 with both flags set yields two tables that exist but hold no array, and their
    // advances read 0.
    withFile(base + le32(1) + le16(0) + le32(1) + le32(1),
             [&](KvBinaryFile& file) { empty.readFieldsFromFile(file); });
    ASSERT_NE(empty.XTable(), nullptr);
    ASSERT_NE(empty.YTable(), nullptr);
    EXPECT_EQ(empty.XAdvances(), nullptr);
    EXPECT_EQ(empty.YAdvances(), nullptr);
    EXPECT_EQ(empty.XAdvance(0), 0);

    // A count the input cannot hold, and another version, leave the tables as they were.
    for (const std::string& bytes :
         {base + le32(1) + le16(0xFFFF) + le32(1) + le16(1), base + le32(2) + le16(0)}) {
        // One input claims 0xFFFF entries but supplies one; the other carries version 2 and
        // nothing after its count.
        GTextEscapements kept(TableOf({4, 5}), nullptr, 2);
        withFile(bytes, [&](KvBinaryFile& file) { kept.readFieldsFromFile(file); });
        EXPECT_EQ(kept.Count(), 2);
        EXPECT_EQ(Entries(kept.XTable()), (std::vector<SHORT>{4, 5}));
    }
}

} // namespace
