// The PFM import's call of the font library of the product family, and the check of the
// system's font families after it.
#include "platform/kernel/MessageBox.h"
#include "platform/registry/Profile.h"

#include "tests/fonts/storage/PfmTestSupport.h"
#include "tests/support/TestBinaryDir.h"

namespace {

class FontLibraryTest : public ImportTest {
protected:
    // Strings 13110 to 13112 go into the test services: 13110 names the library to load, and 13111
    // and 13112 become the text and caption of the missing-library notice, as the checks of
    // services_.boxes show.
    void SetUp() override {
        ImportTest::SetUp();
        services_.strings = {
            {13110, u"QUOFNT32.DLL"}, {13111, u"update the driver"}, {13112, u"update needed"}};
    }
    // Every import must end with result 1, so each call also checks that the import went on even
    // when the library was missing or failed.
    std::unique_ptr<GPfmFontImport> Import(const PfmFile& pfm) {
        int result = 0;
        auto import = Run(pfm.Build(), result);
        EXPECT_EQ(result, 1);
        return import;
    }
};

TEST_F(FontLibraryTest, TheLibrarysNameBecomesTheFontsNameAndItsFamilyIsLookedFor) {
    UseLibrary("QUOFNT32.DLL");
    PfmFile pfm;
    pfm.face = "Letter Gothic";
    pfm.points = 14;
    pfm.weight = 700;
    auto import = Import(pfm);
    EXPECT_EQ(Calls(), 1);
    // The library added the point size and installed the family.
    EXPECT_EQ(Std(import->Name()), u"Letter Gothic 14 -Bd");
    EXPECT_EQ(Std(import->StatusText()), u"Letter Gothic 14");
    EXPECT_TRUE(import->IsInstalled());
    EXPECT_EQ(services_.waits, 0);
    EXPECT_TRUE(services_.boxes.empty());

    struct Case {
        const char* family;
        int flags;
        std::u16string name;
        bool installed;
    };
    // The name comes from the library's answer in each case; only IsInstalled depends on the flags
    // and the family check.
    const Case cases[] = {
        {"Other Family", 0, u"Other Family", false}, // named, not installed
        {"Other Family", 1, u"Other Family", true},  // named and installed
        {"Mixed Case", 4, u"Mixed Case", false},     // installed as "MIXED CASE": no match
    };
    for (const Case& c : cases) {
        Answer(0, 0, c.family, c.flags);
        auto named = Import(PfmFile{});
        EXPECT_EQ(Std(named->Name()), c.name) << c.family << " " << c.flags;
        EXPECT_EQ(named->IsInstalled(), c.installed) << c.family << " " << c.flags;
    }
}

TEST_F(FontLibraryTest, TheNameBufferIsReadOnlyWithinItsSize) {
    UseLibrary("QUOFNT32.DLL");
    Answer(0, 0, "ignored", 2); // 128 letters and no zero byte
    auto import = Import(PfmFile{});
    // The name is exactly 128 units long: with no zero byte, reading stops at the buffer's size.
    EXPECT_EQ(Std(import->Name()), std::u16string(128, u'N'));
}

TEST_F(FontLibraryTest, AFailureOfTheLibraryGoesToTheStatusText) {
    UseLibrary("QUOFNT32.DLL");
    // The two numbers reappear in the status text after the PFM's path; 4000000000 exceeds an
    // int's range and is printed as unsigned.
    Answer(-3, 4000000000u, nullptr, 1);
    PfmFile pfm;
    pfm.face = "Courier";
    auto import = Import(pfm);
    EXPECT_EQ(Std(import->StatusText()),
              Windows(files_.file("FONT.PFM")) + u" ( -3 , 4000000000 ) ");
    // On failure the name falls back to the face, nothing is installed, and no notice is raised.
    EXPECT_EQ(Std(import->Name()), u"Courier");
    EXPECT_FALSE(import->IsInstalled());
    EXPECT_TRUE(services_.boxes.empty());
}

TEST_F(FontLibraryTest, ThePointSizeOptionComesFromWinIni) {
    UseLibrary("QUOFNT32.DLL");
    struct Case {
        const char16_t* value;
        int option;
    };
    // nullptr makes WriteProfileStringW delete the value, which reads as 1. Any value but 0, such
    // as 7, also reads as 1.
    const Case cases[] = {{nullptr, 1}, {u"0", 0}, {u"1", 1}, {u"7", 1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteProfileStringW(u"TarnFonts", u"AddPtSizeToName", c.value));
        Import(PfmFile{});
        EXPECT_EQ(LastOption(), c.option) << (c.value ? "set" : "missing");
    }
}

TEST_F(FontLibraryTest, AMissingLibraryOrEntryIsToldOncePerProcess) {
    // No library at all: the import goes on, and the notice shows once.
    for (int i = 0; i < 2; ++i) {
        PfmFile pfm;
        pfm.face = "Courier";
        auto import = Import(pfm);
        EXPECT_EQ(Std(import->Name()), u"Courier");
    }
    // Two imports without a library give one notice; the second import goes on silently.
    ASSERT_EQ(services_.boxes.size(), 1u);
    EXPECT_EQ(services_.boxes[0].text, u"update the driver");
    EXPECT_EQ(services_.boxes[0].caption, u"update needed");
    // 0x10 is MB_ICONERROR.
    EXPECT_EQ(services_.boxes[0].style, 0x10u);

    // A library without the entry, in a new session: once again.
    GPfmFontImport::ResetLibraryNotice();
    UseLibrary("QUOFNTX.DLL");
    services_.strings[0].second = u"QUOFNTX.DLL";
    Import(PfmFile{});
    Import(PfmFile{});
    // The two further imports add only one box, two in all.
    EXPECT_EQ(services_.boxes.size(), 2u);
    EXPECT_EQ(services_.waits, 0);
}

TEST_F(FontLibraryTest, WithoutItsStringTheLibraryIsQuofntm) {
    // With no string 13110 the import loads QUOFNTM.DLL, and one call reaches it.
    services_.strings.clear();
    UseLibrary("QUOFNTM.DLL");
    Import(PfmFile{});
    EXPECT_EQ(Calls(), 1);
}

// The module's own strings and message box, through the services a module without the
// property-sheet framework uses.
TEST_F(FontLibraryTest, TheDefaultServicesUseTheModulesStringsAndMessageBoxes) {
    // Install(nullptr) restores the default services, which take their strings from the module
    // handle set on GOSFactory and show real message boxes. That handle is pointed at the strings
    // module built beside the test binary.
    GFontUIServices::Install(nullptr);
    HMODULE strings = LoadLibraryW(Windows(testBinaryDir() + "/MODSTR.DLL").c_str());
    ASSERT_NE(strings, nullptr);
    GOSFactory::Instance()->SetModuleHandle(strings);

    struct Text {
        UINT id;
        std::u16string text;
    };
    const Text texts[] = {
        {13110, u"QUOFNT32.DLL"},
        {13111, u"\u042d\u0442\u043e\u0442 \u0434\u0440\u0430\u0439\u0432\u0435\u0440 \u043d\u0435 "
                u"\u043c\u043e\u0436\u0435\u0442 \u0443\u0441\u0442\u0430\u043d\u043e\u0432\u0438"
                u"\u0442\u044c \u0441\u0438\u0441\u0442\u0435\u043c\u043d\u044b\u0439 \u0448\u0440"
                u"\u0438\u0444\u0442. \u041f\u043e\u0436\u0430\u043b\u0443\u0439\u0441\u0442\u0430"
                u", \u043e\u0431\u043d\u043e\u0432\u0438\u0442\u0435 \u0434\u0440\u0430\u0439\u0432"
                u"\u0435\u0440 \u0434\u043e \u043f\u043e\u0441\u043b\u0435\u0434\u043d\u0435\u0439 "
                u"\u0432\u0435\u0440\u0441\u0438\u0438, \u043a\u043e\u0442\u043e\u0440\u0443\u044e "
                u"\u043c\u043e\u0436\u043d\u043e \u043f\u043e\u043b\u0443\u0447\u0438\u0442\u044c "
                u"\u043d\u0430 \u0443\u0437\u043b\u0435 Web Tarn."},
        {13112, u"\u041d\u0435\u043e\u0431\u0445\u043e\u0434\u0438\u043c\u043e \u043e\u0431\u043d"
                u"\u043e\u0432\u043b\u0435\u043d\u0438\u0435 \u0434\u0440\u0430\u0439\u0432\u0435"
                u"\u0440\u0430"},
        {13200, u"\u0428\u0440\u0438\u0444\u0442\u044b DIMM 1"},
        {13201, u"\u0428\u0440\u0438\u0444\u0442\u044b DIMM 2"},
        {13202, u"\u0428\u0440\u0438\u0444\u0442\u044b DIMM 3"},
        {13203, u"\u0428\u0440\u0438\u0444\u0442\u044b DIMM 4"},
    };
    GFontUIServices& services = GFontUIServices::Instance();
    for (const Text& t : texts) {
        KvWString text;
        ASSERT_EQ(services.LoadResourceString(t.id, text), 1) << t.id;
        EXPECT_EQ(Std(text), t.text) << t.id;
    }
    KvWString kept = u"kept";
    // An id the module lacks returns 0 and leaves the argument as it was.
    EXPECT_EQ(services.LoadResourceString(13113, kept), 0);
    EXPECT_EQ(Std(kept), u"kept");

    // Resource string 13110 names the library that is asked.
    UseLibrary("QUOFNT32.DLL");
    Import(PfmFile{});
    EXPECT_EQ(Calls(), 1);
    // Freeing the library and deleting its file makes the next import find none, which raises the
    // notice.
    FreeLibrary(library_);
    library_ = nullptr;
    std::filesystem::remove(driver_.file("QUOFNT32.DLL"));

    // Without it: the module's notice, as a real message box.
    machine::clearMessageBoxes();
    Import(PfmFile{});
    const std::vector<machine::MessageBoxRecord> boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The real box takes 13112 as caption and 13111 as text.
    EXPECT_EQ(boxes[0].caption, texts[2].text);
    EXPECT_EQ(boxes[0].text, texts[1].text);
    EXPECT_EQ(boxes[0].style, UINT(MB_ICONERROR));

    // The handle is cleared before the module is freed, so no freed handle stays installed.
    GOSFactory::Instance()->SetModuleHandle(nullptr);
    FreeLibrary(strings);
}

} // namespace
