// Quick sets of two printers on other drivers, used one after the other in one process, as
// the spooler and an application serve every printer they print to: the VQL printer
// "Office" and the PostScript printer "Proofs". Each printer's sets come back with every
// setting its own model holds, whichever printer the process served first.
#include "tests/ui/pages/ModuleSheetFixture.h"

#include <string>
#include <vector>

namespace {

using namespace sheettest;

constexpr int kQuickSetCombo = 1011;
constexpr int kQuickSetButton = 1012;
constexpr int kTrueTypeFormat = 6514;    // 570
constexpr int kFontSubstitution = 6515;  // 571
constexpr int kAdvancedButton = 6530;    // the dialog of 580 and 581
constexpr int kCompressionBox = 6701;    // 580
constexpr int kErrorHandlerBox = 6702;   // 581
constexpr int kPagesPerSheetSpin = 3016; // 266
constexpr int kPagesPerSheetText = 3015;
const std::u16string kPostScriptPage = u"  PS";
const std::u16string kLayoutPage = u"Макет";

class QuickSetPrintersTest : public ModuleSheetTest {
protected:
    void SetUp() override {
        ModuleSheetTest::SetUp();
        Install(kReferenceDrivers[0]);
        vql_ = {office_, printer_, module_};
        office_ = u"Proofs";
        Install(kReferenceDrivers[1]);
        postScript_ = {office_, printer_, module_};
    }
    void TearDown() override {
        // The fixture closes the printer in use; the other is closed here.
        const Printer& other = printer_ == vql_.handle ? postScript_ : vql_;
        if (other.handle)
            ClosePrinter(other.handle);
        if (other.module)
            FreeLibrary(other.module);
        ModuleSheetTest::TearDown();
    }

    struct Printer {
        std::u16string name;
        HANDLE handle = nullptr;
        HMODULE module = nullptr;
    };
    // The sheets that follow are those of the printer.
    void Use(const Printer& printer) {
        office_ = printer.name;
        printer_ = printer.handle;
        module_ = printer.module;
    }

    static void ChooseData(HWND combo, LPARAM data) {
        const std::vector<LPARAM> all = Data(combo);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == data) {
                desktop::choose(combo, int(i));
                return;
            }
        ADD_FAILURE() << "no entry " << data;
    }
    static LPARAM ChosenData(HWND combo) {
        return SendMessageW(combo, CB_GETITEMDATA, WPARAM(SendMessageW(combo, CB_GETCURSEL, 0, 0)),
                            0);
    }
    // The PostScript page's font options and its advanced dialog's two switches: chosen
    // (Type 3 bitmaps, no substitution, both switches flipped) or put back to the others.
    static void SetPostScriptOptions(HWND page, LPARAM format, LPARAM substitution) {
        ChooseData(GetDlgItem(page, kTrueTypeFormat), format);
        ChooseData(GetDlgItem(page, kFontSubstitution), substitution);
        desktop::queueAction([](HWND dialog) {
            desktop::click(GetDlgItem(dialog, kCompressionBox));
            desktop::click(GetDlgItem(dialog, kErrorHandlerBox));
            desktop::click(GetDlgItem(dialog, IDOK));
        });
        desktop::click(GetDlgItem(page, kAdvancedButton));
    }
    // What the PostScript page and its dialog show of those options.
    static std::string ShownPostScriptOptions(HWND page) {
        std::string shown = std::to_string(ChosenData(GetDlgItem(page, kTrueTypeFormat))) + " " +
                            std::to_string(ChosenData(GetDlgItem(page, kFontSubstitution)));
        desktop::queueAction([&shown](HWND dialog) {
            for (int box : {kCompressionBox, kErrorHandlerBox})
                shown += SendMessageW(GetDlgItem(dialog, box), BM_GETCHECK, 0, 0) == BST_CHECKED
                             ? " on"
                             : " off";
            desktop::click(GetDlgItem(dialog, IDCANCEL));
        });
        desktop::click(GetDlgItem(page, kAdvancedButton));
        return shown;
    }
    void SaveSet(HWND page, const std::u16string& name) {
        desktop::typeOver(GetDlgItem(page, kQuickSetCombo), name);
        desktop::click(GetDlgItem(page, kQuickSetButton));
        EXPECT_TRUE(WindowText(GetDlgItem(page, kQuickSetCombo)) == name);
    }
    void PickSet(HWND page, const std::u16string& name) {
        EXPECT_TRUE(ChooseText(GetDlgItem(page, kQuickSetCombo), name)) << Narrow(name);
    }

    Printer vql_, postScript_;
};

// A person saves four pages per sheet as a set on the VQL printer, then on the PostScript
// printer chooses its font options (570, 571) and job switches (580, 581) and saves two pages
// per sheet as a set there; changes the pages per sheet and the PostScript options in a
// second sheet, which shows the PostScript options of the record, and picks the set again in
// a third: the record is the one the set was saved with, its PostScript options included. Each
// printer lists its own sets only, and the VQL printer's set then comes back as saved too.
TEST_F(QuickSetPrintersTest, EachPrintersSetsComeBackWholeWhicheverPrinterCameFirst) {
    Use(vql_);
    const Record vqlSaved = DocumentSheet(nullptr, kLayoutPage, [&](HWND page) {
        desktop::spin(GetDlgItem(page, kPagesPerSheetSpin), 2);
        SaveSet(page, u"Четыре");
    });

    Use(postScript_);
    std::string options;
    std::u16string pagesPerSheet;
    const Record saved = DocumentSheetWith(nullptr, [&](HWND sheet) {
        HWND page = ShowPage(sheet, kPostScriptPage);
        ASSERT_NE(page, nullptr);
        SetPostScriptOptions(page, 1, 1);
        options = ShownPostScriptOptions(page);
        page = ShowPage(sheet, kLayoutPage);
        ASSERT_NE(page, nullptr);
        desktop::spin(GetDlgItem(page, kPagesPerSheetSpin), 1);
        pagesPerSheet = WindowText(GetDlgItem(page, kPagesPerSheetText));
        for (const std::u16string& name : Texts(GetDlgItem(page, kQuickSetCombo)))
            EXPECT_TRUE(name != u"Четыре") << "the VQL printer's set";
        SaveSet(page, u"Два");
    });
    EXPECT_EQ(options, "1 1 on on");
    EXPECT_EQ(Narrow(pagesPerSheet), "2");
    const Record other = DocumentSheetWith(&saved, [&](HWND sheet) {
        HWND page = ShowPage(sheet, kPostScriptPage);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(ShownPostScriptOptions(page), options) << "the record holds the options";
        SetPostScriptOptions(page, 0, 0);
        EXPECT_EQ(ShownPostScriptOptions(page), "0 0 off off");
        page = ShowPage(sheet, kLayoutPage);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(WindowText(GetDlgItem(page, kPagesPerSheetText)), pagesPerSheet);
        desktop::spin(GetDlgItem(page, kPagesPerSheetSpin), -1);
    });
    EXPECT_FALSE(other == saved);
    const Record applied = DocumentSheetWith(&other, [&](HWND sheet) {
        HWND page = ShowPage(sheet, kLayoutPage);
        ASSERT_NE(page, nullptr);
        PickSet(page, u"Два");
        EXPECT_EQ(WindowText(GetDlgItem(page, kPagesPerSheetText)), pagesPerSheet);
        page = ShowPage(sheet, kPostScriptPage);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(ShownPostScriptOptions(page), options) << "the set's options";
    });
    EXPECT_TRUE(applied == saved) << "the record is the one the set was saved with";

    Use(vql_);
    const Record vqlOther = DocumentSheet(&vqlSaved, kLayoutPage, [&](HWND page) {
        for (const std::u16string& name : Texts(GetDlgItem(page, kQuickSetCombo)))
            EXPECT_TRUE(name != u"Два") << "the PostScript printer's set";
        desktop::spin(GetDlgItem(page, kPagesPerSheetSpin), -1);
    });
    EXPECT_FALSE(vqlOther == vqlSaved);
    const Record vqlApplied = DocumentSheet(&vqlOther, kLayoutPage, [&](HWND page) {
        PickSet(page, u"Четыре");
        EXPECT_EQ(Narrow(WindowText(GetDlgItem(page, kPagesPerSheetText))), "4");
    });
    EXPECT_TRUE(vqlApplied == vqlSaved);
}

} // namespace
