// Watermarks: the default list and its faces, the shared state, the value tables, dialog
// 5000 driven as a person would (its list, text, angle, size and font), and the watermark
// controls of the effects page.
#include "tests/ui/pages/PageFixture.h"

#include "model/GAttributeComposite.h"
#include "model/GOsVersionInfo.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Crt.h"
#include "platform/store/Machine.h"
#include "platform/ui/Styles.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GModalDialog.h"
#include "ui/pages/GSamplePage.h"
#include "ui/pages/GWatermarkFeature.h"
#include "ui/pages/GWatermarkWrappers.h"
#include "winnt40/GWatermarkDefaults.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace pagetest;
using WF = GWatermarkFeature;

// Converts narrow text of the given code page to UTF-16 through MultiByteToWideChar, writing at
// most 127 wide characters. When the call fails it returns 0, and a text too long for the buffer
// also fails, so both give an empty string instead of a negative length.
std::u16string Decoded(const KvCString& text, UINT codePage) {
    WCHAR wide[128] = {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.length()), wide, 127);
    return std::u16string(wide, wide + (n > 0 ? n : 0));
}

std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? std::string(1, char(c)) : "\\u" + std::to_string(unsigned(c));
    return out;
}

TEST(WatermarkDefaultsTest, FacesAndCharacterSetsFollowTheCodePageAndTheOsFamily) {
    // Each case holds a code page, the OS family value passed to FontFor, and the character set
    // and face expected back. Only some code pages give a different face for family 1 than for
    // family 2. Code pages 1200 and 1252 expect character set 0, while 437 and 0 expect 255.
    struct Case {
        WORD codePage;
        DWORD family;
        BYTE charSet;
        const char16_t* face;
    } cases[] = {
        {1251, 2, 204, u"Arial Cyr"},
        {1251, 1, 204, u"Arial"},
        {1250, 2, 238, u"Arial CE"},
        {1250, 1, 238, u"Arial"},
        {932, 2, 128, u"\uFF2D\uFF33 \u660E\u671D"},
        {932, 1, 128, u"\uFF2D\uFF33 \uFF30\u660E\u671D"},
        {936, 2, 134, u"\u5B8B\u4F53"},
        {936, 1, 134, u"\u5B8B\u4F53"},
        {949, 2, 129, u"\uBC14\uD0D5\uCCB4"},
        {949, 1, 129, u"\uBC14\uD0D5"},
        {950, 2, 136, u"\u7D30\u660E\u9AD4"},
        {950, 1, 136, u"\u65B0\u7D30\u660E\u9AD4"},
        {874, 2, 222, u"Arial"},
        {1253, 2, 161, u"Arial"},
        {1254, 2, 162, u"Arial"},
        {1255, 2, 177, u"Arial"},
        {1256, 2, 178, u"Arial"},
        {1257, 2, 186, u"Arial"},
        {1361, 2, 130, u"Arial"},
        {1200, 2, 0, u"Arial"},
        {1252, 2, 0, u"Arial"},
        {437, 2, 255, u"Arial"},
        {0, 1, 255, u"Arial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code page " << c.codePage << ", family " << c.family);
        const GDefaultWatermarkFont font = WatermarkDefaults::FontFor(c.codePage, c.family);
        EXPECT_EQ(font.charSet, c.charSet);
        // The East Asian faces are stored in their own code page, the others are plain 7-bit.
        const bool eastAsian = c.codePage >= 932 && c.codePage <= 950;
        // The range test covers 932, 936, 949 and 950, the only table rows in that span. Every
        // other face is decoded as 1252 before both sides are turned into escape keys.
        EXPECT_EQ(Utf8(Decoded(font.face, eastAsian ? c.codePage : 1252)), Utf8(c.face));
    }
}

TEST(WatermarkValuesTest, StylesShadesAndColoursMapBothWays) {
    // Ids 11061 to 11064 map to style values 0 to 3 and back. An id outside that range, such as
    // 11067, falls back to style 0.
    for (UINT id = 11061; id <= 11064; ++id) {
        EXPECT_EQ(WF::StyleValue(id), SHORT(id - 11061));
        EXPECT_EQ(WF::StyleIdOf(SHORT(id - 11061)), id);
    }
    EXPECT_EQ(WF::StyleValue(11067), 0);
    // Shade ids run from 11089 upward, one per entry. The values fall from 255 to 0, first by 31
    // and then in steps of 32.
    const SHORT shades[] = {255, 224, 192, 160, 128, 96, 64, 32, 0};
    for (UINT i = 0; i < std::size(shades); ++i) {
        EXPECT_EQ(WF::ShadeValue(11089 + i), shades[i]) << 11089 + i;
        EXPECT_EQ(WF::ShadeIdOf(shades[i]), 11089 + i) << shades[i];
    }
    // Unknown ids give shade 224. A shade missing from the table maps to the id of 224:
    // ShadeIdOf(100) gives 11090, whose value is 224.
    EXPECT_EQ(WF::ShadeValue(11067), 224);
    EXPECT_EQ(WF::ShadeIdOf(100), 11090u);
    // Each colour id has an RGB triple and a swatch COLORREF. The swatch's byte order is
    // 0x00BBGGRR, so pure red 255,0,0 has swatch 0x0000FF and blue 0,0,255 has 0xFF0000.
    struct Colour {
        UINT id;
        SHORT r, g, b;
        COLORREF swatch;
    } colours[] = {
        {11083, 255, 0, 0, 0x0000FF}, {11084, 255, 255, 0, 0x00FFFF},
        {11085, 0, 255, 0, 0x00FF00}, {11086, 0, 255, 255, 0xFFFF00},
        {11087, 0, 0, 255, 0xFF0000}, {11088, 255, 0, 255, 0xFF00FF},
    };
    for (const Colour& c : colours) {
        const WF::Rgb rgb = WF::ColourValue(c.id);
        EXPECT_EQ(rgb.red, c.r) << c.id;
        EXPECT_EQ(rgb.green, c.g) << c.id;
        EXPECT_EQ(rgb.blue, c.b) << c.id;
        EXPECT_EQ(WF::ColourIdOf({c.r, c.g, c.b}), c.id);
        EXPECT_EQ(WF::SwatchColour(c.id), c.swatch);
    }
    // Any id outside 11083 to 11088 reads back as white and draws a grey 0x7F7F7F swatch.
    for (UINT other : {11067u, 11089u, 0u}) {
        const WF::Rgb rgb = WF::ColourValue(other);
        EXPECT_TRUE(rgb.red == 255 && rgb.green == 255 && rgb.blue == 255) << other;
        EXPECT_EQ(WF::SwatchColour(other), COLORREF(0x7F7F7F));
    }
    // Both the default grey 224,224,224 and white map to 11067, so the mapping is not one to one
    // for those triples.
    EXPECT_EQ(WF::ColourIdOf({224, 224, 224}), 11067u);
    EXPECT_EQ(WF::ColourIdOf({255, 255, 255}), 11067u);
}

TEST(PaperExtentTest, TheDiagonalIsCutToWholeDegrees) {
    struct Case {
        struct {
            SHORT cx, cy;
        } extent;
        SHORT degrees;
    } cases[] = {{{100, 100}, 45}, {{8500, 11000}, 52}, {{11000, 8500}, 37},
                 {{0, 11000}, 0},  {{-5, 3}, 0},        {{100, 0}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GSamplePageFeature::DiagonalDegrees(c.extent.cx, c.extent.cy), c.degrees)
            << c.extent.cx << " x " << c.extent.cy;
}

class WatermarkTest : public PageTest {
protected:
    // The default machine, whose code page the module's runtime takes when it loads.
    void SetUp() override {
        PageTest::SetUp();
        // Setting ".ACP" makes the runtime take the machine's ANSI code page. Narrow watermark
        // names are then converted as they are in the module.
        ASSERT_NE(crt_setlocale(CRT_LC_ALL, ".ACP"), nullptr);
    }
    // Another machine: its code page, taken by the runtime as the module does.
    static void UseCodePage(UINT codePage) {
        // The machine's code page must change before setlocale runs again. Otherwise the runtime
        // would keep the code page it took in SetUp.
        ASSERT_TRUE(machine::setAnsiCodePage(codePage));
        ASSERT_NE(crt_setlocale(CRT_LC_ALL, ".ACP"), nullptr);
    }
    void TearDown() override {
        PageTest::TearDown();
        // Putting back the "C" locale after the page fixture is torn down makes the next test, or
        // the next loop case that calls SetUp again, start from the same runtime state.
        crt_setlocale(CRT_LC_ALL, "C");
    }
    // One stored watermark as read back from the settings tree. Strings are narrow bytes, and each
    // number is a SHORT field.
    struct Entry {
        std::string name, text, face;
        SHORT charSet, style, size, angleMode, angle, shade, red, green, blue;
    };
    // Returns -999 when the field is missing or is not a value attribute. This keeps an absent
    // field apart from a stored 0.
    static SHORT Number(MPersistentObject* in, uint32_t key) {
        auto* value = MClassCast<GValueAttribute>(in->FindByKey(key));
        return value ? value->GetValue() : SHORT(-999);
    }
    static std::string String(MPersistentObject* in, uint32_t key) {
        auto* text = MClassCast<GStringAttribute>(in->FindByKey(key));
        return text ? std::string(text->GetValue().data(), text->GetValue().length()) : "<none>";
    }
    // Walks the session's watermark list in child order. Each entry's shade comes from the level
    // key. A missing list gives an empty vector, and the iterator is owned here so that it is
    // freed on return.
    std::vector<Entry> Stored() {
        std::vector<Entry> entries;
        MPersistentObject* list = Session().WatermarkList();
        std::unique_ptr<MChildIterator> each(list ? list->NewChildIterator() : nullptr);
        while (each && each->Advance()) {
            MPersistentObject* w = each->Current();
            entries.push_back(
                {String(w, keys::kWatermarkEntryName), String(w, keys::kWatermarkText),
                 String(w, keys::kWatermarkFace), Number(w, keys::kWatermarkCharSet),
                 Number(w, keys::kWatermarkStyle), Number(w, keys::kWatermarkPointSize),
                 Number(w, keys::kWatermarkAngleMode), Number(w, keys::kWatermarkAngle),
                 Number(w, keys::kWatermarkLevel), Number(w, keys::kWatermarkRed),
                 Number(w, keys::kWatermarkGreen), Number(w, keys::kWatermarkBlue)});
        }
        return entries;
    }
    std::vector<std::string> StoredNames() {
        std::vector<std::string> names;
        for (const Entry& e : Stored())
            names.push_back(e.name);
        return names;
    }
    std::string Selected() {
        KvCString name;
        // The kWatermarkName setting holds the chosen watermark's narrow name. An empty name is
        // what choosing the none entry stores.
        Session().MakeAccessor().GetNarrowString(keys::kWatermarkName, name);
        return std::string(name.data(), name.length());
    }
    static std::u16string Loaded(UINT id) {
        KvWString text;
        UIHelpers::LoadResourceString(id, text);
        return std::u16string(text.data(), text.length());
    }
    static std::string Utf8Of(const char16_t* text) {
        // Gives the narrow form that stored names and list texts are compared with in these tests.
        return KvWString(text).toMultiByteText().data();
    }
    static std::vector<std::string> ListTexts(HWND list) {
        std::vector<std::string> texts;
        // Reads every list box item into a 300-character buffer. Each one is narrowed the same way
        // as Utf8Of, so the result compares directly with Utf8Of values.
        const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            WCHAR text[300] = {};
            SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
            texts.push_back(KvWString(text).toMultiByteText().data());
        }
        return texts;
    }
    static std::u16string Text(HWND dialog, int id) {
        WCHAR text[300] = {};
        GetWindowTextW(GetDlgItem(dialog, id), text, 300);
        return text;
    }
    // Runs dialog 5000 over the effects page with the person's actions queued before.
    INT_PTR RunDialog() {
        // The effects page is opened only when no window exists yet, so a test may open it first
        // and keep its state.
        if (!window_)
            OpenEffectsPage();
        auto dialog = MakeWatermarkDialog(Session(), window_);
        const INT_PTR result = dialog->RunDialog(window_, 1);
        // The dialog is modal, so queued actions run inside RunDialog. Any action left over means
        // the dialog closed early or never showed.
        EXPECT_EQ(desktop::pendingActions(), 0u) << "every queued action ran";
        return result;
    }
    HWND OpenEffectsPage() {
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(),
                                                    WORD(6000), &Session(), 1, WORD(500));
        GPageBuild build{*page, Session(), nullptr};
        // The page is filled by the builder registered for template 6000 before it is opened.
        GPageBuilders::Find(6000)(build);
        return Open(std::move(page));
    }
    // Selects the list's entry of the text by clicking it.
    static void Pick(HWND dialog, const std::string& shown) {
        HWND list = GetDlgItem(dialog, 5002);
        const std::vector<std::string> texts = ListTexts(list);
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i] == shown) {
                // LB_SETCURSEL sends no notification, so LBN_SELCHANGE is sent by hand as a click
                // would. Without it the dialog would not load the picked entry.
                SendMessageW(list, LB_SETCURSEL, WPARAM(i), 0);
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(5002, LBN_SELCHANGE), LPARAM(list));
                return;
            }
        // A missing text records a failure but lets the action go on. Later checks then show what
        // the dialog did instead.
        ADD_FAILURE() << "no entry " << shown;
    }
    static void Close(HWND dialog, int id = IDOK) { desktop::click(GetDlgItem(dialog, id)); }
    void SetCapability(uint32_t key, SHORT value) {
        auto* found = MClassCast<GValueAttribute>(Session().Capabilities()->FindByKey(key));
        // ASSERT in a void function returns at once, so a capability absent from the session is
        // reported and not dereferenced.
        ASSERT_NE(found, nullptr);
        found->SetValue(value);
    }
};

TEST_F(WatermarkTest, AFreshPrinterOffersFourDiagonalWatermarksWithTheFaceOfTheLibrary) {
    std::vector<std::string> shown;
    desktop::queueAction([&](HWND dialog) {
        shown = ListTexts(GetDlgItem(dialog, 5002));
        Close(dialog);
    });
    // The action reads the list and closes with OK. The stored list is then checked against what
    // the dialog showed.
    EXPECT_EQ(RunDialog(), IDOK);
    const std::string none = Utf8Of(u" (отсутствует)");
    const std::string confidential = Utf8Of(u"Конфиденциально"), sample = Utf8Of(u"ОБРАЗЕЦ"),
                      draft = Utf8Of(u"Черновoй вариант");
    EXPECT_EQ(shown, (std::vector<std::string>{none, confidential, sample, draft}));

    GOsVersionInfo os;
    GOSFactory::Instance()->GetOsVersion(os);
    // The expected face follows the OS family as in the 1251 rows of the defaults table: family 2
    // gives Arial Cyr and family 1 gives Arial.
    const std::string face = os.GetFamily() == 2 ? "Arial Cyr" : "Arial";
    const std::vector<Entry> stored = Stored();
    ASSERT_EQ(stored.size(), 4u);
    // The none entry is stored with an empty name but shows the none text. Its size is 99 and its
    // style is 0, while the three named defaults have style 1.
    const std::string names[] = {"", confidential, sample, draft};
    const std::string texts[] = {none, confidential, sample, draft};
    const SHORT sizes[] = {99, 50, 100, 50};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Entry& e = stored[i];
        EXPECT_EQ(e.name, names[i]);
        EXPECT_EQ(e.text, texts[i]);
        EXPECT_EQ(e.size, sizes[i]);
        EXPECT_EQ(e.style, i == 0 ? 0 : 1);
        EXPECT_EQ(e.angleMode, 1);
        EXPECT_EQ(e.angle, 0);
        EXPECT_EQ(e.face, face);
        // Character set 204 is the 1251 row of the defaults table. Shade 224 with grey 224,224,224
        // is the colour that ColourIdOf maps to 11067.
        EXPECT_EQ(e.charSet, 204);
        EXPECT_EQ(e.shade, 224);
        EXPECT_TRUE(e.red == 224 && e.green == 224 && e.blue == 224);
    }
}

// The names are narrow texts of the machine's code page: on a machine whose code page lacks
// Cyrillic, the defaults are made as the system's conversion makes them, with '?', and list
// and choose as such; a typed text the code page cannot hold is refused, not stored as '?'.
TEST_F(WatermarkTest, OnEachMachineTheDefaultsListAsStoredAndATextItCannotHoldIsRefused) {
    struct Case {
        UINT codePage; // 0: the default machine
        std::vector<std::u16string> listed;
        std::vector<std::string> names;
        UINT refusal;       // of the typed text, 0 when it is taken
        std::string madeAs; // the name the new watermark is stored under
    } cases[] = {
        {0,
         {u" (отсутствует)", u"Конфиденциально", u"ОБРАЗЕЦ", u"Черновoй вариант"},
         {"", "\xCA\xEE\xED\xF4\xE8\xE4\xE5\xED\xF6\xE8\xE0\xEB\xFC\xED\xEE",
          "\xCE\xC1\xD0\xC0\xC7\xC5\xD6",
          "\xD7\xE5\xF0\xED\xEE\xE2o\xE9 \xE2\xE0\xF0\xE8\xE0\xED\xF2"},
         0,
         "\xD1\xE5\xEA\xF0\xE5\xF2\xED\xEE"},
        {1252,
         {u" (отсутствует)", u"???????????????", u"???????", u"??????o? ???????"},
         {"", "???????????????", "???????", "??????o? ???????"},
         13603,
         "??? ????????"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // Each case starts from a fresh session and locale. Only then does the 1252 case switch
        // the machine, so its defaults are made under that code page.
        TearDown();
        SetUp();
        if (c.codePage)
            UseCodePage(c.codePage);
        // The effects page lists the names and chooses by them.
        OpenEffectsPage();
        ASSERT_EQ(SendMessageW(Item(6011), CB_GETCOUNT, 0, 0), 4);
        desktop::choose(Item(6011), 2);
        EXPECT_EQ(Selected(), c.names[2]);

        std::vector<std::u16string> listed;
        std::u16string editAfter;
        desktop::queueAction([&](HWND dialog) {
            HWND list = GetDlgItem(dialog, 5002);
            for (LRESULT i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
                WCHAR text[300] = {};
                SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
                listed.push_back(text);
            }
            // Button 5003 starts a new watermark. The boxes are cleared after that click so that
            // only a box caused by the paste is counted.
            desktop::click(GetDlgItem(dialog, 5003));
            machine::clearMessageBoxes();
            SetDlgItemTextW(dialog, 5006, u"Секретно"); // pasted whole
            editAfter = Text(dialog, 5006);
            Close(dialog);
        });
        EXPECT_EQ(RunDialog(), IDOK);
        EXPECT_EQ(listed, c.listed);
        const auto boxes = machine::messageBoxes();
        // On 1252 the pasted Cyrillic text is refused with resource 13603 as an OK warning, and
        // the edit no longer shows it.
        if (c.refusal) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, Loaded(c.refusal));
            EXPECT_EQ(boxes[0].caption, u"Предупреждение");
            EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_ICONWARNING));
            EXPECT_NE(editAfter, u"Секретно") << "the current text is shown again";
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        // A new entry is always appended. On 1252 it is stored under the '?' form of the new text
        // "Без названия", three and eight question marks, because the paste was refused.
        std::vector<std::string> names = c.names;
        names.push_back(c.madeAs);
        EXPECT_EQ(StoredNames(), names);
    }
}

TEST_F(WatermarkTest, TheShadeOfSetting924ColoursTheDefaults) {
    // A kWatermarkShade value of 160 added before loading replaces the 224 default. Every default
    // then gets shade 160 and grey 160,160,160.
    host_.settings->AddChild(std::make_unique<GValueAttribute>(160, keys::kWatermarkShade));
    WF feature(&Session());
    feature.LoadCurrentWatermark();
    for (const Entry& e : Stored())
        EXPECT_TRUE(e.shade == 160 && e.red == 160 && e.green == 160 && e.blue == 160) << e.name;
}

TEST_F(WatermarkTest, SettingsWithoutAListGetOneInTheWatermarkSection) {
    MPersistentObject* section = host_.settings->FindByKey(keys::kWatermarkSection);
    ASSERT_NE(section, nullptr);
    // RemoveChildByKey hands the child to the caller, hence the delete. After it the session finds
    // no list.
    delete section->RemoveChildByKey(keys::kWatermarks);
    ASSERT_EQ(Session().WatermarkList(), nullptr);
    WF feature(&Session());
    // Loading creates the list again inside the same section, filled with the four defaults.
    feature.LoadCurrentWatermark();
    MPersistentObject* list = Session().WatermarkList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(section->FindByKey(keys::kWatermarks), list);
    EXPECT_EQ(Stored().size(), 4u);
}

TEST_F(WatermarkTest, TheItemsOfASessionShareOneStateThatTheLastOneFrees) {
    auto first = std::make_unique<WF>(&Session());
    auto second = std::make_unique<WF>(&Session());
    // Both items of one session point at one shared state, whose entry limit is 31. The full-list
    // test fills the list to that count.
    EXPECT_EQ(&first->Shared(), &second->Shared());
    EXPECT_EQ(first->Shared().limit, 31);
    GSettingsAccessor interlock = Session().MakeInterlockAccessor();
    SHORT low = 0, high = -1;
    interlock.GetValue(keys::kWatermarkStateLow, low);
    interlock.GetValue(keys::kWatermarkStateHigh, high);
    // While the state is alive the interlock's low key is nonzero and its high key is zero.
    EXPECT_NE(low, 0);
    EXPECT_EQ(high, 0);
    first->SetMode(3);
    EXPECT_EQ(second->SelectionMode(), 3);
    first->SetMode(7); // out of range: ignored
    EXPECT_EQ(second->SelectionMode(), 3);
    // Freeing one user keeps the state and its mode. Only when the last user goes is the low key
    // cleared, and a new item then starts again with mode 0.
    first.reset();
    EXPECT_EQ(second->SelectionMode(), 3) << "one user is left";
    second.reset();
    interlock.GetValue(keys::kWatermarkStateLow, low);
    EXPECT_EQ(low, 0);
    WF fresh(&Session());
    EXPECT_EQ(fresh.SelectionMode(), 0) << "a new state after the last user went";
}

TEST_F(WatermarkTest, ASetterAddsTheFieldAWatermarkOfAnOlderListLacks) {
    WF feature(&Session());
    feature.LoadCurrentWatermark();
    MPersistentObject* current = feature.Shared().current.get();
    ASSERT_NE(current, nullptr);
    // Removing these four fields imitates a watermark of an older list. The setters must add each
    // missing field instead of failing.
    for (uint32_t key : {keys::kWatermarkRed, keys::kWatermarkGreen, keys::kWatermarkBlue,
                         keys::kWatermarkPointSize})
        delete current->RemoveChildByKey(key);
    // The setters run between BeginChange and EndChange. AnyAttributeChanged is read inside that
    // bracket and reports 1.
    Session().BeginChange(nullptr);
    feature.SetColourById(11083);
    feature.SetSize(72);
    EXPECT_EQ(feature.ColourId(), 11083u);
    EXPECT_EQ(feature.Size(), 72);
    EXPECT_EQ(feature.AnyAttributeChanged(), 1);
    Session().EndChange();
}

TEST_F(WatermarkTest, SelectingByNameSetsWherePrintsAndTheNoneEntryStoresNoName) {
    WF feature(&Session());
    feature.LoadCurrentWatermark();
    GSettingsAccessor settings = Session().MakeAccessor();
    // A named choice with placement 2 turns it into 0. Placement 1 survives a new choice, and the
    // none text sets the name to empty and placement to 2.
    feature.SelectByName(KvCString("X"));
    EXPECT_EQ(Selected(), "X");
    EXPECT_EQ(Setting(keys::kWatermarkPlacement), 0) << "2 (none) becomes all pages";
    settings.SetValue(keys::kWatermarkPlacement, 1);
    feature.SelectByName(KvCString("Y"));
    EXPECT_EQ(Setting(keys::kWatermarkPlacement), 1) << "first page only stays";
    feature.SelectByName(WF::Text(WF::kNoneText));
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(Setting(keys::kWatermarkPlacement), 2);
}

TEST_F(WatermarkTest, ATextTwiceGetsANumberedNameAndOkKeepsTheLastOne) {
    const std::u16string text = u"Тест";
    desktop::queueAction([&](HWND dialog) {
        desktop::click(GetDlgItem(dialog, 5003));
        // A new watermark starts with the text "Без названия", selected in the edit so that typing
        // replaces it.
        EXPECT_EQ(Text(dialog, 5006), u"Без названия");
        desktop::typeOver(GetDlgItem(dialog, 5006), text);
        desktop::click(GetDlgItem(dialog, 5003));
        desktop::typeOver(GetDlgItem(dialog, 5006), text);
        Close(dialog);
    });
    EXPECT_EQ(RunDialog(), IDOK);
    const std::string name = Utf8Of(text.c_str());
    const std::vector<std::string> names = StoredNames();
    // There are four defaults plus two new entries. The second "Тест" is stored as "Тест #2", and
    // that last one is the chosen watermark after OK.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[4], name);
    EXPECT_EQ(names[5], name + " #2");
    EXPECT_EQ(Selected(), name + " #2");
}

TEST_F(WatermarkTest, CancelPutsTheListBack) {
    desktop::queueAction([&](HWND dialog) {
        // An edit of the copy must not reach any stored watermark when it is undone.
        Pick(dialog, Utf8Of(u"Конфиденциально"));
        desktop::choose(GetDlgItem(dialog, 5019), 2);
        desktop::typeOver(GetDlgItem(dialog, 5006), u"Другой");
        // Picking another entry replaces the renamed, restyled copy in the list. The OK answer
        // then lets 5004 delete ОБРАЗЕЦ, leaving three list texts.
        Pick(dialog, Utf8Of(u"ОБРАЗЕЦ"));
        machine::queueMessageBoxAnswers({IDOK});
        desktop::click(GetDlgItem(dialog, 5004));
        EXPECT_EQ(ListTexts(GetDlgItem(dialog, 5002)).size(), 3u) << "one replaced, one deleted";
        Close(dialog, IDCANCEL);
    });
    {
        WF feature(&Session());
        // The feature is scoped so that its share of the state is gone before the dialog makes its
        // own.
        feature.LoadCurrentWatermark(); // the defaults exist before the dialog changes them
    }
    const std::vector<Entry> before = Stored();
    EXPECT_EQ(RunDialog(), IDCANCEL);
    const std::vector<Entry> after = Stored();
    // After Cancel, names, texts and styles match the snapshot entry by entry, so neither the
    // replacement nor the deletion stays.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name) << i;
        EXPECT_EQ(after[i].text, before[i].text) << i;
        EXPECT_EQ(after[i].style, before[i].style) << i;
    }
}

TEST_F(WatermarkTest, AFullListDisablesCreateWithItsReason) {
    WF feature(&Session());
    feature.LoadCurrentWatermark();
    MPersistentObject* list = Session().WatermarkList();
    // Entries 4 to 30 bring the list to 31, the shared limit. They carry only a name and a text.
    for (int i = 4; i < 31; ++i) {
        auto entry = std::make_unique<GAttributeComposite>(keys::kWatermark);
        entry->AddChild(std::make_unique<GStringAttribute>(("W" + std::to_string(i)).c_str(),
                                                           keys::kWatermarkEntryName));
        entry->AddChild(std::make_unique<GStringAttribute>("w", keys::kWatermarkText));
        list->AddChild(std::move(entry));
    }
    bool createEnabled = true;
    desktop::queueAction([&](HWND dialog) {
        createEnabled = IsWindowEnabled(GetDlgItem(dialog, 5003));
        Close(dialog);
    });
    RunDialog();
    EXPECT_FALSE(createEnabled);
    SHORT lock = 0, reason = 0;
    // With the list full, the create button is disabled. The interlock records lock 1 and reason
    // 11081.
    Session().MakeInterlockAccessor().GetValue(keys::kWatermarkCreateLock, lock);
    Session().MakeInterlockAccessor().GetValue(keys::kWatermarkCreateReason, reason);
    EXPECT_EQ(lock, 1);
    EXPECT_EQ(reason, 11081);
}

TEST_F(WatermarkTest, TheNoneTextIsRefusedAndDeleteAsksFirst) {
    const std::string confidential = Utf8Of(u"Конфиденциально");
    std::u16string after;
    desktop::queueAction([&](HWND dialog) {
        Pick(dialog, confidential);
        // Pasted whole: typed letter by letter, each shorter text would be taken first.
        SetDlgItemTextW(dialog, 5006, u" (отсутствует)");
        after = Text(dialog, 5006);
        // The refusal box is cleared here, so the two boxes counted later are both delete prompts.
        machine::clearMessageBoxes();
        Pick(dialog, Utf8Of(u"ОБРАЗЕЦ"));
        // A Cancel answer to the OK/Cancel prompt keeps all four entries. The following OK deletes
        // ОБРАЗЕЦ.
        machine::queueMessageBoxAnswers({IDCANCEL});
        desktop::click(GetDlgItem(dialog, 5004));
        EXPECT_EQ(ListTexts(GetDlgItem(dialog, 5002)).size(), 4u) << "Cancel keeps it";
        machine::queueMessageBoxAnswers({IDOK});
        desktop::click(GetDlgItem(dialog, 5004));
        Close(dialog);
    });
    // Boxes from earlier runs are cleared so that the count covers this dialog only.
    machine::clearMessageBoxes();
    RunDialog();
    EXPECT_EQ(after, u"Конфиденциально");
    EXPECT_EQ(StoredNames(),
              (std::vector<std::string>{"", confidential, Utf8Of(u"Черновoй вариант")}));
    const auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption, u"Предупреждение");
        EXPECT_EQ(box.style, UINT(MB_OKCANCEL | MB_ICONWARNING));
        EXPECT_EQ(box.text, u"Вы действительно хотите удалить выбранный элемент?");
    }
}

TEST_F(WatermarkTest, TheRefusedTextIsTold) {
    desktop::queueAction([&](HWND dialog) {
        Pick(dialog, Utf8Of(u"ОБРАЗЕЦ"));
        machine::clearMessageBoxes();
        SetDlgItemTextW(dialog, 5006, u" (отсутствует)");
        Close(dialog);
    });
    RunDialog();
    const auto boxes = machine::messageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().caption, u"Предупреждение");
    EXPECT_EQ(boxes.front().style, UINT(MB_OK | MB_ICONWARNING));
    KvWString refused;
    // The refusal of the none text uses resource 13602, an OK warning, and the picked entry keeps
    // its name and text.
    UIHelpers::LoadResourceString(13602, refused);
    EXPECT_EQ(boxes.front().text, std::u16string(refused.data(), refused.length()));
    EXPECT_EQ(Stored()[2].name, Utf8Of(u"ОБРАЗЕЦ"));
    EXPECT_EQ(Stored()[2].text, Utf8Of(u"ОБРАЗЕЦ"));
}

// A character the code page lacks, typed among others, is refused alone: the text is put back
// as it was before that key, the caret (or the selection the key replaced) where the user had
// it, and the typing goes on in its place, so that what is saved is what the edit shows.
TEST_F(WatermarkTest, ARefusedCharacterLeavesTheCaretWhereTheUserTyped) {
    struct Case {
        const char* what;
        std::u16string before; // typed over the new watermark's text first
        int selectFrom, selectTo;
        std::u16string typed;
        std::u16string shown;
    } cases[] = {
        {"typed over the new text", u"", -1, -1, u"Аб×вг", u"Абвг"},
        {"in the middle", u"Абвг", 2, 2, u"×д", u"Абдвг"},
        {"over a selection", u"Абвг", 1, 3, u"×д", u"Адг"},
        {"the first key", u"", -1, -1, u"×Аб", u"Аб"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::u16string shown;
        size_t refusals = 0;
        desktop::queueAction([&](HWND dialog) {
            desktop::click(GetDlgItem(dialog, 5003));
            HWND edit = GetDlgItem(dialog, 5006);
            if (!c.before.empty())
                desktop::typeOver(edit, c.before);
            // A negative start means no explicit selection. Tabbing into the edit selects the new
            // text whole, so the first key that is taken replaces it.
            if (c.selectFrom >= 0)
                SendMessageW(edit, EM_SETSEL, WPARAM(c.selectFrom), LPARAM(c.selectTo));
            else
                desktop::tabTo(edit); // the new watermark's text selected whole
            machine::clearMessageBoxes();
            // Key by key into the window that has the focus, as a person types on after
            // the message.
            desktop::type(edit, c.typed);
            refusals = machine::messageBoxes().size();
            shown = Text(dialog, 5006);
            Close(dialog);
        });
        EXPECT_EQ(RunDialog(), IDOK);
        // Exactly one box appears for the single refused key, and the text stored and chosen
        // equals what the edit shows.
        EXPECT_EQ(refusals, 1u);
        EXPECT_EQ(Utf8(shown), Utf8(c.shown));
        ASSERT_FALSE(Stored().empty());
        EXPECT_EQ(Stored().back().text, Utf8Of(c.shown.c_str())) << "saved as shown";
        EXPECT_EQ(Selected(), Utf8Of(c.shown.c_str()));
    }
}

TEST_F(WatermarkTest, TheAngleIsClampedAndTheDiagonalFollowsThePaper) {
    const std::string sample = Utf8Of(u"ОБРАЗЕЦ");
    std::u16string diagonalShown;
    bool editOffInDiagonal = false;
    desktop::queueAction([&](HWND dialog) {
        Pick(dialog, sample);
        // With ОБРАЗЕЦ's angle mode of 1, the angle edit 5022 is disabled and shows the paper's
        // diagonal.
        editOffInDiagonal = !IsWindowEnabled(GetDlgItem(dialog, 5022));
        diagonalShown = Text(dialog, 5022);
        desktop::click(GetDlgItem(dialog, 5021));
        // Clicking 5021 enables the edit. Leaving it with 400 clamps the value to 360, and the
        // entry is stored with angle mode 4.
        desktop::typeOver(GetDlgItem(dialog, 5022), u"400");
        desktop::tabTo(GetDlgItem(dialog, 5016));
        EXPECT_EQ(Text(dialog, 5022), u"360");
        Close(dialog);
    });
    RunDialog();
    EXPECT_TRUE(editOffInDiagonal);
    SHORT width = 0, height = 0;
    ASSERT_TRUE(GSamplePageFeature::GetPaperExtent(Session(), width, height));
    // The shown diagonal is DiagonalDegrees of the session's paper extent, so it changes with the
    // paper and not with a fixed value.
    const SHORT diagonal = GSamplePageFeature::DiagonalDegrees(width, height);
    EXPECT_GT(diagonal, 0);
    EXPECT_EQ(diagonalShown,
              KvWString(std::to_string(diagonal).c_str(), KvWString::multiByte).data());
    const Entry stored = Stored().back();
    EXPECT_EQ(stored.name, sample);
    EXPECT_EQ(stored.angleMode, 4);
    EXPECT_EQ(stored.angle, 360);
}

TEST_F(WatermarkTest, TheSizeStepsWithinItsLimitsAndRefusesWhatLiesOutside) {
    const std::string sample = Utf8Of(u"ОБРАЗЕЦ");
    std::vector<std::u16string> shown;
    desktop::queueAction([&](HWND dialog) {
        Pick(dialog, sample);
        HWND edit = GetDlgItem(dialog, 5016), upDown = GetDlgItem(dialog, 5017);
        shown.push_back(Text(dialog, 5016)); // 100
        desktop::spin(upDown, 1);
        shown.push_back(Text(dialog, 5016)); // 101
        desktop::spin(upDown, -1);
        shown.push_back(Text(dialog, 5016)); // 100
        // The dialog handles WM_VSCROLL from the up-down control: SB_LINEUP raises the size by 1
        // and SB_LINEDOWN lowers it, the same as spinning.
        SendMessageW(dialog, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), LPARAM(upDown));
        shown.push_back(Text(dialog, 5016)); // 101
        SendMessageW(dialog, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), LPARAM(upDown));
        shown.push_back(Text(dialog, 5016)); // 100
        // Sizes below 6 or above 300 are refused when focus leaves, and the previous 100 is shown
        // again.
        desktop::typeOver(edit, u"5");
        desktop::tabTo(GetDlgItem(dialog, 5006));
        shown.push_back(Text(dialog, 5016)); // below 6: 100 stays
        desktop::typeOver(edit, u"301");
        desktop::tabTo(GetDlgItem(dialog, 5006));
        shown.push_back(Text(dialog, 5016)); // above 300: 100 stays
        desktop::typeOver(edit, u"300");
        // The typed 300 is taken when the spin arrives, and stepping past 300 leaves it there. The
        // stored size is 300.
        desktop::spin(upDown, 1);
        shown.push_back(Text(dialog, 5016)); // typed, then held at the top
        Close(dialog);
    });
    RunDialog();
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"100", u"101", u"100", u"101", u"100", u"100",
                                                  u"100", u"300"}));
    EXPECT_EQ(Stored().back().size, 300);
}

// Enter closes the dialog with the focus still in the edit just typed into: what it holds
// is the user's all the same.
TEST_F(WatermarkTest, ANumberTypedAndEnteredIsKept) {
    const std::string sample = Utf8Of(u"ОБРАЗЕЦ");
    desktop::queueAction([&](HWND dialog) {
        Pick(dialog, sample);
        desktop::click(GetDlgItem(dialog, 5021));
        desktop::typeOver(GetDlgItem(dialog, 5022), u"30");
        desktop::press(VK_RETURN);
    });
    // Each run presses Enter with focus still in the edit. The second run's stored entry still has
    // angle 30, so the first run's value was saved too.
    EXPECT_EQ(RunDialog(), IDOK);
    desktop::queueAction([&](HWND dialog) {
        Pick(dialog, sample);
        desktop::typeOver(GetDlgItem(dialog, 5016), u"150");
        desktop::press(VK_RETURN);
    });
    EXPECT_EQ(RunDialog(), IDOK);
    const Entry stored = Stored().back();
    EXPECT_EQ(stored.name, sample);
    EXPECT_EQ(stored.angle, 30);
    EXPECT_EQ(stored.size, 150);
}

TEST_F(WatermarkTest, TheColourIsOfferedOnlyToAColourPrinter) {
    auto count = [&] {
        LRESULT items = 0;
        desktop::queueAction([&](HWND dialog) {
            items = SendMessageW(GetDlgItem(dialog, 5027), CB_GETCOUNT, 0, 0);
            Close(dialog);
        });
        RunDialog();
        return items;
    };
    // A colour printer offers seven colour items. With the colour capability set to 0, only one is
    // left.
    EXPECT_EQ(count(), 7);
    SetCapability(keys::kColourCapability, 0);
    EXPECT_EQ(count(), 1);
}

TEST_F(WatermarkTest, ChoicesOfTheFontCombosReachTheWatermark) {
    const std::string sample = Utf8Of(u"ОБРАЗЕЦ");
    desktop::queueAction([&](HWND dialog) {
        Pick(dialog, sample);
        // Index 8 of the shade combo gives shade 0, the last value of the shade table. The colour
        // combo's index 5 gives blue, 0,0,255.
        desktop::choose(GetDlgItem(dialog, 5019), 3); // bold italic
        desktop::choose(GetDlgItem(dialog, 5014), 8); // darkest
        desktop::choose(GetDlgItem(dialog, 5027), 5); // blue
        Close(dialog);
    });
    RunDialog();
    const Entry e = Stored().back();
    EXPECT_EQ(e.name, sample);
    EXPECT_EQ(e.style, 3);
    EXPECT_EQ(e.shade, 0);
    EXPECT_TRUE(e.red == 0 && e.green == 0 && e.blue == 255);
}

TEST_F(WatermarkTest, AFaceTheMachineLacksBecomesArialWithItsCharacterSet) {
    WF feature(&Session());
    feature.LoadCurrentWatermark();
    MPersistentObject* list = Session().WatermarkList();
    std::unique_ptr<MChildIterator> each(list->NewChildIterator());
    while (each->Advance()) {
        // Every entry gets a face the machine does not have, so the dialog must fall back when it
        // shows any of them.
        const GStringAttribute face("No Such Face", keys::kWatermarkFace);
        each->Current()->ReplaceChildByKey(keys::kWatermarkFace, &face);
    }
    std::u16string shownFace;
    desktop::queueAction([&](HWND dialog) {
        Pick(dialog, Utf8Of(u"ОБРАЗЕЦ"));
        shownFace = Text(dialog, 5012);
        Close(dialog);
    });
    RunDialog();
    // The character set the machine reports for Arial goes with it.
    struct Found {
        int charSet = -1;
    } arial;
    HDC screen = GetDC(nullptr);
    // With no family name, EnumFontFamiliesW reports one font per family. The callback returns 1
    // so that the walk goes on, and the last Arial reported sets the character set. Without one it
    // stays -1.
    EnumFontFamiliesW(
        screen, nullptr,
        [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
            if (std::u16string(font->lfFaceName) == u"Arial")
                reinterpret_cast<Found*>(data)->charSet = font->lfCharSet;
            return 1;
        },
        LPARAM(&arial));
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(shownFace, u"Arial");
    EXPECT_EQ(Stored().back().face, "Arial");
    EXPECT_EQ(Stored().back().charSet, arial.charSet);
    // The feature made before the dialog also reports Arial. The fallback is therefore visible
    // through the shared state and not only in the dialog.
    EXPECT_EQ(feature.FontName(), KvCString("Arial"));
}

TEST_F(WatermarkTest, TheArrowKeysOfTheListWrapAround) {
    std::vector<std::string> selected;
    desktop::queueAction([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, 5002);
        // Each press puts focus back on the list, so the key reaches it. The name is read from the
        // settings after the dialog acts on the key.
        auto press = [&](int key) {
            SetFocus(list);
            desktop::press(key);
            selected.push_back(Selected());
        };
        // An index of -1 clears the selection, so the next key starts from no entry.
        SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0);
        press(VK_UP);   // none: the last
        press(VK_DOWN); // the last: the first
        SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0);
        press(VK_DOWN); // none: the second
        press(VK_DOWN);
        press(VK_UP);
        Close(dialog);
    });
    RunDialog();
    const std::string confidential = Utf8Of(u"Конфиденциально"), sample = Utf8Of(u"ОБРАЗЕЦ");
    EXPECT_EQ(selected, (std::vector<std::string>{Utf8Of(u"Черновoй вариант"), "", confidential,
                                                  sample, confidential}));
}

// Moving through the list with the arrow keys leaves the watermark being made or edited as
// a click on another entry does: kept in the list.
TEST_F(WatermarkTest, TheArrowKeysKeepTheWatermarkBeingMadeOrEdited) {
    const std::string confidential = Utf8Of(u"Конфиденциально"), made = Utf8Of(u"Новый");
    desktop::queueAction([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, 5002);
        desktop::click(GetDlgItem(dialog, 5003));
        desktop::typeOver(GetDlgItem(dialog, 5006), u"Новый");
        SetFocus(list);
        // The arrow key leaves the new "Новый" as a click on another entry would. Italic on
        // Конфиденциально is then kept by the next arrow press.
        desktop::press(VK_UP);
        Pick(dialog, confidential);
        desktop::choose(GetDlgItem(dialog, 5019), 2); // italic
        SetFocus(list);
        desktop::press(VK_DOWN);
        Close(dialog);
    });
    EXPECT_EQ(RunDialog(), IDOK);
    const std::vector<Entry> stored = Stored();
    std::vector<std::string> names;
    for (const Entry& e : stored)
        names.push_back(e.name);
    EXPECT_NE(std::find(names.begin(), names.end(), made), names.end()) << "the new one is kept";
    for (const Entry& e : stored) {
        if (e.name == confidential) {
            EXPECT_EQ(e.style, 2) << "the edit is kept";
        }
    }
}

TEST_F(WatermarkTest, TheSwatchOfAColourItemIsItsColourFramedInBlack) {
    // The wrapper owns the feature it is given. Drawing needs only the DRAWITEMSTRUCT fields set
    // here.
    GWMFontWrapper wrapper(std::make_unique<WF>(&Session()), nullptr);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // An 80 x 16 memory bitmap stands in for the combo item, so pixels can be read back with
    // GetPixel.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 80, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ former = SelectObject(dc, bitmap);
    struct Case {
        UINT id;
        COLORREF swatch;
    } cases[] = {{11083, 0x0000FF}, {11086, 0xFFFF00}, {11088, 0xFF00FF}, {11067, 0x7F7F7F}};
    for (const Case& c : cases) {
        DRAWITEMSTRUCT item{};
        item.CtlID = 5027;
        item.hDC = dc;
        item.rcItem = RECT{0, 0, 80, 16};
        item.itemData = c.id;
        wrapper.DrawColourItem(item);
        // Inside the item the swatch colour fills (10,8), black lies at (1,2) just outside the
        // swatch, and the right edge at (78,1) keeps the window colour.
        EXPECT_EQ(GetPixel(dc, 10, 8), c.swatch) << c.id;
        EXPECT_EQ(GetPixel(dc, 1, 2), COLORREF(0)) << "the frame, one unit outside";
        EXPECT_EQ(GetPixel(dc, 78, 1), GetSysColor(COLOR_WINDOW)) << c.id;
    }
    // The former bitmap must be selected back before the bitmap is deleted, because GDI does not
    // free a bitmap still selected into a DC.
    SelectObject(dc, former);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(WatermarkTest, TheEffectsPageChoosesTheWatermarkAndWherePrints) {
    OpenEffectsPage();
    HWND combo = Item(6011), firstPage = Item(6012);
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
    desktop::choose(combo, 2);
    EXPECT_EQ(Selected(), Utf8Of(u"ОБРАЗЕЦ"));
    EXPECT_EQ(Setting(keys::kWatermarkPlacement), 0);
    // The first-page box 6012 toggles placement between 0 and 1 while a named watermark is chosen.
    desktop::click(firstPage);
    EXPECT_EQ(Setting(keys::kWatermarkPlacement), 1);
    desktop::click(firstPage);
    EXPECT_EQ(Setting(keys::kWatermarkPlacement), 0);
    // Choosing index 0, the none entry, empties the name and sets placement 2. The box then stays
    // at 2 and unchecked.
    desktop::choose(combo, 0);
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(Setting(keys::kWatermarkPlacement), 2);
    desktop::click(firstPage);
    EXPECT_EQ(Setting(keys::kWatermarkPlacement), 2) << "no watermark prints on no page";
    EXPECT_EQ(SendMessageW(firstPage, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

// The effects page's "Правка..." opens dialog 5000 with its groups; a watermark made there
// joins the list and the page's combo, and the page keeps the watermark it had chosen.
TEST_F(WatermarkTest, TheEditButtonOfTheEffectsPageAddsAWatermarkAndKeepsThePagesChoice) {
    OpenEffectsPage();
    desktop::choose(Item(6011), 2);
    const std::u16string text = u"Копия";
    desktop::queueAction([&](HWND dialog) {
        EXPECT_EQ(ListTexts(GetDlgItem(dialog, 5002)).size(), 4u);
        desktop::click(GetDlgItem(dialog, 5003));
        desktop::typeOver(GetDlgItem(dialog, 5006), text);
        Close(dialog);
    });
    // Button 6013 runs the dialog at once, so the queued action has run when the click returns.
    desktop::click(Item(6013));
    EXPECT_EQ(desktop::pendingActions(), 0u);
    const std::vector<std::string> names = StoredNames();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[4], Utf8Of(text.c_str()));
    EXPECT_EQ(Selected(), Utf8Of(u"ОБРАЗЕЦ"));
    // The new entry is the fifth stored name and joins the page's combo, while the page keeps
    // ОБРАЗЕЦ as its choice.
    EXPECT_EQ(SendMessageW(Item(6011), CB_GETCOUNT, 0, 0), 5);

    desktop::queueAction([&](HWND dialog) {
        Pick(dialog, Utf8Of(text.c_str()));
        // Picking the new entry and cancelling changes neither the chosen name nor the five stored
        // entries.
        Close(dialog, IDCANCEL);
    });
    desktop::click(Item(6013));
    EXPECT_EQ(Selected(), Utf8Of(u"ОБРАЗЕЦ")) << "a cancelled dialog changes no choice";
    EXPECT_EQ(StoredNames().size(), 5u);
}

// "Правка..." on the effects page: what the user deleted, replaced or added in the dialog
// before Cancel stays as it was, and the page keeps printing the watermark it had chosen.
TEST_F(WatermarkTest, CancelOfTheEditButtonsDialogLosesNoWatermark) {
    OpenEffectsPage();
    desktop::choose(Item(6011), 2);
    const std::string confidential = Utf8Of(u"Конфиденциально"), sample = Utf8Of(u"ОБРАЗЕЦ");
    const std::vector<Entry> before = Stored();
    ASSERT_EQ(before.size(), 4u);
    desktop::queueAction([&](HWND dialog) {
        // Renamed, then another chosen: the renamed one replaces the stored one.
        Pick(dialog, confidential);
        desktop::choose(GetDlgItem(dialog, 5019), 2);
        desktop::typeOver(GetDlgItem(dialog, 5006), u"Другой");
        Pick(dialog, sample);
        // The watermark the page prints, deleted.
        machine::queueMessageBoxAnswers({IDOK});
        desktop::click(GetDlgItem(dialog, 5004));
        // A new one made.
        desktop::click(GetDlgItem(dialog, 5003));
        desktop::typeOver(GetDlgItem(dialog, 5006), u"Новый");
        Close(dialog, IDCANCEL);
    });
    // The dialog renames one entry, deletes the one the page prints and adds another, then
    // cancels. The stored list must match the snapshot entry by entry.
    desktop::click(Item(6013));
    EXPECT_EQ(desktop::pendingActions(), 0u);
    const std::vector<Entry> after = Stored();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].text, before[i].text);
        EXPECT_EQ(after[i].style, before[i].style);
    }
    // The page's choice, its placement 0 and its four combo items all survive the cancelled
    // dialog.
    EXPECT_EQ(Selected(), sample);
    EXPECT_EQ(Setting(keys::kWatermarkPlacement), 0);
    EXPECT_EQ(SendMessageW(Item(6011), CB_GETCOUNT, 0, 0), 4);
}

TEST_F(WatermarkTest, TheEffectsPageControlsFollowTheLockOfTheWatermarkFeature) {
    // The lock is set in the interlock before the page opens, and both the combo 6011 and the box
    // 6012 start disabled.
    Session().MakeInterlockAccessor().SetValue(keys::kWatermarkLock, 1);
    OpenEffectsPage();
    EXPECT_FALSE(IsWindowEnabled(Item(6011)));
    EXPECT_FALSE(IsWindowEnabled(Item(6012)));
}

} // namespace
