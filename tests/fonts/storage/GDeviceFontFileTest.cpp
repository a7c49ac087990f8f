/*
 * Tests for reading device font files: each test writes a TND file built by TndFile into the
 * driver directory and registers it for a font location, then reads it back through
 * GDeviceFontFile. Open must come first and yields the location's key; ReadFontList then builds a
 * GDeviceFontList of the fonts that are switched on, while EnumerateFonts hands every record with
 * codes to a callback and sums what the callback returns. The tests cover how a font's codes, kind
 * and attribute become a description's numbers, style suffixes on enumerated names, files above 64
 * MiB, and short, missing or damaged files.
 */
#include "fonts/storage/GDeviceFontFile.h"
#include "fonts/storage/FontLocations.h"
#include "fonts/storage/FontStyleSuffixes.h"

#include "model/GDeviceFontList.h"

#include "tests/fonts/storage/FontsTestSupport.h"

#include <filesystem>
#include <functional>

namespace {

// What an enumeration handed to its callback.
struct Enumerated {
    // Enumerated names already carry the style suffixes the enumeration adds, such as " -Bd -It".
    std::string name;
    std::string selection;
    // The record's fixed 26 bytes followed by its code words, as sized in Collect.
    Bytes record;
};

LONG Collect(const KvCString& name, const KvCString& selection, const BYTE* record,
             void* argument) {
    // The little-endian word at bytes 24 and 25 counts the 2-byte codes after the fixed part, so a
    // record with one code is copied as 26 + 2 = 28 bytes.
    const size_t size = 26 + 2 * size_t(record[24] | record[25] << 8);
    static_cast<std::vector<Enumerated>*>(argument)->push_back(
        {std::string(name.data(), name.length()), std::string(selection.data(), selection.length()),
         Bytes(record, record + size)});
    // A fixed return of 10 lets the tests check the summed total: three fonts give 30.
    return 10;
}

class DeviceFontFileTest : public FontFilesTest {
protected:
    // The bytes as location index's file (a bare name in the driver directory).
    void Install(int index, const Bytes& bytes, const std::string& name = "fonts.tnd") {
        // The file is written before the location's value is set, so the location never points at
        // a missing file. Only the bare name is registered; the reader resolves it against the
        // driver directory.
        WriteBytes(driver_.file(name), bytes);
        SetValue(FontLocationAt(index)->valueName, Windows(name));
    }
    std::unique_ptr<GDeviceFontList> List(int index) {
        GDeviceFontFile file(Printer(), index);
        DWORD key = 0;
        // A failed Open gives null, so a test can tell a file that would not open from one that
        // opened with no fonts.
        if (!file.Open(key))
            return nullptr;
        // Every successful Open must report the key of the location it was built for.
        EXPECT_EQ(key, FontLocationAt(index)->key);
        return std::unique_ptr<GDeviceFontList>(file.ReadFontList());
    }
    std::vector<Enumerated> Enumerate(int index, LONG* total = nullptr) {
        std::vector<Enumerated> out;
        GDeviceFontFile file(Printer(), index);
        DWORD key = 0;
        // Open's result is ignored on purpose: an unopened file enumerates nothing and returns 0.
        file.Open(key);
        const LONG sum = file.EnumerateFonts(&Collect, &out);
        if (total)
            *total = sum;
        return out;
    }
    static std::vector<std::string> Names(const GDeviceFontList& list) {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < list.GetEntryCount(); ++i) {
            GDeviceFontDescription d;
            list.GetEntry(i, d);
            names.emplace_back(d.Name().data(), d.Name().length());
        }
        return names;
    }
    static GDeviceFontDescription Entry(const GDeviceFontList& list, uint32_t i) {
        GDeviceFontDescription d;
        // Fails the test, rather than returning garbage, when i is past the list's end.
        EXPECT_TRUE(list.GetEntry(i, d));
        return d;
    }
};

TEST_F(DeviceFontFileTest, ListModeDescribesEveryFontThatIsSwitchedOn) {
    TndFile tnd;
    tnd.revision = 41;
    TndFont bold;
    bold.name = "Univers";
    bold.selection = "\x1B(s1p#HEIGHTv0s3b4148T";
    bold.weight = 700;
    bold.italic = 1;
    bold.attribute = 0x31;
    bold.kind = 3;
    bold.height = 48;
    bold.codes = {101, 5};
    TndFont off;
    off.name = "Switched";
    off.kind = 0x82;
    // The default TndFont is listed as "Courier", and the font of kind 0x82 is switched off and
    // left out, so two of the three fonts remain.
    tnd.fonts = {bold, off, TndFont{}};
    Install(8, tnd.Build());

    std::unique_ptr<GDeviceFontList> list = List(8);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Key(), 0x1ACu);
    EXPECT_EQ(list->GetWord(), 41u);
    ASSERT_EQ(Names(*list), (std::vector<std::string>{"Univers", "Courier"}));
    const GDeviceFontDescription d = Entry(*list, 0);
    EXPECT_EQ(std::string(d.SelectString().data()), "\x1B(s1p#HEIGHTv0s3b4148T");
    EXPECT_EQ(d.Tag(), 4);
    // Codes 101 and 5 map to 4 and 3. Because the second code maps to 3, the first mapped code, 4,
    // becomes the tag.
    EXPECT_EQ(std::vector<LONG>(d.CodeList().begin(), d.CodeList().end()),
              (std::vector<LONG>{4, 3}));
    EXPECT_EQ(d.MatchCode(), 700);
    EXPECT_EQ(d.MatchValue(), 1);
    // The attribute 0x31 keeps only its high nibble as the style, 0x30.
    EXPECT_EQ(d.Style(), 0x30);
    EXPECT_EQ(d.RecordFlag(), 1);
    EXPECT_EQ(d.IsScalable(), 2);
    EXPECT_EQ(d.Height(), 48);
    EXPECT_EQ(d.ExtraCode(), 0);
    EXPECT_EQ(d.FontKind(), 4);
}

TEST_F(DeviceFontFileTest, TagsFollowTheSecondCode) {
    struct Case {
        std::vector<uint16_t> codes;
        LONG tag;
        std::vector<LONG> list;
    };
    const Case cases[] = {
        {{101, 5, 52}, 4, {4, 3, 9}}, // the second maps to 3: the first is the tag
        {{101, 52}, 16, {4, 9, 16}},  // else 16, appended
        {{101, 207}, 16, {4, 16}},    // 207 present: nothing appended
        {{208}, 5, {5}},              // a single code gives its number
        {{300}, 0, {0}},
        {{207, 101, 6}, 16, {16, 4, 53}},
    };
    // Each case reinstalls location 0, so every read sees only that case's single font.
    for (const Case& c : cases) {
        TndFile tnd;
        TndFont font;
        font.codes = c.codes;
        tnd.fonts = {font};
        Install(0, tnd.Build());
        std::unique_ptr<GDeviceFontList> list = List(0);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetEntryCount(), 1u);
        const GDeviceFontDescription d = Entry(*list, 0);
        // Traced from the cases: 101 maps to 4, 5 to 3, 52 to 9, 207 to 16, 208 to 5, 300 to 0 and
        // 6 to 53.
        EXPECT_EQ(d.Tag(), c.tag) << c.codes[0];
        EXPECT_EQ(std::vector<LONG>(d.CodeList().begin(), d.CodeList().end()), c.list)
            << c.codes[0];
        // A list of a hundred thousand fonts holds no spare room for codes.
        const GDeviceFontDescription* held = nullptr;
        // A predicate that always returns 1 stops at the first entry and hands back a pointer to
        // the list's own copy, whose capacity the next line checks.
        list->FindEntry([](const GDeviceFontDescription&, void*) { return 1; }, nullptr, &held);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->CodeList().Capacity(), c.list.size()) << c.codes[0];
    }
}

TEST_F(DeviceFontFileTest, KindAttributeAndLocationGiveTheDescriptionsNumbers) {
    struct Case {
        uint8_t kind, attribute;
        LONG scaling, recordFlag, style;
    };
    const Case cases[] = {
        {2, 0x10, 1, 0, 0x10}, {3, 0x21, 2, 1, 0x20}, {4, 0x50, 5, 0, 0x50}, {0, 0x40, 0, 1, 0x40},
        {1, 0x60, 0, 1, 0},    {5, 0x00, 0, 1, 0},    {0x7F, 0xF1, 0, 1, 0}, {2, 0x0E, 1, 0, 0},
    };
    for (const Case& c : cases) {
        TndFile tnd;
        TndFont font;
        font.kind = c.kind;
        font.attribute = c.attribute;
        tnd.fonts = {font};
        Install(2, tnd.Build());
        std::unique_ptr<GDeviceFontList> list = List(2);
        ASSERT_NE(list, nullptr);
        const GDeviceFontDescription d = Entry(*list, 0);
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(d.IsScalable(), c.scaling);
        EXPECT_EQ(d.RecordFlag(), c.recordFlag);
        EXPECT_EQ(d.Style(), c.style);
    }
    // One font kind per location index: indexes 0–1 give 1, 2–3 give 2, 4–5 give 3 and 6 onward
    // give 4.
    const LONG groups[] = {1, 1, 2, 2, 3, 3, 4, 4, 4, 4};
    TndFile tnd;
    tnd.fonts = {TndFont{}};
    for (int index = 0; index < kFontLocationCount; ++index) {
        Install(index, tnd.Build());
        std::unique_ptr<GDeviceFontList> list = List(index);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Key(), FontLocationAt(index)->key);
        EXPECT_EQ(Entry(*list, 0).FontKind(), groups[index]) << index;
    }
}

TEST_F(DeviceFontFileTest, EnumerationPassesSwitchedOffFontsWithTheirStyleSuffixes) {
    TndFile tnd;
    TndFont a, b, c, none;
    a.name = "Plain";
    b.name = "Heavy";
    b.weight = 700;
    b.italic = 1;
    b.kind = 0x82;
    c.name = "Slanted";
    // A weight of 699 is below the bold mark of 700, so only " -It" is added for this font.
    c.weight = 699;
    c.italic = 2;
    none.name = "NoCodes";
    // A font with no codes is neither enumerated nor listed.
    none.codes = {};
    tnd.fonts = {a, b, c, none};
    Install(6, tnd.Build());

    LONG total = 0;
    const std::vector<Enumerated> fonts = Enumerate(6, &total);
    // The switched-off Heavy is still enumerated, unlike in the list below, while NoCodes is
    // skipped.
    ASSERT_EQ(fonts.size(), 3u);
    EXPECT_EQ(fonts[0].name, "Plain");
    EXPECT_EQ(fonts[1].name, "Heavy -Bd -It");
    EXPECT_EQ(fonts[2].name, "Slanted -It");
    EXPECT_EQ(fonts[1].selection, b.selection);
    // Byte 21 of the record holds the kind, so the switched-off value 0x82 reaches the callback
    // unchanged.
    EXPECT_EQ(fonts[1].record[21], 0x82);
    EXPECT_EQ(fonts[1].record.size(), 28u);
    EXPECT_EQ(total, 30);

    std::unique_ptr<GDeviceFontList> list = List(6);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"Plain", "Slanted"}));
}

// The callback may keep the texts it is handed: what it keeps stays that record's, while
// the next records are read.
TEST_F(DeviceFontFileTest, EnumeratedTextsThatAreKeptStayTheirRecords) {
    TndFile tnd;
    TndFont longer, shorter, bold;
    longer.name = "A Much Longer Name";
    longer.selection = "\x1B(s1p#HEIGHTv0s0b4101T";
    shorter.name = "Short";
    shorter.selection = "\x1B(s3T";
    bold.name = "Bo";
    bold.weight = 700;
    bold.selection = "";
    tnd.fonts = {longer, shorter, bold};
    Install(7, tnd.Build());

    // The pairs are copied when kept, so each must still hold its own record's texts after later,
    // shorter records have been read.
    std::vector<std::pair<KvCString, KvCString>> kept;
    GDeviceFontFile file(Printer(), 7);
    DWORD key = 0;
    file.Open(key);
    auto keep = [](const KvCString& name, const KvCString& selection, const BYTE*,
                   void* argument) -> LONG {
        static_cast<std::vector<std::pair<KvCString, KvCString>>*>(argument)->emplace_back(
            name, selection);
        return 1;
    };
    // The callback returns 1 per font, so the total equals the number of fonts enumerated.
    EXPECT_EQ(file.EnumerateFonts(keep, &kept), 3);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].first, "A Much Longer Name");
    EXPECT_EQ(kept[0].second, longer.selection.c_str());
    EXPECT_EQ(kept[1].first, "Short");
    EXPECT_EQ(kept[1].second, "\x1B(s3T");
    EXPECT_EQ(kept[2].first, "Bo -Bd");
    // An empty selection arrives as a text of length 0.
    EXPECT_EQ(kept[2].second.length(), 0u);
}

// A file is read whole up to 64 MiB, and beyond that record by record: both give the same
// fonts. The large file is the small one made sparse past its end.
TEST_F(DeviceFontFileTest, LargeFilesGiveTheFontsOfSmallOnes) {
    TndFile tnd;
    TndFont plain, heavy, off;
    plain.name = "Plain";
    plain.codes = {101, 5, 52};
    heavy.name = "Heavy";
    heavy.weight = 700;
    heavy.italic = 1;
    heavy.selection = "\x1B(s3B";
    off.name = "Off";
    off.kind = 0x82;
    tnd.fonts = {plain, heavy, off};
    Install(6, tnd.Build());
    struct Read {
        std::vector<std::string> names;
        std::vector<std::vector<LONG>> codes;
        std::vector<Enumerated> enumerated;
    };
    auto read = [&] {
        Read out;
        std::unique_ptr<GDeviceFontList> list = List(6);
        EXPECT_NE(list, nullptr);
        if (!list)
            return out;
        out.names = Names(*list);
        for (uint32_t i = 0; i < list->GetEntryCount(); ++i) {
            const GDeviceFontDescription d = Entry(*list, i);
            out.codes.emplace_back(d.CodeList().begin(), d.CodeList().end());
        }
        out.enumerated = Enumerate(6);
        return out;
    };
    const Read small = read();
    EXPECT_EQ(small.names, (std::vector<std::string>{"Plain", "Heavy"}));
    EXPECT_EQ(small.codes[0], (std::vector<LONG>{4, 3, 9}));
    ASSERT_EQ(small.enumerated.size(), 3u);

    // Growing the file to 64 MiB + 1 zero-filled bytes forces the record-by-record path, while the
    // directory and records stay where they were.
    std::filesystem::resize_file(driver_.file("fonts.tnd"), (64u << 20) + 1);
    const Read large = read();
    EXPECT_EQ(large.names, small.names);
    EXPECT_EQ(large.codes, small.codes);
    ASSERT_EQ(large.enumerated.size(), small.enumerated.size());
    for (size_t i = 0; i < small.enumerated.size(); ++i) {
        EXPECT_EQ(large.enumerated[i].name, small.enumerated[i].name) << i;
        EXPECT_EQ(large.enumerated[i].selection, small.enumerated[i].selection) << i;
        EXPECT_EQ(large.enumerated[i].record, small.enumerated[i].record) << i;
    }
}

// Cutting happens at " -It" first, then at " -Bd", each with its leading space and anywhere in the
// name. In "A -Bd B -It" the cut at " -It" leaves "A -Bd B", and the cut at " -Bd" leaves "A". A
// suffix without its space, a lowercase one, or a shorter one such as " -I" is not cut.
TEST(StyleSuffixes, CutAtTheItalicThenAtTheBoldSuffixWhereverTheyStand) {
    const struct {
        std::u16string name, bare;
    } cases[] = {
        {u"Name -Bd -It", u"Name"}, {u"Name -It -Bd", u"Name"},
        {u"Name -Bd", u"Name"},     {u"Name -It", u"Name"},
        {u"Name -Bdx", u"Name"},    {u"A -Bd B -It", u"A"},
        {u"A -It B -Bd", u"A"},     {u"A -B -Bd", u"A -B"},
        {u"A  -Bd", u"A "},         {u" -It", u""},
        {u"-Bd", u"-Bd"},           {u"A -I", u"A -I"},
        {u"A -bd", u"A -bd"},       {u"", u""},
    };
    for (const auto& test : cases) {
        KvWString name(test.name.data(), uint32_t(test.name.size()));
        const std::string label(test.name.begin(), test.name.end());
        // StyleFreeLength must predict the length that StripStyleSuffixes leaves.
        EXPECT_EQ(StyleFreeLength(name.data(), name.length()), test.bare.size()) << label;
        StripStyleSuffixes(name);
        EXPECT_EQ(Std(name), test.bare) << label;
    }
}

TEST_F(DeviceFontFileTest, ShortMissingOrUnopenedFilesHoldNoFonts) {
    TndFile tnd;
    tnd.fonts = {TndFont{}};
    Bytes bytes = tnd.Build();
    // 35 bytes stops inside the first record's offset at byte 32, so the header is incomplete.
    bytes.resize(35);
    Install(1, bytes);
    {
        GDeviceFontFile file(Printer(), 1);
        DWORD key = 7;
        ASSERT_NE(file.Open(key), nullptr);
        EXPECT_EQ(file.ReadData(key), nullptr);
        // A failed ReadData clears the key the caller passed in as 7.
        EXPECT_EQ(key, 0u);
        EXPECT_EQ(file.Revision(), 0u);
        std::unique_ptr<GDeviceFontList> list(file.ReadFontList());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetEntryCount(), 0u);
        // Even without data, the empty list carries a key for the location.
        EXPECT_EQ(list->Key(), 0x1A1u);
    }
    // A file that is not open gives no list; a location without a path opens nothing.
    GDeviceFontFile unopened(Printer(), 1);
    EXPECT_EQ(unopened.ReadFontList(), nullptr);
    EXPECT_EQ(unopened.EnumerateFonts(&Collect, nullptr), 0);
    GDeviceFontFile empty(Printer(), 3);
    DWORD key = 0;
    // Location 3 has no registered path, so Open fails but still reports that location's key.
    EXPECT_EQ(empty.Open(key), nullptr);
    EXPECT_EQ(key, 0x1A5u);
    // The registered name has no file behind it, so Open still fails.
    SetValue(u"DiskFonts2", u"missing.tnd");
    GDeviceFontFile missing(Printer(), 3);
    EXPECT_EQ(missing.Open(key), nullptr);
}

// Damage to a file of three fonts, and the fonts that are still read.
TEST_F(DeviceFontFileTest, DamagedFilesAreReadOnlyInsideThemselves) {
    TndFile tnd;
    TndFont first, middle, last;
    first.name = "First";
    middle.name = "Second";
    last.name = "Third";
    tnd.fonts = {first, middle, last};
    const Bytes good = tnd.Build();
    // The second record's offset, read from the directory at byte 36 after the first at 32. The
    // damage below patches fields relative to it.
    const uint32_t second = Get32(good, 36);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"directory longer than the file",
         [](Bytes& b) { Put32(b, 4, uint32_t(b.size() + 1)); },
         {}},
        {"count beyond the directory", [](Bytes& b) { Put32(b, 28, 0x40000000); }, {}},
        {"count of a directory too short for it",
         [](Bytes& b) { Put32(b, 4, 32 + 4 * 3 - 1); },
         {}},
        {"record past the end", [](Bytes& b) { Put32(b, 36, 0xFFFFFFF0); }, {"First", "Third"}},
        {"record's codes past the end",
         [&](Bytes& b) { Put16(b, second + 24, 0xFFFF); },
         {"First", "Third"}},
        {"name past the end",
         [&](Bytes& b) { Put32(b, second + 6, 0x7FFFFFFF); },
         {"First", "Third"}},
        {"selection longer than the file",
         [&](Bytes& b) { Put16(b, second + 10, 0xFFFF); },
         {"First", "Third"}},
        {"name without its zero byte ends at its length",
         [&](Bytes& b) { Put16(b, second + 4, 3); },
         {"First", "Sec", "Third"}},
        {"name of length 0", [&](Bytes& b) { Put16(b, second + 4, 0); }, {"First", "", "Third"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.damage(bytes);
        Install(5, bytes);
        std::unique_ptr<GDeviceFontList> list = List(5);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Names(*list), c.names);
        // Enumeration must skip exactly the records the list skips, since none of these fonts is
        // switched off.
        EXPECT_EQ(Enumerate(5).size(), c.names.size());
    }
}

} // namespace
