// Resolution modes, the quality presets of the options dialog, the page-sending choice, the
// option check boxes with their rules, and the order in which every rule of a sheet runs.
#include "tests/ui/pages/PageFixture.h"

#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "platform/ui/PropertySheet.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/pages/GOptionFeatures.h"
#include "ui/pages/GQualityFeatures.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>
#include <utility>

namespace {

using namespace pagetest;
using Values = std::vector<std::pair<uint32_t, SHORT>>;

// Fixture whose helpers rebuild settings records from scratch and read single values back, using
// -999 as the value a read starts from, so a read that writes nothing shows up as -999.
class QualityTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The message boxes are cleared here so that each test counts only the boxes its own code
        // shows; the test of option 702 expects exactly one.
        machine::clearMessageBoxes();
    }
    // For each pair, one existing child with that key is removed and deleted, and then a new value
    // attribute is added. A record filled twice therefore holds the later value for each key.
    static void SetIn(MPersistentObject* composite, const Values& values) {
        for (const auto& [key, value] : values) {
            delete composite->RemoveChildByKey(key);
            composite->AddChild(std::make_unique<GValueAttribute>(value, key));
        }
    }
    // A composite of the key, replacing the one there was.
    static MPersistentObject* Fresh(MPersistentObject* parent, uint32_t key) {
        // Every child with the key is removed, so FindByKey can only find the composite that was
        // just added, whatever duplicates the parent held before.
        while (MPersistentObject* old = parent->RemoveChildByKey(key))
            delete old;
        parent->AddChild(std::make_unique<GAttributeComposite>(key));
        return parent->FindByKey(key);
    }
    void Set(const Values& values) {
        // Each value is written through the settings accessor. When SetValue reports failure, the
        // value is added as a new attribute directly under the settings.
        for (const auto& [key, value] : values)
            if (!Session().MakeAccessor().SetValue(key, value))
                Session().Settings()->AddChild(std::make_unique<GValueAttribute>(value, key));
    }
    // The resolution record of the settings, extended (with 910 and 911) or not.
    void SetResolution(SHORT x, SHORT y, SHORT bits, bool extended, SHORT enhancement = 0) {
        // The resolution record is rebuilt, so a 911 left by an earlier extended case cannot leak
        // into a plain one.
        MPersistentObject* record = Fresh(Session().Settings(), keys::kResolution);
        SetIn(record, {{323, x}, {324, y}, {325, bits}});
        // Every 910 marker is removed first, so a plain record has no 910 at all. An extended one
        // gets 911 inside the record and a single 910 of 1 at the settings level.
        while (MPersistentObject* old = Session().Settings()->RemoveChildByKey(910))
            delete old;
        if (extended) {
            SetIn(record, {{911, enhancement}});
            Session().Settings()->AddChild(std::make_unique<GValueAttribute>(1, 910));
        }
    }
    // Looks the key up inside the resolution record rather than at the top of the settings.
    SHORT Resolution(uint32_t key) {
        GSettingsAccessor view = Session().MakeAccessor();
        SHORT value = -999;
        if (view.Descend(keys::kResolution))
            view.GetValue(key, value);
        return value;
    }
    // Reads from the interlock accessor, where the rules keep their reasons and flags, rather than
    // from the ordinary settings.
    SHORT Interlock(uint32_t key) {
        SHORT value = -999;
        Session().MakeInterlockAccessor().GetValue(key, value);
        return value;
    }
};

// --- Resolution ----------------------------------------------------------------------------------

TEST_F(QualityTest, TheNumbersGiveTheirMode) {
    // Some traced cases: 300x300/1 plain gives mode 3. 1200x1200/1 plain gives mode 1 even with
    // enhancement 141. Extended 1200 gives mode 4, 5 or 6 for enhancement 141, 180 or 212, and
    // mode 2 for the unknown 99. Unequal x and y (600x300), or 300 dpi with 2 bits, give mode 2.
    struct Case {
        SHORT x, y, bits;
        bool extended;
        SHORT enhancement, mode;
    } cases[] = {
        {300, 300, 1, false, 0, 3},    {600, 600, 1, false, 0, 2},
        {600, 600, 2, false, 0, 0},    {1200, 1200, 1, false, 141, 1},
        {1200, 1200, 1, true, 0, 1},   {1200, 1200, 1, true, 141, 4},
        {1200, 1200, 1, true, 180, 5}, {1200, 1200, 1, true, 212, 6},
        {1200, 1200, 1, true, 99, 2},  {600, 300, 1, false, 0, 2},
        {600, 300, 1, true, 0, 2},     {300, 300, 2, false, 0, 2},
    };
    for (const Case& c : cases) {
        SetResolution(c.x, c.y, c.bits, c.extended, c.enhancement);
        // A new feature is built for each case, so Mode reads the record just written rather than
        // state kept from the previous case.
        GResolutionFeature feature(&Session());
        EXPECT_EQ(feature.Mode(), c.mode) << c.x << "x" << c.y << "/" << c.bits << " extended "
                                          << c.extended << " enhancement " << c.enhancement;
    }
    // The settings' resolution as the framework's media lookups read it.
    SetResolution(300, 300, 1, false);
    // The framework's installed services must read the same record, so a 300x300 plain record
    // comes back as 300 and 300.
    WORD x = 0, y = 0;
    ASSERT_TRUE(GUIFeatureServices::Installed().readResolution(Session(), x, y));
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 300);
}

TEST_F(QualityTest, SetModeWritesTheModesRowAndLevel) {
    struct Row {
        SHORT x, y, bits, enhancement, level;
    };
    // Row i is what SetMode(i) writes into an extended record. For example, mode 4 writes
    // 1200/1200/1, enhancement 141 and level -1. Mode 0 writes 600/600 with 2 bits and level 4.
    const Row rows[] = {{600, 600, 2, 0, 4},    {1200, 1200, 1, 0, 0},    {600, 600, 1, 0, 4},
                        {300, 300, 1, 0, 4},    {1200, 1200, 1, 141, -1}, {1200, 1200, 1, 180, -1},
                        {1200, 1200, 1, 212, 0}};
    // The loop runs up to mode 7 to check that a mode with no row writes row 2 and then reads back
    // as 2.
    for (SHORT mode = 0; mode <= 7; ++mode) {
        // Each pass starts from 1x1/9 bits, enhancement 77 and level 55, so every field that
        // SetMode writes visibly differs from what was there.
        SetResolution(1, 1, 9, true, 77);
        Set({{250, 55}});
        GResolutionFeature feature(&Session());
        feature.SetMode(mode);
        const Row& row = rows[mode < 7 ? mode : 2]; // an unknown mode is mode 2
        EXPECT_EQ(Resolution(323), row.x) << "mode " << mode;
        EXPECT_EQ(Resolution(324), row.y) << "mode " << mode;
        EXPECT_EQ(Resolution(325), row.bits) << "mode " << mode;
        EXPECT_EQ(Resolution(911), row.enhancement) << "mode " << mode;
        // Level 250 comes out as 4 for modes 0, 2 and 3, as 0 for modes 1 and 6, and as -1 for
        // modes 4 and 5.
        EXPECT_EQ(Setting(250), row.level) << "mode " << mode;
        EXPECT_EQ(feature.Mode(), mode < 7 ? mode : 2);
    }
    // Without the extended record only the dots per inch are written.
    struct Plain {
        SHORT mode, dpi, level;
    } plain[] = {{1, 1200, 0}, {3, 300, 55}, {0, 600, 55}, {2, 600, 55}, {6, 600, 55}};
    // For a plain record, mode 1 gives 1200 dpi and level 0, mode 3 gives 300, and modes 0, 2 and
    // 6 give 600. The other modes keep level 55, and the bits stay at 9.
    for (const Plain& p : plain) {
        SetResolution(1, 1, 9, false);
        Set({{250, 55}});
        GResolutionFeature(&Session()).SetMode(p.mode);
        EXPECT_EQ(Resolution(323), p.dpi) << "mode " << p.mode;
        EXPECT_EQ(Resolution(324), p.dpi) << "mode " << p.mode;
        EXPECT_EQ(Resolution(325), 9) << "mode " << p.mode;
        EXPECT_EQ(Setting(250), p.level) << "mode " << p.mode;
    }
}

TEST_F(QualityTest, TheComboListsTheDevicesModesInItsOrder) {
    SetResolution(1200, 1200, 1, true, 180);
    // The device's resolutions list sits under the capabilities, with children keyed 1, 2 and 3.
    // The combo is expected to list them in that key order.
    MPersistentObject* list = Fresh(Session().Capabilities(), keys::kResolutions);
    const Values records[] = {{{323, 300}, {324, 300}, {325, 1}},
                              {{323, 1200}, {324, 1200}, {325, 1}, {911, 180}},
                              {{323, 600}, {324, 600}, {325, 1}}};
    uint32_t key = 1;
    for (const Values& record : records)
        SetIn(Fresh(list, key++), record);

    std::vector<std::u16string> names;
    std::u16string selected;
    // The queued action runs once the dialog is up. It collects every entry of combo 9009 and the
    // shown selection, then picks entry 0 and presses OK.
    desktop::queueAction([&](HWND dialog) {
        HWND combo = GetDlgItem(dialog, 9009);
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            WCHAR text[64] = {};
            SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            names.push_back(text);
        }
        WCHAR text[64] = {};
        GetWindowTextW(combo, text, 64);
        selected = text;
        // Entry 0 is the 300 dpi record, so after OK the resolution is 300 and level 250 becomes
        // 4, as for mode 3 in the plain table.
        desktop::choose(combo, 0);
        desktop::click(GetDlgItem(dialog, IDOK));
    });
    EXPECT_EQ(MakeQualityOptionsDialog(Session(), nullptr)->RunDialog(nullptr, 1), IDOK);
    // The extended 1200 record with enhancement 180 is listed by its quality name, not by its dpi.
    // It is also what the current settings select.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"300 dpi", u"Повышенное качество", u"600 dpi"}));
    EXPECT_EQ(selected, u"Повышенное качество");
    EXPECT_EQ(Resolution(323), 300) << "the first entry chosen";
    EXPECT_EQ(Setting(250), 4);
}

// --- Presets -------------------------------------------------------------------------------------

class PresetTest : public QualityTest {
protected:
    // Every preset test starts at 600 dpi plain, with settings equal to preset 326 in the
    // capabilities. Preset 327 is also in the capabilities, and the custom preset 328 sits in the
    // settings.
    void SetUp() override {
        QualityTest::SetUp();
        SetResolution(600, 600, 1, false);
        Set(kFactory0Settings);
        // The seven preset fields pair up, in order, with the keys of kFactory0Settings. For
        // example, setting 255 is stored as field 242 and setting 293 as field 220.
        Preset(Session().Capabilities(), 326,
               {{218, 4}, {221, 0}, {443, 0}, {219, 1}, {242, 0}, {220, 0}, {589, 0}}, 600);
        Preset(Session().Capabilities(), 327,
               {{218, 4}, {221, 1}, {443, 0}, {219, 1}, {242, 3}, {220, 0}, {589, 1}}, 1200);
        Preset(Session().Settings(), 328,
               {{218, 0}, {221, 0}, {443, 0}, {219, 0}, {242, 0}, {220, 0}, {589, 0}}, 300);
    }
    static void Preset(MPersistentObject* parent, uint32_t key, const Values& fields, SHORT dpi) {
        MPersistentObject* preset = Fresh(parent, key);
        SetIn(preset, fields);
        // Each preset keeps its resolution in a child 222, holding the dpi as 223 and 224 and the
        // bits as 225.
        SetIn(Fresh(preset, 222), {{223, dpi}, {224, dpi}, {225, 1}});
    }
    SHORT Custom(uint32_t key, bool resolution = false) {
        GSettingsAccessor view = Session().MakeAccessor();
        SHORT value = -999;
        // Field 222 is descended into only when the resolution is asked for. A missing 328 or 222
        // leaves -999.
        if (view.Descend(328) && (!resolution || view.Descend(222)))
            view.GetValue(key, value);
        return value;
    }
    // In the options dialog: the settings written, then the button pressed.
    LRESULT RunOptions(const Values& values, int button) {
        // The wrapper holds the preset feature and the control table. Sending it a click of
        // control 3032 opens the quality options dialog.
        GQualityOptionsButtonWrapper wrapper(std::make_unique<GQualityPresetFeature>(&Session()),
                                             kTable, MakeQualityOptionsDialog(Session(), nullptr));
        desktop::queueAction([this, values, button](HWND dialog) {
            // The values are written between BeginChange and EndChange, so the open dialog sees
            // them as a change of its own before the button is pressed.
            Session().BeginChange(dialog);
            Set(values);
            Session().EndChange();
            desktop::click(GetDlgItem(dialog, button));
        });
        // The result is 1 after OK and 0 after Cancel. No pending action left means the dialog
        // appeared and consumed the queued action.
        const LRESULT result = wrapper.OnMessage(WM_COMMAND, MAKEWPARAM(3032, BN_CLICKED), 0);
        EXPECT_EQ(desktop::pendingActions(), 0u);
        return result;
    }

    // The table is ended by a zero entry.
    static constexpr GControlEntry kTable[] = {{3032, 309}, {0, 0}};
    const Values kFactory0Settings = {{250, 4}, {277, 0}, {442, 0}, {251, 1},
                                      {255, 0}, {293, 0}, {585, 0}};
};

// The settings start equal to preset 326, which is index 0. CopyIn then switches them to 327
// (index 1) and to the custom 328 (index 2).
TEST_F(PresetTest, PresetTellsWhichPresetTheSettingsEqual) {
    GQualityPresetFeature presets(&Session());
    EXPECT_EQ(presets.Preset(), 0);
    Set({{250, 1}});
    EXPECT_EQ(presets.Preset(), 0) << "any positive level counts as 4";
    // Copying preset 1 brings in its 1200 dpi and sets 255 to 3.
    presets.CopyIn(1);
    EXPECT_EQ(presets.Preset(), 1);
    EXPECT_EQ(Resolution(323), 1200);
    EXPECT_EQ(Setting(255), 3);
    // Copying the custom preset brings in its 300 dpi and level 0.
    presets.CopyIn(2);
    EXPECT_EQ(presets.Preset(), 2);
    EXPECT_EQ(Resolution(323), 300);
    EXPECT_EQ(Setting(250), 0);
}

TEST_F(PresetTest, OkKeepsTheOptionsAsTheCustomPresetUnlessTheyAreAFactoryOne) {
    // Equal to preset 327 after OK: nothing stored.
    const Values like327 = {{277, 1}, {255, 3}, {585, 1}};
    // At 1200 dpi with these values, the settings equal preset 327, so the custom preset keeps its
    // 0 and 300.
    SetResolution(1200, 1200, 1, false);
    EXPECT_EQ(RunOptions(like327, IDOK), 1);
    EXPECT_EQ(Custom(242), 0);
    EXPECT_EQ(Custom(223, true), 300);

    // Other settings become the custom preset.
    EXPECT_EQ(RunOptions({{255, 2}, {293, 1}}, IDOK), 1);
    // The 277 and 585 of 1 left by the first run, together with the new 255 and 293, now differ
    // from both factory presets. So all of them, plus the 1200 dpi, are stored in 328.
    EXPECT_EQ(Custom(242), 2);
    EXPECT_EQ(Custom(220), 1);
    EXPECT_EQ(Custom(589), 1);
    EXPECT_EQ(Custom(223, true), 1200);
    EXPECT_EQ(GQualityPresetFeature(&Session()).Preset(), 2);

    // Cancel puts back every change the dialog made, and stores nothing.
    EXPECT_EQ(RunOptions({{255, 1}, {277, 0}, {585, 0}}, IDCANCEL), 0);
    // The values from before Cancel are back, and the custom preset keeps 242 as 2.
    EXPECT_EQ(Setting(255), 2);
    EXPECT_EQ(Setting(277), 1);
    EXPECT_EQ(Setting(585), 1);
    EXPECT_EQ(Custom(242), 2);
}

// --- The page-sending choice and compression -----------------------------------------------------

TEST_F(QualityTest, TheChoiceChecksItsRadioAndWritesTheClickedOnesIndex) {
    // Values 0 to 3 check radios 9021 to 9024. The out-of-range -1 and 9 both check 9024.
    struct Case {
        SHORT value;
        int checked;
    } cases[] = {{0, 9021}, {1, 9022}, {2, 9023}, {3, 9024}, {-1, 9024}, {9, 9024}};
    Set({{255, 0}, {299, 0}});
    // Capability 566 of 1 enables the choice. The disabled case is tested separately below.
    SetIn(Session().Capabilities(), {{566, 1}});
    for (const Case& c : cases) {
        Set({{255, c.value}});
        int shown = 0;
        // The count becomes -1 when a second radio is checked, so exactly one checked radio is
        // required.
        desktop::queueAction([&shown](HWND dialog) {
            for (int id = 9021; id <= 9024; ++id)
                if (IsDlgButtonChecked(dialog, id))
                    shown = shown ? -1 : id;
            desktop::click(GetDlgItem(dialog, IDCANCEL));
        });
        MakeQualityOptionsDialog(Session(), nullptr)->RunDialog(nullptr, 1);
        EXPECT_EQ(shown, c.checked) << "value " << c.value;
    }
    std::vector<SHORT> written;
    desktop::queueAction([this, &written](HWND dialog) {
        // Each click writes the clicked radio's offset from 9021, so this order writes 2, 0, 3 and
        // 1.
        for (int id : {9023, 9021, 9024, 9022}) {
            desktop::click(GetDlgItem(dialog, id));
            written.push_back(Setting(255));
        }
        // Picking index 2 of combo 9034 writes 2 to setting 299.
        desktop::choose(GetDlgItem(dialog, 9034), 2);
        desktop::click(GetDlgItem(dialog, IDOK));
    });
    MakeQualityOptionsDialog(Session(), nullptr)->RunDialog(nullptr, 1);
    EXPECT_EQ(written, (std::vector<SHORT>{2, 0, 3, 1}));
    EXPECT_EQ(Setting(299), 2) << "maximum compression";
}

TEST_F(QualityTest, WithoutTheCapabilityTheChoiceIsDisabled) {
    // With 566 at 0, radios 9020 to 9024 are all disabled, while the resolution combo 9009 stays
    // enabled.
    SetIn(Session().Capabilities(), {{566, 0}});
    std::vector<int> enabled;
    desktop::queueAction([&enabled](HWND dialog) {
        for (int id = 9020; id <= 9024; ++id)
            if (IsWindowEnabled(GetDlgItem(dialog, id)))
                enabled.push_back(id);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 9009)));
        // A change elsewhere refreshes the dialog without switching the choice on and off.
        desktop::startMessageLog();
        // This change refreshes the dialog. The log must contain no WM_ENABLE for any control.
        desktop::choose(GetDlgItem(dialog, 9034), 1);
        desktop::stopMessageLog();
        for (const desktop::MessageRecord& m : desktop::messageLog())
            if (m.message == WM_ENABLE)
                ADD_FAILURE() << "WM_ENABLE to control " << GetDlgCtrlID(m.window);
        desktop::click(GetDlgItem(dialog, IDCANCEL));
    });
    MakeQualityOptionsDialog(Session(), nullptr)->RunDialog(nullptr, 1);
    EXPECT_TRUE(enabled.empty());
}

// --- Option check boxes and their rules ----------------------------------------------------------

TEST_F(QualityTest, ThePairedOptionMapsOneChoiceOntoTwoSettings) {
    // Choice 0 clears both settings, 1 sets only 298, and 2 sets both. The values 3 and -1 act as
    // 0.
    Set({{298, 0}, {350, 0}});
    GPairedOptionFeature option(&Session());
    struct Case {
        SHORT value, main, companion, readBack;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 1}, {2, 1, 1, 2}, {3, 0, 0, 0}, {-1, 0, 0, 0}};
    for (const Case& c : cases) {
        option.SetValue(c.value);
        EXPECT_EQ(Setting(298), c.main) << c.value;
        EXPECT_EQ(Setting(350), c.companion) << c.value;
        EXPECT_EQ(option.Value(), c.readBack) << c.value;
    }
    // Companion values no choice writes: on with it for 1 to 3, else on without.
    for (auto [companion, value] : {std::pair<SHORT, SHORT>{3, 2}, {4, 1}, {-2, 1}}) {
        // With 298 on, a companion of 3 reads back as choice 2, while 4 and -2 read back as 1.
        Set({{298, 1}, {350, companion}});
        EXPECT_EQ(option.Value(), value) << companion;
    }
}

TEST_F(QualityTest, TheOptionFeaturesMarkTheSessionChangedAnd703FollowsSetting579) {
    Set({{900, 0}, {703, 0}, {579, 0}});
    GKey900Feature key900(&Session());
    GKey703Feature key703(&Session());
    // The changed flag is cleared before each SetValue, so a flag of 1 afterwards can only come
    // from that call.
    Session().SetChanged(0);
    key900.SetValue(1);
    EXPECT_EQ(Setting(900), 1);
    EXPECT_EQ(Session().IsChanged(), 1);
    Session().SetChanged(0);
    key703.SetValue(1);
    EXPECT_EQ(Session().IsChanged(), 1);
    EXPECT_EQ(key703.State(), 1) << "disabled while 579 is 0";
    // Once 579 is 2, the state of option 703 drops to 0.
    Set({{579, 2}});
    EXPECT_EQ(key703.State(), 0);
}

TEST_F(QualityTest, TheOptionRulesSwitchTheirOptionOffWithTheReason) {
    // Writes the media type as narrow string 261, adding it when the settings lack it.
    const auto setType = [this](const char* name) {
        if (!Session().MakeAccessor().SetNarrowString(261, KvCString(name)))
            Session().Settings()->AddChild(std::make_unique<GStringAttribute>(name, 261));
    };
    // Types Heavy, Card Stock and both 28lb types lock rule 32 with reason 5112 and switch 245
    // off. The lower-case "heavy" does not. Key 248 of 2 with Plain gives 5159. Key 579 set while
    // capability 611 is 1 gives 5154 to both rules and switches off 245 and 703.
    struct Case {
        const char* what;
        const char* type;
        Values values;
        bool device611;
        SHORT reason32, reason35, option245, option703;
    } cases[] = {
        {"heavy", "Heavy", {{248, 2}}, false, 5112, 0, 0, 1},
        {"card stock", "Card Stock", {{248, 1}}, false, 5112, 0, 0, 1},
        {"28lb 1", "28lb Type1", {}, false, 5112, 0, 0, 1},
        {"28lb 2", "28lb Type2", {}, false, 5112, 0, 0, 1},
        {"heavy lower case", "heavy", {}, false, 0, 0, 1, 1},
        {"second bin", "Plain", {{248, 2}}, false, 5159, 0, 0, 1},
        {"blocked", "Plain", {{579, 1}}, true, 5154, 5154, 0, 0},
        {"579 without 611", "Plain", {{579, 1}}, false, 0, 0, 1, 1},
        {"free", "Plain", {}, true, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same baseline, so one case's changes cannot carry over into
        // the next.
        Set({{245, 1}, {703, 1}, {248, 1}, {579, 0}});
        Set(c.values);
        setType(c.type);
        SetIn(Session().Capabilities(), {{611, SHORT(c.device611 ? 1 : 0)}});
        GFeatureLock32 rule32(&Session());
        GFeatureLock35 rule35(&Session());
        for (GFeatureLockRule* rule :
             {static_cast<GFeatureLockRule*>(&rule32), static_cast<GFeatureLockRule*>(&rule35)}) {
            // Reset runs before Evaluate on each rule, so a reason kept from the previous case is
            // not read back.
            rule->Reset();
            rule->Evaluate();
        }
        EXPECT_EQ(Interlock(0x40000020), c.reason32);
        // This flag is 1 exactly when rule 32 holds a reason.
        EXPECT_EQ(Interlock(0x4000001F), c.reason32 ? 1 : 0);
        EXPECT_EQ(Interlock(0x40000023), c.reason35);
        EXPECT_EQ(Setting(245), c.option245);
        EXPECT_EQ(Setting(703), c.option703);
    }
}

TEST_F(QualityTest, Option702WithoutSetting239IsRefusedWithAMessage) {
    Set({{239, 0}, {702, 1}});
    // The rule runs as a listener, and SettleChanges triggers it.
    Session().AddListener(std::make_unique<GFeatureLock38>(&Session()));
    Session().SettleChanges(1);
    EXPECT_EQ(Setting(702), 0);
    EXPECT_EQ(Interlock(0x40000026), 5113);
    EXPECT_EQ(Interlock(0x40000025), 1);
    const auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "once, not on every pass";
    EXPECT_EQ(boxes[0].caption, u"Несовместимые параметры");
    KvWString text;
    UIHelpers::LoadResourceString(5113, text);
    EXPECT_EQ(boxes[0].text, std::u16string(text.data(), text.length()));

    // With 239 the option stays, and nothing is shown.
    machine::clearMessageBoxes();
    // With 239 on, option 702 is kept, no reason is stored and no box is shown.
    Set({{239, 1}, {702, 1}});
    Session().SettleChanges(1);
    EXPECT_EQ(Setting(702), 1);
    EXPECT_EQ(Interlock(0x40000026), 0);
    EXPECT_TRUE(machine::messageBoxes().empty());
}

TEST_F(QualityTest, TheRuleTextsAreTheSystemsOwn) {
    // These are the texts the resources hold, loaded through UIHelpers and compared by id.
    const std::pair<UINT, const char16_t*> texts[] = {
        {5112, u"Эта функция не может быть использована для бумаги заданного типа (см. вкладку "
               u"\"Бумага\")."},
        {5141, u"Бумага выбранного типа не может быть использована при работе с \nзаданным "
               u"приемником бумаги. Параметр для задания приемника будет установлен как "
               u"\"Верхний приемник (текстом вниз)\"."},
        {13540, u"Автоматически"},
        {13541, u"Оптимальное качество"},
        {13542, u"Максимальное сжатие"},
        {12122, u"600 dpi"},
        {12123, u"300 dpi"},
    };
    for (const auto& [id, expected] : texts) {
        KvWString text;
        UIHelpers::LoadResourceString(id, text);
        EXPECT_EQ(std::u16string(text.data(), text.length()), expected) << id;
    }
}

// --- Registration --------------------------------------------------------------------------------

std::string RuleName(GInterlockRule* rule) {
    // The type is demangled with the C++ ABI call. When it fails (nonzero status or null result),
    // the mangled name is used instead.
    int status = 0;
    char* full = abi::__cxa_demangle(typeid(*rule).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && full ? full : typeid(*rule).name();
    // The buffer from __cxa_demangle is malloc'd and must be freed; freeing null does nothing.
    std::free(full);
    // Only the part after the last "::" is kept, so "a::b::GFeatureLock41" becomes
    // "GFeatureLock41".
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Entry 0 is the finishing page's own rule. Each later entry i is the rule of slot i-1.
const std::vector<std::string> kRunningOrder = {
    "GFeatureLock41", "GFeatureLock71",  "GMediaTypeLocks", "GFeatureLock29", "GFeatureLock47",
    "GHeldJobsLink",  "GFeatureLock74",  "GFeatureLock44",  "GFeatureLock50", "GFeatureLock62",
    "GFeatureLock77", "GFeatureLock32",  "GFeatureLock38",  "GFeatureLock35", "GSettingMirrorLink",
    "GFeatureLock84", "GFeatureLock146", "GFeatureLock83"};

class RegistrationTest : public QualityTest {
protected:
    // The sheet's rules as the plug-in adds them: the finishing page's, then every sheet's.
    std::vector<std::string> Listeners() {
        // Builds page 3000 with its registered builder, which hands over the page's rule. That
        // rule is added first, and the installed sheet rules follow it.
        PROPSHEETPAGEW record{};
        GPropertyPage page(&record, UIHelpers::GetUIResourceHandle(), 3000, &Session(), 1, 300);
        GPageBuild build{page, Session(), nullptr};
        GPageBuilders::Find(3000)(build);
        Session().AddListener(std::move(build.rule));
        RegisterInterlockRules(Session());
        std::vector<std::string> names;
        for (size_t i = 0; i < Session().ListenerCount(); ++i)
            names.push_back(RuleName(Session().ListenerAt(i)));
        return names;
    }
};

TEST_F(RegistrationTest, TheRulesRunInTheirSlotsOrderAfterTheFinishingPagesRule) {
    // Each filled slot holds the rule of its place; the listeners are those, in order.
    std::vector<std::string> expected = {kRunningOrder[0]};
    // Only filled slots become listeners, so an empty slot is skipped here too.
    const auto& slots = GUIFeatureServices::Installed().rules;
    for (size_t slot = 0; slot < GUIFeatureServices::kRuleSlots; ++slot) {
        if (!slots[slot])
            continue;
        // A rule is made from the slot's factory only to read its type name.
        const std::string name = RuleName(slots[slot](Session()).get());
        EXPECT_EQ(name, kRunningOrder[slot + 1]) << "slot " << slot;
        expected.push_back(name);
    }
    EXPECT_EQ(Listeners(), expected);
}

TEST_F(RegistrationTest, EveryRuleOfTheSheetRunsInTheRegistrationOrder) {
    // The full order holds only when every slot is filled, so any empty slot skips the test.
    for (auto make : GUIFeatureServices::Installed().rules)
        if (!make)
            GTEST_SKIP() << "a rule of another page is not installed in this build";
    EXPECT_EQ(Listeners(), kRunningOrder);
}

} // namespace

namespace {

// Builds the finishing page, lets its rule lay it out, checks the spacing of two controls, and
// opens the quality options through button 3032.
TEST_F(QualityTest, TheFinishingPageLaysOutItsControlsAndOpensTheQualityOptions) {
    auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(), 3000,
                                                &Session(), 1, 300);
    GPageBuild build{*page, Session(), nullptr};
    GPageBuilders::Find(3000)(build);
    ASSERT_NE(build.rule, nullptr) << "the page's rule 41";
    Session().AddListener(std::move(build.rule));
    // Setting 311 on and 255 at 0 are written before Open, so the rule's layout and the dialog
    // start from them.
    Set({{311, 1}, {255, 0}});
    Open(std::move(page)); // settles, so rule 41 lays the page out
    const auto top = [this](int id) {
        WINDOWPLACEMENT where{};
        where.length = sizeof(where);
        GetWindowPlacement(Item(id), &where);
        return where.rcNormalPosition.top;
    };
    // 18 dialog units are converted to pixels for this window, and control 3015 must sit that far
    // below control 3027.
    RECT gap{0, 0, 0, 18};
    MapDialogRect(window_, &gap);
    EXPECT_EQ(top(3015), top(3027) + gap.bottom);

    std::u16string caption;
    desktop::queueAction([&caption](HWND dialog) {
        WCHAR text[64] = {};
        GetWindowTextW(dialog, text, 64);
        caption = text;
        // Clicking 9024 writes 3 to 255, and Cancel must then restore 0.
        desktop::click(GetDlgItem(dialog, 9024));
        desktop::click(GetDlgItem(dialog, IDCANCEL));
    });
    desktop::click(Item(3032));
    EXPECT_EQ(desktop::pendingActions(), 0u);
    EXPECT_EQ(caption, u"Параметры качества");
    EXPECT_EQ(Setting(255), 0) << "Cancel put the choice back";
}

} // namespace
