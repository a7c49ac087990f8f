/*
 * Checks that GTintaraAttribute holds six byte settings addressed by kind 0 to 2 and row 0 to 1.
 * It covers the rows each key starts from, which kind and row pairs GetSetting and SetSetting
 * accept, and comparison of settings with or without the key. It also covers how a restore narrows
 * each stored 16-bit number to a byte. Every test reads state back through rowsOf, so all checks
 * go through the public GetSetting call.
 */
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Rows = std::array<BYTE, 6>; // kind 0 row 0, kind 0 row 1, kind 1 row 0, ...

// Flattens the settings kind by kind, so kind k row r lands at index k*2+r; kind 1 row 0, for
// example, goes to index 2. Any in-range read that does not answer 1 also fails the calling test.
Rows rowsOf(const GTintaraAttribute& tintara) {
    Rows rows{};
    for (int32_t kind = 0; kind < 3; ++kind) {
        for (int32_t row = 0; row < 2; ++row)
            EXPECT_EQ(tintara.GetSetting(kind, row, rows[size_t(kind * 2 + row)]), 1);
    }
    return rows;
}

TEST(GTintaraAttribute, StartsFromTheRowsOfItsKey) {
    // Key 227 starts each kind's row 0 one higher than key 228 does (16, 22, 32 against 15, 21,
    // 31). The default-made attribute has key 0 and the same rows as key 228.
    EXPECT_EQ(rowsOf(GTintaraAttribute(227)), (Rows{16, 40, 22, 50, 32, 62}));
    EXPECT_EQ(rowsOf(GTintaraAttribute(228)), (Rows{15, 40, 21, 50, 31, 62}));
    EXPECT_EQ(rowsOf(GTintaraAttribute()), (Rows{15, 40, 21, 50, 31, 62}));
    EXPECT_EQ(GTintaraAttribute().Key(), 0u);
    // The seven-argument constructor takes the key, then the six settings in the same order rowsOf
    // returns them.
    EXPECT_EQ(rowsOf(GTintaraAttribute(295, 1, 2, 3, 4, 5, 6)), (Rows{1, 2, 3, 4, 5, 6}));
}

TEST(GTintaraAttribute, ReadsAndWritesOnlyRealSettings) {
    struct Case {
        int32_t kind, row;
        int32_t answer;
        bool touches;
    };
    // Only kind 0 to 2 with row 0 or 1 reads, writes and changes a setting. Row 2 of kind 1
    // answers 1 but neither writes the out byte nor changes any setting. Kinds or rows of 3 or
    // below 0 answer 0.
    const Case cases[] = {
        {0, 0, 1, true},  {2, 1, 1, true},   {1, 2, 1, false},  {3, 0, 0, false},
        {0, 3, 0, false}, {-1, 0, 0, false}, {0, -1, 0, false},
    };
    for (const Case& c : cases) {
        GTintaraAttribute tintara(295, 1, 2, 3, 4, 5, 6);
        // 0xEE is a sentinel: if it survives GetSetting, nothing was written to out. The later
        // SetSetting of 99 must change the rows exactly when touches is set.
        BYTE out = 0xEE;
        EXPECT_EQ(tintara.GetSetting(c.kind, c.row, out), c.answer) << c.kind << "/" << c.row;
        EXPECT_EQ(out != 0xEE, c.touches) << c.kind << "/" << c.row;
        EXPECT_EQ(tintara.SetSetting(c.kind, c.row, 99), c.answer) << c.kind << "/" << c.row;
        const Rows rows = rowsOf(tintara);
        EXPECT_EQ(rows != (Rows{1, 2, 3, 4, 5, 6}), c.touches) << c.kind << "/" << c.row;
    }
    GTintaraAttribute tintara(295, 1, 2, 3, 4, 5, 6);
    tintara.SetSetting(1, 0, 200);
    EXPECT_EQ(rowsOf(tintara), (Rows{1, 2, 200, 4, 5, 6}));
}

TEST(GTintaraAttribute, ComparesSettingsWithOrWithoutTheKey) {
    const GTintaraAttribute tintara(295, 1, 2, 3, 4, 5, 6);
    const GTintaraAttribute otherKey(208, 1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(tintara.HasSameSettings(&otherKey));
    EXPECT_FALSE(tintara.IsSameContents(&otherKey));
    const GTintaraAttribute copy(tintara);
    EXPECT_TRUE(copy.IsSameContents(&tintara));
    EXPECT_TRUE(tintara.IsSameContents(&tintara));
    EXPECT_TRUE(tintara.HasSameSettings(&tintara));
    EXPECT_FALSE(tintara.HasSameSettings(nullptr));
    const GValueAttribute notTintara(1, 295);
    EXPECT_FALSE(tintara.HasSameSettings(&notTintara));
    // Index i maps to kind i/2 and row i%2, so i=3 changes kind 1 row 1, and each of the six
    // settings is shown to matter to both comparisons.
    for (int32_t i = 0; i < 6; ++i) {
        GTintaraAttribute changed(tintara);
        changed.SetSetting(i / 2, i % 2, 77);
        EXPECT_FALSE(changed.HasSameSettings(&tintara)) << i;
        EXPECT_FALSE(changed.IsSameContents(&tintara)) << i;
    }

    // CopySettings takes only the six settings: the target keeps its own key 227. A null source
    // and a copy from itself leave the copied settings in place.
    GTintaraAttribute target(227);
    target.CopySettings(&tintara);
    EXPECT_TRUE(target.HasSameSettings(&tintara));
    EXPECT_EQ(target.Key(), 227u);
    target.CopySettings(nullptr);
    target.CopySettings(&target);
    EXPECT_TRUE(target.HasSameSettings(&tintara));
}

TEST(GTintaraAttribute, KeepsTheLowByteOfEachStoredNumber) {
    const GTintaraAttribute stored(295, 1, 2, 3, 4, 5, 6);
    // The stored form is the flagged base, an own version word of 1, then six little-endian 16-bit
    // numbers. Only each low byte is kept, so 0x0141 becomes 0x41, 0xFF02 becomes 2 and 0x8006
    // becomes 6.
    std::string bytes = flaggedPart(stored) + le32(1);
    for (uint16_t value :
         std::initializer_list<uint16_t>{0x0141, 0xFF02, 0x0003, 0x1004, 0x0005, 0x8006})
        bytes += le16(value);
    GTintaraAttribute target;
    withFile(bytes, [&target](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_EQ(rowsOf(target), (Rows{0x41, 2, 3, 4, 5, 6}));
}

} // namespace
