/*
 * Drives GJobCommandBuilder through TestBuilder, whose overrides answer from public fields: a
 * settings GState, a configuration, a paper pool and a RecordingPeripheral. Each test fills in
 * values, runs Setup or one builder step, and checks either the builder's getters or the class ids
 * the peripheral recorded. Settings hold sections such as 362 to 365 as child GStates made on
 * demand. Capability sets sit in a composite under key 112 of the builder's configuration. The
 * peripheral keeps one class id per command, clones document and page bodies, and can hand back
 * one prepared answer in place of a command.
 */
#include "graphics/GJobCommandBuilder.h"

#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobPeripheral.h"
#include "graphics/GJoint.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GTransformAttribute.h"
#include "model/GAttributeComposite.h"
#include "model/GCapabilities.h"
#include "model/GCustomMediaSize.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GRangeAttribute.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/GBinaryData.h"
#include "persist/MPersistentComposite.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// A peripheral that records the class of every command it is given and answers what the test
// asks of it.
class RecordingPeripheral : public GJobPeripheral {
public:
    // Wraps the incoming command in a GCountedPtr first, so it is held for the whole call and is
    // what comes back when no answer is queued.
    GCountedPtr Process(GCommand* command) override {
        GCountedPtr held(command);
        // A null command is recorded as class id 0, so classes keeps exactly one entry per call.
        classes.push_back(command ? command->classId() : 0);
        if (command && command->classId() == GDocumentStart::kClassId) {
            auto* start = static_cast<GDocumentStart*>(command);
            // Each document start replaces documentBody with a clone, so the body stays readable
            // after the command is released; a start without a body leaves it empty.
            documentBody.reset(start->GetBody() ? start->GetBody()->CloneTree() : nullptr);
        }
        // Only page starts that carry a body are cloned, so pageBodies can be shorter than the
        // number of page starts.
        if (command && command->classId() == GPageStart::kClassId && command->GetBody())
            pageBodies.emplace_back(command->GetBody()->CloneTree());
        // The queued answer is used once: it moves into result and answer is cleared, so the next
        // command gets itself back. The send tests use this to inject error commands.
        if (answer) {
            GCountedPtr result(answer.Get());
            answer = GCountedPtr();
            return result;
        }
        return held;
    }
    // Counts calls so tests can check when the builder resets a peripheral that has already
    // carried a job.
    void Reset() override { ++resets; }
    BOOL QueryJobMode() override { return jobMode; }
    GScale GetScale(GState*, GState*, uint32_t) override { return scale; }
    // With no driver id set (0) nothing matches. With the default 788, both 788 and 765 match and
    // every other id does not.
    bool OutputDriverIsClassId(KvClassId id) override {
        return driverClassId != 0 && (id == driverClassId || id == 765);
    }
    KvClassId OutputDriverClassId() override { return driverClassId; }
    // This is the peripheral's own configuration, separate from TestBuilder::configuration. The
    // copies range and the gray weight composites are added here.
    MPersistentObject* GetConfiguration() override { return &configuration; }

    std::vector<KvClassId> classes;
    std::unique_ptr<MPersistentObject> documentBody;
    std::vector<std::unique_ptr<MPersistentObject>> pageBodies;
    GCountedPtr answer; // given back once in place of the next command
    int resets = 0;
    // Defaults: job mode on, driver 788, default GScale. Tests change these fields before Setup to
    // reach other branches.
    BOOL jobMode = 1;
    GScale scale;
    KvClassId driverClassId = 788;
    MPersistentComposite configuration{198};
};

// Each hook the builder calls reads a public field, so a test picks a branch by setting that field
// before the call under test. The with* flags make the settings, configuration or peripheral
// getters return null.
class TestBuilder : public GJobCommandBuilder {
public:
    DWORD GetObjectId() const override { return 7; }
    // Only argument 1 closes a figure, so EndPath(1) gives the inner path flag 1 and EndPath(0)
    // gives flag 0.
    bool ClosePathFigure(DWORD argument) override { return argument == 1; }
    // Keeps every emitted path, so tests can tell which path reached EmitPath and how often.
    void EmitPath(GPathGraphic* path, DWORD) override { emitted.emplace_back(path); }
    // A non-zero refusal is what Submit is expected to return, with nothing sent.
    WORD CheckJob() override { return refusal; }
    GState* GetJobSettings() override { return withSettings ? &settings : nullptr; }
    MPersistentObject* GetJobConfiguration() override {
        return withConfiguration ? &configuration : nullptr;
    }
    DWORD GetJobFlags() const override { return flags; }
    MPersistentObject* GetJobPaperSizes() override { return &paperSizes; }
    GJobPeripheral* GetJobPeripheral() override { return withPeripheral ? &peripheral : nullptr; }
    bool IsPassThroughDataSet() override { return passThroughData; }
    void RenewFontDatabase() override { ++fontDatabases; }

    // A section of the settings, made on first use.
    GState& SectionOf(uint32_t key) {
        if (auto* found = dynamic_cast<GState*>(settings.FindByKey(key)))
            return *found;
        settings.AddChild(new GState(key));
        return *dynamic_cast<GState*>(settings.FindByKey(key));
    }
    // Section 0 puts the value straight into the settings root; any other section is made on first
    // use by SectionOf.
    void SetValue(uint32_t section, uint32_t key, SHORT value) {
        (section ? SectionOf(section) : settings).AddChild(new GValueAttribute(value, key));
    }
    // The composite under 112 is made on the first call. Later calls add one GCapabilities each.
    // The bits are copied into a vector so a DWORD pointer and a WORD count can be passed.
    void SetCapabilities(uint32_t key, std::initializer_list<DWORD> bits) {
        MPersistentObject* sets = configuration.FindByKey(112);
        if (!sets) {
            configuration.AddChild(new MPersistentComposite(112));
            sets = configuration.FindByKey(112);
        }
        std::vector<DWORD> list(bits);
        sets->AddChild(new GCapabilities(key, 32, list.data(), static_cast<WORD>(list.size())));
    }

    // Root of the settings with key 360; the sections the tests use become its children.
    GState settings{360};
    MPersistentComposite configuration{198};
    GMediaPool paperSizes;
    RecordingPeripheral peripheral;
    DWORD flags = 0;
    WORD refusal = 0;
    bool withSettings = true;
    bool withConfiguration = true;
    bool withPeripheral = true;
    bool passThroughData = false;
    // Counts RenewFontDatabase calls; OnAttach is expected to make exactly one.
    int fontDatabases = 0;
    std::vector<GCountedPtr> emitted;
};

// Gives -999 when the container is null, the key is absent, or the key holds no GValueAttribute,
// so a stored 0 can be told apart from nothing.
SHORT ValueIn(MPersistentObject* in, uint32_t key) {
    auto* value = in ? dynamic_cast<GValueAttribute*>(in->FindByKey(key)) : nullptr;
    return value ? value->GetValue() : SHORT(-999);
}

// --- Setup ------------------------------------------------------------------------------------

TEST(JobBuilderSetup, OutputModeFromSetting255ElseTheFlagWord) {
    struct Case {
        SHORT setting255; // 0: absent
        DWORD flags;
        std::initializer_list<DWORD> set136; // empty: no set
        WORD mode;
    };
    // Each row gives setting 255 of section 364 (0 leaves it out), the flag word, the bits of set
    // 136 (empty adds no set) and the expected mode. If 255 is present it decides: 2 gives 2, but
    // 7 falls back to 3. Without it, 0x200000 gives 3, 0x400000 alone gives 2 and no flag gives 1.
    // Flag 0x4000000 keeps mode 1 only when set 136 has bit 1; flag 0x8000000 keeps mode 2 only
    // with bit 2.
    const Case cases[] = {
        {3, 0, {}, 3},          {2, 0, {}, 2},        {1, 0x200000, {}, 1}, {7, 0x200000, {}, 3},
        {0, 0x200000, {}, 3},   {0, 0x600000, {}, 3}, {0, 0x400000, {}, 2}, {0, 0, {}, 1},
        {1, 0x4000000, {}, 3},  // bit 1 of set 136 clear (no set)
        {1, 0x4000000, {1}, 1}, // bit 1 set: stays
        {2, 0x8000000, {1}, 3}, // bit 2 clear
        {2, 0x8000000, {2}, 2},
    };
    for (const Case& c : cases) {
        // A fresh builder per row, so no setting or capability carries over between rows.
        TestBuilder builder;
        if (c.setting255)
            builder.SetValue(364, 255, c.setting255);
        builder.flags = c.flags;
        if (c.set136.size())
            builder.SetCapabilities(136, c.set136);
        builder.Setup();
        EXPECT_EQ(builder.GetOutputMode(), c.mode)
            << "255=" << c.setting255 << " flags=" << std::hex << c.flags;
    }
}

TEST(JobBuilderSetup, PageScaleFlagFromSet135AndTheChain) {
    struct Case {
        SHORT mode;
        std::initializer_list<DWORD> set135;
        bool hasSet;
        BOOL jobMode;
        DWORD flag;
    };
    // Mode 1 gives flag 1 only with bit 0 in set 135 and the peripheral in job mode. For example,
    // {0} gives 1 with jobMode 1 and 0 with jobMode 0, and having no set at all gives 0. Mode 2
    // gives 1 with bit 1. Mode 3 gives 1 with bit 0 but not with bit 4.
    const Case cases[] = {
        {1, {}, false, 1, 0}, {1, {0}, true, 1, 1}, {1, {1}, true, 1, 0}, {1, {0}, true, 0, 0},
        {2, {1}, true, 1, 1}, {3, {4}, true, 1, 0}, {3, {0}, true, 1, 1},
    };
    for (const Case& c : cases) {
        TestBuilder builder;
        // Setting 255 is always given here, so the flag word plays no part in the mode.
        builder.SetValue(364, 255, c.mode);
        if (c.hasSet)
            builder.SetCapabilities(135, c.set135);
        builder.peripheral.jobMode = c.jobMode;
        builder.Setup();
        EXPECT_EQ(builder.GetPageScaleFlag(), c.flag) << "mode " << c.mode;
    }
}

TEST(JobBuilderSetup, JobValuesFromSettingsCapabilitiesAndFlags) {
    {
        SCOPED_TRACE("296: 0 gives 1, 3 gives 2, others 0");
        // Setting 296 of section 364 picks the colour mode: 0 gives 1, 3 gives 2, and 1 or 5 give
        // 0.
        for (auto [value, mode] : {std::pair<SHORT, DWORD>{0, 1}, {3, 2}, {1, 0}, {5, 0}}) {
            TestBuilder builder;
            builder.SetValue(364, 296, value);
            builder.Setup();
            EXPECT_EQ(builder.GetColourMode(), mode) << value;
        }
    }
    {
        SCOPED_TRACE("job flags C and D (capability sets 113 and 120)");
        TestBuilder builder;
        // With the default driver 788, bit 1 of set 113 and bit 9 of set 120 turn on flags C and
        // D.
        builder.SetCapabilities(113, {1});
        builder.SetCapabilities(120, {9});
        builder.Setup();
        EXPECT_EQ(builder.GetJobFlagC(), 1u);
        EXPECT_EQ(builder.GetJobFlagD(), 1u);
        // The same builder is set up again. The expectations only hold if every Setup recomputes
        // the flags from the current fields, not from the last result.
        builder.peripheral.driverClassId = 767;
        builder.flags = 0x8;
        builder.Setup();
        EXPECT_EQ(builder.GetJobFlagC(), 0u) << "XL driver with flag bit 0x8";
        EXPECT_EQ(builder.GetJobFlagD(), 0u);
        builder.peripheral.driverClassId = 788;
        builder.flags = 0;
        builder.SetValue(364, 255, 3); // IsOutputMode(0) true: no 120 flag, and 113 cleared
        builder.Setup();
        EXPECT_EQ(builder.GetJobFlagD(), 0u);
        EXPECT_EQ(builder.GetJobFlagC(), 0u);
    }
    {
        SCOPED_TRACE("pass-through allowed");
        TestBuilder builder;
        // Setup runs repeatedly on one builder; each expectation reflects only the fields as they
        // are at that call.
        builder.Setup();
        EXPECT_EQ(builder.IsPassThroughAllowed(), 0u) << "no set 565";
        // Set 565 with bit 3 and without bit 0 allows pass-through under the default driver.
        builder.SetCapabilities(565, {3});
        builder.Setup();
        EXPECT_EQ(builder.IsPassThroughAllowed(), 1u);
        builder.peripheral.driverClassId = 767;
        builder.Setup();
        EXPECT_EQ(builder.IsPassThroughAllowed(), 0u) << "XL without the printer data";
        // For driver 767, pass-through depends on IsPassThroughDataSet, which this field answers.
        builder.passThroughData = true;
        builder.Setup();
        EXPECT_EQ(builder.IsPassThroughAllowed(), 1u);
        TestBuilder refused;
        refused.SetCapabilities(565, {0});
        refused.Setup();
        EXPECT_EQ(refused.IsPassThroughAllowed(), 0u) << "bit 0 set";
    }
    {
        SCOPED_TRACE("570 and 571 with PostScript");
        struct Case {
            SHORT value570;
            SHORT config958;
            WORD mode;
            DWORD flag293;
        };
        // Each row is setting 570, value 958 in the builder configuration, expected TrueType
        // format, expected bitmap flag. 570 = 0 takes the format from 958 (1 gives 1, 0 gives 0).
        // 570 = 1 gives 1 and lets 293 set the bitmap flag. 2 or 9 give 2 with the flag clear.
        // Setting 571 = 2 becomes font substitution 2 in every row.
        for (const Case& c : {Case{0, 1, 1, 0}, Case{0, 0, 0, 0}, Case{1, 0, 1, 1},
                              Case{2, 0, 2, 0}, Case{9, 0, 2, 0}}) {
            TestBuilder builder;
            builder.peripheral.driverClassId = 768;
            builder.SetValue(364, 293, 1);
            builder.SetValue(364, 570, c.value570);
            builder.SetValue(364, 571, 2);
            // Value 958 is read from the builder's configuration, not the peripheral's.
            builder.configuration.AddChild(new GValueAttribute(c.config958, 958));
            builder.Setup();
            EXPECT_EQ(builder.GetTrueTypeFormat(), c.mode) << c.value570;
            EXPECT_EQ(builder.GetTrueTypeAsBitmaps(), c.flag293) << c.value570;
            EXPECT_EQ(builder.GetFontSubstitution(), 2);
        }
        // The default driver 788 leaves the format at 0xFFFF, but 293 still sets the bitmap flag.
        TestBuilder vql;
        vql.SetValue(364, 570, 1);
        vql.SetValue(364, 293, 1);
        vql.Setup();
        EXPECT_EQ(vql.GetTrueTypeFormat(), 0xFFFF) << "only with PostScript";
        EXPECT_EQ(vql.GetTrueTypeAsBitmaps(), 1u);
    }
    {
        SCOPED_TRACE("job mode flag");
        struct Case {
            KvClassId driver;
            DWORD flags;
            SHORT s279;
            SHORT s266;
            DWORD flag;
        };
        // The flag needs driver 768, flag bit 0x20000, and either 279 in the settings root or 266
        // in section 329. With the bit missing, or with driver 788, it stays 0 even when both
        // settings are 1.
        for (const Case& c :
             {Case{768, 0x20000, 1, 0, 1}, Case{768, 0x20000, 0, 1, 1}, Case{768, 0x20000, 0, 0, 0},
              Case{768, 0, 1, 1, 0}, Case{788, 0x20000, 1, 1, 0}}) {
            TestBuilder builder;
            builder.peripheral.driverClassId = c.driver;
            builder.flags = c.flags;
            builder.SetValue(0, 279, c.s279);
            builder.SetValue(329, 266, c.s266);
            builder.Setup();
            EXPECT_EQ(builder.GetJobModeFlag(), c.flag);
        }
    }
}

TEST(JobBuilderSetup, MissingPartsKeepStartValues) {
    TestBuilder builder;
    // With all three getters returning null, Setup keeps its start values, and ClampCopies and
    // BuildDocumentState must still run without them.
    builder.withSettings = false;
    builder.withConfiguration = false;
    builder.withPeripheral = false;
    builder.Setup();
    EXPECT_EQ(builder.GetOutputMode(), 1);
    EXPECT_EQ(builder.GetPageScaleFlag(), 0u);
    EXPECT_EQ(builder.GetOutputClassId(), 765);
    EXPECT_EQ(builder.IsPostScriptOutput(), 0u);
    builder.ClampCopies();
    GState* state = builder.BuildDocumentState();
    ASSERT_NE(state, nullptr);
    // BuildDocumentState hands the new state to the caller, who deletes it; later tests hold it in
    // a unique_ptr.
    delete state;
    EXPECT_EQ(builder.Send(new GNoCommand(0)), GJobCommandBuilder::kNoPeripheral)
        << "a send without a peripheral is an error";
}

// --- Copies -----------------------------------------------------------------------------------

TEST(JobBuilderCopies, ClampAndSpreadSetting291) {
    struct Case {
        SHORT copies;
        SHORT s310;
        SHORT s292;
        SHORT s451;
        SHORT clamped;
        SHORT whole;
        SHORT each;
    };
    // Each row is copies, 310 in 365, 292 in 364, 451 in 365, then the expected clamped count, 247
    // in 362 and 257 in 363. With 310 on and either 292 or 451 on, the count goes to 247 and 257
    // becomes 1 (5 gives 5 and 1). In every other row 247 becomes 1 and 257 takes the count.
    const Case cases[] = {
        {-4, 0, 0, 0, 1, 1, 1}, {120, 0, 0, 0, 99, 1, 99}, {5, 1, 1, 0, 5, 5, 1},
        {5, 1, 0, 1, 5, 5, 1},  {5, 0, 1, 1, 5, 1, 5},     {5, 1, 0, 0, 5, 1, 5},
    };
    for (const Case& c : cases) {
        TestBuilder builder;
        // The limits come from the peripheral configuration. With this range, -4 is raised to 1
        // and 120 is cut to 99.
        builder.peripheral.configuration.AddChild(new GRangeAttribute(1, 99, 1, 1, 199));
        builder.SetValue(364, 291, c.copies);
        builder.SetValue(364, 292, c.s292);
        builder.SetValue(365, 310, c.s310);
        builder.SetValue(365, 451, c.s451);
        // 247 and 257 start at 0, so any value they show afterwards was written by ClampCopies.
        builder.SetValue(362, 247, 0);
        builder.SetValue(363, 257, 0);
        builder.ClampCopies();
        EXPECT_EQ(ValueIn(&builder.SectionOf(364), 291), c.clamped) << c.copies;
        EXPECT_EQ(ValueIn(&builder.SectionOf(362), 291), c.clamped) << "merged into 362";
        EXPECT_EQ(ValueIn(&builder.SectionOf(362), 247), c.whole) << c.copies << " " << c.s310;
        EXPECT_EQ(ValueIn(&builder.SectionOf(363), 257), c.each) << c.copies << " " << c.s310;
    }
}

// --- Send, submit and start -----------------------------------------------------------------

TEST(JobBuilderSend, ErrorsAbortTheJob) {
    {
        SCOPED_TRACE("an error command as the answer");
        TestBuilder builder;
        // The answer replaces the no-command. Send returns the error id 12, marks the job failed
        // and sends a GJobAbort as the second recorded command.
        builder.peripheral.answer = GCountedPtr(new GErrorCommand(12, nullptr, 0));
        EXPECT_EQ(builder.Send(new GNoCommand(0)), 12);
        EXPECT_EQ(builder.GetJobState(), GJobCommandBuilder::kJobFailed);
        ASSERT_EQ(builder.peripheral.classes.size(), 2u);
        EXPECT_EQ(builder.peripheral.classes[1], GJobAbort::kClassId);
    }
    {
        SCOPED_TRACE("errors inside a composite: the first non-zero id");
        TestBuilder builder;
        // Zero ids are skipped, and 9 wins over the later 4, so the first non-zero error in child
        // order is the result.
        auto* composite = new GCommandComposite(0);
        composite->AddChild(new GNoCommand(0));
        composite->AddChild(new GErrorCommand(0, nullptr, 0));
        composite->AddChild(new GErrorCommand(9, nullptr, 0));
        composite->AddChild(new GErrorCommand(4, nullptr, 0));
        builder.peripheral.answer = GCountedPtr(composite);
        EXPECT_EQ(builder.Send(new GNoCommand(0)), 9);
        EXPECT_EQ(builder.GetJobState(), GJobCommandBuilder::kJobFailed);
        EXPECT_EQ(builder.peripheral.classes.back(), GJobAbort::kClassId);
    }
    {
        SCOPED_TRACE("no error: answer 0, no abort");
        TestBuilder builder;
        EXPECT_EQ(builder.Send(new GNoCommand(0)), 0);
        EXPECT_EQ(builder.GetJobState(), 0u);
        EXPECT_EQ(builder.peripheral.classes.size(), 1u);
    }
}

TEST(JobBuilderSend, RefusalsSendNothingAndReleaseTheCommand) {
    // Leaks of refused commands show under the sanitizer.
    TestBuilder builder;
    // CheckJob's refusal is returned unchanged by Submit.
    builder.refusal = 5;
    EXPECT_EQ(builder.Submit(new GNoCommand(0)), 5);
    EXPECT_TRUE(builder.peripheral.classes.empty());

    // A target whose Status is non-zero makes the holder's Check refuse, so Send returns that 8
    // before anything reaches the peripheral.
    struct Refusing : GJobCommandBuilder::Target {
        void Attach(GJobCommandBuilder::ForwardingHolder*, DWORD) override {}
        WORD Status() override { return 8; }
        bool Accepts(DWORD argument) override { return argument == 1; }
        DWORD Forward(DWORD) override { return 0; }
        DWORD Forward(DWORD, DWORD, DWORD, DWORD) override { return 0; }
    };
    TestBuilder monitored;
    monitored.GetForwardingHolder().Attach(new Refusing, 0);
    EXPECT_EQ(monitored.Send(new GNoCommand(0)), 8) << "a non-zero Check sends nothing";
    EXPECT_TRUE(monitored.peripheral.classes.empty());
}

TEST(JobBuilderSend, ForwardingHolderAnswers) {
    struct Probe : GJobCommandBuilder::Target {
        void Attach(GJobCommandBuilder::ForwardingHolder*, DWORD argument) override {
            attached = argument;
        }
        WORD Status() override { return 6; }
        bool Accepts(DWORD argument) override { return argument == 1; }
        DWORD Forward(DWORD) override { return 0; }
        DWORD Forward(DWORD, DWORD, DWORD, DWORD) override { return 0; }
        DWORD attached = 0;
    };
    // A holder on its own: with no target, Query gives 0 and Poll gives 2.
    GJobCommandBuilder::ForwardingHolder holder;
    EXPECT_EQ(holder.Query(), 0);
    EXPECT_EQ(holder.Poll(1), 2) << "no target";
    auto* probe = new Probe;
    // Attach passes its second argument through to the target's Attach.
    holder.Attach(probe, 33);
    EXPECT_EQ(probe->attached, 33u);
    EXPECT_EQ(holder.Check(nullptr), 6) << "no token: the query";
    GNoCommand token(0);
    GNoCommand other(0);
    // While a token is set, Check gives 0. Only the token's own command clears the token; any
    // other command leaves it set.
    holder.SetToken(&token);
    EXPECT_EQ(holder.Check(&other), 0);
    EXPECT_TRUE(holder.IsTokenSet());
    EXPECT_EQ(holder.Check(&token), 0);
    EXPECT_FALSE(holder.IsTokenSet()) << "the token's own command clears it";
    // TargetIfAccepting returns the target only when Accepts agrees, here for argument 1.
    EXPECT_EQ(holder.TargetIfAccepting(1), probe);
    EXPECT_EQ(holder.TargetIfAccepting(2), nullptr);
    EXPECT_EQ(holder.Poll(1), 1);
    // Polling with an argument the target refuses drops the target, so Query falls back to 0 as
    // before Attach.
    EXPECT_EQ(holder.Poll(2), 2) << "not accepted: the target goes";
    EXPECT_EQ(holder.Query(), 0);
}

TEST(JobBuilderSend, StartJobNeedsAPendingDocument) {
    TestBuilder builder;
    builder.Setup();
    // Without RequestDocument, StartJob fails with kNoDocumentPending, marks the job failed and
    // sends nothing.
    EXPECT_EQ(builder.StartJob(), GJobCommandBuilder::kNoDocumentPending);
    EXPECT_EQ(builder.GetJobState(), GJobCommandBuilder::kJobFailed);
    EXPECT_TRUE(builder.peripheral.classes.empty());

    builder.Setup();
    builder.RequestDocument(u"doc", u"dev");
    // After a request, StartJob opens the document and clears the pending mark. A first job does
    // not reset the peripheral.
    EXPECT_EQ(builder.StartJob(), 0);
    EXPECT_EQ(builder.IsDocumentOpen(), 1u);
    EXPECT_EQ(builder.IsDocumentPending(), 0u);
    EXPECT_EQ(builder.peripheral.resets, 0);
    // The second job finds a peripheral that has already carried one, so it is reset exactly once.
    builder.RequestDocument(u"doc2", u"dev");
    builder.StartJob();
    EXPECT_EQ(builder.peripheral.resets, 1) << "a peripheral that carried a job is reset";
}

// --- Pages ------------------------------------------------------------------------------------

TEST(JobBuilderPages, PageStartBodies) {
    TestBuilder builder;
    // The values in 362 and 363 are copied into every page body. Setting 258 = 4 and 263 = 6 in
    // section 364, with 264 = 1, choose what 258 holds per page.
    builder.SetValue(363, 257, 2);
    builder.SetValue(362, 265, 0);
    builder.SetValue(362, 249, 1);
    builder.SetValue(362, 253, 1);
    builder.SetValue(364, 258, 4);
    builder.SetValue(364, 263, 6);
    builder.SetValue(364, 264, 1);
    builder.Setup();
    // Page 1 takes 4 and page 2 takes 6. Page 3, made after SetPageSourceFlag(1), takes 4 again.
    for (int page = 1; page <= 3; ++page) {
        if (page == 3)
            builder.SetPageSourceFlag(1);
        std::unique_ptr<GPageStart> start(builder.MakePageStart());
        MPersistentObject* body = start->GetBody();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->Key(), 256u) << "the page section of a command body";
        EXPECT_EQ(ValueIn(body, 258), page == 2 ? 6 : 4) << "page " << page;
        EXPECT_EQ(ValueIn(body, 265), 0);
        EXPECT_EQ(ValueIn(body, 249), 1);
        EXPECT_EQ(ValueIn(body, 257), 2);
    }
    // Without Setup and with 264 = 0, the second page keeps 258 = 4.
    TestBuilder setting264Off;
    setting264Off.SetValue(364, 258, 4);
    setting264Off.SetValue(364, 263, 6);
    setting264Off.SetValue(364, 264, 0);
    std::unique_ptr<GPageStart> first(setting264Off.MakePageStart());
    std::unique_ptr<GPageStart> second(setting264Off.MakePageStart());
    EXPECT_EQ(ValueIn(second->GetBody(), 258), 4);

    // A page end body carries 257 = 2 from section 363, as the page starts do.
    std::unique_ptr<GPageEnd> end(builder.MakePageEnd());
    EXPECT_EQ(ValueIn(end->GetBody(), 257), 2);
}

TEST(JobBuilderPages, PaperSizeBecomesMediaWithTheSectionsName) {
    TestBuilder builder;
    // Pool media with id 23 and printable origin {100, 100}. Setting 260 = 23 in section 362
    // selects it.
    builder.paperSizes.AddChild(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 23, 600,
                                           600, 190, 0, KvCString(), KvCString()));
    builder.SetValue(362, 260, 23);
    builder.SectionOf(364).AddChild(new GStringAttribute("Plain", 261));
    builder.SectionOf(364).AddChild(new GStringAttribute("Later", 262));
    builder.Setup();
    // Each page body gets a GMedia under 259 in place of 260. The media type name comes from 261
    // on page 1 and from 262 after that. The transform's x offset of 100 matches the media's
    // printable origin.
    for (int page = 1; page <= 2; ++page) {
        std::unique_ptr<GPageStart> start(builder.MakePageStart());
        auto* media = dynamic_cast<GMedia*>(start->GetBody()->FindByKey(259));
        ASSERT_NE(media, nullptr) << page;
        EXPECT_EQ(media->GetMediaId(), 23);
        EXPECT_EQ(media->GetMediaTypeName(), page == 1 ? "Plain" : "Later");
        EXPECT_EQ(start->GetBody()->FindByKey(260), nullptr);
        auto* transform = dynamic_cast<GTransformAttribute*>(start->GetBody()->FindByClassId(103));
        ASSERT_NE(transform, nullptr) << "the page counter is not 0";
        EXPECT_EQ(transform->GetOffset().x, 100);
    }
    TestBuilder unknown;
    // Id 77 is not in the pool, so the body keeps 260 = 77 as it was given.
    unknown.SetValue(362, 260, 77);
    std::unique_ptr<GPageStart> start(unknown.MakePageStart());
    EXPECT_EQ(ValueIn(start->GetBody(), 260), 77) << "an unknown id puts 260 back";
}

TEST(JobBuilderPages, PageScaleAndNoCommandRule) {
    struct Case {
        GScale scale;
        DWORD scaled;
    };
    // The page counts as scaled only when the peripheral's scale differs from 1. Both {1, 1} and
    // {0, 0} leave it unscaled; {0.5, 0.5} scales it.
    for (const Case& c : {Case{{1.0f, 1.0f}, 0}, Case{{0.0f, 0.0f}, 0}, Case{{0.5f, 0.5f}, 1}}) {
        TestBuilder builder;
        // Bit 0 of set 135 under the default mode 1 and job mode turns the page-scale flag on,
        // which the assertion checks first.
        builder.SetCapabilities(135, {0});
        builder.Setup();
        ASSERT_EQ(builder.GetPageScaleFlag(), 1u);
        builder.peripheral.scale = c.scale;
        std::unique_ptr<GPageStart> start(builder.MakePageStart());
        EXPECT_EQ(builder.GetPageScaled(), c.scaled);
    }

    TestBuilder builder;
    builder.SetCapabilities(135, {0});
    builder.Setup();
    builder.RequestDocument(u"d", u"p");
    builder.StartJob();
    auto& seen = builder.peripheral.classes;
    // With the page-scale flag on, a no-command is sent only outside a page. The expected list
    // shows one before the page start and one after the page end, and none inside.
    builder.SubmitNoCommand(); // before the first page start
    // RequestPageStart only marks a page start as pending. FlushPendingPageStart is what sends it,
    // so the first no-command comes before it in the list.
    builder.RequestPageStart();
    builder.FlushPendingPageStart();
    builder.SubmitNoCommand(); // inside the page: nothing
    builder.Submit(builder.MakePageEnd());
    builder.SubmitNoCommand(); // after the page end
    const std::vector<KvClassId> expected = {GDocumentStart::kClassId, GNoCommand::kClassId,
                                             GPageStart::kClassId, GPageEnd::kClassId,
                                             GNoCommand::kClassId};
    EXPECT_EQ(seen, expected);

    TestBuilder unscaled;
    unscaled.Setup();
    // Without the flag, SubmitNoCommand returns 0 and the peripheral sees nothing.
    EXPECT_EQ(unscaled.SubmitNoCommand(), 0);
    EXPECT_TRUE(unscaled.peripheral.classes.empty()) << "no page-scale flag, no command";
}

// --- Document state -----------------------------------------------------------------------------

TEST(JobBuilderDocument, DocumentStateCarriesTheJobKeys) {
    TestBuilder builder;
    // 248 and 247 come from section 362, the copies 291 from 364, and the other keys from the
    // settings root. 247 is given as 0 but is expected back as 1.
    builder.SetValue(362, 248, 2);
    builder.SetValue(364, 291, 3);
    builder.SetValue(362, 247, 0);
    for (uint32_t key : {293u, 296u, 297u, 299u, 911u, 442u})
        builder.SetValue(0, key, 1);
    builder.SetValue(0, 910, 22);
    builder.Setup();
    std::unique_ptr<GState> state(builder.BuildDocumentState());
    EXPECT_EQ(state->Key(), 362u);
    EXPECT_EQ(ValueIn(state.get(), 248), 2);
    EXPECT_EQ(ValueIn(state.get(), 291), 3);
    EXPECT_EQ(ValueIn(state.get(), 247), 1);
    for (uint32_t key : {293u, 296u, 297u, 299u, 911u, 442u})
        EXPECT_EQ(ValueIn(state.get(), key), 1) << key;
    EXPECT_EQ(ValueIn(state.get(), 910), 22);
    // Key 600 is given nowhere yet is expected as 0, and 379 comes with a default child 382 = 2.
    EXPECT_EQ(ValueIn(state.get(), 600), 0);
    EXPECT_EQ(ValueIn(state->FindByKey(379), 382), 2) << "the default attribute 379";
    EXPECT_EQ(state->FindByKey(582), nullptr) << "PostScript keys only with PostScript";
}

TEST(JobBuilderDocument, Attribute379) {
    // A negative number or a null name leaves that child out of composite 379. The helper also
    // builds the list 366 → 378 with entries "Draft" and "Secret", each naming itself under 384.
    auto withComposite = [](TestBuilder& builder, SHORT s381, SHORT s382, const char* name) {
        auto* composite = new GAttributeComposite(379);
        if (s381 >= 0)
            composite->AddChild(new GValueAttribute(s381, 381));
        if (s382 >= 0)
            composite->AddChild(new GValueAttribute(s382, 382));
        if (name)
            composite->AddChild(new GStringAttribute(name, 383));
        builder.SectionOf(364).AddChild(composite);
        auto* watermarks = new GAttributeComposite(366);
        auto* list = new GAttributeComposite(378);
        for (const char* entryName : {"Draft", "Secret"}) {
            auto* entry = new GAttributeComposite(0);
            entry->AddChild(new GStringAttribute(entryName, 384));
            list->AddChild(entry);
        }
        watermarks->AddChild(list);
        builder.settings.AddChild(watermarks);
    };
    struct Case {
        SHORT s381;
        SHORT s382;
        const char* name;
        bool made;
    };
    // A selection is made only with 381 = 0, 382 = 1 and a 383 name that matches a listed entry.
    // Changing either number, dropping any child, an empty name or an unlisted name gives null.
    const Case cases[] = {
        {0, 1, "Secret", true}, {1, 1, "Secret", false},  {0, 2, "Secret", false},
        {0, 1, "", false},      {-1, 1, "Secret", false}, {0, -1, "Secret", false},
        {0, 1, nullptr, false}, {0, 1, "Nobody", false},
    };
    for (const Case& c : cases) {
        TestBuilder builder;
        withComposite(builder, c.s381, c.s382, c.name);
        // Both MakeWatermarkSelection and GetWatermarkSelection hand back objects the test owns.
        std::unique_ptr<MPersistentObject> made(builder.MakeWatermarkSelection());
        EXPECT_EQ(made != nullptr, c.made) << c.s381 << " " << c.s382;
        std::unique_ptr<MPersistentObject> got(builder.GetWatermarkSelection());
        EXPECT_EQ(got->Key(), 379u);
        // A made selection carries the entry's name under 384 plus 382 = 1 and 381 = 0. Otherwise
        // GetWatermarkSelection gives the default 379, which has the single child 382 = 2.
        if (c.made) {
            auto* name = dynamic_cast<GStringAttribute*>(got->FindByKey(384));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->GetValue(), "Secret");
            EXPECT_EQ(ValueIn(got.get(), 382), 1);
            EXPECT_EQ(ValueIn(got.get(), 381), 0);
        } else {
            EXPECT_EQ(ValueIn(got.get(), 382), 2);
            EXPECT_EQ(got->ChildCount(), 1u);
        }
    }
}

// --- Gray conversion ------------------------------------------------------------------------

TEST(JobBuilderGray, ConversionFollowsSetting910AndEachBuilderOwnsIts) {
    // Adds composite 970 to the peripheral configuration with a four-byte block under 971: the
    // shift, then the weights for red, green and blue.
    auto withWeights = [](TestBuilder& builder, BYTE shift, BYTE r, BYTE g, BYTE b) {
        auto* composite = new MPersistentComposite(970);
        BYTE* bytes = new BYTE[4]{shift, r, g, b};
        composite->AddChild(new GBinaryData(bytes, 4, 1, 971));
        builder.peripheral.configuration.AddChild(composite);
    };
    TestBuilder plain;
    // With no 970 composite, modes 2 and 1 both give the luminance result.
    plain.SetGrayConversion(2);
    EXPECT_EQ(plain.ToGray(10, 200, 30), GGrayConversion::GrayByLuminance(10, 200, 30))
        << "no composite 970";
    plain.SetGrayConversion(1);
    EXPECT_EQ(plain.ToGray(10, 200, 30), GGrayConversion::GrayByLuminance(10, 200, 30));

    TestBuilder a;
    TestBuilder b;
    withWeights(a, 0, 1, 0, 0); // red only
    withWeights(b, 0, 0, 0, 1); // blue only
    a.SetGrayConversion(1);
    EXPECT_EQ(a.ToGray(10, 200, 30), GGrayConversion::GrayByLuminance(10, 200, 30))
        << "mode 1 without 972 stays with luminance";
    // In mode 2 each builder uses its own weights. For (10, 200, 30), red-only gives 10 and
    // blue-only gives 30.
    a.SetGrayConversion(2);
    b.SetGrayConversion(2);
    EXPECT_EQ(a.ToGray(10, 200, 30), 10);
    EXPECT_EQ(b.ToGray(10, 200, 30), 30) << "each builder converts with its own weights";

    // Setting 910 chooses at document time: 22 the tables, everything else luminance.
    for (auto [value, tables] : {std::pair<SHORT, bool>{22, true}, {18, false}, {5, false}}) {
        TestBuilder builder;
        auto* composite = new MPersistentComposite(970);
        // The tables block under 972 is zero except for its first 256 bytes, which hold 0 to 255.
        BYTE* block = new BYTE[GGrayConversion::kTablesSize]();
        for (int i = 0; i < 256; ++i)
            block[i] = static_cast<BYTE>(i); // red contributes itself, the rest nothing
        composite->AddChild(new GBinaryData(block, GGrayConversion::kTablesSize, 1, 972));
        builder.peripheral.configuration.AddChild(composite);
        builder.SetValue(0, 910, value);
        // Building the document state is what chooses the gray function. Only 910 = 22 picks
        // GrayByTables; 18 and 5 keep luminance.
        std::unique_ptr<GState> state(builder.BuildDocumentState());
        EXPECT_EQ(builder.GetGrayFunction() == &GJobCommandBuilder::GrayByTables, tables) << value;
    }
}

// --- Media -----------------------------------------------------------------------------------

TEST(JobBuilderMedia, EdgeToEdgeMarginsAndRotation) {
    struct Case {
        LONG rotation;
        SHORT horizontal;
        SHORT vertical;
    };
    for (const Case& c :
         {Case{0, 60, 120}, Case{180, 60, 120}, Case{90, 120, 60}, Case{270, 120, 60}}) {
        TestBuilder builder;
        // With these values, margins of 60 and 120 come out for this 600 by 600 media. At rotation
        // 0 or 180, 60 is the horizontal margin and 120 the vertical one; at 90 or 270 they swap.
        builder.configuration.AddChild(new GValueAttribute(1000, 501)); // 0.1 inch
        builder.configuration.AddChild(new GValueAttribute(2000, 502)); // 0.2 inch
        GMedia* media = new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, c.rotation, 23,
                                   600, 600, 190, 0, KvCString(), KvCString());
        // The unique_ptr is made after the call and owns whatever pointer the call leaves in
        // media.
        builder.MakeEdgeToEdge(media);
        std::unique_ptr<GMedia> held(media);
        EXPECT_EQ(media->GetPrintableOrigin().x, c.horizontal) << c.rotation;
        EXPECT_EQ(media->GetPrintableOrigin().y, c.vertical) << c.rotation;
        // The printable size is the paper minus two margins. At rotation 0 that is 4960 − 120 =
        // 4840 across and 7016 − 240 = 6776 down.
        EXPECT_EQ(media->GetPrintableSize().x, 4960 - 2 * c.horizontal);
        EXPECT_EQ(media->GetPrintableSize().y, 7016 - 2 * c.vertical);
        EXPECT_EQ(media->GetMediaId(), 23);
        EXPECT_EQ(media->Key(), 190u);
    }
    TestBuilder tooWide;
    // At the scale above, 30000 gives 1800 on each side, more than the 600 of the paper. The media
    // and its 500 printable width are expected to stay as they were.
    tooWide.configuration.AddChild(new GValueAttribute(30000, 501));
    tooWide.configuration.AddChild(new GValueAttribute(0, 502));
    GMedia* media = new GMedia("Small", {600, 600}, {500, 500}, {50, 50}, 0, 5, 600, 600, 190, 0,
                               KvCString(), KvCString());
    GMedia* before = media;
    tooWide.MakeEdgeToEdge(media);
    std::unique_ptr<GMedia> held(media);
    EXPECT_EQ(media, before) << "margins leaving no printable area keep the media";
    EXPECT_EQ(media->GetPrintableSize().x, 500);
}

TEST(JobBuilderMedia, MakeMediaByKindOfId) {
    TestBuilder builder;
    builder.paperSizes.AddChild(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 23, 600,
                                           600, 190, 0, KvCString(), KvCString()));
    // Id 23 is found in the pool and gives its paper size; id 24 is not there and gives null.
    std::unique_ptr<GMedia> known(builder.MakeMedia(23, 600, 600, 0));
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->GetPaperSize().x, 4960);
    EXPECT_EQ(builder.MakeMedia(24, 600, 600, 0), nullptr) << "unknown id: no media";

    // Custom id 0x4000 takes its size from 1260 and 1261 in the settings root. 2100 tenths of a
    // millimetre is 210 mm, and 210 / 25.4 × 600 ≈ 4961, hence the tolerance of 2.
    builder.SetValue(0, 1260, 2100); // 210 mm in tenths
    builder.SetValue(0, 1261, 2970);
    std::unique_ptr<GMedia> custom(builder.MakeMedia(0x4000, 600, 600, 0));
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetMediaId(), 0x4000);
    EXPECT_NEAR(custom->GetPaperSize().x, 4960, 2);

    auto* forms = new GAttributeComposite(276);
    // A form listed in 276 under id 0x4001 becomes a media whose id is 0x4000.
    forms->AddChild(new GCustomMediaSize(0x4001, "Form", 3, 100000, 150000, 0));
    builder.settings.AddChild(forms);
    std::unique_ptr<GMedia> form(builder.MakeMedia(0x4001, 600, 600, 0));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetMediaId(), 0x4000) << "a user form gets the custom id";

    // The rotation the media already has changes nothing.
    GMedia same = *known;
    // A copy turned by 360 keeps its paper size, matching its rotation of 0.
    builder.ApplyMedia(same, 360);
    EXPECT_EQ(same.GetPaperSize().x, 4960);
}

// A user form of 276 becomes a media with the custom id on the page and when turned; with
// 442 = 1 every media made takes its edge-to-edge form.
TEST(JobBuilderMedia, UserFormsTakeTheCustomIdAndEdgeToEdgeAppliesTo442) {
    struct Case {
        const char* name;
        SHORT edgeToEdge;
        SHORT originX; // printable origin at rotation 0
        SHORT originY;
    };
    for (const Case& c : {Case{"442 = 0", 0, 0, 0}, Case{"442 = 1", 1, 60, 120}}) {
        SCOPED_TRACE(c.name);
        TestBuilder builder;
        builder.configuration.AddChild(new GValueAttribute(1000, 501)); // 0.1 inch
        builder.configuration.AddChild(new GValueAttribute(2000, 502)); // 0.2 inch
        // The pool media has printable origin {100, 100}; edge-to-edge replaces it with 60 and
        // 120.
        builder.paperSizes.AddChild(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 23,
                                               600, 600, 190, 0, KvCString(), KvCString()));
        auto* forms = new GAttributeComposite(276);
        // 100 by 150 mm, in micrometres.
        forms->AddChild(new GCustomMediaSize(0x4001, "Form", 3, 100000, 150000, 0));
        builder.settings.AddChild(forms);
        builder.SetValue(0, 323, 600);
        builder.SetValue(0, 324, 600);
        builder.SetValue(0, 442, c.edgeToEdge);
        // Setting 260 = 0x4001 selects the user form from 276 for the page.
        builder.SetValue(362, 260, 0x4001);
        builder.Setup();

        std::unique_ptr<GPageStart> start(builder.MakePageStart());
        auto* media = dynamic_cast<GMedia*>(start->GetBody()->FindByKey(259));
        ASSERT_NE(media, nullptr) << "the user form was found in 276";
        EXPECT_EQ(media->GetMediaId(), 0x4000);
        // 100 mm at 600 dpi is 100 / 25.4 × 600 ≈ 2362, and 150 mm gives ≈ 3543.
        EXPECT_NEAR(media->GetPaperSize().x, 2362, 2) << "100 mm at 600 dpi";
        EXPECT_NEAR(media->GetPaperSize().y, 3543, 2);
        if (c.edgeToEdge) {
            EXPECT_EQ(media->GetPrintableOrigin().x, c.originX);
            EXPECT_EQ(media->GetPrintableOrigin().y, c.originY);
            EXPECT_EQ(media->GetPrintableSize().x, media->GetPaperSize().x - 2 * c.originX);
        }

        // A printer paper made for another rotation keeps its key and, with 442, the
        // margins exchanged.
        std::unique_ptr<GMedia> paper(builder.MakeMedia(23, 600, 600, 0));
        ASSERT_NE(paper, nullptr);
        if (c.edgeToEdge) {
            EXPECT_EQ(paper->GetPrintableOrigin().x, 60);
            EXPECT_EQ(paper->GetPrintableOrigin().y, 120);
        } else {
            EXPECT_EQ(paper->GetPrintableOrigin().x, 100) << "the pool's own margins";
        }

        // Turned, a user form stays a custom size of its list.
        GMedia turned = *media;
        // The turned copy is given back the form's own id 0x4001 and the page key 259, so the
        // checks show what ApplyMedia itself does with a user form at 90.
        turned.SetMediaId(0x4001);
        turned.SetKey(259);
        builder.ApplyMedia(turned, 90);
        EXPECT_EQ(turned.GetMediaId(), 0x4000);
        EXPECT_EQ(turned.Key(), 259u);
        EXPECT_EQ(turned.GetRotation() % 360, 90);
    }
}

// --- Paths, clip and graphic state ----------------------------------------------------------

TEST(JobBuilderPaths, NestedPathsJoinTheirOuterPath) {
    TestBuilder builder;
    builder.Setup();
    // BeginPath returns the new nesting depth and EndPath the depth left.
    EXPECT_EQ(builder.BeginPath(), 1u);
    GPathGraphic* outer = builder.GetCurrentPath();
    EXPECT_EQ(builder.BeginPath(), 2u);
    GPathGraphic* closed = builder.GetCurrentPath();
    EXPECT_EQ(builder.EndPath(1), 1u);
    EXPECT_EQ(builder.GetCurrentPath(), outer) << "the outer path is current again";
    EXPECT_EQ(builder.BeginPath(), 2u);
    EXPECT_EQ(builder.EndPath(0), 1u);
    // The inner paths become members of the outer path in the order they ended: the closed one
    // first, the open one second.
    ASSERT_EQ(outer->MemberAt(0), closed);
    EXPECT_EQ(closed->GetPathFlag(), 1) << "ClosePathFigure said so";
    EXPECT_EQ(static_cast<GPathGraphic*>(outer->MemberAt(1))->GetPathFlag(), 0);
    // Only ending the outermost path reaches EmitPath, once, and leaves no current path. A further
    // EndPath stays at 0.
    EXPECT_EQ(builder.EndPath(0), 0u);
    ASSERT_EQ(builder.emitted.size(), 1u);
    EXPECT_EQ(builder.emitted[0].Get(), outer) << "the outermost goes to EmitPath";
    EXPECT_EQ(builder.GetCurrentPath(), nullptr);
    EXPECT_EQ(builder.EndPath(0), 0u) << "never below 0";
}

TEST(JobBuilderPaths, ClipKinds) {
    struct Case {
        DWORD fillRule;
        DWORD kind;
        LONG region;
        LONG rule;
    };
    // Each row is fill rule, clip kind, expected region and expected rule. Kind 2 gives region 0,
    // with rule 1 for fill rule 0 and rule 0 for fill rule 1. Kind 3 gives region 1 and rule 0 for
    // both fill rules.
    for (const Case& c : {Case{0, 2, 0, 1}, Case{1, 2, 0, 0}, Case{0, 3, 1, 0}, Case{1, 3, 1, 0}}) {
        TestBuilder builder;
        builder.Setup();
        builder.BeginPath();
        // SetClip uses up the current path. The graphic bundle gets its own GClipToPath under 177,
        // separate from the one GetClip returns.
        builder.SetClip(c.fillRule, c.kind);
        auto* clip = dynamic_cast<GClipToPath*>(builder.GetClip());
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->Key(), 177u);
        EXPECT_EQ(clip->GetClipRegion(), c.region) << c.fillRule << " " << c.kind;
        EXPECT_EQ(clip->GetClipMode(), c.rule) << c.fillRule << " " << c.kind;
        EXPECT_EQ(builder.GetCurrentPath(), nullptr) << "the path went into the clip";
        auto* inBundle = dynamic_cast<GClipToPath*>(builder.GetGraphicBundle()->FindByKey(177));
        ASSERT_NE(inBundle, nullptr);
        EXPECT_NE(inBundle, clip) << "the bundle has a copy";
    }
    TestBuilder noPath;
    noPath.Setup();
    // Without a path, kind 2 leaves no clip object and puts a GClipToPage under 177.
    noPath.SetClip(0, 2);
    EXPECT_EQ(noPath.GetClip(), nullptr);
    EXPECT_NE(dynamic_cast<GClipToPage*>(noPath.GetGraphicBundle()->FindByKey(177)), nullptr);
}

TEST(JobBuilderPaths, SaveAndRestorePutOnlyChangedValues) {
    TestBuilder builder;
    builder.Setup();
    builder.BeginPath();
    builder.SetClip(0, 2);
    // Kinds 0 and 1 save and restore. The second kind-2 call, made with no path, clips to the
    // page; the restore brings back the path clip and its bundle entries: cap 0 under 166 and
    // joint 1 under 172.
    builder.SetClip(0, 0); // save, with the clip
    builder.SetClip(0, 2); // no path: clip to the page
    EXPECT_EQ(builder.GetClip(), nullptr);
    builder.SetClip(0, 1); // restore
    EXPECT_NE(dynamic_cast<GClipToPath*>(builder.GetClip()), nullptr) << "the saved clip";
    GGraphicBundle* bundle = builder.GetGraphicBundle();
    auto* cap = dynamic_cast<GCap*>(bundle->FindByKey(166));
    auto* joint = dynamic_cast<GJoint*>(bundle->FindByKey(172));
    ASSERT_NE(cap, nullptr);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(cap->GetCap(), 0);
    EXPECT_EQ(joint->GetJoint(), 1);
    EXPECT_NE(dynamic_cast<GClipToPath*>(bundle->FindByKey(177)), nullptr);

    // Unchanged values: the same cap and joint objects stay; nothing new is made.
    builder.SaveGraphicState();
    builder.RestoreGraphicState();
    EXPECT_EQ(bundle->FindByKey(166), cap);
    EXPECT_EQ(bundle->FindByKey(172), joint);

    builder.RestoreGraphicState(); // nothing saved: nothing happens
}

// --- Pass-through and attach --------------------------------------------------------------

TEST(JobBuilderPassThrough, BundleTokenAndDirectSend) {
    TestBuilder builder;
    // Pass-through is tried with driver 768. The refusal is set after Setup so that only the sends
    // see it.
    builder.peripheral.driverClassId = 768;
    builder.Setup();
    builder.refusal = 1; // Submit refuses: a direct send still goes
    const char bytes[] = "raw";
    // This call is sent directly despite the refusal. The single GPassThroughCommand passed the
    // holder's Check, which cleared the token.
    EXPECT_EQ(builder.PassThrough(bytes, 3, 768, TRUE, TRUE, FALSE), 0);
    ASSERT_EQ(builder.peripheral.classes.size(), 1u);
    EXPECT_EQ(builder.peripheral.classes[0], GPassThroughCommand::kClassId);
    EXPECT_FALSE(builder.GetForwardingHolder().IsTokenSet()) << "the token's command passed";
    // Sent through Submit instead, the call returns the refusal 1 and adds nothing to the list.
    EXPECT_EQ(builder.PassThrough(bytes, 3, 768, FALSE, FALSE, TRUE), 1) << "through Submit";
    EXPECT_EQ(builder.peripheral.classes.size(), 1u);
}

TEST(JobBuilderAttach, AttachResetsAndSetsUp) {
    TestBuilder builder;
    // A job is started with mode 2 so that OnAttach meets a peripheral that has carried a job and
    // an open document.
    builder.SetValue(364, 255, 2);
    builder.RequestDocument(u"d", u"p");
    builder.StartJob();
    builder.SetOptionFlag();
    // OnAttach resets that peripheral once, runs Setup again (mode 2), renews the font database
    // once, clears the option flag and closes the document.
    builder.OnAttach();
    EXPECT_EQ(builder.peripheral.resets, 1);
    EXPECT_EQ(builder.GetOutputMode(), 2) << "Setup ran";
    EXPECT_EQ(builder.fontDatabases, 1);
    EXPECT_EQ(builder.GetOptionFlag(), 0u);
    EXPECT_EQ(builder.IsDocumentOpen(), 0u);
    // No job ran since the last attach, so this OnAttach does not reset the peripheral again.
    builder.OnAttach();
    EXPECT_EQ(builder.peripheral.resets, 1) << "no job carried since";
    builder.OnDetach();
}

} // namespace
