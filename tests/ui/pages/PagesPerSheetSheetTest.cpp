// Pages per sheet as a person sets them on the layout page of each reference printer: the
// features that cannot go with several pages on a sheet (the booklet, the scale, printing
// on another paper) are locked at once and say why, and a paper the printer cannot take asks
// for one page per sheet before it prints the document on another paper. The record and the
// job these make are followed through the host program (RenderTest), each sheet in a
// process of its own.
#include "tests/ui/pages/ModuleSheetFixture.h"

#include <string>

namespace {

using namespace sheettest;

// The layout page.
constexpr int kDuplex = 3011;
constexpr int kBooklet = 3024;
constexpr int kBookletList = 3025;
constexpr int kBookletHint = 3026;
constexpr int kPagesPerSheet = 3015;
constexpr int kPagesPerSheetArrows = 3016;
// The effects page.
constexpr int kScale = 6021;
constexpr int kScaleHint = 6025;
constexpr int kOtherPaper = 6024;
constexpr int kOtherPaperHint = 6026;
// The paper page and the basics.
constexpr int kSizeCombo = 2015;
constexpr int kLandscape = 1032;
// A6, as the printer numbers its papers.
constexpr short kA6 = 72;

const std::u16string kLayout = u"Макет";
const std::u16string kEffects = u"Эффекты";
const std::u16string kPaper = u"Бумага";
const std::u16string kBasics = u"Основные";

const std::u16string kSeveralPagesPerSheet =
    u"Эта функция недоступна при печати нескольких страниц на листе.";
const std::u16string kOnePagePerSheetNeeded =
    u"Выбранный размер бумаги требует установки для параметра \"% от обычного размера\" "
    u"значения 100,\n\"Страниц на листе\" - значения 1 и \"Печать брошюры\" - значения "
    u"\"Выкл\".\nПродолжить?";

// Whether the control is shown on its page, whether or not the page is in front.
bool Shown(HWND control) { return (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

class PagesPerSheetSheetTest : public ModuleSheetTest,
                               public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override {
        ModuleSheetTest::SetUp();
        Install(kReferenceDrivers[GetParam()]);
    }

    // What the pages show of the features several pages per sheet lock.
    struct Locks {
        bool booklet;     // the booklet box and list disabled, their hint shown
        bool scale;       // the scale disabled, its hint shown
        bool otherPaper;  // printing on another paper disabled, its hint shown
        bool bookletFree; // the booklet box and list enabled, no hint
    };
    static Locks Look(HWND sheet) {
        Locks locks{};
        HWND layout = ShowPage(sheet, kLayout);
        const bool bookletOff = !IsWindowEnabled(GetDlgItem(layout, kBooklet)) &&
                                !IsWindowEnabled(GetDlgItem(layout, kBookletList));
        const bool bookletOn = IsWindowEnabled(GetDlgItem(layout, kBooklet)) &&
                               IsWindowEnabled(GetDlgItem(layout, kBookletList));
        locks.booklet = bookletOff && Shown(GetDlgItem(layout, kBookletHint));
        locks.bookletFree = bookletOn && !Shown(GetDlgItem(layout, kBookletHint));
        HWND effects = ShowPage(sheet, kEffects);
        locks.scale =
            !IsWindowEnabled(GetDlgItem(effects, kScale)) && Shown(GetDlgItem(effects, kScaleHint));
        locks.otherPaper = !IsWindowEnabled(GetDlgItem(effects, kOtherPaper)) &&
                           Shown(GetDlgItem(effects, kOtherPaperHint));
        ShowPage(sheet, kLayout);
        return locks;
    }
    // The text a click on the hint shows.
    static std::u16string HintText(HWND page, int hint) {
        const size_t before = machine::messageBoxes().size();
        desktop::click(GetDlgItem(page, hint));
        const auto boxes = machine::messageBoxes();
        return boxes.size() == before + 1 ? boxes.back().text : u"(no message box)";
    }
};

// Two clicks on the up arrow make four pages per sheet (1, 2, 4): from then on the booklet,
// the scale and printing on another paper are locked, and each hint says that several pages
// share a sheet; two clicks on the down arrow, one page per sheet, free them again.
TEST_P(PagesPerSheetSheetTest, FourPagesPerSheetLockTheBookletTheScaleAndAnotherPaper) {
    Locks before{}, after{}, freed{};
    std::u16string said;
    DocumentSheetWith(
        nullptr,
        [&](HWND sheet) {
            HWND layout = ShowPage(sheet, kLayout);
            desktop::click(GetDlgItem(layout, kDuplex));
            before = Look(sheet);
            desktop::spin(GetDlgItem(layout, kPagesPerSheetArrows), 2);
            EXPECT_EQ(WindowText(GetDlgItem(layout, kPagesPerSheet)), u"4");
            after = Look(sheet);
            said = HintText(layout, kBookletHint);
            desktop::spin(GetDlgItem(layout, kPagesPerSheetArrows), -2);
            EXPECT_EQ(WindowText(GetDlgItem(layout, kPagesPerSheet)), u"1");
            freed = Look(sheet);
        },
        false);
    EXPECT_TRUE(before.bookletFree) << "two-sided, one page per sheet";
    EXPECT_FALSE(before.scale || before.otherPaper);
    EXPECT_TRUE(after.booklet);
    EXPECT_TRUE(after.scale);
    EXPECT_TRUE(after.otherPaper);
    EXPECT_EQ(said, kSeveralPagesPerSheet);
    EXPECT_TRUE(freed.bookletFree);
    EXPECT_FALSE(freed.scale || freed.otherPaper);
}

// A6 turned to landscape is wider than the limits the printer takes. With four pages per
// sheet, choosing it asks whether one page per sheet will do: Cancel keeps Letter and the
// four pages, OK takes A6, one page per sheet, and prints the document on the paper the
// printer can take.
TEST_P(PagesPerSheetSheetTest, AnUnprintablePaperAsksForOnePagePerSheet) {
    std::u16string cancelled, paperAfterCancel, pagesAfterCancel, pagesAfterOk;
    bool otherPaperOn = false;
    Record written = DocumentSheetWith(nullptr, [&](HWND sheet) {
        desktop::click(GetDlgItem(ShowPage(sheet, kBasics), kLandscape));
        HWND layout = ShowPage(sheet, kLayout);
        desktop::spin(GetDlgItem(layout, kPagesPerSheetArrows), 2);
        HWND paper = ShowPage(sheet, kPaper);
        machine::queueMessageBoxAnswers({IDCANCEL});
        const size_t before = machine::messageBoxes().size();
        ASSERT_TRUE(ChooseText(GetDlgItem(paper, kSizeCombo), u"A6"));
        const auto boxes = machine::messageBoxes();
        cancelled = boxes.size() == before + 1 ? boxes.back().text : u"(no question)";
        paperAfterCancel = Selected(GetDlgItem(paper, kSizeCombo));
        pagesAfterCancel = WindowText(GetDlgItem(ShowPage(sheet, kLayout), kPagesPerSheet));

        paper = ShowPage(sheet, kPaper);
        ASSERT_TRUE(ChooseText(GetDlgItem(paper, kSizeCombo), u"A6"));
        EXPECT_EQ(machine::messageBoxes().size(), before + 2) << "asked again, and OK";
        pagesAfterOk = WindowText(GetDlgItem(ShowPage(sheet, kLayout), kPagesPerSheet));
        otherPaperOn = SendMessageW(GetDlgItem(ShowPage(sheet, kEffects), kOtherPaper), BM_GETCHECK,
                                    0, 0) == BST_CHECKED;
    });
    EXPECT_EQ(cancelled, kOnePagePerSheetNeeded);
    EXPECT_EQ(paperAfterCancel, u"Letter");
    EXPECT_EQ(pagesAfterCancel, u"4");
    EXPECT_EQ(pagesAfterOk, u"1");
    EXPECT_TRUE(otherPaperOn);
    EXPECT_EQ(AsRecord(written)->dmPaperSize, kA6);
    EXPECT_EQ(AsRecord(written)->dmOrientation, DMORIENT_LANDSCAPE);
}

INSTANTIATE_TEST_SUITE_P(ReferencePrinters, PagesPerSheetSheetTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<size_t>& printer) {
                             return std::string(printer.param == 0   ? "Vql5"
                                                : printer.param == 1 ? "PostScript"
                                                                     : "XL");
                         });

} // namespace
