/*
 * Exercises GCustomMediaSize, a named size with an id, a unit, a width and a height. Convert
 * rounds to the nearest value between four units using 64-bit products, and yields no value when
 * the result exceeds 32 bits; unknown units pass the value through. SetUnit, GetSizeIn and
 * GetSizeInDots are built on it, and the constructor taking dots works the other way, through
 * hundredths of an inch. Comparison brings both sizes to a common length, and the stored form adds
 * id, name, unit and size after the flagged-object part.
 */
#include "model/GCustomMediaSize.h"

#include "kv/KvFactory.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/StoredLeafChecks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace {

// Short aliases for the four unit constants the class defines.
constexpr LONG kInch100 = GCustomMediaSize::kHundredthsOfAnInch;
constexpr LONG kMm = GCustomMediaSize::kMillimetres;
constexpr LONG kInch10000 = GCustomMediaSize::kTenThousandthsOfAnInch;
constexpr LONG kMicron = GCustomMediaSize::kThousandthsOfAMillimetre;
constexpr ULONG kMaxULong = std::numeric_limits<ULONG>::max();

// One Convert call: a value in unit from, and the result expected in unit to.
struct ConversionCase {
    ULONG value;
    LONG from;
    LONG to;
    ULONG expected;
};

// Each pair of units, with the halves that round up and the values just below them.
TEST(GCustomMediaSize, ConvertsBetweenTheFourUnitsRoundingToTheNearest) {
    // 850 hundredths of an inch are 8.5 inches, so the micrometre result is exactly 850 × 254 =
    // 215,900, while the millimetre result rounds 215.9 to 216; in the large case 338,187 × 254 =
    // 85,899,498.
    const ConversionCase cases[] = {
        {850, kInch100, kInch100, 850},
        {850, kInch100, kMm, 216}, // 215.9
        {850, kInch100, kInch10000, 85000},
        {850, kInch100, kMicron, 215900},
        {100, kMm, kInch100, 394}, // 393.70
        {100, kMm, kMm, 100},
        {1, kMm, kInch10000, 394}, // 393.70
        {100, kMm, kMicron, 100000},
        {150, kInch10000, kInch100, 2}, // 1.5
        {149, kInch10000, kInch100, 1},
        {1, kInch10000, kMm, 0}, // 0.00254
        {100, kInch10000, kMicron, 254},
        {1, kInch10000, kMicron, 3}, // 2.54
        {215900, kMicron, kInch100, 850},
        {1500, kMicron, kMm, 2}, // 1.5
        {1499, kMicron, kMm, 1},
        {254, kMicron, kInch10000, 100},
        {1, kMicron, kInch10000, 0},
        {0, kMicron, kMm, 0},
        // Beyond the reach of 32-bit products (338,186 * 12,700 wraps); exact in 64 bits.
        {338187, kInch100, kMicron, 85899498},
        {kMaxULong, kMicron, kMm, 4294967},
        // Unknown units convert nothing.
        {850, 4, kMm, 850},
        {850, kInch100, -1, 850},
    };
    for (const ConversionCase& c : cases) {
        EXPECT_EQ(GCustomMediaSize::Convert(c.value, c.from, c.to), c.expected)
            << c.value << " from " << c.from << " to " << c.to;
    }
}

TEST(GCustomMediaSize, RefusesAConversionThatDoesNotFit32Bits) {
    // 16,909,320 hundredths of an inch are 4,294,967,280 micrometres; one more is too many.
    EXPECT_EQ(GCustomMediaSize::Convert(16909320, kInch100, kMicron), 4294967280u);
    // 16,909,321 × 254 = 4,294,967,534, which is above 4,294,967,295, so Convert yields no value.
    EXPECT_EQ(GCustomMediaSize::Convert(16909321, kInch100, kMicron), std::nullopt);
    EXPECT_EQ(GCustomMediaSize::Convert(kMaxULong, kMm, kMicron), std::nullopt);

    // The height 16,909,321 cannot be expressed in micrometres, so the whole size refuses that
    // unit.
    GCustomMediaSize size(1, "Banner", kInch100, 850, 16909321, 0);
    EXPECT_EQ(size.GetSizeIn(kMicron), std::nullopt) << "the height does not fit";
    EXPECT_EQ(size.SetUnit(kMicron), std::nullopt);
    EXPECT_EQ(size.GetUnit(), kInch100) << "nothing changes";
    EXPECT_EQ(size.GetSize(), (GULongPair{850, 16909321}));
}

TEST(GCustomMediaSize, SetUnitConvertsTheSizeAndAnswersTheNewWidth) {
    GCustomMediaSize letter(7, "Letter", kInch100, 850, 1100, 0x40000019);
    EXPECT_EQ(letter.GetSizeIn(kMicron), (GULongPair{215900, 279400}));
    EXPECT_EQ(letter.GetSizeIn(kInch100), (GULongPair{850, 1100}));
    EXPECT_EQ(letter.GetUnit(), kInch100) << "GetSizeIn converts a copy";

    // Letter is 215.9 by 279.4 mm, rounded to 216 by 279; the value returned is the new width.
    EXPECT_EQ(letter.SetUnit(kMm), 216u);
    EXPECT_EQ(letter.GetUnit(), kMm);
    EXPECT_EQ(letter.GetSize(), (GULongPair{216, 279})); // 279.4

    // An unknown unit becomes current with the values as they are.
    EXPECT_EQ(letter.SetUnit(9), 216u);
    EXPECT_EQ(letter.GetUnit(), 9);

    letter.SetUnitAndSize(kMicron, 100, 200);
    EXPECT_EQ(letter.GetUnit(), kMicron);
    EXPECT_EQ(letter.GetSize(), (GULongPair{100, 200}));
    letter.SetSize(GULongPair{3, 4});
    EXPECT_EQ(letter.GetSize(), (GULongPair{3, 4}));
    EXPECT_EQ(letter.GetUnit(), kMicron) << "SetSize keeps the unit";
}

TEST(GCustomMediaSize, GivesItsSizeInDotsThroughTenThousandthsOfAnInch) {
    const GCustomMediaSize letter(7, "Letter", kInch100, 850, 1100, 0);
    // 850 hundredths are 85,000 ten-thousandths, and 85,000 × 600 / 10,000 = 5,100 dots; the
    // height at 1,200 dpi is 110,000 × 1,200 / 10,000 = 13,200.
    EXPECT_EQ(letter.GetSizeInDots(600, 600), (GULongPair{5100, 6600}));
    EXPECT_EQ(letter.GetSizeInDots(600, 1200), (GULongPair{5100, 13200}));
    EXPECT_EQ(letter.GetSizeInDots(0, 0), (GULongPair{0, 0}));

    // 1 mm is 394 ten-thousandths of an inch first (rounded), then 23.64 dots (truncated).
    EXPECT_EQ(GCustomMediaSize(1, "", kMm, 1, 1, 0).GetSizeInDots(600, 600), (GULongPair{23, 23}));

    const GCustomMediaSize huge(1, "", kInch10000, kMaxULong, 10000, 0);
    // 4,294,967,295 ten-thousandths at 1 dpi are 429,496.7 dots, truncated to 429,496.
    EXPECT_EQ(huge.GetSizeInDots(1, 600), (GULongPair{429496, 600}));
    EXPECT_EQ(huge.GetSizeInDots(65535, 600), std::nullopt) << "2.8e10 dots";
}

TEST(GCustomMediaSize, IsMadeFromASizeInDots) {
    // 5100 by 6600 dots at 600 dpi: 850 by 1100 hundredths of an inch, 216 by 279 mm.
    const GCustomMediaSize inMm(3, "Dots", 600, 600, kMm, 5100, 6600, 12);
    EXPECT_EQ(inMm.GetUnit(), kMm);
    EXPECT_EQ(inMm.GetSize(), (GULongPair{216, 279}));
    EXPECT_EQ(inMm.GetId(), 3);
    EXPECT_EQ(inMm.Key(), 12u);
    EXPECT_STREQ(inMm.GetName().data(), "Dots");

    // Truncated to hundredths first: 601 dots at 600 dpi are 100 hundredths.
    EXPECT_EQ(GCustomMediaSize(3, "", 600, 300, kInch10000, 601, 301, 0).GetSize(),
              (GULongPair{10000, 10000}));

    // A zero resolution, or a size that does not fit, gives an empty size in the unit.
    for (const auto& [x, y, width] :
         {std::tuple<WORD, WORD, ULONG>{0, 600, 5100}, {600, 0, 5100}, {1, 600, kMaxULong}}) {
        // A zero x or y resolution, or a width of 4,294,967,295 dots at 1 dpi (about 4.3e11
        // hundredths, past 32 bits), each leave the size at zero while still setting the unit.
        const GCustomMediaSize refused(3, "", x, y, kMicron, width, 6600, 0);
        EXPECT_EQ(refused.GetUnit(), kMicron);
        EXPECT_EQ(refused.GetSize(), (GULongPair{0, 0})) << x << " " << y << " " << width;
    }
    // Fits in hundredths, not in micrometres.
    EXPECT_EQ(GCustomMediaSize(3, "", 1, 1, kMicron, 20000000, 1, 0).GetSize(), (GULongPair{0, 0}));
}

TEST(GCustomMediaSize, ComparesLengthsAcrossUnits) {
    const GCustomMediaSize mm(5, "A", kMm, 100, 200, 0);
    EXPECT_TRUE(mm.IsSameContents(&mm));
    // 100 by 200 mm equals 100,000 by 200,000 micrometres, so a size stored in another unit still
    // compares equal.
    EXPECT_TRUE(GCustomMediaSize(5, "A", kMicron, 100000, 200000, 0).IsSameContents(&mm));
    EXPECT_TRUE(GCustomMediaSize(5, "A", kMm, 100, 200, 0).IsSameContents(&mm));

    EXPECT_FALSE(GCustomMediaSize(5, "A", kMicron, 100001, 200000, 0).IsSameContents(&mm));
    EXPECT_FALSE(GCustomMediaSize(5, "A", kMm, 100, 201, 0).IsSameContents(&mm));
    EXPECT_FALSE(GCustomMediaSize(6, "A", kMm, 100, 200, 0).IsSameContents(&mm)) << "id";
    EXPECT_FALSE(GCustomMediaSize(5, "a", kMm, 100, 200, 0).IsSameContents(&mm)) << "name";
    EXPECT_FALSE(GCustomMediaSize(5, "A", kMm, 100, 200, 1).IsSameContents(&mm)) << "key";
    EXPECT_FALSE(mm.IsSameContents(nullptr));
    const GValueAttribute other(0, 0);
    EXPECT_FALSE(mm.IsSameContents(&other));

    // 850 hundredths of an inch are 215,900 micrometres, 216 mm 216,000.
    const GCustomMediaSize a4ish(5, "A", kMm, 216, 279, 0);
    EXPECT_FALSE(GCustomMediaSize(5, "A", kInch100, 850, 1100, 0).IsSameContents(&a4ish));
    // Lengths past 32-bit micrometres still compare: 5,080 m are 5,080,000,000 micrometres.
    const GCustomMediaSize longest(5, "A", kMm, 5080000, 0, 0);
    // 20,000,000 × 254 = 5,080,000,000, which equals 5,080,000 mm × 1,000; one hundredth more adds
    // 254 micrometres.
    EXPECT_TRUE(GCustomMediaSize(5, "A", kInch100, 20000000, 0, 0).IsSameContents(&longest));
    EXPECT_FALSE(GCustomMediaSize(5, "A", kInch100, 20000001, 0, 0).IsSameContents(&longest));
}

TEST(GCustomMediaSize, IsARegisteredFlaggedObjectThatVisitsNothing) {
    GCustomMediaSize size;
    EXPECT_EQ(size.GetId(), 0);
    EXPECT_EQ(size.GetUnit(), kInch100);
    EXPECT_EQ(size.GetSize(), (GULongPair{0, 0}));
    EXPECT_EQ(size.Key(), 0u);
    // A default size has flag 1, unit hundredths of an inch and every other value 0; its Apply
    // returns 0 and visits nothing.
    EXPECT_EQ(size.Flag(), 1);
    for (KvClassId id : std::initializer_list<KvClassId>{775, 753, 751})
        EXPECT_TRUE(size.IsClassId(id)) << id;
    EXPECT_FALSE(size.IsClassId(757));
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(GCustomMediaSize::kClassId));
    ASSERT_NE(dynamic_cast<GCustomMediaSize*>(made.get()), nullptr);
    EXPECT_STREQ(KvStringIDForClassId(GCustomMediaSize::kClassId).data(), "GCustomMediaSize");

    RecordingVisitor visitor;
    EXPECT_EQ(size.Apply(&visitor), 0);
    EXPECT_TRUE(visitor.visits.empty());
}

TEST(GCustomMediaSize, StoresIdNameUnitAndSize) {
    GCustomMediaSize size(0x4001, "Poster", kMicron, 215900, 0x89ABCDEF, 0x40000019);
    size.SetFlag(0);
    // The own fields follow the flagged part: a 16-bit id, the name's 32-bit length and its bytes,
    // then unit, width and height as 32-bit words.
    const std::string own =
        le16(0x4001) + le32(6) + "Poster" + le32(kMicron) + le32(215900) + le32(0x89ABCDEF);
    expectStoredForm(size, flaggedPart(size), own);
    EXPECT_EQ(size.storedByteCount(), flaggedPart(size).size() + 22 + 6);
    expectOwnFieldsKeptOnOtherVersionOrShortInput(size, flaggedPart(size), own);
}

} // namespace
