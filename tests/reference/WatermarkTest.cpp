// The watermark the module draws into the application's pages on the reference printer: the
// choice at the start of a document, the angle from the page's proportions, the colour and
// shade, the text centred on the page between the two bracketing escapes, the first-page-only
// placement, and the default entries a printer is set up with.
#include "tests/reference/UIDriverFixture.h"

#include "model/GAttributeComposite.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "platform/gdi/GdiMachine.h"
#include "platform/kernel/Crt.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace uidrivertest;

// The escape number of the watermark's bracketing calls. Brackets keeps only the printer escapes
// sent under this number and skips every other escape the context records.
constexpr int kWatermarkEscape = 0x303EB8ED;

// One watermark entry's settings. Each test starts from these defaults: "Tilted" is the name
// Select looks up, and angle mode 1 on SetUp's 2000 x 1000 page gives the 260 escapement of the
// first angle case.
struct EntryValues {
    const char* name = "Tilted";
    const char* text = "DRAFT";
    const char* face = "Arial";
    SHORT style = 1;
    SHORT points = 40;
    SHORT angleMode = 1;
    SHORT customAngle = 0;
    SHORT red = 0, green = 0, blue = 0;
    SHORT level = 200;
};

// Builds an entry under key 380 with one child per setting, in the order shown. Keys 387 and 392
// are always written as 0, whatever the values hold. Add hands the returned entry to the watermark
// list.
GAttributeComposite* Entry(const EntryValues& v) {
    auto* entry = new GAttributeComposite(380);
    entry->AddChild(new GStringAttribute(v.name, 384));
    entry->AddChild(new GStringAttribute(v.text, 385));
    entry->AddChild(new GStringAttribute(v.face, 386));
    entry->AddChild(new GValueAttribute(0, 387));
    entry->AddChild(new GValueAttribute(v.style, 388));
    entry->AddChild(new GValueAttribute(v.points, 390));
    entry->AddChild(new GValueAttribute(0, 392));
    entry->AddChild(new GValueAttribute(v.angleMode, 393));
    entry->AddChild(new GValueAttribute(v.customAngle, 394));
    entry->AddChild(new GValueAttribute(v.red, 398));
    entry->AddChild(new GValueAttribute(v.green, 399));
    entry->AddChild(new GValueAttribute(v.blue, 400));
    entry->AddChild(new GValueAttribute(v.level, 403));
    return entry;
}

class WatermarkTest : public ReferenceDriverTest {
protected:
    // The order is needed. The locale is set before MakeDriver, and LoadSettings must answer 1
    // before the document settings, and the watermark list inside them, can be looked up.
    void SetUp() override {
        ReferenceDriverTest::SetUp();
        // The default machine's code page, as the module's runtime takes it when it loads.
        crt_setlocale(CRT_LC_CTYPE, ".ACP");
        driver_ = &MakeDriver(admin_);
        ASSERT_EQ(driver_->LoadSettings(nullptr), 1);
        state_ = driver_->GetDocumentSettings();
        ASSERT_NE(state_, nullptr);
        list_ = state_->FindByKey(keys::kWatermarks);
        ASSERT_NE(list_, nullptr);
        // A page of 2,000 x 1,000 device units: 200 x 100 mm at 254 dots per inch.
        DEVMODEW page{};
        page.dmSize = sizeof(DEVMODEW);
        page.dmPaperSize = 0;
        page.dmPaperWidth = 2000;
        page.dmPaperLength = 1000;
        page.dmPrintQuality = 254;
        page.dmYResolution = 254;
        // The asserts that follow make sure the context really has the requested size. The angle
        // and centring expectations below are all worked from 2000 and 1000.
        dc_ = CreateDCW(u"WINSPOOL", u"Office", nullptr, &page);
        ASSERT_NE(dc_, nullptr);
        ASSERT_EQ(GetDeviceCaps(dc_, HORZRES), 2000);
        ASSERT_EQ(GetDeviceCaps(dc_, VERTRES), 1000);
    }
    void TearDown() override {
        DeleteDC(dc_);
        ReferenceDriverTest::TearDown();
    }

    // Selects the watermark of that name, placed on every page (0) or the first only (1).
    void Select(const char* name, SHORT placement = 0, SHORT type = 0, SHORT greyscale = 0) {
        // Placement, type and greyscale are written together. The no-watermark test shows that a
        // placement of 2 or a type of 1 leaves the mode at 0. Select must come before
        // StartDocument, because the mode is read after the document starts.
        ASSERT_TRUE(SetValueOf(state_, keys::kWatermarkPlacement, placement));
        ASSERT_TRUE(SetValueOf(state_, keys::kWatermarkType, type));
        ASSERT_TRUE(SetValueOf(state_, keys::kWatermarkGrayscale, greyscale));
        auto* selected = FindSetting<GStringAttribute>(state_, keys::kWatermarkName);
        ASSERT_NE(selected, nullptr);
        selected->SetValue(KvCString(name));
    }
    void Add(const EntryValues& values) { list_->AddChild(Entry(values)); }
    // A page of the document: what its end answered.
    int Page() {
        // The start of the page must answer 1. What is returned is the end-page answer, which
        // every test expects to be 1 whether or not a watermark was drawn.
        EXPECT_EQ(
            driver_->DocumentEvent(admin_, dc_, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr),
            1);
        return driver_->DocumentEvent(admin_, dc_, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr);
    }
    // The start-of-document event must answer 0. After it, GetWatermarkMode reports 0 when nothing
    // will be drawn, 1 for the first page only and 2 for every page, as the tests check.
    void StartDocument() {
        EXPECT_EQ(
            driver_->DocumentEvent(admin_, dc_, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr),
            0);
    }
    // The watermark escapes sent so far: their phases, and the colour of each.
    std::vector<std::vector<DWORD>> Brackets() {
        // Each matching escape's input is read as whole 32-bit words, and any bytes past a
        // multiple of four are dropped. For example, a 12-byte input gives three words such as
        // {0xCFC14712, 1, colour}. Escapes add up over every document on the same context.
        std::vector<std::vector<DWORD>> found;
        for (const machine::GdiEscape& sent : machine::printerEscapes(dc_)) {
            if (sent.escape != kWatermarkEscape)
                continue;
            std::vector<DWORD> words(sent.input.size() / 4);
            std::memcpy(words.data(), sent.input.data(), words.size() * 4);
            found.push_back(words);
        }
        return found;
    }

    // driver_ comes from MakeDriver, state_ is its document settings, and list_ is the watermark
    // list inside state_. Add appends to list_, and the angle test empties it before each case.
    GUIDriver* driver_ = nullptr;
    MPersistentObject* state_ = nullptr;
    MPersistentObject* list_ = nullptr;
    HDC dc_ = nullptr;
};

TEST_F(WatermarkTest, TheAngleFollowsThePagesProportions) {
    // Escapement is in tenths of a degree. Mode 2 gives 900, mode 4 takes the custom angle times
    // ten (45 gives 450), and modes 0 and 9 give 0 even with a custom angle of 30.
    struct Case {
        SHORT angleMode;
        SHORT customAngle;
        LONG escapement;
    };
    // atan(1000 / 2000) is 26.57 degrees: cut to 26, and 333 along the falling diagonal.
    const Case cases[] = {{1, 0, 260},  {3, 0, 3330}, {2, 0, 900},
                          {4, 45, 450}, {0, 0, 0},    {9, 30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angleMode);
        // The list is cleared so that only one "Tilted" entry exists, and the document is started
        // again, so each case's watermark is rebuilt from its own angle mode.
        list_->RemoveAllChildren();
        EntryValues values;
        values.angleMode = c.angleMode;
        values.customAngle = c.customAngle;
        Add(values);
        Select("Tilted");
        StartDocument();
        EXPECT_EQ(driver_->GetWatermarkMode(), 2u);
        EXPECT_EQ(Page(), 1);
        ASSERT_NE(driver_->GetWatermark(), nullptr);
        EXPECT_EQ(driver_->GetWatermark()->font.lfEscapement, c.escapement);
        EXPECT_EQ(driver_->GetWatermark()->font.lfOrientation, c.escapement);
        // 40 points at 254 dots per inch.
        EXPECT_EQ(driver_->GetWatermark()->font.lfHeight, -MulDiv(40, 254, 72));
        EXPECT_EQ(driver_->GetWatermark()->font.lfWeight, 700);
    }
}

TEST_F(WatermarkTest, TheTextIsCentredBetweenTheBracketingEscapes) {
    EntryValues values;
    values.angleMode = 0;
    values.red = 1;
    values.level = 200;
    Add(values);
    Select("Tilted");
    StartDocument();
    ASSERT_EQ(Page(), 1);
    const GWatermarkDescription* mark = driver_->GetWatermark();
    ASSERT_NE(mark, nullptr);

    // The text's extent in the watermark's font on the page.
    const int saved = SaveDC(dc_);
    // The extent is measured with a font made from the watermark's own LOGFONT on the same
    // context. The context is restored and the font deleted before anything is compared, so the
    // measurement leaves nothing selected.
    HFONT font = CreateFontIndirectW(&mark->font);
    SelectObject(dc_, font);
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"DRAFT", 5, &extent));
    RestoreDC(dc_, saved);
    DeleteObject(font);
    ASSERT_GT(extent.cx, 0);
    // Integer division. For example, a text 731 units wide gives x = (2000 - 731) / 2 = 634.
    EXPECT_EQ(mark->x, (2000 - extent.cx) / 2);
    EXPECT_EQ(mark->y, (1000 - extent.cy) / 2);
    EXPECT_EQ(mark->positioned, 0u) << "every page is measured again";

    // With red on at level 200, the channel that is on is 255 and the others take the level. The
    // colour is checked both in the description and as the third word of each bracket, whose
    // second word is 1 in the first bracket and 0 in the second.
    const DWORD red = RGB(255, 200, 200);
    EXPECT_EQ(mark->colour, red);
    EXPECT_EQ(Brackets(),
              (std::vector<std::vector<DWORD>>{{0xCFC14712, 1, red}, {0xCFC14712, 0, red}}));
    // The text went out between them, and the context is as it was.
    bool drawn = false;
    for (const machine::GdiCall& call : machine::printerCalls(dc_))
        drawn = drawn || call.function == "ExtTextOutW";
    EXPECT_TRUE(drawn);
    EXPECT_EQ(GetBkMode(dc_), OPAQUE);
    EXPECT_EQ(GetTextColor(dc_), RGB(0, 0, 0));
}

TEST_F(WatermarkTest, FirstPageOnlyDrawsOnTheFirstPage) {
    // Placement 1 gives mode 1. All three pages end with 1, but only the first draws, so there are
    // two brackets. The second document counts its pages anew, so its first page adds two more,
    // making four.
    Add(EntryValues{});
    Select("Tilted", 1);
    StartDocument();
    EXPECT_EQ(driver_->GetWatermarkMode(), 1u);
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(Page(), 1) << page;
    EXPECT_EQ(Brackets().size(), 2u) << "one bracket pair, on page 1";
    // The next document counts its pages anew.
    StartDocument();
    EXPECT_EQ(Page(), 1);
    EXPECT_EQ(Brackets().size(), 4u);
}

TEST_F(WatermarkTest, ADocumentWithoutAWatermarkDrawsNothingAndItsPagesSucceed) {
    Add(EntryValues{});
    struct Case {
        const char* name;
        SHORT placement;
        SHORT type;
    };
    const Case cases[] = {
        {"Nobody", 0, 0}, // the name matches no entry
        {"", 0, 0},       // no name: the empty first entry stands for no watermark
        {"Tilted", 2, 0}, // placement off
        {"Tilted", 0, 1}, // another kind of watermark
    };
    // The cases run one after another on the same context and the same entry, so an empty Brackets
    // at the end shows that none of the four documents drew.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.name, c.placement, c.type);
        StartDocument();
        EXPECT_EQ(driver_->GetWatermarkMode(), 0u);
        EXPECT_EQ(Page(), 1);
    }
    EXPECT_TRUE(Brackets().empty());
}

// The channels that are on become 255 and the others take the level; none on or all on gives plain
// grey at the level. At level 255 the off channels are 232, as the first case pins. With
// greyscale, all three take the level, whatever the flags.
TEST_F(WatermarkTest, TheColourComesFromTheLevelAndTheColoursThatAreOn) {
    struct Case {
        LONG level, red, green, blue;
        bool greyscale;
        COLORREF colour;
    };
    const Case cases[] = {
        {255, 1, 0, 0, false, RGB(255, 232, 232)}, {200, 1, 0, 0, false, RGB(255, 200, 200)},
        {200, 1, 1, 0, false, RGB(255, 255, 200)}, {200, 0, 1, 0, false, RGB(200, 255, 200)},
        {200, 0, 1, 1, false, RGB(200, 255, 255)}, {200, 0, 0, 1, false, RGB(200, 200, 255)},
        {200, 1, 0, 1, false, RGB(255, 200, 255)}, {200, 0, 0, 0, false, RGB(200, 200, 200)},
        {200, 1, 1, 1, false, RGB(200, 200, 200)}, {120, 1, 0, 0, true, RGB(120, 120, 120)},
        {255, 0, 9, 0, true, RGB(255, 255, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GUIDriver::WatermarkColour(c.level, c.red, c.green, c.blue, c.greyscale),
                  c.colour)
            << c.level << " " << c.red << c.green << c.blue << " " << c.greyscale;

    // The document's greyscale choice reaches the entry's colour.
    EntryValues values;
    values.blue = 1;
    values.level = 90;
    Add(values);
    // The fourth argument turns greyscale on for the document, so a blue entry at level 90 comes
    // out grey 90.
    Select("Tilted", 0, 0, 1);
    StartDocument();
    ASSERT_NE(driver_->GetWatermark(), nullptr);
    EXPECT_EQ(driver_->GetWatermark()->colour, RGB(90, 90, 90));
}

// The face name is 40 characters long. LOGFONT's face field holds 32 units including the
// terminator, so 31 are kept, and the page still succeeds.
TEST_F(WatermarkTest, ALongFaceNameIsCutToTheFontsField) {
    EntryValues values;
    const std::string face(40, 'F');
    values.face = face.c_str();
    Add(values);
    Select("Tilted");
    StartDocument();
    ASSERT_NE(driver_->GetWatermark(), nullptr);
    const std::u16string kept(driver_->GetWatermark()->font.lfFaceName);
    EXPECT_EQ(kept, std::u16string(31, u'F'));
    EXPECT_EQ(Page(), 1);
}

TEST_F(WatermarkTest, APrinterIsSetUpWithFourDefaultWatermarks) {
    // On an empty list this adds four entries. Every colour key takes the shade level, which falls
    // back to 224 when the configuration has none. The first entry has an empty name and a fixed
    // text; each of the others carries the same non-empty string as both name and text.
    driver_->CreateDefaultWatermarks(state_);
    const std::vector<MPersistentObject*> entries = ChildrenOf(list_);
    ASSERT_EQ(entries.size(), 4u);
    const SHORT level = ValueOr(driver_->GetConfiguration(), keys::kWatermarkShade, 224);
    const SHORT sizes[] = {99, 50, 100, 50};
    const SHORT styles[] = {0, 1, 1, 1};
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i]->Key(), 380u);
        EXPECT_EQ(ValueOr(entries[i], 390, 0), sizes[i]);
        EXPECT_EQ(ValueOr(entries[i], 388, -1), styles[i]);
        EXPECT_EQ(ValueOr(entries[i], 393, 0), 1);
        EXPECT_EQ(ValueOr(entries[i], 387, 0), 204) << "the resource library's code page 1251";
        for (uint32_t key : {398u, 399u, 400u, 403u})
            EXPECT_EQ(ValueOr(entries[i], key, 0), level);
        EXPECT_EQ(std::string(FindSetting<GStringAttribute>(entries[i], 386)->GetValue().data()),
                  "Arial");
    }
    EXPECT_EQ(FindSetting<GStringAttribute>(entries[0], 384)->GetValue().length(), 0u);
    EXPECT_EQ(
        KvWString(FindSetting<GStringAttribute>(entries[0], 385)->GetValue(), KvWString::multiByte),
        KvWString(u" (\u043e\u0442\u0441\u0443\u0442\u0441\u0442\u0432\u0443\u0435\u0442)"));
    for (size_t i = 1; i < entries.size(); ++i) {
        const KvCString name = FindSetting<GStringAttribute>(entries[i], 384)->GetValue();
        EXPECT_NE(name.length(), 0u);
        EXPECT_EQ(name, FindSetting<GStringAttribute>(entries[i], 385)->GetValue());
    }
    // A list with entries is left alone.
    driver_->CreateDefaultWatermarks(state_);
    EXPECT_EQ(ChildrenOf(list_).size(), 4u);
}

} // namespace
