// Quick sets on the document sheet of each reference printer, as a person uses them: a
// setting chosen on its page and saved as a quick set, then changed in another sheet, comes
// back whole when the set is picked again in a third: the record the sheet writes is the
// record it wrote when the set was saved, and the page shows the setting again.
#include "tests/ui/pages/ModuleSheetFixture.h"

#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/MChildIterator.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sheettest;

// Control id of the quick-set name combo on every document page; Item looks it up on the page
// handed to each case.
constexpr int kQuickSetCombo = 1011;
constexpr int kQuickSetButton = 1012;
// The name typed into the combo before the set is saved; the third sheet picks the set again by
// this same text.
const std::u16string kSetName = u"Мой набор";

// The parameter indexes kReferenceDrivers; the instantiation at the end runs it with 0, 1 and 2.
class QuickSetSheetTest : public ModuleSheetTest, public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override {
        ModuleSheetTest::SetUp();
        // Installs the driver after the base SetUp, so each TearDown and SetUp pair in the test
        // loop starts a case on a freshly installed printer.
        Install(kReferenceDrivers[GetParam()]);
    }
    // The settings the record carries, as the printer's model reads them: one line a
    // setting, with the keys of the sections it lies in.
    std::vector<std::string> SettingsOf(const Record& record) {
        // A factory is created only when none exists yet, so GUIDriver can be built; the EXPECT
        // reports a failed creation without stopping the test.
        if (!GOSFactory::Instance()) {
            EXPECT_NE(GUIOSFactory::Create(), nullptr);
        }
        const std::u16string driver = Widened(kReferenceDrivers[GetParam()].driverName);
        GUIDriver model(printer_, KvWString(office_.c_str()), KvWString(driver.c_str()),
                        KvWString(u"LPT1:"));
        EXPECT_TRUE(GDriverServer::LoadObjectParts(model));
        // LoadSettings takes a non-const DEVMODEW pointer, so it is given a copy and the caller's
        // record stays as it was for later comparisons.
        std::vector<BYTE> in = record;
        // LoadSettings is expected to report 1 for a record it accepts.
        EXPECT_EQ(model.LoadSettings(reinterpret_cast<DEVMODEW*>(in.data())), 1);
        std::vector<std::string> lines;
        // The unique_ptr deletes the settings tree that GetCurrentSettings returns once the lines
        // are built.
        const std::unique_ptr<MPersistentObject> settings(model.GetCurrentSettings());
        Flatten(settings.get(), "", lines);
        return lines;
    }
    static void Flatten(MPersistentObject* object, const std::string& at,
                        std::vector<std::string>& lines) {
        if (!object)
            return;
        // A line's path is every key from the root down, joined by "/": a value attribute with key
        // 5 and value 3, in a composite keyed 12 under a root keyed 0, gives "0/12/5 = 3".
        const std::string here = at + std::to_string(object->Key());
        // Value and string attributes are checked before the composite test, so they become leaf
        // lines and are never walked as composites.
        if (auto* value = MClassCast<GValueAttribute>(object)) {
            lines.push_back(here + " = " + std::to_string(value->GetValue()));
        } else if (auto* text = MClassCast<GStringAttribute>(object)) {
            lines.push_back(here + " = \"" + std::string(text->GetValue().data()) + "\"");
        } else if (object->AsComposite()) {
            std::unique_ptr<MChildIterator> each(object->NewChildIterator());
            // The iterator is checked for null, and Advance runs before each Current.
            while (each && each->Advance())
                Flatten(each->Current(), here + "/", lines);
        } else {
            // Any other leaf is listed by its class id, so a setting of another class still shows
            // up as a difference.
            lines.push_back(here + " class " + std::to_string(object->classId()));
        }
    }
    static HWND Item(HWND page, int id) { return GetDlgItem(page, id); }
    // Runs the quality options dialog of the layout page with the action.
    static void InQualityDialog(HWND page, const std::function<void(HWND dialog)>& act) {
        // The action is queued before 3032 is clicked, because that click opens the modal dialog
        // and the queued action runs inside it; the action ends by pressing OK, so the choice is
        // kept.
        desktop::click(Item(page, 3033));
        desktop::queueAction([act](HWND dialog) {
            act(dialog);
            desktop::click(GetDlgItem(dialog, IDOK));
        });
        desktop::click(Item(page, 3032));
    }
    // Opens the PostScript page's advanced dialog and clicks the box (then OK), or only
    // reads it (then Cancel): the box as the dialog showed it.
    static std::u16string InPostScriptDialog(HWND page, int box, bool click) {
        std::u16string shown;
        // shown is captured by reference and filled while the modal dialog runs, that is, before
        // the click on 6530 returns.
        desktop::queueAction([&shown, box, click](HWND dialog) {
            // The box is read before any click, so the result is its state as the dialog opened.
            shown = SendMessageW(GetDlgItem(dialog, box), BM_GETCHECK, 0, 0) == BST_CHECKED
                        ? u"checked"
                        : u"unchecked";
            if (click)
                desktop::click(GetDlgItem(dialog, box));
            desktop::click(GetDlgItem(dialog, click ? IDOK : IDCANCEL));
        });
        desktop::click(Item(page, 6530));
        return shown;
    }
    // The resolution the quality dialog shows; it is left with Cancel.
    static std::u16string QualityShown(HWND page) {
        std::u16string shown;
        desktop::queueAction([&shown](HWND dialog) {
            // Leaving with Cancel means that reading the resolution never changes a setting.
            shown = Selected(GetDlgItem(dialog, 9009));
            desktop::click(GetDlgItem(dialog, IDCANCEL));
        });
        desktop::click(Item(page, 3032));
        return shown;
    }
    // Picks the last entry, or the first when the last is already selected: with 4 entries,
    // selection 1 gives 3 and selection 3 gives 0.
    static void ChooseOther(HWND combo) {
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        const LRESULT now = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        // With fewer than two entries there is nothing else to choose, so only this helper stops.
        ASSERT_GE(count, 2) << "the combo offers another entry";
        desktop::choose(combo, int(now == count - 1 ? 0 : count - 1));
    }
    // The number is taken as the focus leaves the edit.
    static void Type(HWND edit, const std::u16string& text) {
        desktop::typeOver(edit, text);
        // Tabbing to the next control moves the focus out of the edit, which is when the number is
        // taken.
        desktop::tabTo(GetNextDlgTabItem(GetParent(edit), edit, FALSE));
    }
};

// The lines of the first that the second lacks (marked "-"), and those of the second that the
// first lacks ("+").
std::vector<std::string> Differences(const std::vector<std::string>& a,
                                     const std::vector<std::string>& b) {
    // The comparison ignores order and counts: a line repeated in one list but present once in the
    // other is not reported, so equal line sets give an empty result.
    std::vector<std::string> differences;
    for (const std::string& line : a)
        if (std::find(b.begin(), b.end(), line) == b.end())
            differences.push_back("- " + line);
    for (const std::string& line : b)
        if (std::find(a.begin(), a.end(), line) == a.end())
            differences.push_back("+ " + line);
    return differences;
}

// One setting to test: its name for the trace, the caption of the page it lives on, and the steps
// run there.
struct Case {
    const char* what;
    const char16_t* page;
    // What the person chooses before saving the set, and what they change afterwards.
    std::function<void(HWND page)> choose;
    std::function<void(HWND page)> change;
    // What the page shows of the setting, to be the same after the set is picked again.
    std::function<std::u16string(HWND page)> shown;
    // A page of the PostScript printer alone.
    bool postScriptOnly = false;
};

std::u16string Text(HWND window) {
    // Longer window texts are cut at 255 characters.
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}
std::u16string Checked(HWND button) {
    return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED ? u"checked" : u"unchecked";
}
std::u16string Choice(HWND combo) {
    // Returns one character, '0' plus the selected index: index 2 gives "2", and no selection (-1)
    // gives the character just before '0'.
    return std::u16string(1, char16_t(u'0' + SendMessageW(combo, CB_GETCURSEL, 0, 0)));
}

TEST_P(QuickSetSheetTest, EverySettingOfThePagesComesBackWithItsQuickSet) {
    using T = QuickSetSheetTest;
    // Every case runs against all three printers, except those marked PostScript-only.
    const Case cases[] = {
        {"pages per sheet", u"Макет", [](HWND p) { desktop::spin(T::Item(p, 3016), 2); },
         [](HWND p) { desktop::spin(T::Item(p, 3016), -1); },
         [](HWND p) { return Text(T::Item(p, 3015)); }},
        {"page borders", u"Макет",
         [](HWND p) {
             // Sets 3016 before the box is clicked, so the box is saved together with that state.
             desktop::spin(T::Item(p, 3016), 1);
             desktop::click(T::Item(p, 3040));
         },
         [](HWND p) { desktop::click(T::Item(p, 3040)); },
         [](HWND p) { return Checked(T::Item(p, 3040)); }},
        {"page order", u"Макет",
         [](HWND p) {
             desktop::spin(T::Item(p, 3016), 2);
             desktop::choose(T::Item(p, 3019), 2);
         },
         [](HWND p) { desktop::choose(T::Item(p, 3019), 0); },
         [](HWND p) { return Choice(T::Item(p, 3019)); }},
        {"two-sided", u"Макет",
         [](HWND p) {
             // 3011 is clicked before 3012, and in the booklet case before 3024, so the second
             // control is used with the first already set.
             desktop::click(T::Item(p, 3011));
             desktop::click(T::Item(p, 3012));
         },
         [](HWND p) { desktop::click(T::Item(p, 3011)); },
         [](HWND p) { return Checked(T::Item(p, 3011)) + Checked(T::Item(p, 3012)); }},
        {"booklet", u"Макет",
         [](HWND p) {
             desktop::click(T::Item(p, 3011));
             desktop::click(T::Item(p, 3024));
         },
         [](HWND p) { desktop::click(T::Item(p, 3024)); },
         [](HWND p) { return Checked(T::Item(p, 3024)) + Choice(T::Item(p, 3025)); }},
        {"quality", u"Макет",
         [](HWND p) { T::InQualityDialog(p, [](HWND d) { T::ChooseOther(GetDlgItem(d, 9009)); }); },
         [](HWND p) { desktop::click(T::Item(p, 3031)); },
         [](HWND p) { return Checked(T::Item(p, 3033)); }},
        // The dialog keeps a custom quality as the user's preset, which the "Нестандартное"
        // radio brings back: a later custom quality replaces it, and the set restores it
        // with the quality itself.
        {"custom quality", u"Макет",
         [](HWND p) {
             // Indexes 1 and 2 make the custom quality saved in the set differ from the one chosen
             // later.
             T::InQualityDialog(p, [](HWND d) { desktop::choose(GetDlgItem(d, 9009), 1); });
         },
         [](HWND p) {
             T::InQualityDialog(p, [](HWND d) { desktop::choose(GetDlgItem(d, 9009), 2); });
         },
         [](HWND p) { return Checked(T::Item(p, 3033)) + T::QualityShown(p); }},
        {"scale", u"Эффекты",
         [](HWND p) { desktop::scroll(T::Item(p, 6023), SB_THUMBPOSITION, 50); },
         [](HWND p) { desktop::scroll(T::Item(p, 6023), SB_THUMBPOSITION, 75); },
         [](HWND p) { return Text(T::Item(p, 6021)); }},
        {"another paper", u"Эффекты",
         [](HWND p) {
             desktop::click(T::Item(p, 6024));
             T::ChooseOther(T::Item(p, 6033));
         },
         [](HWND p) { desktop::click(T::Item(p, 6024)); },
         [](HWND p) { return Checked(T::Item(p, 6024)) + Choice(T::Item(p, 6033)); }},
        {"watermark", u"Эффекты",
         [](HWND p) {
             desktop::choose(T::Item(p, 6011), 2);
             desktop::click(T::Item(p, 6012));
         },
         [](HWND p) { desktop::choose(T::Item(p, 6011), 0); },
         [](HWND p) { return Choice(T::Item(p, 6011)) + Checked(T::Item(p, 6012)); }},
        {"grey", u"Цвет", [](HWND p) { desktop::click(T::Item(p, 14116)); },
         [](HWND p) { desktop::click(T::Item(p, 14116)); },
         [](HWND p) { return Checked(T::Item(p, 14116)); }},
        {"manual colour", u"Цвет",
         [](HWND p) {
             // Queued before 14004 is clicked, because that click opens the dialog in which the
             // action runs.
             desktop::queueAction([](HWND d) {
                 T::ChooseOther(GetDlgItem(d, 13508));
                 desktop::click(GetDlgItem(d, IDOK));
             });
             desktop::click(T::Item(p, 14004));
         },
         [](HWND p) { desktop::click(T::Item(p, 14002)); },
         [](HWND p) { return Checked(T::Item(p, 14003)); }},
        {"paper size", u"Бумага",
         [](HWND p) { ASSERT_TRUE(T::ChooseText(T::Item(p, 2015), u"A4")); },
         [](HWND p) { ASSERT_TRUE(T::ChooseText(T::Item(p, 2015), u"Letter")); },
         [](HWND p) { return T::Selected(T::Item(p, 2015)); }},
        {"paper source", u"Бумага", [](HWND p) { T::ChooseOther(T::Item(p, 2019)); },
         [](HWND p) { T::ChooseOther(T::Item(p, 2019)); },
         [](HWND p) { return T::Selected(T::Item(p, 2019)); }},
        {"paper type", u"Бумага", [](HWND p) { T::ChooseOther(T::Item(p, 2018)); },
         [](HWND p) { T::ChooseOther(T::Item(p, 2018)); },
         [](HWND p) { return T::Selected(T::Item(p, 2018)); }},
        {"orientation", u"Основные", [](HWND p) { desktop::click(T::Item(p, 1032)); },
         [](HWND p) { desktop::click(T::Item(p, 1031)); },
         [](HWND p) { return Checked(T::Item(p, 1032)); }},
        {"copies", u"Основные", [](HWND p) { T::Type(T::Item(p, 1021), u"3"); },
         [](HWND p) { T::Type(T::Item(p, 1021), u"1"); },
         [](HWND p) { return Text(T::Item(p, 1021)); }},
        {"job control", u"  PS", [](HWND p) { T::InPostScriptDialog(p, 6706, true); },
         [](HWND p) { T::InPostScriptDialog(p, 6706, true); },
         [](HWND p) { return T::InPostScriptDialog(p, 6706, false); }, true},
    };
    for (const Case& c : cases) {
        // Only parameter 1 runs these cases; the instantiation names it "PostScript".
        if (c.postScriptOnly && GetParam() != 1)
            continue;
        SCOPED_TRACE(c.what);
        // A fresh fixture per case keeps one case's saved set and settings from leaking into the
        // next one.
        TearDown();
        SetUp();
        std::u16string chosen, changed, picked;
        // The first sheet opens without a record; each later sheet opens on the record the one
        // before it wrote.
        const Record saved = DocumentSheet(nullptr, c.page, [&](HWND page) {
            c.choose(page);
            // Taken before saving, this is what both later sheets are checked against.
            chosen = c.shown(page);
            desktop::typeOver(Item(page, kQuickSetCombo), kSetName);
            desktop::click(Item(page, kQuickSetButton));
            // After saving, the combo is expected to show the new set's name.
            EXPECT_EQ(WindowText(Item(page, kQuickSetCombo)), kSetName);
        });
        const Record other = DocumentSheet(&saved, c.page, [&](HWND page) {
            // The second sheet must show the choice from the saved record before the test changes
            // it.
            EXPECT_EQ(c.shown(page), chosen) << "the record holds the choice";
            c.change(page);
            changed = c.shown(page);
        });
        // Without a real change to both the page and the record, the comparisons after the set is
        // picked would pass trivially.
        EXPECT_NE(changed, chosen) << "the fixture changes the setting";
        EXPECT_NE(other, saved);
        const Record applied = DocumentSheet(&other, c.page, [&](HWND page) {
            // Choosing the name in the combo is what applies the set; a failed ASSERT ends only
            // this lambda.
            ASSERT_TRUE(ChooseText(Item(page, kQuickSetCombo), kSetName));
            picked = c.shown(page);
        });
        EXPECT_EQ(Narrow(picked), Narrow(chosen)) << "the page shows the set's choice";
        // The per-setting differences are compared first, so a failure names the settings that
        // differ before the whole record is compared.
        EXPECT_EQ(Differences(SettingsOf(applied), SettingsOf(saved)), std::vector<std::string>{})
            << "the settings are those the set was saved with";
        EXPECT_TRUE(applied == saved) << "and so is the record";
    }
}

// Parameters 0, 1 and 2 get readable test names through the name generator.
INSTANTIATE_TEST_SUITE_P(ReferencePrinters, QuickSetSheetTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<size_t>& printer) {
                             return std::string(printer.param == 0   ? "Vql5"
                                                : printer.param == 1 ? "PostScript"
                                                                     : "XL");
                         });

} // namespace
