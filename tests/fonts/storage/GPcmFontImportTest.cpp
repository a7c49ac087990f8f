/*
 * Tests the import of a PCM cartridge. Each PFM packed in the cartridge becomes a font of a DIMM
 * at location 6, and the cartridge's title becomes the DIMM's title. Failures are reported through
 * an error sink, and the temporary PFM copies must be gone afterwards. ErrorLists records every
 * callback in order, so the tests can compare whole lists. The fixture points the temporary
 * directory at its own TempDir, so each test can check that the directory is empty.
 */
#include "fonts/storage/GPcmFontImport.h"
#include "fonts/storage/FontLocations.h"
#include "fonts/storage/GFontDimmFile.h"
#include "fonts/storage/GFontImportErrors.h"
#include "model/GDeviceFontList.h"

#include "tests/fonts/storage/PfmTestSupport.h"

#include <functional>

namespace {

// Keeps one list per callback, so duplicates and the order of reports show up in the assertions.
struct ErrorLists : GFontImportErrors {
    void AddFormatError(const KvWString& file) override { format.push_back(Std(file)); }
    void AddUnsupportedFormat(const KvWString& file) override { unsupported.push_back(Std(file)); }
    void AddFontToInstall(const KvWString& font) override { install.push_back(Std(font)); }
    std::vector<std::u16string> format, unsupported, install;
};

class PcmImportTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        // The PFMs extracted from the cartridge are written here, which lets TempIsEmpty confirm
        // that they were deleted.
        SetValue(u"TempDirectoryLocation", Windows(temp_.path()));
    }
    // Imports the cartridge into a new DIMM at location 6.
    int Import(const Bytes& pcm, GFontDimmFile& dimm, ErrorLists& errors) {
        // The cartridge is always named CART.PCM, which is the name the error lists are expected
        // to hold.
        GPcmFontImport import(Kv(Picked(pcm, "CART.PCM")), Printer(), dimm, &errors);
        const int result = import.Import();
        // The title is copied before the import object goes out of scope.
        title_ = Std(import.Title());
        return result;
    }
    static PfmFile Font(const std::string& face) {
        PfmFile pfm;
        pfm.face = face;
        return pfm;
    }
    bool TempIsEmpty() { return std::filesystem::is_empty(temp_.path()); }

    TempDir temp_;
    std::u16string title_;
};

TEST_F(PcmImportTest, EveryPfmOfTheCartridgeBecomesAFontOfTheDimm) {
    PcmFile pcm;
    pcm.title = "Office Cartridge";
    pcm.pfms = {Font("Alpha").Build(), Font("Beta").Build(), Font("Gamma").Build()};
    GFontDimmFile dimm(6, Printer());
    DWORD key = 0;
    // The key read here is the one that opens the committed device font file further down.
    dimm.ReadData(key);
    ErrorLists errors;
    ASSERT_EQ(Import(pcm.Build(), dimm, errors), 1);
    EXPECT_EQ(title_, u"Office Cartridge");
    EXPECT_EQ(Std(dimm.Title()), u"Office Cartridge");
    EXPECT_EQ(dimm.EntryCount(), 3u);
    for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"})
        EXPECT_TRUE(dimm.Contains(name));
    // Without the font library no face is installed.
    EXPECT_EQ(errors.install, (std::vector<std::u16string>{u"Alpha", u"Beta", u"Gamma"}));
    EXPECT_TRUE(errors.format.empty());
    EXPECT_TRUE(TempIsEmpty());
    // Reading the committed file back through GDeviceFontFile shows that all three entries were
    // written, not just held in memory.
    ASSERT_TRUE(dimm.Commit());
    GDeviceFontFile file(Printer(), 6);
    file.Open(key);
    EXPECT_EQ(std::unique_ptr<GDeviceFontList>(file.ReadFontList())->GetEntryCount(), 3u);
}

TEST_F(PcmImportTest, FailingMembersGoToTheErrorLists) {
    UseLibrary("QUOFNTM.DLL"); // the library's name without its resource string
    PfmFile unusable = Font("Unusable");
    // This member stays readable, but its selection text cannot be used.
    unusable.selection = "none";
    Bytes faceless = Font("Faceless").Build();
    // Offset 105 holds the face name's offset; pointing it 100 bytes past the member's end makes
    // the member unreadable.
    Put32(faceless, 105, uint32_t(faceless.size() + 100));
    PcmFile pcm;
    pcm.pfms = {Font("Good").Build(), unusable.Build(), faceless};
    GFontDimmFile dimm(6, Printer());
    ErrorLists errors;
    ASSERT_EQ(Import(pcm.Build(), dimm, errors), 1);
    EXPECT_EQ(dimm.EntryCount(), 1u);
    EXPECT_TRUE(dimm.Contains(u"Good 12"));
    // Each kind of failure reports the cartridge's name once, even though it comes from one of its
    // members.
    EXPECT_EQ(errors.unsupported, (std::vector<std::u16string>{u"CART.PCM"}));
    EXPECT_EQ(errors.format, (std::vector<std::u16string>{u"CART.PCM"}));
    // With the library loaded, no face is reported as still to be installed.
    EXPECT_TRUE(errors.install.empty());
    // Only the library's font files are left of the temporary PFMs.
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path()))
        EXPECT_EQ(entry.path().extension(), ".ttf") << entry.path();
}

TEST_F(PcmImportTest, DamagedCartridgesEndTheirImportInsideTheFile) {
    const Bytes one = Font("One").Build(), two = Font("Two").Build();
    PcmFile pcm;
    pcm.pfms = {one, two};
    const Bytes good = pcm.Build();
    // The second member follows the 16-byte header and the first member, and its size is the
    // 16-bit field 2 bytes into it.
    const size_t second = 16 + one.size();
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int result;
        DWORD fonts;
        std::u16string title;
    };
    // Each case damages a copy of the good cartridge. A bad member is dropped while the one before
    // it stays, and a bad area or title is tolerated. Only a first member or a header past the
    // file ends with result 0. The title and its zero byte end the file, so cutting 8 of those 17
    // bytes leaves the 9 characters "Office Ca".
    const Case cases[] = {
        {"as built", [](Bytes&) {}, 1, 2, u"Office Cartridge"},
        {"a member of size 0", [&](Bytes& b) { Put16(b, second + 2, 0); }, 1, 1,
         u"Office Cartridge"},
        {"a member shorter than a PFM", [&](Bytes& b) { Put16(b, second + 2, 116); }, 1, 1,
         u"Office Cartridge"},
        {"a member past the area",
         [&](Bytes& b) { Put16(b, second + 2, uint32_t(two.size() + 1)); }, 1, 1,
         u"Office Cartridge"},
        {"an area past the file", [&](Bytes& b) { Put32(b, 4, 0xFFFFFF00); }, 1, 2,
         u"Office Cartridge"},
        {"the first member past the file", [](Bytes& b) { Put32(b, 12, 0xFFFFFF00); }, 0, 0,
         u"Office Cartridge"},
        {"a title past the file", [](Bytes& b) { Put32(b, 8, 0xFFFFFFF0); }, 1, 2, u""},
        {"a title cut by the file's end", [](Bytes& b) { b.resize(b.size() - 8); }, 1, 2,
         u"Office Ca"},
        {"no header", [](Bytes& b) { b.resize(15); }, 0, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.damage(bytes);
        GFontDimmFile dimm(6, Printer());
        DWORD key = 0;
        dimm.ReadData(key);
        // The title is taken before the import, so the test can show that an untitled cartridge
        // leaves it unchanged.
        const std::u16string before = Std(dimm.Title());
        ErrorLists errors;
        EXPECT_EQ(Import(bytes, dimm, errors), c.result);
        EXPECT_EQ(dimm.EntryCount(), c.fonts);
        EXPECT_EQ(title_, c.title);
        // An untitled cartridge leaves the DIMM's title as it was.
        if (c.result && c.title.empty()) {
            EXPECT_EQ(Std(dimm.Title()), before);
        }
        // The temporary PFMs are removed in every case, including the failed ones.
        EXPECT_TRUE(TempIsEmpty());
    }
}

} // namespace
