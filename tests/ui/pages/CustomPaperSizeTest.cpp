// Custom paper sizes: the text of a dimension, the limits, and the custom paper size dialog
// run modally with a person's typing, clicks and message-box answers queued.
#include "tests/support/TestPictures.h"
#include "tests/ui/pages/PageFixture.h"

#include "model/GCustomMediaSize.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/Crt.h"
#include "platform/store/Machine.h"
#include "platform/ui/Styles.h"
#include "ui/pages/GCustomPaperListWrapper.h"
#include "ui/pages/GCustomPaperSizeFeature.h"
#include "ui/pages/GCustomSizeText.h"
#include "ui/pages/GModalDialog.h"
#include "winnt40/services/GProfileSectionAccessor.h"

#include <optional>
#include <string>

namespace {

using namespace pagetest;

// The unit sets the scale of a value, as the cases show: hundredths of an inch for kInches (850 is
// 8.50 in), thousandths of a millimetre for kMm (215900 is 216 mm).
constexpr LONG kInches = CustomSizeText::kInches;
constexpr LONG kMm = CustomSizeText::kMillimetres;

TEST(CustomSizeTextTest, ShowsHundredthsOfAnInchAndWholeMillimetres) {
    struct Case {
        ULONG value;
        LONG unit;
        const char16_t* separator;
        const char16_t* shown;
    } cases[] = {
        {850, kInches, u".", u"8.50"},       {850, kInches, u",", u"8,50"},
        {5, kInches, u".", u"0.05"},         {1100, kInches, u".", u"11.00"},
        {215900, kMm, u".", u"216"},         {215499, kMm, u".", u"215"},
        {UINT32_MAX, kMm, u".", u"4294967"}, // rounding does not wrap
    };
    // Inches are shown with two decimals and the given separator (5 → "0.05"). Millimetres are
    // rounded to whole numbers: 215900 → 216, 215499 → 215. UINT32_MAX / 1000 = 4294967.295
    // becomes 4294967 without the rounding carrying past 32 bits.
    for (const Case& c : cases)
        EXPECT_EQ(CustomSizeText::Format(c.value, c.unit, c.separator), c.shown)
            << c.value << " in unit " << c.unit;
}

TEST(CustomSizeTextTest, ReadsNumbersAndRefusesWhatIsNoSize) {
    struct Case {
        const char16_t* text;
        LONG unit;
        const char16_t* separator;
        std::optional<ULONG> read;
    } cases[] = {
        {u"8,5", kInches, u",", 850},
        {u"8.5", kInches, u".", 850},
        {u" 8.55", kInches, u".", 855},
        {u"11", kInches, u".", 1100},
        {u"", kInches, u".", std::nullopt},
        {u"abc", kInches, u".", std::nullopt},
        {u"-1", kInches, u".", std::nullopt},
        {u"nan", kInches, u".", std::nullopt},
        {u"inf", kInches, u".", std::nullopt},
        // Past 32 bits: the largest value, which the entry clamps to its maximum.
        {u"1e30", kInches, u".", UINT32_MAX},
        {u"216", kMm, u".", 216000},
        {u"5000000", kMm, u".", UINT32_MAX}, // times 1000 would wrap to 705032704
        {u"99999999999999", kMm, u".", UINT32_MAX},
        {u"-3", kMm, u".", std::nullopt},
        {u"mm", kMm, u".", std::nullopt},
    };
    // A leading space is skipped. Empty text, letters, negatives, nan and inf read as nothing. A
    // scaled value past 32 bits clamps to UINT32_MAX: for example, 5000000 mm × 1000 = 5e9 >
    // 4294967295.
    for (const Case& c : cases) {
        // Copied to a u16string so the failure message can narrow the text one character at a
        // time.
        const std::u16string text(c.text);
        EXPECT_EQ(CustomSizeText::Read(c.text, c.unit, c.separator), c.read)
            << std::string(text.begin(), text.end()) << " in unit " << c.unit;
    }
}

class CustomSizeTest : public PageTest {
protected:
    // The default machine, whose code page the module's runtime takes when it loads.
    void SetUp() override {
        PageTest::SetUp();
        // ".ACP" sets the C runtime's locale to the machine's ANSI code page.
        ASSERT_NE(crt_setlocale(CRT_LC_ALL, ".ACP"), nullptr);
        // The dialog's edits show and read numbers with this separator, as the comma test below
        // shows.
        SetSeparator(u".");
    }
    void TearDown() override {
        // The runtime locale goes back to "C" after the base fixture has been torn down.
        PageTest::TearDown();
        crt_setlocale(CRT_LC_ALL, "C");
    }
    void SetSeparator(const char16_t* separator) {
        // Writes sDecimal into the intl profile section.
        GProfileSectionAccessor("intl").SetText(u"sDecimal", separator);
    }
    void Set(uint32_t key, SHORT value) {
        // When SetValue fails, the attribute is added as a new child of the host's settings.
        if (!Session().MakeAccessor().SetValue(key, value))
            host_.settings->AddChild(std::make_unique<GValueAttribute>(value, key));
    }
    // The feature the dialog's groups see, on a working size of Letter in inches.
    GCustomPaperSizeFeature& Feature() {
        // Built once per test. The unit setting is put to 1 before construction, and SetCurrent(1)
        // gives the working size of 850 × 1100 that the tests assert.
        if (!feature_) {
            Set(keys::kMeasurementUnit, 1);
            feature_ = std::make_unique<GCustomPaperSizeFeature>(&Session());
            feature_->SetCurrent(1);
        }
        return *feature_;
    }
    std::vector<std::pair<std::string, GULongPair>> Stored() {
        std::vector<std::pair<std::string, GULongPair>> sizes;
        // With no list of custom sizes the result is empty; children that are not GCustomMediaSize
        // are skipped.
        MPersistentObject* list = Session().MakeAccessor().FindCustomSizes();
        std::unique_ptr<MChildIterator> each(list ? list->NewChildIterator() : nullptr);
        while (each && each->Advance())
            if (auto* size = MClassCast<GCustomMediaSize>(each->Current()))
                sizes.push_back({size->GetName().data(),
                                 size->GetSizeIn(GCustomMediaSize::kHundredthsOfAnInch).value()});
        return sizes;
    }
    static std::u16string Text(HWND dialog, int id) {
        WCHAR text[256] = {};
        // Reads at most 255 characters plus the terminator.
        GetWindowTextW(GetDlgItem(dialog, id), text, 256);
        return text;
    }
    INT_PTR Run(int flag = 0, HWND owner = nullptr) {
        // The setting and the working size must exist before the dialog is made. A flag of 1 gives
        // the snapshot run tested below.
        Feature();
        auto dialog = MakeCustomPaperSizeDialog(Session(), owner);
        const INT_PTR result = dialog->RunDialog(owner, flag);
        // Every action a test queued must have been used up by the time the dialog closes.
        EXPECT_EQ(desktop::pendingActions(), 0u) << "every queued action ran";
        return result;
    }
    // Types a name into the combo and presses the action button.
    static void StoreAs(HWND dialog, const char16_t* name) {
        // 2050 is the name combo. 2051 is the action button, whose caption changes between store,
        // delete and rename.
        desktop::typeOver(GetDlgItem(dialog, 2050), name);
        desktop::click(GetDlgItem(dialog, 2051));
    }
    static void Close(HWND dialog, int id = IDOK) { desktop::click(GetDlgItem(dialog, id)); }
    // Chooses the stored size of the name in the combo.
    static void Choose(HWND dialog, const char16_t* name) {
        // Looks for an exact match of the whole text and chooses that index; a missing name fails
        // the test.
        HWND combo = GetDlgItem(dialog, 2050);
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            WCHAR text[256] = {};
            SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            if (std::u16string(text) == name) {
                desktop::choose(combo, int(i));
                return;
            }
        }
        ADD_FAILURE() << "no such stored size";
    }

    std::unique_ptr<GCustomPaperSizeFeature> feature_;
};

TEST_F(CustomSizeTest, TheLimitsFollowWhetherTheTrayOfSetting977IsInstalled) {
    Set(keys::kMeasurementUnit, 1);
    struct Case {
        SHORT tray;
        WORD smallest, largest;
        ULONG minWidth, maxHeight;
    } cases[] = {
        {6, 17385, 17384, 300, 1400}, // the multi-purpose tray is always there
        {2, 17387, 17386, 583, 1400}, // tray 2 sits in the feeder, which is not installed
    };
    for (const Case& c : cases) {
        // A fresh feature is built on each pass so that it reads the tray just set. A MinWidth of
        // 583 hundredths is 5.83 in, against 3.00 in for tray 6.
        Set(keys::kLimitsTray, c.tray);
        GCustomPaperSizeFeature feature(&Session());
        EXPECT_EQ(feature.LimitIdMin(), c.smallest) << "tray " << c.tray;
        EXPECT_EQ(feature.LimitIdMax(), c.largest) << "tray " << c.tray;
        EXPECT_EQ(feature.MinWidth(), c.minWidth) << "tray " << c.tray;
        EXPECT_EQ(feature.MaxHeight(), c.maxHeight) << "tray " << c.tray;
    }
}

// Setting 285 chooses the unit; 0 leaves it to the system's measure, whose answer the
// settings then keep.
TEST_F(CustomSizeTest, TheUnitFollowsSetting285OrTheSystemMeasure) {
    // One feature serves all cases, so Units must read the setting and the intl iMeasure again on
    // each call. With setting 0, iMeasure "1" gives inches and "0" gives millimetres, and the
    // answer is written back as 1 or 2.
    GCustomPaperSizeFeature feature(&Session());
    struct Case {
        SHORT setting;
        const char16_t* measure;
        LONG unit;
        SHORT kept;
    };
    const Case cases[] = {
        {1, u"0", kInches, 1}, {2, u"1", kMm, 2}, {0, u"1", kInches, 1}, {0, u"0", kMm, 2}};
    for (const Case& c : cases) {
        Set(keys::kMeasurementUnit, c.setting);
        GProfileSectionAccessor("intl").SetText(u"iMeasure", c.measure);
        EXPECT_EQ(feature.Units(), c.unit) << c.setting << " " << char(c.measure[0]);
        EXPECT_EQ(Setting(keys::kMeasurementUnit), c.kept)
            << c.setting << " " << char(c.measure[0]);
    }
}

TEST_F(CustomSizeTest, SwitchingTheUnitBackAndForthNeverMovesTheSize) {
    GCustomPaperSizeFeature& feature = Feature();
    ASSERT_EQ(feature.WorkingWidth(), 850u);
    ASSERT_EQ(feature.WorkingHeight(), 1100u);
    // 850 hundredths of an inch is exactly 8.5 × 25400 = 215900 thousandths of a millimetre, so
    // each round trip must land on the same numbers.
    for (int i = 0; i < 10; ++i) {
        feature.SetUnits(kMm);
        EXPECT_EQ(feature.WorkingWidth(), 215900u);
        feature.SetUnits(kInches);
    }
    EXPECT_EQ(feature.WorkingWidth(), 850u);
    EXPECT_EQ(feature.WorkingHeight(), 1100u);
    // A size that is no whole number of hundredths stays as typed too.
    feature.SetUnits(kMm);
    // 200000 thousandths of a millimetre is 7.874… in, no whole number of hundredths. After ten
    // round trips the width must still be exactly 200000.
    feature.SetWorkingWidth(200000);
    for (int i = 0; i < 10; ++i) {
        feature.SetUnits(kInches);
        feature.SetUnits(kMm);
    }
    EXPECT_EQ(feature.WorkingWidth(), 200000u);
}

TEST_F(CustomSizeTest, TheEntryShowsReadsClampsAndStepsInInches) {
    std::vector<std::u16string> seen;
    std::vector<ULONG> widths, heights;
    // Records the width edit 11411 and the height edit 11421 as shown, together with the feature's
    // working size.
    const auto note = [&](HWND dialog) {
        seen.push_back(Text(dialog, 11411) + u" x " + Text(dialog, 11421));
        widths.push_back(Feature().WorkingWidth());
        heights.push_back(Feature().WorkingHeight());
    };
    desktop::queueAction([&](HWND dialog) {
        // In inches, 11430 is shown and 11432 is hidden. The unit button 2052 is captioned with
        // the other unit.
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 11430)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 11432)));
        EXPECT_EQ(Text(dialog, 2052), u"Размер в миллиметра&х");
        note(dialog);
        desktop::typeOver(GetDlgItem(dialog, 11421), u"8.55");
        // A spin moves the size by 0.10 and lands on a whole tenth: 855 + 10 ends at 860, and 855
        // − 10 ends at 840.
        desktop::spin(GetDlgItem(dialog, 11422), 1);
        note(dialog); // 855 up: 860
        desktop::typeOver(GetDlgItem(dialog, 11421), u"8.55");
        desktop::spin(GetDlgItem(dialog, 11422), -1);
        note(dialog); // 855 down: 840
        desktop::typeOver(GetDlgItem(dialog, 11411), u"99");
        desktop::tabTo(GetDlgItem(dialog, 11421));
        desktop::typeOver(GetDlgItem(dialog, 11421), u"99");
        desktop::tabTo(GetDlgItem(dialog, 11411));
        // Typing 99 clamps each side to its own maximum: 850 for the width and 1400 for the
        // height.
        note(dialog); // above the maximum: the maximum
        desktop::typeOver(GetDlgItem(dialog, 11411), u"3");
        desktop::tabTo(GetDlgItem(dialog, 11421));
        note(dialog); // below the minimum: the minimum
        // Empty text and "abc" read as nothing, so the height keeps 1400 and the edit is filled
        // again with 14.00.
        desktop::typeOver(GetDlgItem(dialog, 11421), u"");
        desktop::tabTo(GetDlgItem(dialog, 11411));
        desktop::typeOver(GetDlgItem(dialog, 11421), u"abc");
        desktop::tabTo(GetDlgItem(dialog, 11411));
        note(dialog); // nothing read: unchanged, shown again
        Close(dialog);
    });
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(seen,
              (std::vector<std::u16string>{u"8.50 x 11.00", u"8.50 x 8.60", u"8.50 x 8.40",
                                           u"8.50 x 14.00", u"3.00 x 14.00", u"3.00 x 14.00"}));
    EXPECT_EQ(widths, (std::vector<ULONG>{850, 850, 850, 850, 300, 300}));
    EXPECT_EQ(heights, (std::vector<ULONG>{1100, 860, 840, 1400, 1400, 1400}));
}

TEST_F(CustomSizeTest, TheEntryReadsTheLocaleSeparatorAndStepsWholeMillimetres) {
    SetSeparator(u",");
    std::vector<std::u16string> seen;
    desktop::queueAction([&](HWND dialog) {
        seen.push_back(Text(dialog, 11411));
        // With the comma as separator, "8,2" reads as 820.
        desktop::typeOver(GetDlgItem(dialog, 11411), u"8,2");
        desktop::tabTo(GetDlgItem(dialog, 11421));
        seen.push_back(Text(dialog, 11411));
        // 8.20 in = 208.28 mm, shown as 208; 11.00 in = 279.4 mm, shown as 279. The button's
        // caption then names inches.
        desktop::click(GetDlgItem(dialog, 2052)); // to millimetres
        seen.push_back(Text(dialog, 2052));
        seen.push_back(Text(dialog, 11411) + u" x " + Text(dialog, 11421));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 11431)));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 11433)));
        // In millimetres a spin steps whole millimetres: 279.4 up gives 280.
        desktop::spin(GetDlgItem(dialog, 11422), 1);
        seen.push_back(Text(dialog, 11421));
        // Far past 32 bits once multiplied: the maximum, not a small wrapped size.
        desktop::typeOver(GetDlgItem(dialog, 11421), u"5000000");
        desktop::tabTo(GetDlgItem(dialog, 11411));
        // The clamp lands on the maximum height of 1400 hundredths, which is 355.6 mm, shown as
        // 356.
        seen.push_back(Text(dialog, 11421));
        Close(dialog);
    });
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"8,50", u"8,20", u"Размер в дюйма&х",
                                                 u"208 x 279", u"280", u"356"}));
    SHORT unit = 0;
    Session().MakeAccessor().GetValue(keys::kMeasurementUnit, unit);
    // The switch to millimetres is kept in the setting as 2.
    EXPECT_EQ(unit, 2);
    // 355600 thousandths of a millimetre is exactly 14.00 in, the clamped maximum.
    EXPECT_EQ(Feature().WorkingHeight(), 355600u);
}

TEST_F(CustomSizeTest, StoringANewNameKeepsTheSizeAndOffersToDeleteIt) {
    std::vector<std::u16string> captions;
    desktop::queueAction([&](HWND dialog) {
        captions.push_back(Text(dialog, 2051));
        desktop::typeOver(GetDlgItem(dialog, 11411), u"7");
        desktop::typeOver(GetDlgItem(dialog, 11421), u"6");
        // Leaving the height edit makes the feature take the typed 7 × 6.
        desktop::tabTo(GetDlgItem(dialog, 11411));
        StoreAs(dialog, u"Photo");
        captions.push_back(Text(dialog, 2051));
        // The low word of DM_GETDEFID gives the default button's id.
        EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0) & 0xFFFF, 8) << "8 is the default";
        Close(dialog, IDCANCEL);
    });
    EXPECT_EQ(Run(0), IDCANCEL);
    EXPECT_EQ(captions, (std::vector<std::u16string>{u"Сохранить", u"Удалить"}));
    // Wider than high: stored portrait. Without a snapshot it stays after Cancel.
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "Photo");
    // 7 × 6 in is stored as {600, 700}, the smaller side first.
    EXPECT_EQ(stored[0].second, (GULongPair{600, 700}));
    EXPECT_TRUE(machine::messageBoxes().empty());
}

// Enter presses the default button with the focus still in the edit typed into last: the
// size stored is the one the edits show.
TEST_F(CustomSizeTest, EnterStoresTheSizeJustTyped) {
    desktop::queueAction([&](HWND dialog) {
        desktop::typeOver(GetDlgItem(dialog, 2050), u"Photo");
        desktop::typeOver(GetDlgItem(dialog, 11411), u"7");
        desktop::typeOver(GetDlgItem(dialog, 11421), u"6");
        // Before anything is stored, the action button is the default, so Enter presses it.
        EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0) & 0xFFFF, 2051) << "store is the default";
        // Enter comes while the focus is still in 11421. Storing {600, 700} shows that the edit's
        // text was taken before the size was stored.
        desktop::press(VK_RETURN);
        Close(dialog, IDCANCEL);
    });
    EXPECT_EQ(Run(0), IDCANCEL);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "Photo");
    EXPECT_EQ(stored[0].second, (GULongPair{600, 700}));
}

TEST_F(CustomSizeTest, StoringAStoredNameAsksAndReplacesOnlyOnYes) {
    desktop::queueAction([&](HWND dialog) {
        // The first store keeps Letter, 850 × 1100, under this name.
        StoreAs(dialog, u"Photo");
        desktop::typeOver(GetDlgItem(dialog, 11411), u"6");
        desktop::tabTo(GetDlgItem(dialog, 11421));
        machine::queueMessageBoxAnswers({IDNO});
        StoreAs(dialog, u"photo"); // names compare without regard to case
        HWND focus = GetFocus();
        // The focus may sit in the combo itself or in its edit child.
        EXPECT_TRUE(focus == GetDlgItem(dialog, 2050) ||
                    GetParent(focus) == GetDlgItem(dialog, 2050))
            << "No returns to the name";
        EXPECT_EQ(Stored().at(0).second.x, 850u) << "No keeps the stored size";
        machine::queueMessageBoxAnswers({IDYES});
        // Yes replaces the stored size with the new width: {600, 1100}.
        StoreAs(dialog, u"Photo");
        Close(dialog);
    });
    EXPECT_EQ(Run(), IDOK);
    const auto boxes = machine::messageBoxes();
    // Both stores of an existing name asked the same question, so there are two boxes.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text,
              u"Нестандартная бумага с этим названием уже существует. Заменить существующее "
              u"описание?");
    EXPECT_EQ(boxes[0].caption, u"Неполадки при использовании нестандартной бумаги");
    EXPECT_EQ(boxes[0].style, UINT(MB_YESNO | MB_ICONQUESTION));
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].second, (GULongPair{600, 1100}));
}

TEST_F(CustomSizeTest, RenamingToAStoredNameIsRefusedAndRenamingElsewhereMovesTheSize) {
    desktop::queueAction([&](HWND dialog) {
        StoreAs(dialog, u"Alpha");
        desktop::typeOver(GetDlgItem(dialog, 11411), u"6");
        desktop::tabTo(GetDlgItem(dialog, 11421));
        // Alpha holds 850 × 1100 and Beta holds 600 × 1100.
        StoreAs(dialog, u"Beta");
        // Choosing Alpha and typing over its name makes the button rename it.
        Choose(dialog, u"Alpha");
        desktop::typeOver(GetDlgItem(dialog, 2050), u"Beta");
        // Once a stored size is chosen, a different name in the combo turns the action into
        // rename.
        EXPECT_EQ(Text(dialog, 2051), u"Переименовать");
        // Beta is taken, so this rename shows the only message box and leaves two sizes.
        desktop::click(GetDlgItem(dialog, 2051));
        EXPECT_EQ(Stored().size(), 2u);
        desktop::typeOver(GetDlgItem(dialog, 2050), u"Gamma");
        // Renaming to a free name carries Alpha's 850 × 1100 over to Gamma.
        desktop::click(GetDlgItem(dialog, 2051));
        Close(dialog);
    });
    EXPECT_EQ(Run(), IDOK);
    const auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              u"Нестандартная бумага с этим названием уже существует. Выберите другое название.");
    EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_ICONSTOP));
    std::map<std::string, GULongPair> byName;
    for (const auto& [name, size] : Stored())
        byName[name] = size;
    EXPECT_EQ(byName,
              (std::map<std::string, GULongPair>{{"Beta", {600, 1100}}, {"Gamma", {850, 1100}}}));
}

// Size names are narrow texts of the machine's code page. Where it lacks Cyrillic, a typed
// Cyrillic name is refused for what it is: stored with '?', it would be the same as every
// other such name and replace it.
TEST_F(CustomSizeTest, OnEachMachineANameTheCodePageCannotHoldIsRefused) {
    struct Case {
        UINT codePage; // 0: the default machine
        bool refused;
        std::vector<std::string> stored;
    } cases[] = {
        {0, false, {"\xC1\xEB\xE0\xED\xEA", "\xCB\xE8\xF1\xF2"}},
        {1252, true, {"Blank"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // Each case begins from a fresh fixture on the default machine. The framework tears down
        // the last case's fixture as usual.
        TearDown();
        SetUp();
        // The machine's code page and the runtime locale are switched after SetUp, which took the
        // default.
        if (c.codePage) {
            ASSERT_TRUE(machine::setAnsiCodePage(c.codePage));
            ASSERT_NE(crt_setlocale(CRT_LC_ALL, ".ACP"), nullptr);
        }
        // Drops boxes left over from the earlier case.
        machine::clearMessageBoxes();
        bool focusInName = false;
        desktop::queueAction([&](HWND dialog) {
            StoreAs(dialog, u"Бланк");
            HWND focus = GetFocus();
            focusInName =
                focus == GetDlgItem(dialog, 2050) || GetParent(focus) == GetDlgItem(dialog, 2050);
            desktop::typeOver(GetDlgItem(dialog, 11411), u"6");
            desktop::tabTo(GetDlgItem(dialog, 11421));
            // On the machine that refuses the name, a Latin name is stored instead, so only that
            // one remains.
            StoreAs(dialog, c.refused ? u"Blank" : u"Лист");
            Close(dialog);
        });
        EXPECT_EQ(Run(), IDOK);
        const auto boxes = machine::messageBoxes();
        if (c.refused) {
            ASSERT_EQ(boxes.size(), 1u);
            KvWString text;
            // The expected text is loaded from the resources by its id.
            UIHelpers::LoadResourceString(GCustomPaperListWrapper::kNameNotStorable, text);
            EXPECT_EQ(boxes[0].text, std::u16string(text.data(), text.length()));
            EXPECT_EQ(boxes[0].caption, u"Неполадки при использовании нестандартной бумаги");
            EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_ICONSTOP));
            EXPECT_TRUE(focusInName) << "back to the name";
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        std::vector<std::string> names;
        for (const auto& [name, size] : Stored())
            names.push_back(name);
        // Sorted, because Stored returns the sizes in the list's own order.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.stored);
    }
}

TEST_F(CustomSizeTest, ARefusedAddLosesNothing) {
    desktop::queueAction([&](HWND dialog) {
        // The collection is full: a new name is refused ...
        machine::failNext("AddFormW", ERROR_CANTWRITE);
        StoreAs(dialog, u"Beta");
        EXPECT_EQ(Text(dialog, 2051), u"Сохранить");
        EXPECT_TRUE(Stored().empty());
        // This add succeeds and stores Alpha at 850 × 1100.
        StoreAs(dialog, u"Alpha");
        // ... and so is a rename, which keeps the old name's size.
        Choose(dialog, u"Alpha");
        desktop::typeOver(GetDlgItem(dialog, 2050), u"Gamma");
        machine::failNext("AddFormW", ERROR_CANTWRITE);
        // The rename fails on its add, and Alpha keeps its name and size.
        desktop::click(GetDlgItem(dialog, 2051));
        // A replace that the driver refuses keeps the stored size as well.
        desktop::typeOver(GetDlgItem(dialog, 11411), u"6");
        desktop::tabTo(GetDlgItem(dialog, 11421));
        // Width 6 matches no stored size, so the caption is back to store.
        EXPECT_EQ(Text(dialog, 2051), u"Сохранить") << "the size is no stored one now";
        machine::queueMessageBoxAnswers({IDYES});
        // Yes is answered, but the replace fails, so Alpha keeps 850 × 1100.
        machine::failNext("SetFormW", ERROR_CANTWRITE);
        StoreAs(dialog, u"Alpha");
        Close(dialog);
    });
    EXPECT_EQ(Run(), IDOK);
    const auto boxes = machine::messageBoxes();
    // Four boxes: the refused add, the refused rename, the replace question and the refused
    // replace.
    ASSERT_EQ(boxes.size(), 4u);
    const std::u16string full = u"Задано слишком много типов нестандартной бумаги. Удалите "
                                u"некоторые из них, прежде чем добавить новые.";
    EXPECT_EQ(boxes[0].text, full);
    EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_ICONSTOP));
    EXPECT_EQ(boxes[1].text, full);
    EXPECT_EQ(boxes[2].style, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(boxes[3].text, full);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "Alpha");
    EXPECT_EQ(stored[0].second, (GULongPair{850, 1100}));
}

TEST_F(CustomSizeTest, DeletingTheCurrentPaperSizeFallsBackToTheDefaultPaper) {
    // Stays 1 if the device holds no paper size.
    SHORT devicePaper = 1;
    desktop::queueAction([&](HWND dialog) {
        StoreAs(dialog, u"Alpha");
        Session().MakeAccessor().SetValue(keys::kPaperSize, SHORT(Feature().WorkingId()));
        // Both the paper size and the target paper now point at Alpha.
        Session().MakeAccessor().SetValue(keys::kTargetPaper, SHORT(Feature().WorkingId()));
        Choose(dialog, u"Alpha");
        // Cancel on the confirmation leaves Alpha stored.
        machine::queueMessageBoxAnswers({IDCANCEL});
        desktop::click(GetDlgItem(dialog, 2051));
        EXPECT_EQ(Stored().size(), 1u) << "Cancel deletes nothing";
        // The second delete goes through, and the dialog falls back to an unnamed size.
        desktop::click(GetDlgItem(dialog, 2051));
        EXPECT_EQ(Text(dialog, 2050), u"Без названия");
        EXPECT_EQ(Text(dialog, 2051), u"Сохранить");
        Close(dialog);
    });
    // Read before the run; after the delete, both settings must equal this device value.
    Session().MakeDeviceAccessor().GetValue(keys::kPaperSize, devicePaper);
    EXPECT_EQ(Run(), IDOK);
    EXPECT_TRUE(Stored().empty());
    const auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u"Вы действительно хотите удалить выбранный элемент?");
    EXPECT_EQ(boxes[0].caption, u"Предупреждение");
    EXPECT_EQ(boxes[0].style, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
    EXPECT_EQ(Setting(keys::kPaperSize), devicePaper);
    EXPECT_EQ(Setting(keys::kTargetPaper), devicePaper);
}

TEST_F(CustomSizeTest, DeletingAnEarlierSizeKeepsThePaperSizeOnItsSize) {
    desktop::queueAction([&](HWND dialog) {
        StoreAs(dialog, u"Alpha");
        desktop::typeOver(GetDlgItem(dialog, 11411), u"6");
        desktop::tabTo(GetDlgItem(dialog, 11421));
        StoreAs(dialog, u"Beta");
        Close(dialog);
    });
    Run();
    GCustomPaperSizeFeature feature(&Session());
    // A new feature reads the sizes stored by the run.
    const WORD beta = feature.FindByName(KvCString("Beta"))->GetId();
    Session().MakeAccessor().SetValue(keys::kPaperSize, SHORT(beta));
    // Alpha was stored before Beta. After removing it, the paper size must equal Beta's id as
    // looked up again, whatever that id has become.
    ASSERT_EQ(feature.RemoveStored(feature.FindByName(KvCString("Alpha"))->GetId()), 1);
    const GCustomMediaSize* moved = feature.FindByName(KvCString("Beta"));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Setting(keys::kPaperSize), SHORT(moved->GetId()));
}

TEST_F(CustomSizeTest, ControlEightMakesTheChosenSizeThePaperSize) {
    desktop::queueAction([&](HWND dialog) {
        StoreAs(dialog, u"Alpha");
        Choose(dialog, u"Alpha");
        Close(dialog, 8);
    });
    // Control 8 closes the dialog with result 8 and makes the working size the paper size.
    EXPECT_EQ(Run(), 8);
    EXPECT_EQ(Setting(keys::kPaperSize), SHORT(Feature().WorkingId()));
    // The chosen size is a stored one, so its id is in the user range.
    EXPECT_GE(Feature().WorkingId(), GCustomPaperSizeFeature::kFirstUserSize);
}

TEST_F(CustomSizeTest, ASnapshotRunUndoesItsChangesOnCancelOnly) {
    Feature();
    // The paper size before any run, which Cancel must restore.
    const SHORT paper = Setting(keys::kPaperSize);
    for (int button : {IDCANCEL, IDOK}) {
        desktop::queueAction([&](HWND dialog) {
            desktop::typeOver(GetDlgItem(dialog, 11411), u"6");
            desktop::tabTo(GetDlgItem(dialog, 11421));
            // Changed inside the dialog, so the snapshot has to undo it on Cancel.
            Session().MakeAccessor().SetValue(keys::kPaperSize, 5);
            Close(dialog, button);
        });
        // With flag 1 the run takes a snapshot. Either way it is released, so the depth is 0.
        EXPECT_EQ(Run(1), button);
        EXPECT_EQ(Session().SnapshotDepth(), 0u);
        if (button == IDCANCEL) {
            // Cancel undoes both the typed width and the setting; OK keeps 600 and 5.
            EXPECT_EQ(Feature().WorkingWidth(), 850u);
            EXPECT_EQ(Setting(keys::kPaperSize), paper);
        } else {
            EXPECT_EQ(Feature().WorkingWidth(), 600u);
            EXPECT_EQ(Setting(keys::kPaperSize), 5);
        }
    }
}

TEST_F(CustomSizeTest, TheOwnerIsDisabledWhileTheDialogRunsAndTheBracketsComeBack) {
    // A visible top-level owner built from template 13000, so that its enabled state can be
    // watched.
    HWND owner = CreateDialogParamW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(13000),
                                    nullptr, &FrameProc, 0);
    ShowWindow(owner, SW_SHOW);
    for (int button : {IDOK, IDCANCEL, 8}) {
        Session().BeginChange(owner);
        // Two brackets are opened on the owner before each run.
        Session().BeginChange(owner);
        bool enabledInside = true;
        desktop::queueAction([&](HWND dialog) {
            enabledInside = IsWindowEnabled(owner);
            // The brackets are closed while the dialog runs, and afterwards they are reopened to
            // depth 2 on the same window.
            EXPECT_EQ(Session().Nesting(), 0) << "the brackets are closed around the dialog";
            Close(dialog, button);
        });
        EXPECT_EQ(Run(0, owner), button);
        EXPECT_FALSE(enabledInside);
        // The owner is enabled again whichever button closed the dialog.
        EXPECT_TRUE(IsWindowEnabled(owner)) << "after " << button;
        EXPECT_EQ(Session().Nesting(), 2);
        EXPECT_EQ(Session().ChangeWindow(), owner);
        Session().EndChange();
        Session().EndChange();
    }
    DestroyWindow(owner);
}

TEST_F(CustomSizeTest, TheDialogRenders) {
    desktop::queueAction([&](HWND dialog) {
        std::string error;
        const std::string png = testpictures::File("custom_paper_size_8000.png");
        // render works on the dialog with this test picture and gives its reason in error when it
        // fails.
        EXPECT_TRUE(desktop::render(dialog, png, &error)) << error;
        Close(dialog);
    });
    EXPECT_EQ(Run(), IDOK);
}

} // namespace
