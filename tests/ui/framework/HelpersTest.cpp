// The helpers of the pages: the resource library and its strings, the media groups, the named
// forms, the tab strip, the version reader and the font manager's entries.
#include "tests/ui/framework/SessionFixture.h"

#include "model/GFormToTrayDatabase.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GTray.h"
#include "model/ModelKeys.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Version.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/User.h"
#include "ui/framework/GFileVersionInfo.h"
#include "ui/framework/GFontEntryRecord.h"
#include "ui/framework/GPaperSizeCheck.h"
#include "ui/framework/GTabStrip.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/UIHelpers.h"

#include <cstring>
#include <map>

namespace {

using namespace uisessiontest;

// Copies exactly length() UTF-16 units, so KvWString results compare and print as std::u16string
// in assertions.
std::u16string Text(const KvWString& text) { return std::u16string(text.data(), text.length()); }

// The library's load count lives in UIHelpers, outside this fixture. TearDown frees it down to
// zero so that a case which stops early does not leave a loaded library for the next one.
class ResourceLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { machine::reset(); }
    void TearDown() override {
        while (UIHelpers::ResourceLoadCount() > 0)
            UIHelpers::FreeResourceLibrary();
        machine::reset();
    }
};

TEST_F(ResourceLibraryTest, TheLibraryIsLoadedOnceAndFreedByTheLastFree) {
    const std::u16string path = BesideProgram("TARNRES.DLL");
    // Both loads return 1 and share one handle. Only the second free, which brings the count to
    // zero, clears the handle.
    EXPECT_EQ(UIHelpers::LoadResourceLibrary(path.c_str()), 1);
    HMODULE first = UIHelpers::GetUIResourceHandle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(UIHelpers::LoadResourceLibrary(path.c_str()), 1);
    EXPECT_EQ(UIHelpers::GetUIResourceHandle(), first);
    UIHelpers::FreeResourceLibrary();
    EXPECT_EQ(UIHelpers::GetUIResourceHandle(), first) << "one load left";
    KvWString text;
    EXPECT_GT(UIHelpers::LoadResourceString(11301, text), 0);
    UIHelpers::FreeResourceLibrary();
    EXPECT_EQ(UIHelpers::GetUIResourceHandle(), nullptr);
    EXPECT_EQ(UIHelpers::ResourceLoadCount(), 0);
}

TEST_F(ResourceLibraryTest, AFailedLoadIsNotCountedAndAFreeAtZeroDoesNothing) {
    // A free at zero keeps the count at 0. The failed load returns 0 and neither counts nor sets a
    // handle, so the later good load starts the count at 1.
    UIHelpers::FreeResourceLibrary();
    EXPECT_EQ(UIHelpers::ResourceLoadCount(), 0);
    EXPECT_EQ(UIHelpers::LoadResourceLibrary(u"NOSUCHRES.DLL"), 0);
    EXPECT_EQ(UIHelpers::ResourceLoadCount(), 0);
    EXPECT_EQ(UIHelpers::GetUIResourceHandle(), nullptr);
    // The next sheet's initialisation still loads it.
    EXPECT_EQ(UIHelpers::LoadResourceLibrary(BesideProgram("TARNRES.DLL").c_str()), 1);
    EXPECT_EQ(UIHelpers::ResourceLoadCount(), 1);
}

TEST_F(ResourceLibraryTest, TheListsTextsAreInTheLibrarysStringTable) {
    ASSERT_EQ(UIHelpers::LoadResourceLibrary(BesideProgram("TARNRES.DLL").c_str()), 1);
    const std::map<UINT, std::u16string> quoted = {
        {11301, u"Яркое"},
        {11302, u"Согласование с экраном"},
        {11351, u"Детальное"},
        {11352, u"Гладкое"},
        {11047, u"Направо, затем вниз"},
        {11048, u"Вниз, затем направо"},
        {11049, u"Налево, затем вниз"},
        {11050, u"Вниз, затем налево"},
        {11032, u"Выкл."},
        {11150, u"(Отсутствует)"},
        {12122, u"600 dpi"},
        {12123, u"300 dpi"},
    };
    // The loader returns the text's length in UTF-16 units. For example, 11032 answers 5 for
    // "Выкл.".
    for (auto& [id, expected] : quoted) {
        KvWString text;
        EXPECT_EQ(UIHelpers::LoadResourceString(id, text), int(expected.size())) << id;
        EXPECT_EQ(Text(text), expected) << id;
    }
    // Every id the maps answer has a text.
    for (UINT id : {11033u, 11040u, 13524u, 13525u, 13623u, 13624u, 13625u, 13626u, 12120u, 12121u,
                    12130u, 12131u, 12132u, 11155u, 11157u, 11158u, 11159u, 13000u, 13005u}) {
        KvWString text;
        EXPECT_GT(UIHelpers::LoadResourceString(id, text), 0) << id;
    }
    // An id with no string returns 0 and also empties the earlier contents, so a caller cannot
    // mistake old text for a result.
    KvWString missing(u"stale");
    EXPECT_EQ(UIHelpers::LoadResourceString(1, missing), 0);
    EXPECT_EQ(missing.length(), 0u);
}

TEST(UIHelpersTest, MediaGroupValues) {
    // Checks every value from -1 to 60. Only 8 through 16, 50 and 52 are groups, so neighbours
    // such as 7, 17, 49 and 51 must answer 0.
    for (SHORT v = -1; v <= 60; ++v) {
        const bool group = (v >= 8 && v <= 16) || v == 50 || v == 52;
        EXPECT_EQ(UIHelpers::IsMediaGroupValue(v), group ? 1 : 0) << v;
    }
}

TEST(UIHelpersTest, CodePageNames) {
    const std::pair<WORD, const char16_t*> rows[] = {
        {0, u"7-bit ASCII"},
        {932, u"Windows, Japan (Shift - JIS X-0208)"},
        {949, u"Windows, Korea (Shift - KSC 5601)"},
        {950, u"Windows, Taiwan (GB5)"},
        {1200, u"Unicode"},
        {1250, u"Windows, Latin-2 (Eastern European)"},
        {1251, u"Windows, Cyrillic (Latin-6?)"},
        {1252, u"Windows, Multilingual"},
        {1253, u"Windows, Greek"},
        {1254, u"Windows, Turkish (Latin-5?)"},
        {1255, u"Windows, Hebrew"},
        {1256, u"Windows, Arabic"},
    };
    for (auto [page, name] : rows) {
        KvWString text;
        EXPECT_EQ(GFileVersionInfo::CodePageName(page, text), 1) << page;
        EXPECT_EQ(Text(text), name);
    }
    // 1257 is not in the table; the lookup answers 0 and empties the stale text.
    KvWString text(u"stale");
    EXPECT_EQ(GFileVersionInfo::CodePageName(1257, text), 0);
    EXPECT_EQ(text.length(), 0u);
}

// --- Named forms ------------------------------------------------------------------------------

// A custom size collection with the named forms at ids from 16390.
class NamedSizes : public GCustomPaperSizes {
public:
    // Answers null for every request. The media is never built by these tests.
    MPersistentObject* MakeMedia(GUISession&, WORD, WORD, WORD) override { return nullptr; }
    // Maps id 16390 + i to kNames[i]; for example, 16392 gives "16K". Any other id answers false
    // and leaves the name unchanged.
    bool EntryName(GUISession&, WORD id, KvWString& name) override {
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (id == 16390 + i) {
                name = KvWString(kNames[i]);
                return true;
            }
        return false;
    }
    // The reverse lookup matches the whole text exactly. On a miss it answers false and leaves the
    // id unchanged.
    bool FindEntry(GUISession&, const KvWString& name, WORD& id) override {
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (Text(name) == kNames[i]) {
                id = WORD(16390 + i);
                return true;
            }
        return false;
    }
    // Seven names at 16390 to 16396. The first six share their text with built-in forms; "My size"
    // does not.
    static constexpr const char16_t* kNames[] = {
        u"Executive (JIS)", u"8K", u"16K", u"Double Post Card", u"B5 (ISO)", u"A6", u"My size"};
};

class NamedFormTest : public SessionTest {};

TEST_F(NamedFormTest, NamedFormsMapBothWaysAndOtherIdsDoNot) {
    NamedSizes sizes;
    // The collection is installed in a shared place that outlives the test. It is cleared again
    // before the end, and the last checks depend on that.
    GUIFeatureServices::Installed().customSizes = &sizes;
    // builtIn[i] is the built-in id for kNames[i]. Traced: 16392 ("16K") resolves to 43, and
    // mapping 43 back gives 16392.
    const WORD builtIn[] = {42, 44, 43, 41, 56, 57};
    for (size_t i = 0; i < std::size(builtIn); ++i) {
        WORD id = WORD(16390 + i);
        UIHelpers::ResolveNamedFormId(id, Session());
        // The name's length is streamed only as failure context.
        EXPECT_EQ(id, builtIn[i]) << Text(KvWString(NamedSizes::kNames[i])).size();
        UIHelpers::MapBuiltInFormToUserId(id, Session());
        EXPECT_EQ(id, 16390 + i);
    }
    WORD own = 16396;
    UIHelpers::ResolveNamedFormId(own, Session());
    EXPECT_EQ(own, 16396) << "a size of another name stays";
    // Built-in id 1 has no named form with a matching text, so mapping sets it to 0. With no
    // custom sizes installed, even 57 maps to 0.
    WORD letter = 1;
    UIHelpers::MapBuiltInFormToUserId(letter, Session());
    EXPECT_EQ(letter, 0);
    GUIFeatureServices::Installed().customSizes = nullptr;
    WORD a6 = 57;
    UIHelpers::MapBuiltInFormToUserId(a6, Session());
    EXPECT_EQ(a6, 0) << "no custom sizes";
    EXPECT_EQ(Session().CustomSizeMedia(16390, 600, 600), nullptr);
}

// --- Tab strip -----------------------------------------------------------------------------------

class TabStripTest : public ::testing::Test {
protected:
    // A top-level STATIC window stands as the dialog, with a child control whose id is 500 at
    // 10,10. The strip is attached by the dialog and that id, and the tab rectangles are in the
    // control's client coordinates.
    void SetUp() override {
        machine::reset();
        dialog_ = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(dialog_, nullptr);
        control_ = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200,
                                   dialog_, reinterpret_cast<HMENU>(500), nullptr, nullptr);
        ASSERT_NE(control_, nullptr);
        strip_.Attach(dialog_, 500);
    }
    void TearDown() override {
        // Destroying the dialog destroys its child control too.
        DestroyWindow(dialog_);
        machine::reset();
    }
    // Measures with DEFAULT_GUI_FONT on a memory DC. The expected tab widths match only if the
    // strip measures with the same font.
    static int Width(const char16_t* text) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SIZE size{};
        GetTextExtentPoint32W(dc, text, int(std::char_traits<char16_t>::length(text)), &size);
        SelectObject(dc, old);
        DeleteDC(dc);
        return size.cx;
    }
    HWND dialog_ = nullptr;
    HWND control_ = nullptr;
    GTabStrip strip_;
};

TEST_F(TabStripTest, TabsAreAsWideAsTheirTextAndFourBlanksAndAtLeast42) {
    const char16_t* names[] = {u"A", u"Первая страница", u"Остальные страницы"};
    for (const char16_t* name : names)
        strip_.AddTab(KvWString(name));
    ASSERT_EQ(strip_.Count(), 3);
    int left = 0;
    for (int i = 0; i < 3; ++i) {
        // Each width is the text plus four spaces, but never under 42. The tabs are laid out from
        // 0, each starting at the previous one's right edge.
        const int expected = std::max(Width(names[i]) + Width(u"    "), 42);
        EXPECT_EQ(strip_.TabWidth(i), expected) << i;
        RECT rect;
        strip_.TabRect(i, rect);
        EXPECT_EQ(rect.left, left);
        EXPECT_EQ(rect.right - rect.left, expected);
        left = rect.right;
    }
    EXPECT_EQ(strip_.TabWidth(0), 42) << "a one-letter tab";
}

TEST_F(TabStripTest, AtMostFiveTabsAndOutOfRangeIndicesChangeNothing) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(strip_.AddTab(KvWString(u"Tab")), i);
    // A sixth add returns 4 and leaves the count at 5.
    EXPECT_EQ(strip_.AddTab(KvWString(u"Sixth")), 4);
    EXPECT_EQ(strip_.Count(), 5);
    KvWString name(u"stale");
    strip_.TabName(5, name);
    EXPECT_EQ(name.length(), 0u);
    strip_.TabName(-1, name);
    EXPECT_EQ(name.length(), 0u);
    // Preset to non-zero values, so the zero right edge shows that an out-of-range index clears
    // the rectangle.
    RECT rect{1, 2, 3, 4};
    strip_.TabRect(5, rect);
    EXPECT_EQ(rect.right, 0);
    strip_.SetTabName(7, KvWString(u"x"));
    strip_.RemoveTab(5);
    EXPECT_EQ(strip_.Count(), 5);
    strip_.SetCurrent(9);
    EXPECT_EQ(strip_.Current(), 0);
}

TEST_F(TabStripTest, RemovingTabsMovesTheLaterOnesAndCurrentFollows) {
    for (const char16_t* name : {u"Один", u"Два", u"Три"})
        strip_.AddTab(KvWString(name));
    // Tab 1 is current when it is removed, so current drops to 0 and "Три" moves from index 2 to
    // 1. Next stops at the last tab and Previous stops at 0.
    strip_.SetCurrent(1);
    strip_.RemoveTab(1);
    EXPECT_EQ(strip_.Current(), 0) << "the current tab went";
    KvWString name;
    strip_.TabName(1, name);
    EXPECT_EQ(Text(name), u"Три");
    strip_.Next();
    EXPECT_EQ(strip_.Current(), 1);
    strip_.Next();
    EXPECT_EQ(strip_.Current(), 1) << "the last tab";
    strip_.Previous();
    strip_.Previous();
    EXPECT_EQ(strip_.Current(), 0);
}

TEST_F(TabStripTest, AClickSelectsTheTabUnderTheCursor) {
    strip_.AddTab(KvWString(u"Один"));
    strip_.AddTab(KvWString(u"Два"));
    RECT second;
    strip_.TabRect(1, second);
    // HitTest reads the cursor, so the point is turned from client to screen coordinates first. At
    // 250,150 the point lies below both tabs, and the last hit, 1, is returned.
    POINT point{second.left + 2, second.top + 2};
    ClientToScreen(control_, &point);
    SetCursorPos(point.x, point.y);
    EXPECT_EQ(strip_.HitTest(), 1);
    point = POINT{250, 150};
    ClientToScreen(control_, &point);
    SetCursorPos(point.x, point.y);
    EXPECT_EQ(strip_.HitTest(), 1) << "outside every tab: unchanged";
}

// --- Version information
// --------------------------------------------------------------------------

TEST(FileVersionInfoTest, TheResourceLibrarysBlockAnswersItsTranslationFixedInfoAndStrings) {
    machine::reset();
    GFileVersionInfo info(BesideProgram("TARNRES.DLL").c_str());
    ASSERT_TRUE(info.IsLoaded());
    EXPECT_EQ(info.TranslationCount(), 1u);
    // The block has one translation. SelectTranslation(1) answers 0 because only index 0 exists.
    EXPECT_EQ(info.Language(), 0x419);
    EXPECT_EQ(info.CodePage(), 1251);
    EXPECT_EQ(info.SelectTranslation(1), 0);
    KvWString name;
    EXPECT_EQ(info.CodePageName(name), 1);
    EXPECT_EQ(Text(name), u"Windows, Cyrillic (Latin-6?)");

    EXPECT_TRUE(info.Is32Bit());
    DWORD words[GFileVersionInfo::kFixedWords];
    ASSERT_EQ(info.FixedInfo(words), 1);
    EXPECT_EQ(words[0], 0xFEEF04BDu) << "the fixed information's signature at byte 40";
    EXPECT_EQ(words[2], (4u << 16) | 3u);
    EXPECT_EQ(words[3], (2u << 16) | 207u);

    GFileVersionInfo::Strings strings;
    info.AllStrings(strings);
    EXPECT_EQ(Text(strings.values[1]), u"Марровинд");
    EXPECT_EQ(Text(strings.values[3]), u"4.3.2.207");
    EXPECT_EQ(Text(strings.values[7]), u"TARNRES.DLL");
    KvWString text;
    EXPECT_EQ(info.ProductVersion(text), 1);
    EXPECT_EQ(Text(text), u"4.3.2.207");
    // A missing value answers 0 and empties the text, as the other lookups do.
    EXPECT_EQ(info.Comments(text), 0) << "no such value";
    EXPECT_EQ(text.length(), 0u);
    EXPECT_EQ(info.LanguageName(text), 1);
    EXPECT_GT(text.length(), 0u);
}

TEST(FileVersionInfoTest, AFileWithoutABlockAndBlocksTooShortAnswerNothing) {
    machine::reset();
    // A file with no block is not loaded. Every query on it answers 0.
    GFileVersionInfo none(u"C:\\nowhere\\missing.dll");
    EXPECT_FALSE(none.IsLoaded());
    KvWString text;
    EXPECT_EQ(none.FileVersion(text), 0);
    DWORD words[GFileVersionInfo::kFixedWords];
    EXPECT_EQ(none.FixedInfo(words), 0);

    // The header of a block whose fixed information would lie past its end.
    BYTE shortBlock[44] = {};
    // Only the length byte is set, to 44. The fixed information would begin at byte 40 and not
    // fit, so FixedInfo answers 0, zeroes words[0] (preset to 7), and finds no translations.
    shortBlock[0] = 44;
    GFileVersionInfo cut;
    cut.SetBlock(shortBlock, sizeof shortBlock);
    EXPECT_TRUE(cut.IsLoaded());
    EXPECT_TRUE(cut.Is32Bit()) << "third word 0";
    words[0] = 7;
    EXPECT_EQ(cut.FixedInfo(words), 0);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(cut.TranslationCount(), 0u);
}

TEST(FontEntryRecordTest, EqualityComparesNamesNumbersAndOptions) {
    GFontEntryRecord a(KvWString(u"Arial"), KvWString(u"Arial Bold"), 1);
    a.SetNumbers(10, 20);
    a.AddOption(KvWString(u"Size"), 12);
    // A copy compares equal. Then one added option, or one changed number (21 for 20), is enough
    // to break equality.
    GFontEntryRecord b = a;
    EXPECT_TRUE(a == b);
    b.AddOption(KvWString(u"Style"), 1);
    EXPECT_FALSE(a == b);
    GFontEntryRecord c = a;
    c.SetNumbers(10, 21);
    EXPECT_FALSE(a == c);
    KvWString name;
    // Options are indexed from 0, so OptionAt(1) is the second one added. Index 2 lies past the
    // count of 2 and answers 0.
    EXPECT_EQ(b.OptionAt(1, name), 1u);
    EXPECT_EQ(Text(name), u"Style");
    EXPECT_EQ(b.OptionAt(2, name), 0u);
    EXPECT_EQ(b.OptionCount(), 2u);
}

} // namespace

namespace {

using namespace uisessiontest;

class PaperSizeCheckTest : public SessionTest {
protected:
    // The capabilities of a printer with trays 1 (Letter), 2 (A4) and 3 (user sizes), of
    // which the list of installed trays names those given. Trays 1 and 2 are a device's, in
    // its model, as a printer's devices hold them; tray 3 stands in the list itself.
    void Trays(std::initializer_list<SHORT> installed) {
        // Tray ids index media by id - 1: tray 1 holds paper 1, tray 2 holds paper 9, and tray 3
        // holds kCustomPaper.
        auto devices = std::make_unique<GAttributeComposite>(keys::kPaperHandlingDevices);
        const WORD media[] = {1, 9, GPaperSizeCheck::kCustomPaper};
        auto newTray = [&media](WORD id) {
            return new GTray("tray", id, 0, 0, -1, -1,
                             new GMedia("m", {100, 100}, {100, 100}, {0, 0}, 0, media[id - 1], 600,
                                        600, keys::kMediaEntry, 0, KvCString(), KvCString()),
                             1001);
        };
        auto* model = new GAttributeComposite(0);
        model->AddChild(newTray(1));
        model->AddChild(newTray(2));
        auto* device =
            new GPaperHandlingDevice("in", GPaperHandlingDevice::kInputDevice, 0, 1, 0, 0, 0);
        EXPECT_TRUE(device->AddModel(1, model));
        devices->AddChild(device);
        devices->AddChild(newTray(3));
        auto list = std::make_unique<GAttributeComposite>(keys::kInstalledTrays);
        for (SHORT tray : installed)
            list->AddChild(std::make_unique<GValueAttribute>(tray, 0));
        MPersistentObject* capabilities = Session().Capabilities();
        // The old entries are removed and deleted before the new ones are added. Repeated calls
        // therefore replace the two lists instead of duplicating them.
        delete capabilities->RemoveChildByKey(keys::kPaperHandlingDevices);
        delete capabilities->RemoveChildByKey(keys::kInstalledTrays);
        capabilities->AddChild(std::move(devices));
        capabilities->AddChild(std::move(list));
    }
};

TEST_F(PaperSizeCheckTest, APaperIsInATrayWhenAnInstalledTrayHoldsIt) {
    GPaperSizeCheck check(&Session());
    struct Case {
        std::vector<SHORT> installed;
        WORD paper;
        int inTray;
    } cases[] = {
        {{1, 2, 3}, 1, 1},  {{1, 2, 3}, 9, 1},  {{1, 2, 3}, 8, 0}, {{2, 3}, 1, 0},
        {{1, 3}, 16390, 1}, {{1, 2}, 16390, 0}, {{}, 1, 0},
    };
    for (const Case& c : cases) {
        // Each case restarts with an empty installed list. It then finds that list by key 978 and
        // fills in its own trays.
        Trays({});
        MPersistentObject* list = Session().Capabilities()->FindByKey(978);
        for (SHORT tray : c.installed)
            list->AddChild(std::make_unique<GValueAttribute>(tray, 0));
        // Traced: paper 1 with only trays 2 and 3 installed answers 0, because tray 1 holds it.
        // 16390 counts as held by tray 3 only while tray 3 is listed.
        EXPECT_EQ(check.IsSizeInTray(c.paper), c.inTray) << "paper " << c.paper;
    }
    delete Session().Capabilities()->RemoveChildByKey(keys::kInstalledTrays);
    // With the installed list removed, the check answers 1 even for paper 8, which no tray holds.
    EXPECT_EQ(check.IsSizeInTray(8), 1) << "no list of installed trays";
}

} // namespace

namespace {

using namespace uisessiontest;

class FormTrayLinksTest : public SessionTest {};

TEST_F(FormTrayLinksTest, LinksAreAllDefaultUntilOneNamesATrayOrAnotherValue) {
    GUISession& session = Session();
    delete session.Settings()->RemoveChildByKey(keys::kFormToTray);
    // With no database the check answers 1. Reset forms also count as default.
    EXPECT_EQ(UIHelpers::FormTrayLinksAllDefault(session), 1) << "no database";
    auto database = std::make_unique<GFormToTrayDatabase>(keys::kFormToTray);
    GFormToTrayDatabase* kept = database.get();
    session.Settings()->AddChild(std::move(database));
    kept->ResetForm(1);
    kept->ResetForm(9);
    EXPECT_EQ(UIHelpers::FormTrayLinksAllDefault(session), 1);
    // One form naming tray 2, even with the default second value, is enough for 0. So is a default
    // tray with a second value of 5.
    kept->SetAssociation(9, 2, GFormToTrayDatabase::kDefaultSecondValue);
    EXPECT_EQ(UIHelpers::FormTrayLinksAllDefault(session), 0) << "a tray";
    kept->ResetForm(9);
    kept->SetAssociation(1, GFormToTrayDatabase::kDefaultTray, 5);
    EXPECT_EQ(UIHelpers::FormTrayLinksAllDefault(session), 0) << "another second value";
}

TEST_F(TabStripTest, ControlTextIsSetOnlyWhenItDiffers) {
    desktop::startMessageLog();
    // Counts only the WM_SETTEXT messages sent to the control, out of everything logged since
    // logging started.
    auto setTexts = [this] {
        int count = 0;
        for (const auto& message : desktop::messageLog())
            count += message.window == control_ && message.message == WM_SETTEXT;
        return count;
    };
    UIHelpers::UpdateControlText(dialog_, 500, KvWString(u"Лоток 2"));
    EXPECT_EQ(setTexts(), 1);
    UIHelpers::UpdateControlText(dialog_, 500, KvWString(u"Лоток 2"));
    EXPECT_EQ(setTexts(), 1) << "the same text is not set again";
    WCHAR text[32] = {};
    GetWindowTextW(control_, text, 32);
    EXPECT_EQ(std::u16string(text), u"Лоток 2");
    // Id 999 matches no control; the call is made only to show that it returns.
    UIHelpers::UpdateControlText(dialog_, 999, KvWString(u"x")); // no such control
    desktop::stopMessageLog();
}

TEST_F(TabStripTest, TheCurrentTabIsOpenTowardThePageAndTheOthersAreClosed) {
    strip_.AddTab(KvWString(u"Один"));
    strip_.AddTab(KvWString(u"Два"));
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HDC dc = CreateCompatibleDC(display);
    // White background, so only what Draw paints differs from it. The memory DC takes the
    // display's format.
    HBITMAP surface = CreateCompatibleBitmap(display, 300, 60);
    DeleteDC(display);
    HGDIOBJ old = SelectObject(dc, surface);
    RECT all{0, 0, 300, 60};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    DRAWITEMSTRUCT item{};
    item.hDC = dc;
    item.rcItem = all;
    // The strip's current tab is still 0, its default, so tab 0 is the one checked as current.
    strip_.Draw(item, 1);

    // GetSysColor is masked to its low 24 bits so it compares equal with what GetPixel returns.
    const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
    const COLORREF light = GetSysColor(COLOR_3DHILIGHT) & 0xFFFFFF;
    RECT current, other;
    strip_.TabRect(0, current);
    strip_.TabRect(1, other);
    EXPECT_EQ(GetPixel(dc, current.left + 4, current.bottom - 1), face) << "open at the bottom";
    EXPECT_EQ(GetPixel(dc, other.left + 4, other.bottom - 1), light) << "closed at the bottom";
    EXPECT_EQ(GetPixel(dc, current.left, current.bottom - 3), light) << "the left edge";
    EXPECT_EQ(GetPixel(dc, current.left + 4, current.top), light) << "the top edge";
    EXPECT_EQ(GetPixel(dc, current.left + 1, current.top + 1), light) << "the corner's diagonal";
    bool text = false;
    // The search stays 3 pixels inside the sides and top and 2 above the bottom, so the edges are
    // not counted. Any pixel other than the face colour counts as drawn text.
    for (int x = current.left + 3; x < current.right - 3 && !text; ++x)
        for (int y = current.top + 3; y < current.bottom - 2 && !text; ++y)
            text = GetPixel(dc, x, y) != face;
    EXPECT_TRUE(text) << "the name is drawn inside the tab";
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);
}

} // namespace
