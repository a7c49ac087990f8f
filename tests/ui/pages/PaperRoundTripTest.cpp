// Paper, the setting a user changes most, on each reference printer: every paper the printer
// offers an application (its device capabilities), a form the user made and the custom
// paper, chosen in the document sheet, goes into the record under the number the
// capabilities give it and comes back into the sheet; a record naming it opens the sheet on
// it and comes out unchanged; the device sheet assigns it to a tray and shows it there
// again, after which the printer offers that paper alone. The paper types meet the same way:
// whatever type the document sheet offers a tray can be assigned, and the other way round.
#include "tests/ui/pages/ModuleSheetFixture.h"
#include "tests/ui/pages/OwnerDrawn.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace sheettest;

constexpr int kSizeCombo = 2015;
constexpr int kSizeText = 2014;
constexpr int kTrayCombo = 12003;
constexpr int kAssignedSizeCombo = 12006;
constexpr int kTypeCombo = 2018;
constexpr int kAssignedTypeCombo = 12008;
constexpr WORD kCustomPaper = 256;

struct Paper {
    WORD number;
    std::u16string name;
    POINT size; // tenths of a millimetre
};

// The width a dimension text such as "210 х 297 мм" or "8.5 х 11 дюйм" shows, in millimetres.
double ShownWidth(const std::u16string& text) {
    const double width = std::strtod(Narrow(text).c_str(), nullptr);
    return text.ends_with(u" дюйм") ? width * 25.4 : width;
}

class PaperRoundTripTest : public ModuleSheetTest, public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override {
        ModuleSheetTest::SetUp();
        Install(kReferenceDrivers[GetParam()]);
        // A form a user made.
        std::u16string card = u"Карточка 130 x 200";
        FORM_INFO_1W form{FORM_USER, card.data(), {130000, 200000}, {0, 0, 130000, 200000}};
        ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
        const std::vector<WORD> numbers = CapabilityList<WORD>(kPapers);
        const std::vector<std::u16string> names = Names(kPaperNames, kPaperNameLength);
        const std::vector<POINT> sizes = CapabilityList<POINT>(kPaperSizes);
        ASSERT_EQ(names.size(), numbers.size());
        ASSERT_EQ(sizes.size(), numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i)
            papers_.push_back({numbers[i], names[i], sizes[i]});
    }

    // The paper page's size combo and the dimensions beside it.
    struct Shown {
        std::u16string paper;
        std::u16string dimensions;
    };
    static Shown Look(HWND page) {
        return {Selected(GetDlgItem(page, kSizeCombo)), WindowText(GetDlgItem(page, kSizeText))};
    }
    // What a sheet shows of the paper must be the paper: its name, and its width (to a
    // millimetre: the engine's dots and the inches shown round it).
    static void ExpectShows(const Shown& shown, const Paper& paper) {
        EXPECT_EQ(shown.paper, paper.name);
        EXPECT_NEAR(ShownWidth(shown.dimensions), paper.size.x / 10.0, 1.0)
            << Narrow(shown.dimensions);
    }

    std::vector<Paper> papers_;
};

TEST_P(PaperRoundTripTest, EveryPaperGoesFromTheSheetToTheRecordAndBack) {
    // The papers an application is offered: the printer's own, the user's form, the custom
    // paper last.
    ASSERT_GE(papers_.size(), 3u);
    EXPECT_EQ(papers_.back().number, kCustomPaper);
    EXPECT_EQ(papers_[papers_.size() - 2].name, u"Карточка 130 x 200");
    for (const Paper& paper : papers_) {
        SCOPED_TRACE(Narrow(paper.name));
        Record written = DocumentSheet(nullptr, u"Бумага", [&](HWND page) {
            ASSERT_TRUE(ChooseText(GetDlgItem(page, kSizeCombo), paper.name));
            ExpectShows(Look(page), paper);
        });
        const DEVMODEW& record = *AsRecord(written);
        EXPECT_TRUE(record.dmFields & DM_PAPERSIZE);
        EXPECT_EQ(record.dmPaperSize, paper.number);
        if (paper.number == kCustomPaper) {
            EXPECT_EQ(record.dmPaperWidth, paper.size.x);
            EXPECT_EQ(record.dmPaperLength, paper.size.y);
        }

        Shown again;
        Record back = DocumentSheet(&written, u"Бумага", [&](HWND page) { again = Look(page); });
        ExpectShows(again, paper);
        EXPECT_EQ(AsRecord(back)->dmPaperSize, paper.number);
    }
}

TEST_P(PaperRoundTripTest, ARecordNamingAPaperOpensTheSheetOnItAndComesBackUnchanged) {
    const Record defaults = DefaultRecord();
    for (Paper paper : papers_) {
        SCOPED_TRACE(Narrow(paper.name));
        Record input = defaults;
        DEVMODEW& record = *AsRecord(input);
        record.dmFields |= DM_PAPERSIZE;
        record.dmPaperSize = SHORT(paper.number);
        if (paper.number == kCustomPaper) {
            // An application's own size, within the printer's limits.
            paper.size = {1500, 2000};
            record.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
            record.dmPaperWidth = SHORT(paper.size.x);
            record.dmPaperLength = SHORT(paper.size.y);
        }
        Shown shown;
        Record output = DocumentSheet(&input, u"Бумага", [&](HWND page) { shown = Look(page); });
        ExpectShows(shown, paper);
        const DEVMODEW& written = *AsRecord(output);
        EXPECT_EQ(written.dmPaperSize, paper.number);
        if (paper.number == kCustomPaper) {
            EXPECT_EQ(written.dmPaperWidth, paper.size.x);
            EXPECT_EQ(written.dmPaperLength, paper.size.y);
        }
    }
}

TEST_P(PaperRoundTripTest, EveryPaperAssignedToATrayOnTheDeviceSheetStaysThere) {
    for (const Paper& paper : papers_) {
        SCOPED_TRACE(Narrow(paper.name));
        DeviceSheet(u"Лотки", [&](HWND page) {
            ASSERT_TRUE(ChooseText(GetDlgItem(page, kTrayCombo), u"Многоцелевой лоток"));
            ASSERT_TRUE(ChooseText(GetDlgItem(page, kAssignedSizeCombo), paper.name));
        });
        std::u16string shown;
        DeviceSheet(
            u"Лотки",
            [&](HWND page) {
                ASSERT_TRUE(ChooseText(GetDlgItem(page, kTrayCombo), u"Многоцелевой лоток"));
                shown = Selected(GetDlgItem(page, kAssignedSizeCombo));
            },
            false);
        EXPECT_EQ(shown, paper.name);

        // With a tray holding it, that paper is the one an application is offered (and the
        // custom paper, which it may always give), and the one the document sheet offers.
        EXPECT_EQ(CapabilityList<WORD>(kBins), std::vector<WORD>{15}) << "the form source";
        std::vector<WORD> offered = CapabilityList<WORD>(kPapers);
        std::vector<WORD> expected = {paper.number};
        if (paper.number != kCustomPaper)
            expected.push_back(kCustomPaper);
        EXPECT_EQ(offered, expected);
        std::vector<std::u16string> listed;
        Record written = DocumentSheet(nullptr, u"Бумага", [&](HWND page) {
            listed = Texts(GetDlgItem(page, kSizeCombo));
            EXPECT_EQ(Selected(GetDlgItem(page, kSizeCombo)), paper.name);
        });
        EXPECT_EQ(listed, std::vector<std::u16string>{paper.name});
        EXPECT_EQ(AsRecord(written)->dmPaperSize, paper.number);
    }
}

// The paper chosen is the paper of the other pages: the layout page offers printing on both
// sides for a paper the duplex unit takes, and its sample page draws the sheet.
TEST_P(PaperRoundTripTest, TheOtherPagesTakeThePaperChosen) {
    for (const char16_t* name : {u"Letter", u"A4", u"Executive (JIS)", u"Карточка 130 x 200"}) {
        SCOPED_TRACE(Narrow(name));
        bool duplex = false;
        int sheet = 0;
        DocumentSheetWith(nullptr, [&](HWND window) {
            HWND page = ShowPage(window, u"Бумага");
            ASSERT_TRUE(ChooseText(GetDlgItem(page, kSizeCombo), name));
            page = ShowPage(window, u"Макет");
            duplex = IsWindowEnabled(GetDlgItem(page, 3011)) != 0;
            sheet = ownerdrawn::Pixels(page, 1070, RGB(255, 255, 255));
        });
        EXPECT_EQ(duplex, std::u16string(name) != u"Карточка 130 x 200")
            << "the duplex unit takes the printer's sizes, not a user's card";
        EXPECT_GT(sheet, 1000) << "the sample sheet";
    }
}

// One list of paper types serves the document and the trays: a type the document asks for
// that no tray could hold, or one a tray holds that no document could ask for, would never
// print. Each type assigned to a tray is then the document's only choice besides the
// automatic one, and the one the sheet keeps. (The host's paper job test follows the type
// into the record and the printed page.)
TEST_P(PaperRoundTripTest, EveryPaperTypeTheDocumentAsksForATrayCanHoldAndTheOtherWayRound) {
    std::vector<std::u16string> asked, held;
    DocumentSheet(nullptr, u"Бумага",
                  [&](HWND page) { asked = Texts(GetDlgItem(page, kTypeCombo)); });
    DeviceSheet(
        u"Лотки",
        [&](HWND page) {
            // The tray fed by hand takes every type, cards and labels too.
            ASSERT_TRUE(ChooseText(GetDlgItem(page, kTrayCombo), u"Многоцелевой лоток"));
            held = Texts(GetDlgItem(page, kAssignedTypeCombo));
        },
        false);
    ASSERT_GE(asked.size(), 2u);
    ASSERT_GE(held.size(), 2u);
    EXPECT_EQ(asked.front(), u"Автовыбор");
    EXPECT_EQ(held.front(), u"Не указано");
    asked.erase(asked.begin());
    held.erase(held.begin());
    EXPECT_EQ(asked, held);
    for (const char16_t* type : {u"Грубая", u"Плотная", u"Глянцевая"})
        EXPECT_NE(std::find(asked.begin(), asked.end(), type), asked.end()) << Narrow(type);

    for (const std::u16string& type : held) {
        SCOPED_TRACE(Narrow(type));
        DeviceSheet(u"Лотки", [&](HWND page) {
            ASSERT_TRUE(ChooseText(GetDlgItem(page, kTrayCombo), u"Многоцелевой лоток"));
            ASSERT_TRUE(ChooseText(GetDlgItem(page, kAssignedTypeCombo), type));
        });
        std::vector<std::u16string> offered;
        std::u16string kept;
        DocumentSheetWith(nullptr, [&](HWND sheet) {
            HWND page = ShowPage(sheet, u"Бумага");
            offered = Texts(GetDlgItem(page, kTypeCombo));
            EXPECT_TRUE(ChooseText(GetDlgItem(page, kTypeCombo), type));
            // The rules the choice runs keep it, since the tray holds it.
            ShowPage(sheet, u"Макет");
            page = ShowPage(sheet, u"Бумага");
            kept = Selected(GetDlgItem(page, kTypeCombo));
        });
        EXPECT_EQ(offered, (std::vector<std::u16string>{u"Автовыбор", type}));
        EXPECT_EQ(kept, type);
    }
}

INSTANTIATE_TEST_SUITE_P(ReferencePrinters, PaperRoundTripTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<size_t>& printer) {
                             return std::string(printer.param == 0   ? "Vql5"
                                                : printer.param == 1 ? "PostScript"
                                                                     : "XL");
                         });

} // namespace
