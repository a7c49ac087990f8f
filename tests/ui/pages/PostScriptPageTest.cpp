// Page 6500 and its advanced dialog 6700 on the PostScript variant of the reference printer,
// used as a person uses them.
#include "tests/ui/pages/PageFixture.h"

#include "model/GConfiguration.h"
#include "model/GValueAttribute.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GPostScriptPage.h"

#include <string>
#include <vector>

namespace {

using namespace pagetest;

class PostScriptPageTest : public PageTest {
protected:
    // The index is assigned before the base SetUp runs, so the setup done there already sees index
    // 1.
    void SetUp() override {
        driverIndex_ = 1;
        PageTest::SetUp();
    }
    // Builds the page from its template on this session, then runs the builder registered for that
    // template to add the page's control groups before opening it. An ASSERT failing here returns
    // from this helper only, not from the calling test.
    void OpenPostScriptPage() {
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(),
                                                    postscriptpage::kPageTemplate, &Session(), 1,
                                                    postscriptpage::kPageHelp);
        GPageBuilders::Builder builder = GPageBuilders::Find(postscriptpage::kPageTemplate);
        ASSERT_NE(builder, nullptr);
        GPageBuild build{*page, Session(), nullptr};
        builder(build);
        ASSERT_NE(Open(std::move(page)), nullptr);
    }
    // The printer sends TrueType fonts only as bitmaps. (The session's defaults come from the
    // printer's stored model, so the change follows them.)
    void SetBitmapOnly() {
        // Session() is called only for its side effect, before driver_ is read.
        Session();
        GConfiguration* configuration = driver_->GetConfiguration();
        ASSERT_NE(configuration, nullptr);
        // Key 958 ends up holding 1 whether or not it was stored: an existing attribute is
        // updated, otherwise a new one is added.
        auto* value = MClassCast<GValueAttribute>(configuration->FindByKey(958));
        if (value)
            value->SetValue(1);
        else
            configuration->AddChild(std::make_unique<GValueAttribute>(SHORT(1), 958u));
    }
};

TEST_F(PostScriptPageTest, CombosListTheirEntriesInOrder) {
    OpenPostScriptPage();
    EXPECT_EQ(ComboTexts(6514),
              (std::vector<std::u16string>{u"Контурные шрифты (Type 1)", u"TrueType (Type 42)",
                                           u"Растровые (Type 3)"}));
    // The data values do not follow the list order: Type 1 is first but stores 2, TrueType stores
    // 0 and bitmaps store 1. A test must therefore look entries up by data, not by position.
    EXPECT_EQ(ComboData(6514), (std::vector<LPARAM>{2, 0, 1}));
    EXPECT_EQ(ComboTexts(6515),
              (std::vector<std::u16string>{u"Данного принтера (все шрифты)",
                                           u"PS, уровень 2 (35 шрифтов)", u"Без подстановки"}));
    EXPECT_EQ(ComboData(6515), (std::vector<LPARAM>{0, 2, 1}));
    EXPECT_EQ(ComboTexts(6523),
              (std::vector<std::u16string>{u"Ускоренная печать", u"Совместимость документов"}));
}

// Choosing a format writes it to 570 and writes 1 to 293 only for bitmaps (format 1). The order 1,
// 0, 2 makes each choice change the stored values left by the previous one.
TEST_F(PostScriptPageTest, TrueTypeFormatWritesBothSettings) {
    OpenPostScriptPage();
    struct Case {
        LPARAM format;
        SHORT stored570;
        SHORT stored293;
    } cases[] = {{1, 1, 1}, {0, 0, 0}, {2, 2, 0}};
    for (const Case& c : cases) {
        // IndexOf finds the list position holding a data value, so format 2 is chosen at index 0
        // and format 1 at index 2.
        desktop::choose(Item(6514), IndexOf(6514, c.format));
        EXPECT_EQ(Setting(570), c.stored570) << c.format;
        EXPECT_EQ(Setting(293), c.stored293) << c.format;
    }
    // The substitution combo writes its entry's data value to 571 unchanged.
    desktop::choose(Item(6515), IndexOf(6515, 2));
    EXPECT_EQ(Setting(571), 2);
    desktop::choose(Item(6515), IndexOf(6515, 1));
    EXPECT_EQ(Setting(571), 1);
}

TEST_F(PostScriptPageTest, BitmapOnlyPrinterOffersOnlyBitmaps) {
    SetBitmapOnly();
    OpenPostScriptPage();
    // With key 958 at 1 the bitmap entry is the only one left, so index 0 is bitmaps and choosing
    // it writes 1 to both settings.
    EXPECT_EQ(ComboTexts(6514), (std::vector<std::u16string>{u"Растровые (Type 3)"}));
    desktop::choose(Item(6514), 0);
    EXPECT_EQ(Setting(570), 1);
    EXPECT_EQ(Setting(293), 1);
    // Whatever the stored format, the page shows bitmaps.
    GPSFontFeature feature(&Session());
    // A feature made apart from the page still stores and reports bitmaps when asked for format 0.
    feature.SetTrueTypeFormat(0);
    EXPECT_EQ(Setting(293), 1);
    EXPECT_EQ(feature.TrueTypeFormat(), GPSFontFeature::kBitmap);
}

// A resource library whose outline-font text is empty.
class GNoType1FontWrapper : public GPSFontWrapper {
public:
    using GPSFontWrapper::GPSFontWrapper;

protected:
    // Returning false takes the outline entry out of the format list.
    bool Type1Offered() override { return false; }
};

TEST_F(PostScriptPageTest, AnEmptyOutlineTextForcesTheBitmapFormat) {
    // 570 starts at 0 so that the switch to bitmaps when the page opens can be seen.
    Session().MakeAccessor().SetValue(570, 0);
    auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(),
                                                postscriptpage::kPageTemplate, &Session(), 1,
                                                postscriptpage::kPageHelp);
    // The control ids this group handles; the {0, 0} entry ends the table.
    static constexpr GControlEntry kTable[] = {{6528, 0}, {6514, 0}, {6529, 0}, {6515, 0}, {0, 0}};
    page->AddGroup(std::make_unique<GNoType1FontWrapper>(
        std::make_unique<GPSFontFeature>(&Session()), kTable));
    ASSERT_NE(Open(std::move(page)), nullptr);
    EXPECT_EQ(ComboTexts(6514), (std::vector<std::u16string>{u"Растровые (Type 3)"}));
    EXPECT_EQ(Setting(570), 1);
    EXPECT_EQ(Setting(293), 1);
    // With nothing chosen the format falls back to bitmaps too.
    SendMessageW(Item(6514), CB_SETCURSEL, WPARAM(-1), 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(6514, CBN_SELCHANGE), LPARAM(Item(6514)));
    EXPECT_EQ(Setting(570), 1);
}

TEST_F(PostScriptPageTest, MirrorNegativeAndOptimisationWriteTheirSettings) {
    OpenPostScriptPage();
    // Each box toggles its own key only: the first click sets 575 while 576 stays 0, and a second
    // click on 6041 clears 575 again.
    desktop::click(Item(6041));
    EXPECT_EQ(Setting(575), 1);
    EXPECT_EQ(Setting(576), 0);
    desktop::click(Item(6042));
    EXPECT_EQ(Setting(576), 1);
    desktop::click(Item(6041));
    EXPECT_EQ(Setting(575), 0);
    // The optimisation combo writes the chosen index to 574.
    desktop::choose(Item(6523), 1);
    EXPECT_EQ(Setting(574), 1);
    desktop::choose(Item(6523), 0);
    EXPECT_EQ(Setting(574), 0);
}

TEST_F(PostScriptPageTest, AdvancedDialogWritesTheJobControlSwitches) {
    OpenPostScriptPage();
    // Boxes and keys pair by position, 6704 with 577 through 6702 with 581.
    const int boxes[] = {6704, 6705, 6706, 6701, 6702};
    const uint32_t keys[] = {577, 578, 579, 580, 581};
    std::vector<SHORT> before;
    // The starting values are recorded so the expectations hold whatever the session stores.
    for (uint32_t key : keys)
        before.push_back(Setting(key));
    // OK keeps every box's new state.
    desktop::queueAction([&](HWND dialog) {
        for (int id : boxes)
            desktop::click(GetDlgItem(dialog, id));
        desktop::click(GetDlgItem(dialog, IDOK));
    });
    desktop::click(Item(6530));
    // No pending action left means the queued action ran inside the dialog that the button opened.
    EXPECT_EQ(desktop::pendingActions(), 0u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(Setting(keys[i]), before[i] ? 0 : 1) << keys[i];
    // Cancel puts them back.
    desktop::queueAction([&](HWND dialog) {
        for (int id : boxes)
            desktop::click(GetDlgItem(dialog, id));
        desktop::click(GetDlgItem(dialog, IDCANCEL));
    });
    desktop::click(Item(6530));
    // The boxes were clicked again, but Cancel keeps the values saved by OK, so the expectation is
    // the same as after the first dialog.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(Setting(keys[i]), before[i] ? 0 : 1) << keys[i];
}

TEST_F(PostScriptPageTest, JobControlCommandsFollowTheirLock) {
    OpenPostScriptPage();
    for (SHORT lock : {SHORT(1), SHORT(0), SHORT(2)}) {
        GSettingsAccessor interlock = Session().MakeInterlockAccessor();
        // SetValue fails when the lock key does not exist yet, and the key is then created with
        // the value.
        if (!interlock.SetValue(keys::kPSJobControlLock, lock))
            interlock.CreateValue(keys::kPSJobControlLock, lock);
        // Starting at -1, which is neither TRUE nor FALSE, lets the check fail if the dialog
        // action never ran.
        BOOL enabled = -1;
        desktop::queueAction([&](HWND dialog) {
            enabled = IsWindowEnabled(GetDlgItem(dialog, 6706));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 6704)));
            desktop::click(GetDlgItem(dialog, IDCANCEL));
        });
        desktop::click(Item(6530));
        // Only lock value 1 disables box 6706; 0 and 2 leave it enabled, and 6704 stays enabled in
        // every case.
        EXPECT_EQ(enabled, lock == 1 ? FALSE : TRUE) << lock;
    }
}

} // namespace
