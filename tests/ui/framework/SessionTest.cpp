// The session of a document sheet on the reference printer: brackets, records, settling,
// snapshots, defaults, the quick-set pool, the network tool and the shared objects.
#include "tests/ui/framework/SessionFixture.h"

#include "model/GOsVersionInfo.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/store/SystemVersion.h"
#include "platform/ui/Desktop.h"
#include "ui/framework/GInterlockRule.h"
#include "ui/framework/GUIFeatureServices.h"

#include <functional>

namespace {

using namespace uisessiontest;

// Keys the tests add to the settings.
constexpr uint32_t kA = 9001;
constexpr uint32_t kB = 9002;

// Answers -999 when the key is missing or is not a value attribute. No value a test writes is
// -999, so a miss can't pass for a real value.
SHORT ValueOf(MPersistentObject* composite, uint32_t key) {
    auto* value = MClassCast<GValueAttribute>(composite->FindByKey(key));
    return value ? value->GetValue() : SHORT{-999};
}

// A listener whose Apply the test gives.
class ScriptedRule : public GInterlockRule {
public:
    using Script = std::function<void(ScriptedRule&, const std::vector<uint32_t>&, int)>;
    ScriptedRule(GUISession* session, Script script) : GInterlockRule(session), script_(script) {}
    void Reset() override { ++resets; }
    // The pass is counted and its keys are kept before the script runs. A pass whose script writes
    // new values therefore appears in passes too.
    void Apply(const std::vector<uint32_t>& keys, int initial) override {
        ++applies;
        passes.push_back(keys);
        if (script_)
            script_(*this, keys, initial);
    }
    int resets = 0;
    int applies = 0;
    std::vector<std::vector<uint32_t>> passes;

private:
    Script script_;
};

// The session takes ownership of the rule; the pointer handed back stays usable only while that
// session lives.
ScriptedRule* AddRule(GUISession& session, ScriptedRule::Script script = {}) {
    auto rule = std::make_unique<ScriptedRule>(&session, std::move(script));
    ScriptedRule* kept = rule.get();
    session.AddListener(std::move(rule));
    return kept;
}

class UISessionTest : public SessionTest {
protected:
    // kA and kB both start at 1 in the host's settings before Session() first builds the session.
    // The revert and snapshot tests count on that starting value.
    void SetUp() override {
        SessionTest::SetUp();
        host_.settings->AddChild(std::make_unique<GValueAttribute>(SHORT{1}, kA));
        host_.settings->AddChild(std::make_unique<GValueAttribute>(SHORT{1}, kB));
    }
    // Each write goes through a fresh accessor of the current session and answers what SetValue
    // answers.
    int Write(uint32_t key, SHORT value) { return Session().MakeAccessor().SetValue(key, value); }
};

TEST_F(UISessionTest, ConstructionAddsAnEmptyInterlockCompositeAndMakesTheDefaults) {
    GUISession& session = Session();
    MPersistentObject* interlock = session.InterlockComposite();
    ASSERT_NE(interlock, nullptr);
    EXPECT_EQ(interlock->ChildCount(), 0u);
    EXPECT_NE(session.DefaultSettings(), nullptr);
    EXPECT_NE(session.Capabilities(), nullptr);
    EXPECT_EQ(session.Nesting(), 0);
    EXPECT_EQ(session.ChangeWindow(), nullptr);
    // The session's driver word must equal the driver's default paper.
    EXPECT_EQ(session.QueryDriverWord(), driver_->GetDefaultPaper());
}

TEST_F(UISessionTest, ASecondSessionOnTheSameSettingsStartsWithoutTheFirstOnesLocks) {
    // The lock value goes into the first session's interlock composite. The checks below show that
    // neither the second session's composite nor the shared settings still hold it.
    Session().MakeInterlockAccessor().CreateValue(GInterlockRule::StateKey(5), 2);
    session_.reset();
    GUISession& second = Session();
    EXPECT_EQ(second.InterlockComposite()->ChildCount(), 0u);
    EXPECT_EQ(host_.settings->FindByKey(GInterlockRule::StateKey(5)), nullptr);
}

// --- Settling ----------------------------------------------------------------------------------

TEST_F(UISessionTest, SettlingRunsTheRulesAsTheInitialFlagAndTheChangedKeysSay) {
    GUISession& session = Session();
    ScriptedRule* first = AddRule(session);
    ScriptedRule* second = AddRule(session);

    // Initial flag 0 and no changed keys: settling has nothing to do, so no rule is reset or
    // applied.
    session.SettleChanges(0);
    EXPECT_EQ(first->resets + first->applies + second->resets + second->applies, 0)
        << "nothing changed: no rule is called";

    // Initial flag 1 runs one pass even with no changed keys: each rule is reset once and then
    // applied once.
    session.SettleChanges(1);
    for (ScriptedRule* rule : {first, second}) {
        EXPECT_EQ(rule->resets, 1);
        EXPECT_EQ(rule->applies, 1);
    }
    EXPECT_FALSE(session.ListenersRunning());
}

TEST_F(UISessionTest, AKeyWrittenTwiceInOnePassStandsTwiceInTheNextPass) {
    GUISession& session = Session();
    // On its first apply the rule writes kA twice, so the next pass gets kA twice: duplicates are
    // kept. The second pass writes nothing, so settling ends after two passes.
    ScriptedRule* writer = AddRule(session, [](ScriptedRule& rule, auto&, int) {
        if (rule.applies == 1) {
            GSettingsAccessor view = rule.Session()->MakeAccessor();
            view.SetValue(kA, 2);
            view.SetValue(kA, 3);
        }
    });
    session.BeginChange(nullptr);
    Write(kB, 5);
    session.SettleChanges(0);
    ASSERT_EQ(writer->passes.size(), 2u);
    EXPECT_EQ(writer->passes[0], (std::vector<uint32_t>{kB}));
    EXPECT_EQ(writer->passes[1], (std::vector<uint32_t>{kA, kA}));
    EXPECT_EQ(writer->resets, 1) << "Reset only in the first pass";
}

TEST_F(UISessionTest, RulesThatRewriteEachOtherStopAfterExactly101Passes) {
    GUISession& session = Session();
    // Each rule answers a change of the other's key by flipping its own.
    auto flip = [](uint32_t watched, uint32_t written) {
        return [watched, written](ScriptedRule& rule, const std::vector<uint32_t>& keys, int) {
            for (uint32_t key : keys)
                if (key == watched) {
                    GSettingsAccessor view = rule.Session()->MakeAccessor();
                    SHORT value = 0;
                    // GetValue's answer is ignored; value stays 0 if the key can't be read.
                    view.GetValue(written, value);
                    view.SetValue(written, SHORT(value + 1));
                    return;
                }
        };
    };
    ScriptedRule* ab = AddRule(session, flip(kA, kB));
    ScriptedRule* ba = AddRule(session, flip(kB, kA));
    session.BeginChange(nullptr);
    Write(kA, 9);
    session.SettleChanges(0);
    EXPECT_EQ(ab->applies, GUISession::kMaxPasses);
    EXPECT_EQ(ba->applies, GUISession::kMaxPasses);
    EXPECT_FALSE(session.ListenersRunning());
    // The flag is clear: the next settle runs again.
    Write(kA, 1);
    session.SettleChanges(0);
    EXPECT_GT(ab->applies, GUISession::kMaxPasses);
}

TEST_F(UISessionTest, ARuleThatSettlesAgainReturnsAtOnce) {
    GUISession& session = Session();
    int inner = 0;
    // The rule settles again from inside Apply. That inner call must return at once: applies stays
    // 1 while the script still finishes, so inner reaches 1.
    ScriptedRule* rule = AddRule(session, [&inner](ScriptedRule& self, auto&, int) {
        EXPECT_TRUE(self.Session()->ListenersRunning());
        self.Session()->SettleChanges(1);
        ++inner;
    });
    session.SettleChanges(1);
    EXPECT_EQ(rule->applies, 1);
    EXPECT_EQ(inner, 1);
    EXPECT_FALSE(session.ListenersRunning());
}

TEST_F(UISessionTest, TheHostHookSettlesOnceFirstAndCallsTheHookWhenThereIsOne) {
    GUISession& session = Session();
    ScriptedRule* rule = AddRule(session);
    // With no hook the session still settles once and answers 0. TestSheetHost answers 7 once its
    // hook is on, and records the window and message.
    EXPECT_EQ(session.CallHostHook(nullptr, 272, 0, 0), 0) << "no hook: nothing called";
    EXPECT_EQ(rule->applies, 1);
    host_.hook = true;
    EXPECT_EQ(session.CallHostHook(reinterpret_cast<HWND>(5), 78, 0, 0), 7);
    EXPECT_EQ(rule->applies, 1) << "only the first call settles";
    ASSERT_EQ(host_.hookCalls.size(), 1u);
    EXPECT_EQ(host_.hookCalls[0].second, 78u);
}

// --- Brackets and records ------------------------------------------------------------------------

TEST_F(UISessionTest, BracketsNestAndOnlyTheOutermostForgetsTheLastAction) {
    GUISession& session = Session();
    const HWND page = reinterpret_cast<HWND>(0x40);
    // The low word of BeginChange is the nesting depth before the bracket opens: 0 for the outer
    // bracket and 1 for the inner one. The change window stays the outer bracket's page.
    EXPECT_EQ(session.BeginChange(page) & 0xFFFF, 0u);
    Write(kA, 2);
    // SetChanged(1) while brackets are open does not show yet: IsChanged reads 0 until only one
    // bracket is left, then 1.
    session.SetChanged(1);
    EXPECT_EQ(session.BeginChange(reinterpret_cast<HWND>(0x50)) & 0xFFFF, 1u);
    EXPECT_EQ(session.ChangeWindow(), page);
    EXPECT_EQ(session.IsChanged(), 0) << "two brackets open";
    EXPECT_EQ(session.MatchChangeRecord(kA, nullptr), 1) << "the inner bracket keeps the records";
    EXPECT_EQ(session.EndChange(), 1);
    EXPECT_EQ(session.IsChanged(), 1);
    EXPECT_EQ(session.EndChange(), 0);
    EXPECT_EQ(session.ChangeWindow(), nullptr);
    EXPECT_EQ(session.MatchChangeRecord(kA, nullptr), 1) << "kept until the next action";

    // Opening the next outermost bracket drops the previous action's records and changed keys.
    session.BeginChange(page);
    EXPECT_EQ(session.MatchChangeRecord(kA, nullptr), 0);
    EXPECT_TRUE(session.ChangedKeys().empty());
    session.EndChange();
}

TEST_F(UISessionTest, EndChangeWithNoBracketOpenDoesNotWrap) {
    GUISession& session = Session();
    // EndChange with no bracket open answers 0 and leaves the nesting at 0 instead of counting
    // below it.
    EXPECT_EQ(session.EndChange(), 0);
    EXPECT_EQ(session.Nesting(), 0);
    session.BeginChange(nullptr);
    EXPECT_EQ(session.EndChange(), 0) << "brackets still close";
}

TEST_F(UISessionTest, MatchChangeRecordFollowsThePathRule) {
    // By the table: a record with no path matches only a question with no path. {362, 7} matches
    // {362, 8}, but neither {363, 7} nor {362}. Two empty paths don't match.
    const GKeyPath empty, path1{362, 7}, path2{362, 8}, other{363, 7}, shorter{362};
    struct Case {
        const GKeyPath* recorded;
        const GKeyPath* asked;
        int match;
    } cases[] = {
        {nullptr, nullptr, 1}, {nullptr, &path1, 0},  {&path1, nullptr, 0}, {&path1, &path2, 1},
        {&path1, &other, 0},   {&path1, &shorter, 0}, {&empty, &empty, 0},
    };
    GUISession& session = Session();
    for (const Case& c : cases) {
        session.BeginChange(nullptr);
        // Each case records kA under its own bracket; kB never gets a record, so it never matches.
        session.RecordChange(GValueAttribute(1, kA), c.recorded);
        EXPECT_EQ(session.MatchChangeRecord(kA, c.asked), c.match);
        EXPECT_EQ(session.MatchChangeRecord(kB, c.asked), 0) << "no record of the key";
        session.EndChange();
    }
}

TEST_F(UISessionTest, RevertUndoesTheOpenActionToTheOldestValues) {
    GUISession& session = Session();
    session.BeginChange(nullptr);
    // kA is written twice, yet revert brings back 1, the value from before the first write in the
    // open action. The records and changed keys are cleared too.
    Write(kA, 2);
    Write(kA, 3);
    Write(kB, 4);
    session.RevertChanges();
    EXPECT_EQ(ValueOf(session.Settings(), kA), 1);
    EXPECT_EQ(ValueOf(session.Settings(), kB), 1);
    EXPECT_TRUE(session.ChangeRecords().empty());
    EXPECT_TRUE(session.ChangedKeys().empty());
    session.EndChange();
}

TEST_F(UISessionTest, RevertWithNoBracketOpenLeavesTheFinishedActionAlone) {
    GUISession& session = Session();
    session.BeginChange(nullptr);
    Write(kA, 2);
    session.EndChange();
    // With the bracket already closed, revert leaves the finished action's write of 2 in place.
    session.RevertChanges(); // a rule's message while the sheet settles
    EXPECT_EQ(ValueOf(session.Settings(), kA), 2);
}

TEST_F(UISessionTest, RecordsWithPathsAreEachAppliedFromTheSettings) {
    GUISession& session = Session();
    // Two sub-composites with a value of the same key each.
    auto outer = std::make_unique<GAttributeComposite>(9100);
    outer->AddChild(std::make_unique<GValueAttribute>(SHORT{1}, 9110));
    auto inner = std::make_unique<GAttributeComposite>(9101);
    inner->AddChild(std::make_unique<GValueAttribute>(SHORT{1}, 9111));
    outer->AddChild(std::move(inner));
    session.Settings()->AddChild(std::move(outer));
    auto second = std::make_unique<GAttributeComposite>(9200);
    second->AddChild(std::make_unique<GValueAttribute>(SHORT{1}, 9210));
    session.Settings()->AddChild(std::move(second));

    GChangeRecordList records;
    const GKeyPath deep{9100, 9101}, other{9200};
    records.push_back(std::make_unique<GChangeRecord>(GValueAttribute(5, 9111), &deep));
    records.push_back(std::make_unique<GChangeRecord>(GValueAttribute(6, 9210), &other));
    records.push_back(std::make_unique<GChangeRecord>(GValueAttribute(7, kA), nullptr));
    session.ApplyChangeRecords(records);
    EXPECT_EQ(ValueOf(session.Settings(), 9111), 5);
    EXPECT_EQ(ValueOf(session.Settings(), 9210), 6) << "the second path starts at the settings";
    EXPECT_EQ(ValueOf(session.Settings(), kA), 7);
    // Applying records marks the session changed.
    EXPECT_EQ(session.IsChanged(), 1);
}

TEST_F(UISessionTest, ARecordOfAMissingSubCompositeWritesNothing) {
    GUISession& session = Session();
    GChangeRecordList records;
    // Key 9300 is absent, so the record writes nothing, not even to the top-level kA it names.
    const GKeyPath gone{9300};
    records.push_back(std::make_unique<GChangeRecord>(GValueAttribute(5, kA), &gone));
    session.ApplyChangeRecords(records);
    EXPECT_EQ(ValueOf(session.Settings(), kA), 1);
}

// --- Snapshots
// --------------------------------------------------------------------------------------

TEST_F(UISessionTest, PopSnapshotRestoresTheOldestValueOrKeepsTheCurrentOne) {
    // Both passes use the same session, so the second starts with kA at 1 after the first one
    // reverted. Pop with revert 1 restores the value from the push (1); revert 0 keeps the latest
    // (4).
    for (int revert : {1, 0}) {
        GUISession& session = Session();
        session.BeginChange(nullptr);
        Write(kA, 1);
        session.PushSnapshot();
        Write(kA, 2);
        Write(kA, 3);
        Write(kA, 4);
        session.PopSnapshot(revert);
        EXPECT_EQ(ValueOf(session.Settings(), kA), revert ? 1 : 4) << "revert " << revert;
        EXPECT_EQ(session.SnapshotDepth(), 0u);
        // A pop on an empty stack changes nothing.
        session.PopSnapshot(1); // an empty stack: nothing
        EXPECT_EQ(ValueOf(session.Settings(), kA), revert ? 1 : 4);
        session.EndChange();
    }
}

// Each pop restores the value its own push saw: 2 for the inner snapshot, then 1 for the outer
// one.
TEST_F(UISessionTest, NestedSnapshotsEachKeepTheValueAtTheirPush) {
    GUISession& session = Session();
    session.BeginChange(nullptr);
    session.PushSnapshot();
    Write(kA, 2);
    session.PushSnapshot();
    Write(kA, 3);
    session.PopSnapshot(1);
    EXPECT_EQ(ValueOf(session.Settings(), kA), 2);
    session.PopSnapshot(1);
    EXPECT_EQ(ValueOf(session.Settings(), kA), 1);
    session.EndChange();
}

// --- Defaults
// ----------------------------------------------------------------------------------------

TEST_F(UISessionTest, ResetToDefaultsHandsTheSheetTheNewSettingsAndOkCommitsThem) {
    GUISession& session = Session();
    MPersistentObject* interlock = session.InterlockComposite();
    // The interlock state is created before the reset so the check can show it moves over to the
    // new settings.
    session.MakeInterlockAccessor().CreateValue(GInterlockRule::StateKey(3), 1);
    session.ResetToDefaults();

    // The host's ReplaceSettings runs once, and the session then works on the object the host now
    // holds. The test keys are gone, the same interlock composite is kept and the session is
    // marked changed.
    EXPECT_EQ(host_.replacements, 1);
    EXPECT_EQ(session.Settings(), host_.settings.get());
    EXPECT_EQ(session.Settings()->FindByKey(kA), nullptr) << "the defaults hold no test keys";
    EXPECT_EQ(session.InterlockComposite(), interlock) << "the interlock values move over";
    EXPECT_NE(session.FindInterlockValue(GInterlockRule::StateKey(3)), nullptr);
    EXPECT_EQ(session.IsChanged(), 1);
    // OK: the sheet commits what it holds (freed memory here would stop the sanitizer).
    EXPECT_EQ(driver_->CommitSettings(host_.settings.get(), 1), 1);
}

TEST_F(UISessionTest, ResetToDefaultsKeepsTheStoredObjects366And367WithTheDefaultValues) {
    GUISession& session = Session();
    // The test is skipped when the reference settings lack either stored object.
    for (uint32_t key : {keys::kWatermarkSection, keys::kExtensionSettings})
        if (!session.Settings()->FindByKey(key))
            GTEST_SKIP() << "the reference settings hold no " << key;
    MPersistentObject* before366 = session.Settings()->FindByKey(keys::kWatermarkSection);
    ASSERT_NE(before366, nullptr);
    session.ResetToDefaults();
    MPersistentObject* after366 = session.Settings()->FindByKey(keys::kWatermarkSection);
    ASSERT_NE(after366, nullptr);
    EXPECT_NE(session.Settings()->FindByKey(keys::kExtensionSettings), nullptr);
    // The current object took the defaults' values: each of their keys is in it.
    MPersistentObject* default366 = session.DefaultSettings()->FindByKey(keys::kWatermarkSection);
    ASSERT_NE(default366, nullptr);
    std::unique_ptr<MChildIterator> children(default366->NewChildIterator());
    while (children && children->Advance())
        EXPECT_NE(after366->FindByKey(children->Current()->Key()), nullptr);
}

// --- The quick-set pool
// ---------------------------------------------------------------------------------

TEST_F(UISessionTest, TheQuickSetPoolIsMadeEmptyThenStoredAndFoundByTheNextSession) {
    // found starts at -1 so the check shows QuicksetPool wrote it. The first session makes a new
    // empty pool and reports 0.
    int found = -1;
    MPersistentObject* pool = Session().QuicksetPool(&found);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(pool->Key(), keys::kQuickSetPool);
    EXPECT_EQ(pool->ChildCount(), 0u);
    // A quick set as the page saves it: a settings state of key 0 with a name, holding a
    // setting the printer's default quick set lists.
    auto quickSet = std::make_unique<GState>(0);
    quickSet->AddChild(std::make_unique<GValueAttribute>(SHORT{90}, 265));
    quickSet->AddChild(std::make_unique<GStringAttribute>("Turned", 376));
    pool->AddChild(std::move(quickSet));
    // Asking again gives the same pool and now reports 1.
    EXPECT_EQ(Session().QuicksetPool(&found), pool);
    EXPECT_EQ(found, 1);

    // Destroying the session stores the pool. The next session finds it with found 1 and its one
    // entry, including value 90 and the name.
    session_.reset(); // stores the pool
    MPersistentObject* again = Session().QuicksetPool(&found);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(again->Key(), keys::kQuickSetPool);
    ASSERT_EQ(again->ChildCount(), 1u);
    EXPECT_EQ(ValueOf(again, 265), 90) << "what the pool held came back";
    auto* name = MClassCast<GStringAttribute>(again->FindByKey(376));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name->GetValue().data(), name->GetValue().length()), "Turned");
}

TEST_F(UISessionTest, AQuickSetPoolRecordTakesTheRecordsPool) {
    GUISession& session = Session();
    int found = 0;
    session.QuicksetPool(&found);
    // A record of a composite keyed as the pool replaces what the pool holds, so key 5 reads 9
    // afterwards.
    GAttributeComposite earlier(keys::kQuickSetPool);
    earlier.AddChild(std::make_unique<GValueAttribute>(SHORT{9}, 5));
    GChangeRecordList records;
    records.push_back(std::make_unique<GChangeRecord>(earlier, nullptr));
    session.ApplyChangeRecords(records);
    EXPECT_EQ(ValueOf(session.QuicksetPool(&found), 5), 9);
}

// --- The network tool
// --------------------------------------------------------------------------------------

int g_conversions = 0;

TEST_F(UISessionTest, TheNetworkToolStartsHiddenWithThePrinterAndDriverNames) {
    // The settings-conversion service only counts its calls. It is removed right after the call,
    // before any ASSERT could return early and leave it installed for later tests.
    GUIFeatureServices::Installed().configToSettings = [](GUISession&) { ++g_conversions; };
    g_conversions = 0;
    GUISession& session = Session();
    const DWORD expected = driver_->QueryDevice(1);
    // The answer is the low word of the driver's QueryDevice(1).
    EXPECT_EQ(session.StartNetworkTool(), WORD(expected)) << "the device query's answer";
    GUIFeatureServices::Installed().configToSettings = nullptr;

    auto starts = desktop::programStarts();
    ASSERT_EQ(starts.size(), 1u);
    KvWString directory;
    GOSFactory::Instance()->GetModuleDirectory(directory);
    std::string folder;
    // Each UTF-16 unit is narrowed to a char; this is only exact for ASCII names.
    for (uint32_t i = 0; i < directory.length(); ++i)
        folder += char(directory.data()[i]);
    std::string driverName;
    for (uint32_t i = 0; i < host_.driverName.length(); ++i)
        driverName += char(host_.driverName.data()[i]);
    // The command line is the module directory, the tool's name, /G, the printer name after /P and
    // the driver name after /D, and the tool is started hidden.
    EXPECT_EQ(starts[0].commandLine,
              folder + "\\QuoNetLt.exe  /G /P \"Office\" /D \"" + driverName + "\"");
    EXPECT_EQ(starts[0].show, UINT(SW_HIDE));
    EXPECT_EQ(g_conversions, 1);
    EXPECT_EQ(session.IsChanged(), 1);
}

TEST_F(UISessionTest, OnOsFamilyTwoNoProgramStartsButTheDeviceIsStillAsked) {
    // Version 3.10 on platform 0 must come out as OS family 2. There the tool is not started, but
    // the device is still asked, settings are converted once and the session is marked changed.
    machine::SystemVersion old;
    old.major = 3;
    old.minor = 10;
    old.platformId = 0; // the 32-bit layer over the 16-bit system
    ASSERT_TRUE(machine::setSystemVersion(old));
    GOsVersionInfo version;
    GOSFactory::Instance()->GetOsVersion(version);
    ASSERT_EQ(version.GetFamily(), 2u);

    GUIFeatureServices::Installed().configToSettings = [](GUISession&) { ++g_conversions; };
    g_conversions = 0;
    GUISession& session = Session();
    const DWORD expected = driver_->QueryDevice(1);
    EXPECT_EQ(session.StartNetworkTool(), WORD(expected)) << "the device is still asked";
    GUIFeatureServices::Installed().configToSettings = nullptr;
    EXPECT_TRUE(desktop::programStarts().empty());
    EXPECT_EQ(g_conversions, 1);
    EXPECT_EQ(session.IsChanged(), 1);
}

// --- Shared objects
// --------------------------------------------------------------------------------------------

int g_alive = 0;
// g_alive counts the live instances, so the test can see when the session deletes one.
struct Counted : GUISharedObject {
    Counted() { ++g_alive; }
    ~Counted() override { --g_alive; }
};

TEST_F(UISessionTest, SharedObjectsLiveWhileUsedAndGoWithTheSession) {
    g_alive = 0;
    GUISession& session = Session();
    // Ids are nonzero and distinct. A retain adds a user, so the first release leaves the object
    // and the second deletes it. After that, a retain of the id fails and destroying the session
    // frees the second object.
    const WORD first = session.AddSharedObject(std::make_unique<Counted>());
    const WORD second = session.AddSharedObject(std::make_unique<Counted>());
    EXPECT_NE(first, 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(session.RetainSharedObject(first));
    session.ReleaseSharedObject(first);
    EXPECT_NE(session.SharedObject(first), nullptr) << "one user left";
    session.ReleaseSharedObject(first);
    EXPECT_EQ(session.SharedObject(first), nullptr);
    EXPECT_EQ(g_alive, 1);
    EXPECT_FALSE(session.RetainSharedObject(first));
    session_.reset();
    EXPECT_EQ(g_alive, 0) << "the session frees what is left";
}

} // namespace

namespace {

using namespace uisessiontest;

// Runs on the fixture's settings alone, without the kA and kB values UISessionTest adds.
class SessionFindersTest : public SessionTest {};

TEST_F(SessionFindersTest, SquareResolutionReadsTheFirstEntryOfTheCapabilitiesList) {
    GUISession& session = Session();
    // Each entry holds an x and a y resolution, and each list ends with a square 600 by 600 entry.
    // Only the first entry counts: 1200 by 600 gives 32767 even though the second entry is square.
    auto entry = [](SHORT x, SHORT y) {
        auto resolution = std::make_unique<GAttributeComposite>(1);
        resolution->AddChild(std::make_unique<GValueAttribute>(x, keys::kResolutionX));
        resolution->AddChild(std::make_unique<GValueAttribute>(y, keys::kResolutionY));
        return resolution;
    };
    struct Case {
        SHORT firstX, firstY;
        SHORT answer;
    } cases[] = {{600, 600, 600}, {1200, 600, 32767}, {300, 300, 300}};
    MPersistentObject* capabilities = session.Capabilities();
    for (const Case& c : cases) {
        // Every existing list is removed and deleted first, so the list the session finds is the
        // one the case adds.
        while (MPersistentObject* old = capabilities->RemoveChildByKey(keys::kResolutions))
            delete old;
        auto list = std::make_unique<GAttributeComposite>(keys::kResolutions);
        list->AddChild(entry(c.firstX, c.firstY));
        list->AddChild(entry(600, 600));
        capabilities->AddChild(std::move(list));
        EXPECT_EQ(session.SquareResolution(), c.answer) << c.firstX << " x " << c.firstY;
    }
    while (MPersistentObject* old = capabilities->RemoveChildByKey(keys::kResolutions))
        delete old;
    // With no resolution list at all the answer is also 32767.
    EXPECT_EQ(session.SquareResolution(), 32767) << "no list";
}

TEST_F(SessionFindersTest, TheHelpFileLiesInTheModulesDirectory) {
    GUISession& session = Session();
    KvWString name;
    // The help path must be the module directory, a backslash and the file name the capabilities
    // store under kHelpFile.
    ASSERT_EQ(session.MakeCapabilityAccessor().GetString(keys::kHelpFile, name), 1);
    KvWString directory;
    GOSFactory::Instance()->GetModuleDirectory(directory);
    KvWString path;
    session.HelpFilePath(path);
    EXPECT_EQ(std::u16string(path.data(), path.length()),
              std::u16string(directory.data(), directory.length()) + u"\\" +
                  std::u16string(name.data(), name.length()));
}

TEST_F(SessionFindersTest, InterlockValuesAreAddedFoundAndRemoved) {
    GUISession& session = Session();
    session.AddInterlockValue(std::make_unique<GValueAttribute>(SHORT{3}, 0x40000054));
    auto* found = MClassCast<GValueAttribute>(session.FindInterlockValue(0x40000054));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetValue(), 3);
    auto removed = session.RemoveInterlockValue(0x40000054);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(session.FindInterlockValue(0x40000054), nullptr);
    // A second remove of the same key finds nothing and answers null.
    EXPECT_EQ(session.RemoveInterlockValue(0x40000054), nullptr);
}

} // namespace
