#include "fonts/storage/GFontDimmFile.h"
#include "fonts/storage/FontLocations.h"

#include "model/GDeviceFontList.h"

#include "tests/fonts/storage/FontsTestSupport.h"

#include <csignal>
#include <sys/resource.h>

namespace {

// The fixed part of a font's record, as an import or a file hands it to the editor (its
// offsets and first word are the editor's to set).
Bytes Record(const TndFont& font) {
    TndFile file;
    file.fonts = {font};
    const Bytes bytes = file.Build();
    const uint32_t at = Get32(bytes, 32);
    return Bytes(bytes.begin() + at, bytes.begin() + at + 26 + 2 * font.codes.size());
}

class FontDimmFileTest : public FontFilesTest {
protected:
    // Adds the font to the editor under its own name.
    static BOOL Add(GFontDimmFile& dimm, const TndFont& font, const std::u16string& name) {
        const Bytes record = Record(font);
        return dimm.AddEntry(Kv(name), KvWString(font.selection.c_str()), record.data(),
                             record.size());
    }
    // The entries' names in list order (each load puts the file's fonts in front one by one:
    // the reverse of the file's order); Sorted for the set of them.
    static std::vector<std::u16string> Names(GFontDimmFile& dimm) {
        std::vector<std::u16string> names;
        for (const GFontDimmFile::Entry& entry : dimm.Entries())
            names.push_back(Std(entry.name));
        return names;
    }
    static std::vector<std::u16string> Sorted(std::vector<std::u16string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }
    // The file registered for the location, in the driver directory.
    std::string FileOf(int index) { return PosixPath(GetFontLocationPath(Printer(), index)); }
    static std::string PosixPath(const KvWString& path) {
        return platform::WinPath::toPosix(Std(path));
    }
    std::vector<std::string> DriverFiles() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(driver_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A new DIMM at location 6 with Alpha then Beta, committed, and the location in use.
    void MakeDimm() {
        GFontDimmFile dimm(6, Printer());
        DWORD key = 0;
        dimm.ReadData(key);
        TndFont alpha, beta;
        alpha.selection = "\x1B(s0p10h12v0s0b3T";
        beta.selection = "\x1B(s1p12v0s0b4148T";
        beta.codes = {101, 5};
        ASSERT_TRUE(Add(dimm, alpha, u"Alpha"));
        ASSERT_TRUE(Add(dimm, beta, u"Beta"));
        ASSERT_TRUE(dimm.Commit());
        ASSERT_TRUE(SetMassStorageDeviceState(Printer(), 6, kMassStorageInUse));
    }
};

TEST_F(FontDimmFileTest, ANewDimmIsWrittenByteForByte) {
    GFontDimmFile dimm(6, Printer());
    DWORD key = 0;
    EXPECT_EQ(dimm.ReadData(key), nullptr);
    EXPECT_EQ(Std(dimm.Title()), u"New Font DIMM");
    EXPECT_EQ(Std(dimm.Creator()), u"Tarn Wexby Lab");
    // The name comes from the location's template: two characters for the "&&".
    const std::u16string path = Std(dimm.Path());
    const std::string name = platform::WinPath::toPosix(path.substr(path.rfind(u'\\') + 1));
    ASSERT_EQ(name.size(), 12u);
    EXPECT_EQ(name.substr(0, 5), "tqdim");
    EXPECT_EQ(name.substr(7), "1.tnd");
    for (char c : name.substr(5, 2))
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << name;
    EXPECT_EQ(path.substr(0, path.rfind(u'\\')), DriverDirectory());

    TndFont first, second;
    first.name = "First";
    first.weight = 700;
    first.italic = 1;
    second.name = "Second";
    second.codes = {101, 5, 52};
    second.kind = 3;
    second.height = 42;
    ASSERT_TRUE(Add(dimm, first, u"First -Bd -It"));
    ASSERT_TRUE(Add(dimm, second, u"Second"));
    EXPECT_TRUE(dimm.IsModified());
    ASSERT_TRUE(dimm.Commit());
    EXPECT_FALSE(dimm.IsModified());

    // The 40-byte header, the two texts, the records from the front (the last added first),
    // each followed by its name and selection text, and "TND".
    TndFile expected;
    expected.revision = 1;
    expected.title = "New Font DIMM";
    expected.creator = "Tarn Wexby Lab";
    expected.fonts = {second, first};
    const Bytes bytes = ReadBytes(FileOf(6));
    EXPECT_EQ(bytes, expected.Build());
    ASSERT_GE(bytes.size(), 69u);
    EXPECT_EQ(Get32(bytes, 4), 40u + 14 + 15);
    EXPECT_EQ(Get32(bytes, 24), 0x10000u);
    EXPECT_EQ(Get32(bytes, 32), 69u);
    EXPECT_EQ(Get32(bytes, 36), 69u + 32 + 7 + uint32_t(second.selection.size()) + 1);
    EXPECT_EQ(Text(u"DIMMFonts1"), Windows(name));

    // Read back: the reverse order of the addition, names without their suffixes.
    GDeviceFontFile file(Printer(), 6);
    ASSERT_NE(file.Open(key), nullptr);
    std::unique_ptr<GDeviceFontList> list(file.ReadFontList());
    ASSERT_EQ(list->GetEntryCount(), 2u);
    GDeviceFontDescription d;
    list->GetEntry(0, d);
    EXPECT_EQ(std::string(d.Name().data()), "Second");
    list->GetEntry(1, d);
    EXPECT_EQ(std::string(d.Name().data()), "First");
    EXPECT_EQ(list->GetWord(), 1u);
}

TEST_F(FontDimmFileTest, ARewriteKeepsTheFontsAndRaisesTheRevision) {
    MakeDimm();
    const std::string file = FileOf(6);
    for (DWORD revision = 2; revision <= 3; ++revision) {
        GFontDimmFile dimm(6, Printer());
        DWORD key = 0;
        ASSERT_NE(dimm.ReadData(key), nullptr);
        EXPECT_EQ(key, 0x1A6u);
        EXPECT_EQ(FileOf(6), file);
        EXPECT_EQ(Names(dimm), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
        ASSERT_TRUE(dimm.SetEnabled(u"Beta", revision == 2 ? 0 : 1));
        ASSERT_TRUE(dimm.Commit());
        EXPECT_EQ(Get32(ReadBytes(file), 8), revision);
    }
    // Switched off, the font stays in the file but leaves the font list.
    GFontDimmFile dimm(6, Printer());
    ASSERT_TRUE(dimm.SetEnabled(u"Alpha", 0));
    ASSERT_TRUE(dimm.RemoveEntry(u"Beta"));
    EXPECT_FALSE(dimm.RemoveEntry(u"Beta"));
    EXPECT_EQ(dimm.EntryCount(), 1u);
    ASSERT_TRUE(dimm.Commit());
    GDeviceFontFile reader(Printer(), 6);
    DWORD key = 0;
    reader.Open(key);
    std::unique_ptr<GDeviceFontList> list(reader.ReadFontList());
    EXPECT_EQ(list->GetEntryCount(), 0u);
    GFontDimmFile again(6, Printer());
    ASSERT_EQ(again.Entries().size(), 1u);
    EXPECT_FALSE(again.Entries().front().IsEnabled());
}

// The fonts a file holds keep their order through every edit: the printer's font list, read
// from the file, must not turn round each time a font is switched off or added.
TEST_F(FontDimmFileTest, AnEditKeepsTheOrderOfTheFontsAlreadyInTheFile) {
    // The printer's font list, as a job reads it from the file.
    auto listed = [this] {
        std::vector<std::string> names;
        GDeviceFontFile reader(Printer(), 6);
        DWORD key = 0;
        if (!reader.Open(key))
            return names;
        std::unique_ptr<GDeviceFontList> list(reader.ReadFontList());
        for (DWORD i = 0; list && i < list->GetEntryCount(); ++i) {
            GDeviceFontDescription d;
            list->GetEntry(i, d);
            names.push_back(d.Name().data());
        }
        return names;
    };
    MakeDimm();
    const std::vector<std::string> written{"Beta", "Alpha"};
    ASSERT_EQ(listed(), written);
    for (int edit = 0; edit < 3; ++edit) {
        GFontDimmFile dimm(6, Printer());
        EXPECT_EQ(Names(dimm), (std::vector<std::u16string>{u"Alpha", u"Beta"})) << edit;
        dimm.SetTitle(Kv(u"Edit " + std::u16string(1, char16_t(u'0' + edit))));
        ASSERT_TRUE(dimm.Commit());
        EXPECT_EQ(listed(), written) << "after edit " << edit;
    }
    // A new font goes in front of the others, which stay as they were.
    GFontDimmFile dimm(6, Printer());
    ASSERT_TRUE(Add(dimm, TndFont{}, u"Gamma"));
    ASSERT_TRUE(dimm.Commit());
    EXPECT_EQ(listed(), (std::vector<std::string>{"Gamma", "Beta", "Alpha"}));
    GFontDimmFile again(6, Printer());
    ASSERT_TRUE(again.RemoveEntry(u"Beta"));
    ASSERT_TRUE(again.Commit());
    EXPECT_EQ(listed(), (std::vector<std::string>{"Gamma", "Alpha"}));
}

TEST_F(FontDimmFileTest, ALargeFileIsWrittenAnewByteForByte) {
    // Fonts of every text length from short to some hundreds of bytes, with more code
    // words here and there: the written file must not depend on how the fonts lie in memory
    // or on how much the writer guessed the file would hold.
    TndFile file;
    file.revision = 7;
    for (int i = 0; i < 300; ++i) {
        TndFont font;
        font.name =
            "Font " + std::to_string(i) + std::string(size_t(i % 7 == 0 ? 2 * i : i % 5), 'n');
        font.selection = "\x1B(s1p" + std::string(size_t(i % 11 == 0 ? 300 : 1), '9') + "v0s0b" +
                         std::to_string(4000 + i) + "T";
        font.codes.assign(size_t(1 + i % 4), uint16_t(101 + i));
        font.weight = uint16_t(100 * (1 + i % 9));
        file.fonts.push_back(font);
    }
    WriteBytes(driver_.file("large.tnd"), file.Build());
    SetValue(u"DIMMFonts3", u"large.tnd");
    SetValue(u"DisabledMSDs", DWORD(kMassStorageInUse << 16));

    GFontDimmFile dimm(8, Printer());
    ASSERT_EQ(dimm.Entries().size(), file.fonts.size());
    dimm.SetTitle(u"Cartridge");
    ASSERT_TRUE(dimm.Commit());

    // The rewrite holds the fonts in the file's order.
    TndFile expected = file;
    expected.revision = 8;
    EXPECT_EQ(ReadBytes(driver_.file("large.tnd")), expected.Build());
}

TEST_F(FontDimmFileTest, EditsOfNamesThatAreOrAreNotThere) {
    MakeDimm();
    GFontDimmFile dimm(6, Printer());
    // Absent: 0, and the modified flag as it was.
    EXPECT_FALSE(dimm.SetEnabled(u"Gamma", 1));
    EXPECT_FALSE(dimm.IsModified());
    // Present: refused, even before the file's fonts were asked for.
    TndFont font;
    EXPECT_FALSE(Add(dimm, font, u"Alpha"));
    EXPECT_FALSE(dimm.IsModified());
    ASSERT_TRUE(dimm.SetEnabled(u"Beta", 1));
    EXPECT_TRUE(dimm.IsModified());
    EXPECT_FALSE(dimm.SetEnabled(u"Delta", 0));
    EXPECT_TRUE(dimm.IsModified());
    EXPECT_TRUE(dimm.Contains(u"Beta"));
    EXPECT_FALSE(dimm.Contains(u"beta"));
    // A record shorter than its codes say is refused.
    Bytes record = Record(font);
    record.pop_back();
    EXPECT_FALSE(dimm.AddEntry(u"Short", u"", record.data(), record.size()));
}

TEST_F(FontDimmFileTest, ALocationNotInUseGetsANewFile) {
    TndFile old;
    old.fonts = {TndFont{}};
    WriteBytes(driver_.file("old.tnd"), old.Build());
    SetValue(u"DIMMFonts2", u"old.tnd");
    SetValue(u"DisabledMSDs", DWORD(kMassStorageOff << 14));

    GFontDimmFile dimm(7, Printer());
    DWORD key = 0;
    EXPECT_EQ(dimm.ReadData(key), nullptr);
    EXPECT_EQ(dimm.EntryCount(), 0u);
    EXPECT_EQ(Std(dimm.Title()), u"New Font DIMM");
    EXPECT_NE(Std(dimm.Path()), InDriverDirectory("old.tnd"));
    EXPECT_NE(Std(dimm.Path()).find(u"tqdim"), std::u16string::npos);
}

TEST_F(FontDimmFileTest, TheFallbackNameNeverOverwritesAnotherLocationsFile) {
    factory_->noLocationNames = true;
    TndFile other;
    other.fonts = {TndFont{}};
    const Bytes otherBytes = other.Build();
    WriteBytes(driver_.file("tqmsdXXX.dat"), otherBytes);
    SetValue(u"DIMMFonts2", u"tqmsdXXX.dat");

    GFontDimmFile dimm(6, Printer());
    DWORD key = 0;
    dimm.ReadData(key);
    EXPECT_EQ(Std(dimm.Path()), InDriverDirectory("tqmsdXXX.dat"));
    ASSERT_TRUE(Add(dimm, TndFont{}, u"Mine"));
    EXPECT_FALSE(dimm.Commit());
    EXPECT_TRUE(dimm.IsModified());
    EXPECT_EQ(ReadBytes(driver_.file("tqmsdXXX.dat")), otherBytes);
    EXPECT_EQ(Text(u"DIMMFonts1"), std::nullopt);

    // With the name free, the fallback serves.
    SetValue(u"DIMMFonts2", u"");
    ASSERT_TRUE(dimm.Commit());
    EXPECT_EQ(Text(u"DIMMFonts1"), u"tqmsdXXX.dat");
}

TEST_F(FontDimmFileTest, AFailedWriteLeavesTheOldFileAndItsRegistration) {
    MakeDimm();
    const std::string file = FileOf(6);
    const Bytes before = ReadBytes(file);
    const auto registered = Text(u"DIMMFonts1");

    GFontDimmFile dimm(6, Printer());
    ASSERT_TRUE(Add(dimm, TndFont{}, u"Gamma"));
    // A disk that takes no more than 64 bytes of a file.
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit.rlim_cur = 64;
    limit.rlim_max = saved.rlim_max;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const BOOL committed = dimm.Commit();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(committed);
    EXPECT_TRUE(dimm.IsModified());
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(Text(u"DIMMFonts1"), registered);
    for (const std::string& name : DriverFiles())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;

    // Room again: the same edit goes through.
    ASSERT_TRUE(dimm.Commit());
    GFontDimmFile reread(6, Printer());
    EXPECT_EQ(Sorted(Names(reread)), (std::vector<std::u16string>{u"Alpha", u"Beta", u"Gamma"}));
}

TEST_F(FontDimmFileTest, ANewFileThatCannotBeRegisteredIsRemoved) {
    GFontDimmFile dimm(9, Printer());
    ASSERT_TRUE(Add(dimm, TndFont{}, u"Solo"));
    machine::failNext("SetPrinterDataW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(dimm.Commit());
    machine::clearFailures();
    EXPECT_TRUE(DriverFiles().empty());
    EXPECT_EQ(Text(u"DIMMFonts4"), std::nullopt);
}

TEST_F(FontDimmFileTest, AShortHeaderIsCopiedOnlyAsFarAsTheFileHoldsIt) {
    // A directory of 32 bytes and no font, in a file of 40: valid, shorter than the header
    // the editor writes.
    Bytes bytes(40, 0);
    Put32(bytes, 0, 0xABCD1234);
    Put32(bytes, 4, 32);
    Put32(bytes, 8, 7);
    Put32(bytes, 24, 0x20000);
    bytes[32] = 0x5A;
    WriteBytes(driver_.file("short.tnd"), bytes);
    SetValue(u"DIMMFonts3", u"short.tnd");
    SetValue(u"DisabledMSDs", DWORD(kMassStorageInUse << 16));

    GFontDimmFile dimm(8, Printer());
    DWORD key = 0;
    ASSERT_NE(dimm.ReadData(key), nullptr);
    EXPECT_EQ(dimm.DirectoryLength(), 32u);
    dimm.SetTitle(u"Short");
    ASSERT_TRUE(dimm.Commit());
    const Bytes written = ReadBytes(driver_.file("short.tnd"));
    ASSERT_GE(written.size(), 36u);
    EXPECT_EQ(Get32(written, 0), 0xABCD1234u);
    EXPECT_EQ(Get32(written, 8), 8u);
    EXPECT_EQ(Get32(written, 24), 0x20000u);
    EXPECT_EQ(Get32(written, 32), 0u); // beyond what the file held: zero, not its byte 32
    EXPECT_EQ(Get32(written, 28), 0u);
}

// The file's texts are narrow: where the machine's code page lacks Cyrillic they are written
// as the system's conversion makes them, '?' for each letter, and read back so.
TEST_F(FontDimmFileTest, NarrowTextsAreInTheAnsiCodePage) {
    struct Case {
        UINT codePage; // 0: the default machine
        int location;  // a DIMM of its own
        Bytes title, name;
        const char16_t *titleRead, *nameRead;
    } cases[] = {
        {0,
         6,
         {0xCA, 0xE0, 0xF0, 0xF2, 0xE0, 0},
         {0xD8, 0xF0, 0xE8, 0xF4, 0xF2, 0},
         u"\u041a\u0430\u0440\u0442\u0430",
         u"\u0428\u0440\u0438\u0444\u0442"},
        {1252, 7, {'?', '?', '?', '?', '?', 0}, {'?', '?', '?', '?', '?', 0}, u"?????", u"?????"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        if (c.codePage) {
            ASSERT_TRUE(machine::setAnsiCodePage(c.codePage));
        }
        {
            GFontDimmFile dimm(c.location, Printer());
            dimm.SetTitle(u"\u041a\u0430\u0440\u0442\u0430");                         // Карта
            ASSERT_TRUE(Add(dimm, TndFont{}, u"\u0428\u0440\u0438\u0444\u0442 -Bd")); // Шрифт
            ASSERT_TRUE(dimm.Commit());
        }
        const Bytes bytes = ReadBytes(FileOf(c.location));
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), c.title.begin(), c.title.end()),
                  bytes.end());
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), c.name.begin(), c.name.end()),
                  bytes.end());

        SetMassStorageDeviceState(Printer(), c.location, kMassStorageInUse);
        GFontDimmFile dimm(c.location, Printer());
        DWORD key = 0;
        dimm.ReadData(key);
        EXPECT_EQ(Std(dimm.Title()), c.titleRead);
        EXPECT_EQ(Names(dimm), (std::vector<std::u16string>{c.nameRead}));
    }
}

} // namespace
