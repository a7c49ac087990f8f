/*
 * Checks the font location table and the functions that keep each location's file path and state
 * in the printer's data. Paths are stored as bare names when the file lies directly in the driver
 * directory, and read back as full paths. States take two bits per location in DisabledMSDs,
 * location i at bits 2i and 2i+1. FindFontLocation and UpdateMassStorageFontsFlag combine the two,
 * and the tests set and inspect raw values by name through SetValue, Text and Number.
 */
#include "fonts/storage/FontLocations.h"

#include "tests/fonts/storage/FontsTestSupport.h"

namespace {

using FontLocationsTest = FontFilesTest;

TEST(MapSymbolSetCodeTest, EveryRowOfTheTable) {
    struct Row {
        std::vector<WORD> codes;
        LONG number;
    };
    const Row rows[] = {
        {{5}, 3},
        {{6}, 53},
        {{7}, 55},
        {{8}, 54},
        {{51, 52, 53, 54, 58, 214}, 9},
        {{55, 153, 211}, 7},
        {{56, 215}, 12},
        {{57, 213}, 8},
        {{101, 102, 106, 107, 210}, 4},
        {{103, 208}, 5},
        {{105, 152, 212}, 6},
        {{108, 151, 209}, 14},
        {{201}, 15},
        {{202}, 17},
        {{203}, 18},
        {{204}, 19},
        {{205}, 21},
        {{206}, 23},
        {{207}, 16},
        {{216}, 22},
        {{217}, 20},
        {{0, 1, 4, 9, 50, 59, 100, 104, 109, 150, 154, 200, 218, 0xFFFF}, 0},
    };
    // Each code maps to its row's number; the last row holds codes between and beyond the listed
    // ones, which must map to 0.
    for (const Row& row : rows)
        for (WORD code : row.codes)
            EXPECT_EQ(MapSymbolSetCode(code), row.number) << code;
}

TEST(FontLocationTableTest, KeysGroupsAndTemplates) {
    // Keys follow index order, which is not their sorted order: indices 2 and 3 hold 0x1A4 and
    // 0x1A5.
    const DWORD keys[] = {0x1A0, 0x1A1, 0x1A4, 0x1A5, 0x1A2, 0x1A3, 0x1A6, 0x1A7, 0x1AC, 0x1AD};
    const LONG groups[] = {1, 1, 2, 2, 3, 3, 4, 4, 4, 4};
    for (int i = 0; i < kFontLocationCount; ++i) {
        ASSERT_NE(FontLocationAt(i), nullptr);
        EXPECT_EQ(FontLocationAt(i)->key, keys[i]) << i;
        EXPECT_EQ(FontLocationAt(i)->group, groups[i]) << i;
    }
    EXPECT_EQ(std::u16string(FontLocationAt(0)->valueName), u"ROMAddOnFonts1");
    EXPECT_EQ(std::u16string(FontLocationAt(9)->valueName), u"DIMMFonts4");
    EXPECT_EQ(std::u16string(FontLocationAt(3)->nameTemplate), u"tqdsk&&2.tnd");
    // Indices outside the table, kNoFontLocation and -1, give null.
    EXPECT_EQ(FontLocationAt(kNoFontLocation), nullptr);
    EXPECT_EQ(FontLocationAt(-1), nullptr);
}

TEST_F(FontLocationsTest, ABareFileNameLiesInTheDriverDirectory) {
    SetValue(u"DIMMFonts1", u"tqdim011.tnd");
    const std::u16string full = InDriverDirectory("tqdim011.tnd");
    EXPECT_EQ(Std(GetFontLocationPath(Printer(), 6)), full);

    // Storing that full path stores the bare name again.
    ASSERT_TRUE(SetFontLocationPath(Printer(), 7, Kv(full)));
    // The directory is stripped on store and joined again on read, so both locations yield the
    // same full path.
    EXPECT_EQ(Text(u"DIMMFonts2"), u"tqdim011.tnd");
    EXPECT_EQ(Std(GetFontLocationPath(Printer(), 7)), full);

    // Where the driver's directory cannot be had, the bare name names no file: not one at
    // the file system's root.
    factory_ = new TestFontFactory(u"");
    EXPECT_EQ(Std(GetFontLocationPath(Printer(), 6)), u"");
}

TEST_F(FontLocationsTest, OnlyAFileDirectlyInTheDriverDirectoryIsStoredByItsName) {
    std::filesystem::create_directory(driver_.file("Sub"));
    const std::u16string other = Windows(TempDir().path());
    struct Case {
        std::u16string path;
        std::u16string stored;
    };
    const Case cases[] = {
        {InDriverDirectory("a.tnd"), u"a.tnd"},
        {InDriverDirectory("Sub") + u"\\c.tnd", InDriverDirectory("Sub") + u"\\c.tnd"},
        // The driver directory's text inside another path says nothing of the file.
        {u"\\elsewhere" + DriverDirectory() + u"\\d.tnd",
         u"\\elsewhere" + DriverDirectory() + u"\\d.tnd"},
        {other + u"\\e.tnd", other + u"\\e.tnd"},
        {u"f.tnd", u"f.tnd"},
    };
    // Only the first case loses its directory. A subdirectory, a path that merely contains the
    // driver directory's text, another directory and a bare name are all stored as given.
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WinPath::toPosix(c.path));
        ASSERT_TRUE(SetFontLocationPath(Printer(), 2, Kv(c.path)));
        EXPECT_EQ(Text(u"DiskFonts1"), c.stored);
    }
    // A location outside the table is refused.
    EXPECT_FALSE(SetFontLocationPath(Printer(), kNoFontLocation, u"x.tnd"));
}

TEST_F(FontLocationsTest, TheDriverDirectoryMatchesWithoutRegardToCase) {
    // The platform resolves names without regard to case: an upper-cased directory that
    // exists is the same directory.
    std::u16string upper = DriverDirectory();
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    ASSERT_TRUE(SetFontLocationPath(Printer(), 0, Kv(upper + u"\\x.tnd")));
    EXPECT_EQ(Text(u"ROMAddOnFonts1"), u"x.tnd");
}

TEST_F(FontLocationsTest, MissingPathsReadEmpty) {
    EXPECT_TRUE(GetFontLocationPath(Printer(), 4).isNull());
    EXPECT_TRUE(GetFontLocationPath(Printer(), kNoFontLocation).isNull());
}

TEST_F(FontLocationsTest, DisabledMSDsMissingOrAllOnesReadsZeroForEveryLocation) {
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            SetValue(u"DisabledMSDs", DWORD(0xFFFFFFFF));
        EXPECT_EQ(GetDisabledMSDs(Printer()), 0u);
        for (int i = 0; i < kFontLocationCount; ++i)
            EXPECT_EQ(GetMassStorageDeviceState(Printer(), i), 0u) << pass << " " << i;
    }
}

TEST_F(FontLocationsTest, SettingAStateChangesOnlyItsTwoBits) {
    const DWORD start = 0x000A5A5A;
    struct Case {
        int index;
        DWORD state;
        DWORD value;
    };
    // From 0x000A5A5A, location 4 sits at bits 8–9, holding 2, so state 3 gives 0x000A5B5A.
    // Location 9 sits at bits 18–19, also holding 2, so state 0 clears bit 19 and gives
    // 0x00025A5A. States equal to the current ones leave the value as it was.
    const Case cases[] = {
        {0, 1, 0x000A5A59}, {0, 0, 0x000A5A58}, {4, 3, 0x000A5B5A},
        {6, 1, 0x000A5A5A}, {9, 2, 0x000A5A5A}, {9, 0, 0x00025A5A},
    };
    for (const Case& c : cases) {
        SetValue(u"DisabledMSDs", start);
        ASSERT_TRUE(SetMassStorageDeviceState(Printer(), c.index, c.state));
        EXPECT_EQ(Number(u"DisabledMSDs"), c.value) << c.index;
        EXPECT_EQ(GetMassStorageDeviceState(Printer(), c.index), c.state);
    }
    // kNoFontLocation is refused and reads state 0.
    EXPECT_FALSE(SetMassStorageDeviceState(Printer(), kNoFontLocation, 1));
    EXPECT_EQ(GetMassStorageDeviceState(Printer(), kNoFontLocation), 0u);
}

TEST_F(FontLocationsTest, FindFontLocationPrefersAnEmptyPathThenAFreeState) {
    // No paths: the first of the range.
    EXPECT_EQ(FindFontLocation(Printer(), 6, 9), 6);

    // All four DIMMs have paths: the first whose state is 0 or 2.
    for (const char16_t* name : {u"DIMMFonts1", u"DIMMFonts2", u"DIMMFonts3", u"DIMMFonts4"})
        SetValue(name, u"x.tnd");
    // Locations 6 to 9 get states 1, 3, 2 and 0; location 8 is the first with its low bit clear.
    SetValue(u"DisabledMSDs", DWORD(0x1 << 12 | 0x3 << 14 | 0x2 << 16 | 0x0 << 18));
    EXPECT_EQ(FindFontLocation(Printer(), 6, 9), 8);

    // All in states 1 or 3: none.
    SetValue(u"DisabledMSDs", DWORD(0x1 << 12 | 0x3 << 14 | 0x1 << 16 | 0x3 << 18));
    EXPECT_EQ(FindFontLocation(Printer(), 6, 9), kNoFontLocation);

    // A location without a path comes first, whatever the states say.
    SetValue(u"DIMMFonts4", u"");
    // Location 9 wins though its state is 3, since an empty path ranks ahead of every state.
    EXPECT_EQ(FindFontLocation(Printer(), 6, 9), 9);
}

TEST_F(FontLocationsTest, UpdateMassStorageFontsFlagAnswersWhetherItStoredAChange) {
    struct Step {
        const char16_t* value; // a location path to set, or null
        const char16_t* path;
        DWORD states;
        DWORD answer;
        DWORD stored;
    };
    // A DIMM counts when it has a path and state 0 or 1, and a disk counts when it has a path. The
    // answer is 1 only when the stored flag changes: steps 2, 3 and 4 go from 0 to 1 (answer 1), 1
    // to 1 (answer 0) and 1 to 0 (answer 1).
    const Step steps[] = {
        {nullptr, nullptr, 0, 0, 0},               // nothing, and 0 is what a missing value reads
        {u"DIMMFonts2", u"a.tnd", 2u << 14, 0, 0}, // a switched-off DIMM contributes nothing
        {nullptr, nullptr, 1u << 14, 1, 1},        // in use
        {nullptr, nullptr, 0, 0, 1},               // state 0, a path: bit 1 clear counts too
        {nullptr, nullptr, 3u << 14, 1, 0},
        {u"DiskFonts2", u"d.tnd", 3u << 14, 1, 1}, // a disk counts by its path alone
        {nullptr, nullptr, 3u << 14, 0, 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        if (s.value)
            SetValue(s.value, s.path);
        SetValue(u"DisabledMSDs", s.states);
        EXPECT_EQ(UpdateMassStorageFontsFlag(Printer()), s.answer) << i;
        // value_or(0) counts a missing MassStorageFonts as 0.
        EXPECT_EQ(Number(u"MassStorageFonts").value_or(0), s.stored) << i;
        EXPECT_EQ(IsMassStorageFontsOn(Printer()), s.stored == 1) << i;
    }
}

TEST_F(FontLocationsTest, MassStorageFontsIsOneOnlyForMode1) {
    for (int mode : {1, 0, 2, -1}) {
        // Each call succeeds; only mode 1 stores 1, and 0, 2 and -1 all store 0.
        ASSERT_TRUE(SetMassStorageFontsEnabled(mode, Printer()));
        EXPECT_EQ(Number(u"MassStorageFonts"), mode == 1 ? 1u : 0u) << mode;
    }
}

} // namespace
