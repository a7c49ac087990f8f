// Colours, palettes, gray conversion, byte blocks and keyed items.
#include "graphics/GColor.h"
#include "graphics/GByteBlock.h"
#include "graphics/GGrayConversion.h"
#include "graphics/GKeyedItem.h"
#include "graphics/GPaletteTable.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Channels are widened to int so failures print numbers, not characters. The defaulted == compares
// all four.
struct Rgb {
    int red, green, blue, fourth;
    bool operator==(const Rgb&) const = default;
};

// Reads all four channels, including the fourth byte, into one comparable value.
Rgb channelsOf(const GRGBColor& color) {
    return {color.GetRed(), color.GetGreen(), color.GetBlue(), color.GetFourthByte()};
}

// Lets gtest print an Rgb in failure messages.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.fourth << ")";
}

// Every result is computed per channel modulo 256, and the fourth byte comes out 255 whatever the
// inputs held. For example, 200+100=300 and 50+250=300 both wrap to 44.
TEST(GRGBColor, ArithmeticWorksChannelByChannelModulo256) {
    const GRGBColor a(200, 100, 50, 7);
    const GRGBColor b(100, 200, 250, 7);
    GRGBColor sum = a;
    sum += b;
    EXPECT_EQ(channelsOf(sum), (Rgb{44, 44, 44, 255}));

    // Each row names itself so a failing case is identifiable.
    struct Case {
        const char* name;
        GRGBColor result;
        Rgb expected;
    };
    // zero has 0 in red and blue, so division by zero is checked per channel: 200/0 and 50/0 give
    // 0, while 100/5 gives 20.
    const GRGBColor zero(0, 5, 0, 0);
    // Colour with colour: 100-200 wraps to 156 and 50-250 to 56. 200*100=20000 leaves
    // 20000-78*256=32, and 50*250=12500 leaves 212. Division truncates, so 100/200 is 0.
    const Case cases[] = {
        {"colour + colour", a + b, {44, 44, 44, 255}},
        {"colour - colour", a - b, {100, 156, 56, 255}},
        {"colour * colour", a * b, {32, 32, 212, 255}},
        {"colour / colour", a / b, {2, 0, 0, 255}},
        {"colour + byte", a + BYTE(60), {4, 160, 110, 255}},
        {"colour - byte", a - BYTE(60), {140, 40, 246, 255}},
        {"colour * byte", a * BYTE(2), {144, 200, 100, 255}},
        {"colour / byte", a / BYTE(3), {66, 33, 16, 255}},
        {"byte + colour", BYTE(60) + a, {4, 160, 110, 255}},
        {"byte - colour", BYTE(60) - a, {116, 216, 10, 255}},
        {"byte * colour", BYTE(2) * a, {144, 200, 100, 255}},
        {"byte / colour", BYTE(200) / a, {1, 2, 4, 255}},
        {"a zero channel divides to 0", a / zero, {0, 20, 0, 255}},
        {"a zero byte divides to 0", a / BYTE(0), {0, 0, 0, 255}},
        {"by a zero channel from the left", BYTE(9) / zero, {0, 1, 0, 255}},
    };
    // With a byte, the same value meets every channel: 200+60=260 is 4, 50-60 is 246, 60-200 is
    // 116, and 200*2=400 is 144. Dividing by byte 0 zeroes every channel.
    for (const Case& c : cases)
        EXPECT_EQ(channelsOf(c.result), c.expected) << c.name;

    // 10-20 wraps to 246 and 20-20 is 0. Dividing by (0,0,5) then zeroes the channels divided by 0
    // and gives 10/5=2. Finally 2*200=400 wraps to 144.
    GRGBColor compound(10, 20, 30, 0);
    compound -= BYTE(20);
    EXPECT_EQ(channelsOf(compound), (Rgb{246, 0, 10, 255}));
    compound /= GRGBColor(0, 0, 5, 0);
    EXPECT_EQ(channelsOf(compound), (Rgb{0, 0, 2, 255}));
    compound *= BYTE(200);
    EXPECT_EQ(channelsOf(compound), (Rgb{0, 0, 144, 255}));
}

TEST(GRGBColor, NegationAssignmentAndCopy) {
    const GRGBColor color(0, 1, 255, 3);
    // Negated gives each channel's negation modulo 256: 0 stays 0, 1 becomes 255, 255 becomes 1.
    // The result has three channels and no fourth byte.
    const GRGBTriple negated = color.Negated();
    EXPECT_EQ(negated, (GRGBTriple{0, 255, 1}));

    GRGBColor target(9, 9, 9, 9);
    target.SetKey(4);
    // Assignment copies key and serial number along with the channels, so the key 4 set just
    // before is overwritten.
    target = color;
    EXPECT_EQ(channelsOf(target), (Rgb{0, 1, 255, 3}));
    EXPECT_EQ(target.Key(), color.Key());
    EXPECT_EQ(target.SerialNumber(), color.SerialNumber());

    GRGBColor out;
    // CopyTo returns its argument, and SetFourthByte returns the value it set.
    EXPECT_EQ(&color.CopyTo(out), &out);
    EXPECT_TRUE(out.IsSameContents(&color));
    EXPECT_EQ(out.SetFourthByte(8), 8);
    out.Set(1, 2, 3, 4);
    EXPECT_EQ(channelsOf(out), (Rgb{1, 2, 3, 4}));
}

TEST(GRGBColor, StoredForm) {
    const GRGBColor color(10, 20, 30, 255);
    // After the object part come two 32-bit words of 1, then the channel bytes in red, green,
    // blue, fourth order.
    EXPECT_EQ(fieldsOnFile(color),
              objectPart(color) + le32(1) + le32(1) + bytesOf({10, 20, 30, 255}));
    expectCountsMatchSaves(color);
}

// --- Palettes -------------------------------------------------------------------------------

TEST(GPaletteTable, ADefaultPaletteHoldsWhiteThenBlackAndIsGray) {
    // A default palette holds exactly two entries, white then black, both with fourth byte 255.
    const GPaletteTable palette;
    ASSERT_EQ(palette.GetCount(), 2u);
    GRGBColor entry;
    palette.GetEntry(0)->CopyTo(entry);
    EXPECT_EQ(channelsOf(entry), (Rgb{255, 255, 255, 255}));
    palette.GetEntry(1)->CopyTo(entry);
    EXPECT_EQ(channelsOf(entry), (Rgb{0, 0, 0, 255}));
    EXPECT_EQ(palette.IsGray(), 1);
}

TEST(GPaletteTable, CopiesHaveEqualContentsAndEntriesOfTheirOwn) {
    const GRGBColor red(255, 0, 0, 255);
    const GRGBColor gray(7, 7, 7, 255);
    // The null entry is skipped, so three pointers give two entries. The palette holds copies, not
    // the caller's colour objects.
    const GColor* entries[] = {&red, nullptr, &gray};
    const GPaletteTable palette(entries);
    EXPECT_EQ(palette.GetCount(), 2u);
    EXPECT_EQ(palette.IsGray(), 0);
    EXPECT_NE(palette.GetEntry(0), &red);

    // Copy construction copies the entries too: the contents are equal but the entry objects
    // differ.
    const GPaletteTable copy(palette);
    EXPECT_TRUE(copy.IsSameContents(&palette));
    EXPECT_NE(copy.GetEntry(0), palette.GetEntry(0));
    EXPECT_NE(copy.GetEntry(1), palette.GetEntry(1));

    GPaletteTable assigned;
    assigned = palette;
    EXPECT_TRUE(assigned.IsSameContents(&palette));
    // Self-assignment through a reference must keep both entries rather than emptying the palette.
    GPaletteTable& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.GetCount(), 2u);

    const GColor* none[] = {nullptr};
    // An empty span gives a palette with no entries, which still counts as gray.
    EXPECT_EQ(GPaletteTable(std::span<const GColor* const>(none, 0)).IsGray(), 1) << "no entries";
}

TEST(GPaletteTable, PalettesDifferingInOneByteOfTheLastEntryAreNotTheSame) {
    const GRGBColor first(10, 20, 30, 255);
    const GRGBColor last(40, 50, 60, 255);
    const GColor* entries[] = {&first, &last};
    const GPaletteTable palette(entries);
    // Each row changes one byte of the last entry, including the fourth byte, and any such change
    // must make the palettes differ.
    const struct {
        GRGBColor changed;
        bool same;
    } cases[] = {
        {GRGBColor(40, 50, 60, 255), true},  {GRGBColor(41, 50, 60, 255), false},
        {GRGBColor(40, 51, 60, 255), false}, {GRGBColor(40, 50, 61, 255), false},
        {GRGBColor(40, 50, 60, 0), false},
    };
    for (const auto& c : cases) {
        const GColor* others[] = {&first, &c.changed};
        const GPaletteTable other(others);
        // The message prints the changed colour as numbers.
        EXPECT_EQ(other.IsSameContents(&palette), c.same)
            << int(c.changed.GetRed()) << "," << int(c.changed.GetGreen()) << ","
            << int(c.changed.GetBlue()) << "," << int(c.changed.GetFourthByte());
    }
}

TEST(GPaletteTable, AnEntryChangedInPlaceOrAnotherKeyMakesPalettesDiffer) {
    const GRGBColor first(10, 20, 30, 255);
    const GRGBColor last(40, 50, 60, 255);
    const GColor* entries[] = {&first, &last};
    GPaletteTable palette(entries);
    const GPaletteTable copy(palette);
    // GetEntry hands out the palette's own entry, so changing it in place shows up against the
    // earlier copy. Restoring the byte makes them equal again, and a key one higher also makes
    // them differ.
    auto* entry = static_cast<GRGBColor*>(palette.GetEntry(1));
    entry->SetBlue(61);
    EXPECT_FALSE(copy.IsSameContents(&palette));
    entry->SetBlue(60);
    EXPECT_TRUE(copy.IsSameContents(&palette));
    entry->SetFourthByte(0);
    EXPECT_FALSE(copy.IsSameContents(&palette));
    entry->SetFourthByte(255);
    palette.SetKey(copy.Key() + 1);
    EXPECT_FALSE(copy.IsSameContents(&palette));
}

TEST(GPaletteTable, AnEntryPastTheLastRaisesTheIndexError) {
    const GPaletteTable palette;
    // KvErrorCapture collects errors raised while it lives. Index 2 is one past the last of two
    // entries, so the call gives null plus exactly one error whose text mentions the index.
    KvErrorCapture errors;
    EXPECT_EQ(palette.GetEntry(2), nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_NE(errors.last().find("2"), std::string::npos);
}

TEST(GPaletteTable, StoredFormAndRestore) {
    const GPaletteTable palette;
    // The expected entry bytes come from saving each entry inside one save-table scope.
    const std::string entries = savedToFile([&](KvBinaryFile& file) {
        KvSaveTableScope scope;
        KvSaveObjectToFile(file, palette.GetEntry(0));
        KvSaveObjectToFile(file, palette.GetEntry(1));
    });
    // After the object part come version 1 and count 2, then the entries as saved above.
    EXPECT_EQ(fieldsOnFile(palette), objectPart(palette) + le32(1) + le32(2) + entries);
    expectCountsMatchSaves(palette);

    const GRGBColor blue(0, 0, 255, 255);
    const GColor* one[] = {&blue};
    // The target starts with a single blue entry, and reading replaces it with the stored two.
    GPaletteTable target(one);
    withFile(fieldsOnFile(palette), [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_TRUE(target.IsSameContents(&palette)) << "the entries are replaced";

    GPaletteTable cut(one);
    // With count 0xFFFFFFFF but only two entries in the input, the read ends with the two that are
    // there.
    withFile(objectPart(palette) + le32(1) + le32(0xFFFFFFFF) + entries,
             [&](KvBinaryFile& file) { cut.readFieldsFromFile(file); });
    EXPECT_EQ(cut.GetCount(), 2u) << "a count beyond the input reads what is there";
}

// --- Gray conversion ------------------------------------------------------------------------

TEST(GGrayConversion, Luminance) {
    EXPECT_EQ(GGrayConversion::GrayByLuminance(255, 255, 255), 255);
    EXPECT_EQ(GGrayConversion::GrayByLuminance(0, 0, 0), 0);
    // For red 255: 76*255+255=19635, and shifting right by 8 gives 76.
    EXPECT_EQ(GGrayConversion::GrayByLuminance(255, 0, 0), (76 * 255 + 255) >> 8);
}

TEST(GGrayConversion, WeightsShiftAndStayWithin255) {
    GGrayConversion gray;
    // The weights 77+150+29 sum to 256, which is 2^8, so equal channels come back unchanged:
    // 100*256>>8 is 100.
    gray.SetGrayWeights(8, 77, 150, 29);
    EXPECT_EQ(gray.GrayByWeights(255, 255, 255), 255);
    EXPECT_EQ(gray.GrayByWeights(100, 100, 100), 100);
    // With shift 7 and weights of 255: 200*765=153000, and >>7 gives 1195, which is capped at 255.
    gray.SetGrayWeights(7, 255, 255, 255);
    EXPECT_EQ(gray.GrayByWeights(200, 200, 200), 255) << "weights beyond 2^shift";
    gray.SetGrayWeights(200, 255, 255, 255);
    EXPECT_EQ(gray.GrayByWeights(255, 255, 255), 0) << "a shift past the width";
    // A fresh converter has zero weights, so every colour maps to 0.
    EXPECT_EQ(GGrayConversion().GrayByWeights(10, 20, 30), 0) << "no weights set";
}

// Fills five 256-entry tables at offsets 0, 256, 512, 768 and 1024. The chroma weight is given for
// every spread except 0, which gets 0.
std::vector<BYTE> grayTables(BYTE chroma) {
    std::vector<BYTE> tables(GGrayConversion::kTablesSize);
    for (int i = 0; i < 256; ++i) {
        tables[size_t(i)] = BYTE(i / 4);                // red
        tables[size_t(256 + i)] = BYTE(i / 2);          // green
        tables[size_t(512 + i)] = BYTE(i / 4);          // blue
        tables[size_t(768 + i)] = BYTE(255 - i);        // tone curve
        tables[size_t(1024 + i)] = i == 0 ? 0 : chroma; // chroma weight by spread
    }
    return tables;
}

TEST(GGrayConversion, TablesGiveTheSumForGrayAndTheToneCurveForColour) {
    GGrayConversion gray;
    std::vector<BYTE> tables = grayTables(255);
    ASSERT_EQ(gray.LoadGrayTables(tables.data(), uint32_t(tables.size())), 1);
    // Gray: spread 0, weight 0: exactly c.
    const unsigned c = (100 / 4 + 100 / 2 + 100 / 4) & 0xFF;
    // 25+50+25=100. Equal channels have spread 0 and so weight 0.
    EXPECT_EQ(gray.GrayByTables(100, 100, 100), c);
    // Coloured: weight 255: exactly the tone curve at c.
    const unsigned colored = (200 / 4 + 10 / 2 + 60 / 4) & 0xFF;
    // 50+5+15=70, and the tone curve gives 255-70=185.
    EXPECT_EQ(gray.GrayByTables(200, 10, 60), 255 - colored);
    // The contributions add up modulo 256.
    std::vector<BYTE> wrapping(GGrayConversion::kTablesSize, 0);
    // Only red and green at 200 are nonzero, so 200+100=300 wraps to 44 and blue adds 0. The tone
    // curve at 44 holds 9, but every chroma weight is 0, so the result is (44*255+255)>>8 =
    // 11475>>8 = 44.
    wrapping[200] = 200;
    wrapping[256 + 200] = 100;
    wrapping[768 + 44] = 9;
    ASSERT_EQ(gray.LoadGrayTables(wrapping.data(), uint32_t(wrapping.size())), 1);
    EXPECT_EQ(gray.GrayByTables(200, 200, 0), (44u * 255 + 255) >> 8)
        << "spread 200 has weight 0 here";
}

// LoadGrayTables returns 0 and keeps the tables already loaded, both for a block one byte short
// and for a null pointer.
TEST(GGrayConversion, ShortTablesChangeNothing) {
    GGrayConversion gray;
    std::vector<BYTE> tables = grayTables(255);
    ASSERT_EQ(gray.LoadGrayTables(tables.data(), uint32_t(tables.size())), 1);
    const BYTE before = gray.GrayByTables(200, 10, 60);
    std::vector<BYTE> other(GGrayConversion::kTablesSize - 1, 3);
    EXPECT_EQ(gray.LoadGrayTables(other.data(), uint32_t(other.size())), 0);
    EXPECT_EQ(gray.LoadGrayTables(nullptr, GGrayConversion::kTablesSize), 0);
    EXPECT_EQ(gray.GrayByTables(200, 10, 60), before);
}

// Each converter keeps its own tables, so two threads reloading and converting at once must each
// keep getting their own result. Chroma 255 versus 0 makes the two results differ.
TEST(GGrayConversion, TwoJobsConvertEachWithItsOwnTables) {
    GGrayConversion first;
    GGrayConversion second;
    std::vector<BYTE> firstTables = grayTables(255);
    std::vector<BYTE> secondTables = grayTables(0);
    const BYTE expectedFirst = [&] {
        first.LoadGrayTables(firstTables.data(), uint32_t(firstTables.size()));
        return first.GrayByTables(200, 10, 60);
    }();
    const BYTE expectedSecond = [&] {
        second.LoadGrayTables(secondTables.data(), uint32_t(secondTables.size()));
        return second.GrayByTables(200, 10, 60);
    }();
    ASSERT_NE(expectedFirst, expectedSecond);
    bool firstSteady = true;
    bool secondSteady = true;
    std::thread a([&] {
        for (int i = 0; i < 2000; ++i) {
            first.LoadGrayTables(firstTables.data(), uint32_t(firstTables.size()));
            firstSteady &= first.GrayByTables(200, 10, 60) == expectedFirst;
        }
    });
    std::thread b([&] {
        for (int i = 0; i < 2000; ++i) {
            second.LoadGrayTables(secondTables.data(), uint32_t(secondTables.size()));
            secondSteady &= second.GrayByTables(200, 10, 60) == expectedSecond;
        }
    });
    a.join();
    b.join();
    EXPECT_TRUE(firstSteady);
    EXPECT_TRUE(secondSteady);
}

// --- Byte blocks and keyed items ------------------------------------------------------------

TEST(GByteBlock, TakeDataOnAnOwnedBlockLeavesItNotOwning) {
    // On an owned block, TakeData hands back the same pointer and clears ownership, so the
    // unique_ptr becomes the only owner.
    BYTE* data = new BYTE[3]{1, 2, 3};
    std::unique_ptr<BYTE[]> taken;
    {
        GByteBlock block(data, 3, 1);
        taken.reset(block.TakeData());
        EXPECT_EQ(taken.get(), data);
        EXPECT_EQ(block.IsOwned(), 0);
    } // the block does not free the data (ASan would report a double free)
    EXPECT_EQ(taken[2], 3);
}

TEST(GByteBlock, BorrowedBlocksHandOutCopies) {
    BYTE bytes[] = {7, 8, 9};
    // On a borrowed block, TakeData returns a fresh copy that the caller owns, and the block stays
    // borrowed.
    GByteBlock block(bytes, 3, 0);
    const std::unique_ptr<BYTE[]> copy(block.TakeData());
    ASSERT_NE(copy.get(), bytes);
    EXPECT_EQ(std::memcmp(copy.get(), bytes, 3), 0);
    EXPECT_EQ(block.IsOwned(), 0);

    // CloneOwned gives a new owned block with its own copy of the bytes.
    const std::unique_ptr<GByteBlock> clone(block.CloneOwned());
    EXPECT_EQ(clone->IsOwned(), 1);
    EXPECT_EQ(clone->GetLength(), 3u);
    EXPECT_NE(clone->GetData(), bytes);

    // MakeOwned copies the borrowed bytes into storage the block owns and reports 1.
    EXPECT_EQ(block.MakeOwned(), 1);
    EXPECT_EQ(block.IsOwned(), 1);
    EXPECT_NE(block.GetData(), bytes);
    EXPECT_EQ(block.GetData()[0], 7);

    // For a null, zero-length block, TakeData gives null, MakeOwned still reports 1, and the clone
    // has length 0.
    GByteBlock empty(nullptr, 0, 0);
    EXPECT_EQ(empty.TakeData(), nullptr);
    EXPECT_EQ(empty.MakeOwned(), 1);
    const std::unique_ptr<GByteBlock> emptyClone(empty.CloneOwned());
    EXPECT_EQ(emptyClone->GetLength(), 0u);
}

// IsSameKey compares key values, so two distinct items with key 5 match.
TEST(GKeyedItem, TheSameItemOrEqualKeys) {
    const GKeyedItem a(5);
    const GKeyedItem b(5);
    const GKeyedItem c(6);
    EXPECT_TRUE(a.IsSameKey(a));
    EXPECT_TRUE(a.IsSameKey(b));
    EXPECT_FALSE(a.IsSameKey(c));
    EXPECT_EQ(c.GetKey(), 6u);
}

} // namespace
