// The feature lock rules run through the session as the sheet runs them: the first reason
// that holds, the lock states, the settings the rules switch off, and rule 41's layout of the
// finishing page.
#include "tests/ui/pages/PageFixture.h"

#include "model/GCapabilities.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GCustomPaperSizeFeature.h"
#include "ui/pages/GFeatureLocks.h"
#include "ui/pages/GPaperSizeWrapper.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace {

using namespace pagetest;
using Make = std::function<std::unique_ptr<GInterlockRule>(GUISession&)>;
using Values = std::vector<std::pair<uint32_t, SHORT>>;

// Builds a factory for rules whose constructor takes only the session.
template <class Rule>
Make MakeRule() {
    return [](GUISession& session) { return std::make_unique<Rule>(&session); };
}

// Rule 41 also takes a dialog page; with nullptr it judges the settings without laying out any
// controls.
const Make kRule41 = [](GUISession& session) {
    return std::make_unique<GFeatureLock41>(&session, nullptr);
};

// Map a feature number to the interlock keys holding its reason text and its lock state.
constexpr uint32_t Reason(uint32_t feature) { return GInterlockRule::ReasonKey(feature); }
constexpr uint32_t State(uint32_t feature) { return GInterlockRule::StateKey(feature); }

class FeatureLocksTest : public PageTest {
protected:
    // Message boxes are cleared and the capability bit is switched off before the baseline, so
    // every test starts from the same device and settings.
    void SetUp() override {
        PageTest::SetUp();
        machine::clearMessageBoxes();
        SetCapabilityBit(false);
        Baseline();
    }
    // Nothing locks: normal size, one page per sheet, no booklet, the document's own paper
    // (Letter), duplex on with its unit, no stapler, a linked printer with 64 MB and the
    // Multiloom.
    void Baseline() {
        Set({{269, 100},
             {266, 1},
             {279, 0},
             {270, 0},
             {272, 1},
             {260, 1},
             {293, 0},
             {308, 1},
             {253, 1},
             {278, 0},
             {288, 1},
             {255, 0},
             {313, 1},
             {925, 64},
             {239, 1}});
    }
    // SetValue fails when the setting does not exist yet. In that case a new value attribute is
    // added to the host settings, so both present and absent keys can be set.
    void Set(const Values& values) {
        for (const auto& [key, value] : values)
            if (!Session().MakeAccessor().SetValue(key, value))
                host_.settings->AddChild(std::make_unique<GValueAttribute>(value, key));
    }
    // Duplicate entries with one key are deleted one at a time. The count of 8 bounds the loop
    // should a removal not take effect.
    void Remove(uint32_t key) {
        for (int i = 0; i < 8 && Session().MakeAccessor().Exists(key); ++i)
            delete Session().Settings()->RemoveChildByKey(key);
    }
    // Writes the section the sheet is on. Going by the cases below, 0 is the first page, 1 the
    // other pages and 2 the back cover.
    void SetSection(SHORT section) {
        Session().MakeInterlockAccessor().SetValue(0x40000054, section);
    }
    // -999 is returned when the key cannot be read, which keeps a missing interlock apart from a
    // real 0.
    SHORT Interlock(uint32_t key) {
        SHORT value = -999;
        Session().MakeInterlockAccessor().GetValue(key, value);
        return value;
    }
    // Bit 0 of the device's capability vector (key 135 under the model's key 112).
    void SetCapabilityBit(bool on) {
        // The holder under key 112 is created when missing. Any old vector is deleted before the
        // new one is added, so only one stays.
        MPersistentObject* caps = Session().Capabilities();
        MPersistentObject* holder = caps->FindByKey(112);
        if (!holder) {
            caps->AddChild(std::make_unique<GAttributeComposite>(112));
            holder = caps->FindByKey(112);
        }
        delete holder->RemoveChildByKey(keys::kDeviceCapabilities);
        if (on)
            holder->AddChild(std::make_unique<GCapabilities>(keys::kDeviceCapabilities, 1, 0));
        else
            holder->AddChild(std::make_unique<GCapabilities>(keys::kDeviceCapabilities, 1));
    }
    // One evaluation of a fresh rule, as the first pass of a settling runs it.
    void Evaluate(const Make& make) {
        // Reset clears whatever a rule kept from earlier evaluations. Apply then runs it with an
        // empty change list as pass 1.
        std::unique_ptr<GInterlockRule> rule = make(Session());
        rule->Reset();
        rule->Apply({}, 1);
    }
};

// Most cases set two triggers, so the expected reason shows which one the rule checks first. "41
// scaled" sets both a 50% scale and booklets, and the scaling reason 5108 wins over the booklet
// reason 5115.
TEST_F(FeatureLocksTest, EachRuleGivesTheFirstReasonThatHolds) {
    struct Case {
        const char* what;
        Make make;
        uint32_t feature;
        Values changes;
        SHORT reason;
    } cases[] = {
        {"41 free", kRule41, 41, {}, 0},
        {"41 scaled", kRule41, 41, {{269, 50}, {279, 1}}, 5108},
        {"41 booklet", kRule41, 41, {{279, 1}, {270, 1}}, 5115},
        {"41 other size", kRule41, 41, {{270, 1}}, 5135},
        {"44 free", MakeRule<GFeatureLock44>(), 44, {}, 0},
        {"44 pages", MakeRule<GFeatureLock44>(), 44, {{266, 4}, {279, 1}}, 5109},
        {"44 booklet", MakeRule<GFeatureLock44>(), 44, {{279, 1}, {270, 1}}, 5115},
        {"44 other size", MakeRule<GFeatureLock44>(), 44, {{270, 1}}, 5135},
        {"50 free", MakeRule<GFeatureLock50>(), 50, {}, 0},
        {"50 pages", MakeRule<GFeatureLock50>(), 50, {{266, 2}, {293, 1}}, 5109},
        {"50 bitmaps", MakeRule<GFeatureLock50>(), 50, {{293, 1}, {279, 1}}, 5110},
        {"50 booklet", MakeRule<GFeatureLock50>(), 50, {{279, 1}, {269, 50}}, 5115},
        {"50 scaled", MakeRule<GFeatureLock50>(), 50, {{269, 50}}, 5108},
        {"47 free", MakeRule<GFeatureLock47>(), 47, {}, 0},
        {"47 no duplex", MakeRule<GFeatureLock47>(), 47, {{253, 0}, {269, 50}}, 11902},
        {"47 scaled", MakeRule<GFeatureLock47>(), 47, {{269, 50}, {278, 1}}, 5108},
        {"47 stapler", MakeRule<GFeatureLock47>(), 47, {{278, 1}, {266, 2}}, 5117},
        {"47 pages", MakeRule<GFeatureLock47>(), 47, {{266, 2}, {270, 1}}, 5109},
        {"47 other size", MakeRule<GFeatureLock47>(), 47, {{270, 1}, {260, 5}}, 5135},
        {"47 Legal", MakeRule<GFeatureLock47>(), 47, {{260, 5}}, 5116},
        {"47 A4", MakeRule<GFeatureLock47>(), 47, {{260, 23}}, 0},
        {"47 Letter small", MakeRule<GFeatureLock47>(), 47, {{260, 6}}, 0},
        {"77 free", MakeRule<GFeatureLock77>(), 77, {}, 0},
        {"77 scaled", MakeRule<GFeatureLock77>(), 77, {{269, 50}, {266, 2}}, 5108},
        {"77 pages", MakeRule<GFeatureLock77>(), 77, {{266, 2}, {270, 1}}, 5109},
        {"77 other size", MakeRule<GFeatureLock77>(), 77, {{270, 1}, {279, 1}}, 5135},
        {"77 booklet", MakeRule<GFeatureLock77>(), 77, {{279, 1}}, 5115},
        {"77 raster mode without the bit", MakeRule<GFeatureLock77>(), 77, {{255, 3}}, 0},
        {"146 free", MakeRule<GFeatureLock146>(), 146, {{925, 64}, {239, 1}}, 0},
        {"146 memory", MakeRule<GFeatureLock146>(), 146, {{925, 63}, {239, 1}}, 5160},
        {"146 no Multiloom", MakeRule<GFeatureLock146>(), 146, {{925, 128}, {239, 0}}, 5160},
        {"71 other size", MakeRule<GFeatureLock71>(), 71, {{270, 1}, {272, 5}}, 5301},
        {"71 same size", MakeRule<GFeatureLock71>(), 71, {{270, 1}, {272, 1}}, 0},
        {"71 off", MakeRule<GFeatureLock71>(), 71, {{270, 0}, {272, 5}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Baseline();
        Set(c.changes);
        Evaluate(c.make);
        EXPECT_EQ(Interlock(Reason(c.feature)), c.reason);
        // An information text leaves the feature free; a reason locks it.
        const SHORT state = c.reason == 0 || c.reason == 5301 ? 0 : 1;
        EXPECT_EQ(Interlock(State(c.feature)), state);
    }
}

// A removed setting is judged as if it held its locking value. Without 269, rule 41 gives the
// scaling reason; without 925, rule 146 gives the memory reason.
TEST_F(FeatureLocksTest, AbsentSettingsCountAsTheLockingValues) {
    struct Case {
        uint32_t removed;
        Make make;
        uint32_t feature;
        SHORT reason;
    } cases[] = {
        {269, kRule41, 41, 5108},
        {266, MakeRule<GFeatureLock44>(), 44, 5109},
        {925, MakeRule<GFeatureLock146>(), 146, 5160},
    };
    for (const Case& c : cases) {
        Baseline();
        Remove(c.removed);
        ASSERT_FALSE(Session().MakeAccessor().Exists(c.removed));
        Evaluate(c.make);
        EXPECT_EQ(Interlock(Reason(c.feature)), c.reason) << "without " << c.removed;
    }
}

// The search takes the first paper id from 1 to 511 that the display feature marks as out of
// range. Choosing it must lock rule 50 with 11013, and going back to paper 1 must clear the lock.
TEST_F(FeatureLocksTest, Rule50LocksAPaperOutsideTheCustomSizeLimits) {
    // Without the multi-purpose tray the narrower limits leave the envelopes out.
    Set({{keys::kLimitsTray, 2}});
    GPaperSizeDisplayFeature paper(&Session());
    SHORT outside = 0;
    for (WORD id = 1; id < 512 && !outside; ++id)
        if (paper.IsOutOfRange(id))
            outside = SHORT(id);
    ASSERT_NE(outside, 0) << "the reference printer offers such a paper";
    Set({{260, outside}});
    Evaluate(MakeRule<GFeatureLock50>());
    EXPECT_EQ(Interlock(Reason(50)), 11013);
    Set({{260, 1}});
    Evaluate(MakeRule<GFeatureLock50>());
    EXPECT_EQ(Interlock(Reason(50)), 0);
}

// Without the duplex unit (308 = 0), rule 47 sets state 2 and gives no reason. In both runs it
// clears 288, whatever its value was.
TEST_F(FeatureLocksTest, Rule47HidesBookletsWithoutTheDuplexUnitAndAlwaysClears288) {
    Set({{308, 0}, {288, 1}});
    Evaluate(MakeRule<GFeatureLock47>());
    EXPECT_EQ(Interlock(State(47)), 2);
    EXPECT_EQ(Interlock(Reason(47)), 0);
    EXPECT_EQ(Setting(288), 0);
    Baseline();
    Evaluate(MakeRule<GFeatureLock47>());
    EXPECT_EQ(Interlock(State(47)), 0);
    EXPECT_EQ(Setting(288), 0);
}

// A full settling with the rule as a listener lets it change settings. Locked booklets go off, and
// a duplex that was on becomes 2. With duplex off, it stays 0. Resetting the session drops the
// listener before the next case.
TEST_F(FeatureLocksTest, LockingBookletsTurnsThemOffAndDuplexToTheShortEdge) {
    struct Case {
        const char* what;
        Values changes;
        SHORT booklet, duplex;
    } cases[] = {
        {"scaled", {{279, 1}, {253, 1}, {269, 50}}, 0, 2},
        {"no unit", {{279, 1}, {253, 1}, {308, 0}}, 0, 2},
        {"free", {{279, 1}, {253, 1}}, 1, 1},
        {"no duplex", {{279, 1}, {253, 0}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Baseline();
        Set(c.changes);
        Session().AddListener(MakeRule<GFeatureLock47>()(Session()));
        Session().SettleChanges(1);
        EXPECT_EQ(Setting(279), c.booklet);
        EXPECT_EQ(Setting(253), c.duplex);
        session_.reset();
    }
}

// With the capability bit, only raster mode 3 of setting 255 locks rule 77 (5153). Scaling,
// several pages, booklets and another paper size are all ignored.
TEST_F(FeatureLocksTest, Rule77WithTheCapabilityBitWatchesOnlyTheRasterMode) {
    SetCapabilityBit(true);
    struct Case {
        Values changes;
        SHORT reason;
    } cases[] = {
        {{{255, 3}}, 5153},
        {{{269, 50}, {266, 4}, {279, 1}}, 0},
        {{{255, 2}, {270, 1}}, 0},
    };
    for (const Case& c : cases) {
        Baseline();
        Set(c.changes);
        Evaluate(MakeRule<GFeatureLock77>());
        EXPECT_EQ(Interlock(Reason(77)), c.reason);
    }
    // With the bit, printing TrueType as bitmaps is no reason for rule 50 either.
    Baseline();
    Set({{293, 1}});
    Evaluate(MakeRule<GFeatureLock50>());
    EXPECT_EQ(Interlock(Reason(50)), 0);
}

// The preset is read only when the accessor can descend into 328 and read 220. Only then must it
// come through the lock unchanged.
TEST_F(FeatureLocksTest, Rule77SwitchesTheOptionOffAndLeavesTheCustomPresetAlone) {
    Set({{293, 1}, {269, 50}});
    SHORT presetBefore = -999;
    GSettingsAccessor preset = Session().MakeAccessor();
    const bool hasPreset = preset.Descend(328) && preset.GetValue(220, presetBefore);
    Evaluate(MakeRule<GFeatureLock77>());
    EXPECT_EQ(Interlock(State(77)), 1);
    EXPECT_EQ(Setting(293), 0) << "the locked option is off";
    if (hasPreset) {
        SHORT presetAfter = -999;
        preset.GetValue(220, presetAfter);
        EXPECT_EQ(presetAfter, presetBefore);
    }
}

// Status 0 (no link) leaves 62 free and locks 65 with 5144. Status 2 gives 62 the information text
// 5136 while keeping it free. Status 1 gives neither.
TEST_F(FeatureLocksTest, Rule62LocksWithoutALinkAndOnlyInformsWhenSetFromThePrinter) {
    struct Case {
        SHORT status;
        SHORT state62, reason62, state65, reason65;
    } cases[] = {
        {0, 0, 0, 1, 5144},
        {2, 0, 5136, 0, 0},
        {1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Set({{313, c.status}});
        Evaluate(MakeRule<GFeatureLock62>());
        EXPECT_EQ(Interlock(State(62)), c.state62) << c.status;
        EXPECT_EQ(Interlock(Reason(62)), c.reason62) << c.status;
        EXPECT_EQ(Interlock(State(65)), c.state65) << c.status;
        EXPECT_EQ(Interlock(Reason(65)), c.reason65) << c.status;
    }
}

// Any non-zero access mode locks 74 with 5137. Mode 0 runs last and must clear the lock left by
// the earlier modes.
TEST_F(FeatureLocksTest, Rule74LocksARestrictedSheet) {
    for (DWORD mode : {DWORD{1}, DWORD{2}, DWORD{0}}) {
        host_.accessMode = mode;
        Evaluate(MakeRule<GFeatureLock74>());
        EXPECT_EQ(Interlock(Reason(74)), mode ? 5137 : 0) << mode;
        EXPECT_EQ(Interlock(State(74)), mode ? 1 : 0) << mode;
    }
}

// The same settings that give 5301 on other sections give no text on section 2.
TEST_F(FeatureLocksTest, Rule71SaysNothingOnTheBackCoverTab) {
    Set({{270, 1}, {272, 5}});
    SetSection(2);
    Evaluate(MakeRule<GFeatureLock71>());
    EXPECT_EQ(Interlock(Reason(71)), 0);
}

TEST_F(FeatureLocksTest, Rule84CopiesTheTypeOfTheSectionWhoseTrayIsChosenAgain) {
    // Writes a narrow string, adding the attribute when the key is not there yet.
    const auto setType = [this](uint32_t key, const char* name) {
        GSettingsAccessor settings = Session().MakeAccessor();
        if (!settings.SetNarrowString(key, KvCString(name)))
            host_.settings->AddChild(std::make_unique<GStringAttribute>(KvCString(name), key));
    };
    const auto type = [this](uint32_t key) {
        KvCString text;
        Session().MakeAccessor().GetNarrowString(key, text);
        // An unset string has null data and is read as "".
        return std::string(text.data() ? text.data() : "");
    };
    struct Case {
        const char* what;
        SHORT section;
        Values trays; // 258, 263, 921 and 920
        uint32_t target;
        const char* type;
        SHORT reason;
    } cases[] = {
        {"cover like first", 2, {{258, 1}, {263, 2}, {921, 1}, {920, 2}}, 973, "Heavy", 5164},
        {"cover like others", 2, {{258, 1}, {263, 2}, {921, 2}, {920, 2}}, 973, "Bond", 5162},
        {"cover without own paper", 2, {{258, 1}, {263, 2}, {921, 1}, {920, 0}}, 973, "", 0},
        {"cover tray not chosen", 2, {{258, 19}, {263, 19}, {921, 19}, {920, 2}}, 973, "", 0},
        {"others like first", 1, {{258, 3}, {263, 3}, {921, 1}, {920, 2}}, 262, "Heavy", 5161},
        {"others own tray", 1, {{258, 3}, {263, 1}, {921, 1}, {920, 2}}, 262, "Bond", 0},
        {"first page", 0, {{258, 3}, {263, 3}, {921, 3}, {920, 2}}, 261, "Heavy", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The three paper types are reset for each case, since an earlier case may have copied one
        // into its target.
        setType(261, "Heavy");
        setType(262, "Bond");
        setType(973, "");
        // On the back cover, tray 921 equal to the first-page tray 258 copies type 261 with 5164.
        // Equal to tray 263, it copies 262 with 5162. When 920 is 0, or the trays are 19, 973
        // stays empty with no reason.
        Set(c.trays);
        SetSection(c.section);
        Evaluate(MakeRule<GFeatureLock84>());
        EXPECT_EQ(type(c.target), c.type);
        EXPECT_EQ(Interlock(keys::kBackCoverSourceReason), c.reason);
        EXPECT_EQ(Interlock(keys::kBackCoverSourceState), c.reason ? 1 : 0);
    }
}

// A real dialog is opened so that rule 41 can move its controls. The expected tops are dialog
// units below label 3027, converted to pixels: 18 units when setting 311 is 1, and 12 otherwise.
TEST_F(FeatureLocksTest, Rule41LaysOutThePagesPerSheetControlsUnderTheirLabel) {
    auto page = std::make_unique<GDialogBase>(3000, &Session(), 1, 300);
    GDialogBase* raw = page.get();
    Open(std::move(page));
    const auto placement = [this](int id) {
        WINDOWPLACEMENT where{};
        where.length = sizeof(where);
        GetWindowPlacement(Item(id), &where);
        return where.rcNormalPosition;
    };
    // MapDialogRect converts vertical dialog units to pixels for this window's font.
    const auto pixels = [this](int units) {
        RECT r{0, 0, 0, units};
        MapDialogRect(window_, &r);
        return int(r.bottom);
    };
    const int ids[] = {3015, 3016, 3017, 3018, 3019, 3040, 3041};
    // Variant 1 runs first, so variant 0 must move the controls back from those places. Each pass
    // records the positions it starts from, and only the tops may change.
    for (SHORT variant : {SHORT{1}, SHORT{0}}) {
        SCOPED_TRACE(variant);
        std::map<int, RECT> before;
        for (int id : ids)
            before[id] = placement(id);
        Set({{311, variant}});
        GFeatureLock41 rule(&Session(), raw);
        rule.Evaluate();
        const LONG top = placement(3027).top + pixels(variant == 1 ? 18 : 12);
        EXPECT_EQ(placement(3015).top, top);
        EXPECT_EQ(placement(3016).top, top);
        EXPECT_EQ(placement(3018).top, top);
        EXPECT_EQ(placement(3017).top, top + pixels(1));
        EXPECT_EQ(placement(3019).top, top + pixels(16));
        EXPECT_EQ(placement(3040).top, placement(3019).top + pixels(12));
        EXPECT_EQ(placement(3041).top, placement(3040).top + pixels(10));
        for (int id : ids) {
            const RECT now = placement(id);
            EXPECT_EQ(now.left, before[id].left) << id;
            EXPECT_EQ(now.right - now.left, before[id].right - before[id].left) << id;
            EXPECT_EQ(now.bottom - now.top, before[id].bottom - before[id].top) << id;
        }
    }
}

} // namespace
