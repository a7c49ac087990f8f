/*
 * Checks the base filter element GFilter through TestElement, a subclass whose visitor hooks log
 * what reaches them. Process merges a command's body into a section of the working state, applies
 * the changed attributes through the element's visitors, dispatches the command and moves the
 * element's position through document and page. A visit that answers 0 puts an error command in
 * the command's place, and composites are walked member by member with such errors put into their
 * slots. Further tests cover ownership of the output channel, telling dependents of a
 * configuration change, copies, clones and the stored form; several build shared or damaged
 * dependents lists by editing saved bytes.
 */
#include "filters/GFilter.h"
#include "graphics/GCap.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GTransformAttribute.h"
#include "kv/KvFactory.h"
#include "kv/KvWString.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MPersistentComposite.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/LiveCount.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An element that records what is applied to it and what it is told. Pass-through commands
// answer `passThroughAnswer`; every other operation keeps the element's default.
class TestElement : public GFilter {
    // Class id 0x7E30, together with KV_REGISTER_CLASS below, lets the factory and the restore
    // make a TestElement from stored bytes.
    KV_CLASS(TestElement, 0x7E30, Trusted);

public:
    TestElement() = default;
    using GFilter::GFilter;
    TestElement(const TestElement& other) = default;

    DWORD GetWeight() override { return 0; }

    WORD VisitValueAttribute(GValueAttribute* attribute) override {
        log.push_back("value " + std::to_string(attribute->Key()));
        return 0;
    }
    WORD VisitPassThroughCommand(GPassThroughCommand* command) override {
        // Answers passThroughAnswer: 1 lets the command pass as itself, while 0 has Process put an
        // error command in its place.
        log.push_back("pass-through " + std::to_string(command->Key()));
        return passThroughAnswer;
    }
    WORD VisitTransformAttribute(GTransformAttribute*) override {
        log.push_back("transform");
        return 0;
    }
    // As an output driver does, the pen and cap are marked applied.
    WORD VisitPen(GPen* pen) override {
        // Logged with the pen's width; clearing the flag marks the pen applied, so a later bundle
        // with an equal pen does not hand it out again.
        log.push_back("pen " + std::to_string(pen->GetWidth()));
        pen->SetFlag(0);
        return 1;
    }
    WORD VisitCap(GCap* cap) override {
        log.push_back("cap " + std::to_string(cap->GetCap()));
        cap->SetFlag(0);
        return 1;
    }
    WORD VisitRectangleGraphic(GRectangleGraphic* graphic) override {
        log.push_back("rectangle " + std::to_string(graphic->Key()));
        return 1;
    }
    void OnConfigurationChanged(GFilter* source) override {
        // The base call carries the notice on to this element's own dependents, which is how the
        // dependents test sees source told by a.
        log.push_back("told by " + std::string(source->GetName().data()));
        GFilter::OnConfigurationChanged(source);
    }

    std::vector<std::string> log;
    WORD passThroughAnswer = 1;

private:
    // The live count is read by the refused-state test to see that nothing it restored outlived
    // the restore.
    LiveCount live_; // what a restore left behind
};

KV_REGISTER_CLASS(TestElement);

// A channel that says when it goes.
class TrackedChannel : public GOutputChannel {
public:
    explicit TrackedChannel(bool& deleted) : GOutputChannel("out"), deleted_(deleted) {}
    // Writes through the reference, so the caller's flag is set after the channel is gone.
    ~TrackedChannel() override { deleted_ = true; }
    BOOL IsUsable() override { return 1; }

protected:
    WORD Deliver(const BYTE*, DWORD count, DWORD& written) override {
        // Reports every byte as written and answers 0.
        written = count;
        return 0;
    }

private:
    bool& deleted_;
};

GState* StateWith(uint32_t key, std::initializer_list<uint32_t> valueKeys) {
    // Each value attribute's value equals its key, so the log names it by that key.
    auto* state = new GState(key);
    for (uint32_t valueKey : valueKeys)
        state->AddChild(new GValueAttribute(SHORT(valueKey), valueKey));
    return state;
}

const GErrorCommand* AsError(const GCountedPtr& command) {
    // Null when the answer is not an error command.
    return dynamic_cast<const GErrorCommand*>(command.Get());
}

TEST(GFilter, StartsWithItsDefaults) {
    const TestElement element(7);
    EXPECT_EQ(element.Key(), 7u);
    EXPECT_TRUE(element.IsEnabled());
    // A new element starts enabled and outside any document, with add-on key 64, language kind 6,
    // add-on mode 2 and no output channel.
    EXPECT_EQ(element.GetPosition(), GFilter::kOutsideDocument);
    EXPECT_EQ(element.GetAddOnKey(), 64u);
    EXPECT_EQ(element.GetLanguageKind(), 6);
    EXPECT_EQ(element.GetAddOnMode(), 2);
    ASSERT_NE(element.GetState(), nullptr);
    ASSERT_NE(element.GetWorkingState(), nullptr);
    // The initial and working states are separate objects with the same key.
    EXPECT_NE(element.GetState(), element.GetWorkingState());
    EXPECT_EQ(element.GetState()->Key(), 243u);
    EXPECT_EQ(element.GetWorkingState()->Key(), 243u);
    EXPECT_EQ(element.GetConfiguration()->Key(), 198u);
    EXPECT_TRUE(element.IsClassId(760));
    EXPECT_TRUE(element.IsClassId(753));
    EXPECT_EQ(element.GetOutputChannel(), nullptr);
}

TEST(GFilter, FullConstructionResetsTheWorkingStateFromTheInitialOne) {
    auto* initial = StateWith(100, {258, 260});
    const ULONG addOnKey = 0;
    TestElement element(KvCString("copy"), initial, nullptr, 3, addOnKey, 6, 2);
    EXPECT_EQ(element.GetState(), initial);
    // The constructor rekeys the given initial state to 243 and gives the working state a
    // separate, equal copy.
    EXPECT_EQ(initial->Key(), 243u);
    EXPECT_NE(element.GetWorkingState(), initial);
    EXPECT_TRUE(element.GetWorkingState()->equals(initial));
    EXPECT_EQ(element.GetAddOnKey(), 0u);
    EXPECT_EQ(element.GetName(), KvCString("copy"));
}

TEST(GFilter, APageStartThroughTheDefaultOperationBecomesAnError) {
    TestElement element;
    auto* page = new GPageStart(StateWith(0, {265}), 0);
    // The position moves into the page and the body merges into section 256 before the visit; the
    // default page-start visit then fails, so the answer is an error with id 0 whose detail is the
    // page start.
    const GCountedPtr result = element.Process(page);
    EXPECT_EQ(element.GetPosition(), GFilter::kInsidePage);
    const GErrorCommand* error = AsError(result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetErrorId(), 0);
    EXPECT_EQ(error->GetDetail(), page);
    // The body went into the page section first, and its changed attribute was applied.
    EXPECT_EQ(element.log, (std::vector<std::string>{"value 265"}));
    EXPECT_NE(element.GetStateSection(256)->FindByKey(265), nullptr);
}

TEST(GFilter, DefaultOperationsMoveThePosition) {
    TestElement element;
    element.Process(new GDocumentStart);
    EXPECT_TRUE(element.IsBetweenPages());
    element.Process(new GPageStart);
    EXPECT_TRUE(element.IsInPage());
    element.Process(new GPageEnd);
    EXPECT_TRUE(element.IsBetweenPages());
    element.Process(new GDocumentEnd);
    EXPECT_EQ(element.GetPosition(), GFilter::kOutsideDocument);
    // A page start after the document end, then a job abort, which brings the position back
    // outside the document from inside a page.
    element.Process(new GPageStart);
    element.Process(new GJobAbort);
    EXPECT_EQ(element.GetPosition(), GFilter::kOutsideDocument);
}

TEST(GFilter, PassesNoCommandsErrorsAndEverythingWhenDisabledUntouched) {
    TestElement element;
    // No-commands and error commands pass as themselves without any visit, and their changed word
    // is cleared.
    for (GCommand* command : {static_cast<GCommand*>(new GNoCommand),
                              static_cast<GCommand*>(new GErrorCommand(4, nullptr, 0))}) {
        command->SetChanged(1);
        const GCountedPtr result = element.Process(command);
        EXPECT_EQ(result.Get(), command);
        EXPECT_EQ(command->Changed(), 0u);
    }
    EXPECT_TRUE(element.log.empty());

    // A disabled element passes everything as it came, visits nothing, and leaves position and
    // changed words as they were.
    element.Disable();
    auto* composite = new GCommandComposite;
    auto* member = new GPassThroughCommand(nullptr, 0, 0, 5);
    composite->AddChild(member);
    const GCountedPtr result = element.Process(composite);
    EXPECT_EQ(result.Get(), composite);
    EXPECT_EQ(composite->Changed(), 1u) << "a disabled element leaves the changed word alone";
    EXPECT_EQ(composite->MemberAt(0), member);
    const GCountedPtr page = element.Process(new GPageStart);
    EXPECT_EQ(page->classId(), GPageStart::kClassId);
    EXPECT_TRUE(element.log.empty());
    EXPECT_EQ(element.GetPosition(), GFilter::kOutsideDocument);
}

TEST(GFilter, ACompositeWhoseSecondMemberFailsCarriesTheErrorInItsPlace) {
    TestElement element;
    auto* composite = new GCommandComposite;
    auto* first = new GPassThroughCommand(nullptr, 0, 0, 1);
    auto* second = new GPageStart(2);
    auto* third = new GPassThroughCommand(nullptr, 0, 0, 3);
    composite->AddChild(first);
    composite->AddChild(second);
    composite->AddChild(third);
    // The changed word starts at 0 so that the test can see Process set it.
    composite->SetChanged(0);

    // The first member passes; the page start fails through the default visit, and its error takes
    // its slot with the page start as detail; the walk stops there, so the third member stays in
    // place unprocessed.
    const GCountedPtr result = element.Process(composite);
    EXPECT_EQ(result.Get(), composite) << "the same composite goes on";
    EXPECT_EQ(composite->Changed(), 1u);
    ASSERT_EQ(composite->ChildCount(), 3u);
    EXPECT_EQ(composite->MemberAt(0), first) << "the first member passed as itself";
    const auto* error = dynamic_cast<const GErrorCommand*>(composite->MemberAt(1));
    ASSERT_NE(error, nullptr) << "the caller finds the failure";
    EXPECT_EQ(error->GetDetail(), second);
    EXPECT_EQ(composite->MemberAt(2), third);
    EXPECT_EQ(element.log, (std::vector<std::string>{"pass-through 1"}))
        << "the third member was not processed";
    EXPECT_EQ(composite->FindByClassId(GErrorCommand::kClassId), error);
}

TEST(GFilter, AMemberThatComesBackUnchangedLeavesTheCompositeAsItWas) {
    TestElement element;
    auto* composite = new GCommandComposite;
    composite->AddChild(new GPassThroughCommand(nullptr, 0, 0, 1));
    auto* inner = new GCommandComposite;
    inner->AddChild(new GPassThroughCommand(nullptr, 0, 0, 2));
    composite->AddChild(inner);
    composite->SetChanged(0);
    inner->SetChanged(0);

    const GCountedPtr held(composite);
    element.Process(composite);
    // Every member came back as itself, so no changed word is set at any level.
    EXPECT_EQ(composite->Changed(), 0u);
    EXPECT_EQ(element.log, (std::vector<std::string>{"pass-through 1", "pass-through 2"}));

    // A member replaced deep inside marks every composite on the way.
    element.passThroughAnswer = 0;
    auto* outer = new GCommandComposite;
    auto* nested = new GCommandComposite;
    nested->AddChild(new GPassThroughCommand(nullptr, 0, 0, 3));
    outer->AddChild(nested);
    outer->SetChanged(0);
    const GCountedPtr heldOuter(outer);
    element.Process(outer);
    EXPECT_EQ(outer->Changed(), 1u);
    EXPECT_EQ(outer->MemberAt(0), nested);
    EXPECT_EQ(nested->Changed(), 0u) << "cleared when it was stored back";
    EXPECT_EQ(nested->MemberAt(0)->classId(), GErrorCommand::kClassId);
}

TEST(GFilter, ACommandWithoutBodyIsDispatchedWithoutMerge) {
    TestElement element;
    GCountedPtr command(new GPassThroughCommand(nullptr, 0, 0, 4));
    // A command without a body leaves the working state's member count as it was.
    const uint32_t children = element.GetWorkingState()->ChildCount();
    const GCountedPtr result = element.Process(static_cast<GCommand*>(command.Get()));
    EXPECT_EQ(result.Get(), command.Get());
    EXPECT_EQ(element.GetWorkingState()->ChildCount(), children);
    EXPECT_EQ(element.log, (std::vector<std::string>{"pass-through 4"}));
}

TEST(GFilter, AChangedTransformReappliesTheWholeGraphicSection) {
    TestElement element;
    auto* first = new GPassThroughCommand(nullptr, 0, 0, 1);
    first->SetBody(StateWith(244, {11, 12}));
    // The body's values 11 and 12 are merged into section 244 and applied before the pass-through
    // is dispatched.
    element.Process(first);
    EXPECT_EQ(element.log, (std::vector<std::string>{"value 11", "value 12", "pass-through 1"}));

    // The section's attributes stay as they are until a transform changes.
    element.GetStateSection(244)->MarkAllUnchanged();
    element.log.clear();
    auto* body = new GState(244);
    body->AddChild(new GTransformAttribute(0, {}, {}, 244));
    auto* second = new GPassThroughCommand(nullptr, 0, 0, 2);
    second->SetBody(body);
    // A changed transform in section 244 is applied first, then every attribute of the section is
    // applied again, including those marked unchanged.
    element.Process(second);
    EXPECT_EQ(element.log,
              (std::vector<std::string>{"transform", "value 11", "value 12", "pass-through 2"}))
        << "the transform first, then every attribute of the section";
    // After the pass, the section's member of class 103 has flag 0, marked applied.
    EXPECT_EQ(
        static_cast<MFlaggedObject*>(element.GetStateSection(244)->FindByClassId(103))->Flag(), 0);
}

TEST(GFilter, AGraphicsBundleMergesIntoTheGraphicSectionAttributeByAttribute) {
    TestElement element;
    const auto bundle = [](WORD penWidth) {
        auto* made = new GGraphicBundle;
        made->SetPen(new GPen(penWidth, nullptr, 0));
        made->SetCap(new GCap(2, 0));
        return made;
    };
    // The pen and cap merge one by one into section 244 and are applied before the rectangle is
    // dispatched.
    element.Process(new GRectangleGraphic({0, 0, 1, 1}, bundle(1), 1));
    EXPECT_EQ(element.log, (std::vector<std::string>{"pen 1", "cap 2", "rectangle 1"}));
    GState* section = element.GetStateSection(244);
    EXPECT_EQ(section->ChildCount(), 2u) << "the attributes, not the bundle";

    element.log.clear();
    // Cap 2 equals the merged cap, whose flag the earlier visit cleared, so only the new pen width
    // of 3 is applied, and the section still holds two attributes.
    element.Process(new GRectangleGraphic({0, 0, 1, 1}, bundle(3), 2));
    EXPECT_EQ(element.log, (std::vector<std::string>{"pen 3", "rectangle 2"}))
        << "only the attribute that changed is applied";
    EXPECT_EQ(section->ChildCount(), 2u);
}

TEST(GFilter, MakesAMissingSectionOnceAndCachesIt) {
    TestElement element;
    GState* working = element.GetWorkingState();
    ASSERT_EQ(working->FindByKey(246), nullptr);
    // A missing section is made under the working state on first request and is found by its key
    // from then on.
    GState* section = element.GetStateSection(246);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->Key(), 246u);
    EXPECT_EQ(working->FindByKey(246), section);
    EXPECT_EQ(element.GetStateSection(246), section);
    EXPECT_EQ(element.GetStateSection(999), working) << "other keys: the working state";

    // A new working state brings its own sections.
    element.SetWorkingState(StateWith(1, {}));
    // Sections live in the working state, so a new working state gives a new section for the same
    // key.
    EXPECT_NE(element.GetStateSection(246), section);
}

TEST(GFilter, ResetReturnsToTheInitialStateAndKeepsThePosition) {
    TestElement element(KvCString("f"), StateWith(0, {258}), nullptr, 0, GFilter::kDefaultAddOnKey,
                        6, 2);
    element.Process(
        new GDocumentStart(KvWString("d"), KvWString("p"), nullptr, StateWith(0, {260}), 0));
    // The document start's body merged attribute 260 into the working state, which now differs
    // from the initial state.
    EXPECT_FALSE(element.GetWorkingState()->equals(element.GetState()));
    element.Disable();
    // Reset enables the element again and rebuilds the working state as a separate, equal copy of
    // the initial one, while the position stays between pages.
    element.Reset();
    EXPECT_TRUE(element.IsEnabled());
    EXPECT_TRUE(element.IsBetweenPages());
    EXPECT_TRUE(element.GetWorkingState()->equals(element.GetState()));
    EXPECT_NE(element.GetWorkingState(), element.GetState());
}

TEST(GFilter, ApplyHandsEveryWorkingAttributeToAVisitor) {
    TestElement element(KvCString(), StateWith(0, {1, 2}), nullptr, 0, GFilter::kDefaultAddOnKey, 6,
                        2);
    TestElement visitor;
    element.SetFlag(1);
    // Apply hands the working state's attributes to the visitor in order, answers 0, and clears
    // the element's own flag.
    EXPECT_EQ(element.Apply(&visitor), 0);
    EXPECT_EQ(visitor.log, (std::vector<std::string>{"value 1", "value 2"}));
    EXPECT_EQ(element.Flag(), 0);
}

TEST(GFilter, OwnsOnlyTheChannelItAdopted) {
    bool ownedDeleted = false;
    bool borrowedDeleted = false;
    TrackedChannel borrowed(borrowedDeleted);
    {
        TestElement element;
        // A channel set by pointer is borrowed: the element does not own it, a job abort does not
        // abort it, and Reset drops the pointer without deleting it.
        element.SetOutputChannel(&borrowed);
        EXPECT_FALSE(element.OwnsOutputChannel());
        element.Process(new GDocumentStart);
        borrowed.Open(KvWString("job"));
        // VisitJobAbort is called directly with a null command, and the borrowed channel stays
        // open.
        EXPECT_EQ(element.VisitJobAbort(nullptr), 0);
        EXPECT_EQ(borrowed.GetState(), GOutputChannel::kOpen) << "not the owner: not aborted";
        element.Reset();
        EXPECT_EQ(element.GetOutputChannel(), nullptr) << "one pointed at is let go of too";
        EXPECT_FALSE(borrowedDeleted);

        auto owned = std::make_unique<TrackedChannel>(ownedDeleted);
        TrackedChannel* channel = owned.get();
        element.AdoptOutputChannel(std::move(owned));
        EXPECT_TRUE(element.OwnsOutputChannel());
        channel->Open(KvWString("job"));
        // An adopted, open channel is aborted by the job abort, yet the default visit still
        // answers 0, so Process returns an error command.
        const GCountedPtr aborted = element.Process(new GJobAbort);
        EXPECT_EQ(channel->GetState(), GOutputChannel::kAborted);
        EXPECT_EQ(AsError(aborted)->GetErrorId(), 0) << "the default operation answers 0";

        // A copy neither shares nor owns it.
        const TestElement copy(element);
        EXPECT_EQ(copy.GetOutputChannel(), nullptr);

        // Reset deletes the adopted channel.
        element.Reset();
        EXPECT_TRUE(ownedDeleted);
        EXPECT_EQ(element.GetOutputChannel(), nullptr);
    }
    EXPECT_FALSE(borrowedDeleted);
}

TEST(GFilter, TellsItsDependentsInOrderAndEndsACycle) {
    TestElement source(KvCString("source"), nullptr, nullptr, 0, 64, 6, 2);
    TestElement a(KvCString("a"), nullptr, nullptr, 0, 64, 6, 2);
    TestElement b(KvCString("b"), nullptr, nullptr, 0, 64, 6, 2);
    // AddDependent keeps the order a, b and ignores the element itself and null.
    source.AddDependent(&a);
    source.AddDependent(&b);
    source.AddDependent(&source);
    source.AddDependent(nullptr);
    EXPECT_EQ(source.GetDependents(), (std::vector<GFilter*>{&a, &b}));
    // a lists source in turn, making a cycle that the notice has to end.
    a.AddDependent(&source); // a cycle
    source.log.clear();
    a.log.clear();

    // A new configuration tells source itself, then a and b; a's base hook tells source again,
    // logged as "told by a", and the notice goes no further.
    source.SetConfiguration(new GConfiguration(keys::kConfiguration));
    EXPECT_EQ(a.log, (std::vector<std::string>{"told by source"}));
    EXPECT_EQ(b.log, (std::vector<std::string>{"told by source"}));
    EXPECT_EQ(source.log, (std::vector<std::string>{"told by source", "told by a"}));

    // Removing a dependent that is no longer listed does nothing.
    source.RemoveDependent(&a);
    source.RemoveDependent(&a);
    EXPECT_EQ(source.GetDependents(), (std::vector<GFilter*>{&b}));
}

TEST(GFilter, CopiesShareTheSettingsAndCompareAsEqual) {
    TestElement element(KvCString("n"), StateWith(0, {1}), nullptr, 4, 70, 1, 0);
    TestElement dependent;
    element.AddDependent(&dependent);
    element.Process(new GDocumentStart);
    // The copy shares the element's state, working state, configuration and dependents, but its
    // position starts outside the document, so the two compare unequal until the element leaves
    // its document.
    const TestElement copy(element);
    EXPECT_EQ(copy.GetState(), element.GetState());
    EXPECT_EQ(copy.GetWorkingState(), element.GetWorkingState());
    EXPECT_EQ(copy.GetConfiguration(), element.GetConfiguration());
    EXPECT_EQ(copy.GetDependents(), element.GetDependents());
    EXPECT_EQ(copy.GetPosition(), GFilter::kOutsideDocument);
    EXPECT_FALSE(copy.equals(&element)) << "the positions differ";
    element.LeaveDocument();
    EXPECT_TRUE(copy.equals(&element));

    // A clone has settings objects of its own, equal in content.
    std::unique_ptr<MPersistentObject> clone(element.CloneTree());
    auto* cloned = static_cast<TestElement*>(clone.get());
    EXPECT_NE(cloned->GetState(), element.GetState());
    EXPECT_TRUE(cloned->equals(&element));

    // With the state shared by a copy, TakeState hands over a duplicate and leaves the element
    // with an empty state.
    std::unique_ptr<GState> taken(element.TakeState());
    EXPECT_EQ(taken.get() == copy.GetState(), false) << "shared with the copy: a duplicate";
    EXPECT_TRUE(taken->equals(copy.GetState()));
    EXPECT_EQ(element.GetState()->ChildCount(), 0u);
}

TEST(GFilter, ARestoredElementKeepsItsWordsAndLosesItsJobState) {
    bool deleted = false;
    TestElement element(KvCString("reverse"), StateWith(0, {7}), nullptr, 9, 70, 3, 1);
    element.Process(new GDocumentStart);
    element.GetStateSection(256);
    element.AdoptOutputChannel(std::make_unique<TrackedChannel>(deleted));
    expectCountsMatchSaves(element);

    const std::unique_ptr<TestElement> back = roundTrip(element);
    ASSERT_TRUE(back);
    // The position and the output channel are not stored, while the name, the add-on words and
    // both states are.
    EXPECT_EQ(back->GetPosition(), GFilter::kOutsideDocument);
    EXPECT_EQ(back->GetOutputChannel(), nullptr);
    EXPECT_EQ(back->GetName(), KvCString("reverse"));
    EXPECT_EQ(back->GetAddOnKey(), 70u);
    EXPECT_EQ(back->GetLanguageKind(), 3);
    EXPECT_EQ(back->GetAddOnMode(), 1);
    EXPECT_TRUE(back->GetState()->equals(element.GetState()));
    EXPECT_TRUE(back->GetWorkingState()->equals(element.GetWorkingState()));
    // The restored element is outside any document, so the original compares equal only after
    // leaving its own.
    element.LeaveDocument();
    EXPECT_TRUE(back->equals(&element));
}

// Three elements in one store: a and b have p among their dependents.
std::unique_ptr<MPersistentComposite> Siblings() {
    // p is added first, so a save writes it before a and b refer to it.
    auto store = std::make_unique<MPersistentComposite>();
    auto* p = new TestElement(1);
    auto* a = new TestElement(2);
    auto* b = new TestElement(3);
    a->AddDependent(p);
    b->AddDependent(p);
    store->AddChild(p);
    store->AddChild(a);
    store->AddChild(b);
    return store;
}

TEST(GFilter, ElementsSharingADependentComeBackSharingIt) {
    const std::unique_ptr<MPersistentComposite> store = Siblings();
    const std::unique_ptr<MPersistentComposite> back = roundTrip(*store);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->ChildCount(), 3u);
    // p comes back once, and a and b both list that same object.
    auto* p = static_cast<GFilter*>(back->ChildAt(0));
    EXPECT_EQ(static_cast<GFilter*>(back->ChildAt(1))->GetDependents(), (std::vector<GFilter*>{p}));
    EXPECT_EQ(static_cast<GFilter*>(back->ChildAt(2))->GetDependents(), (std::vector<GFilter*>{p}));

    // Saved by itself, an element does not carry a dependent along: nothing would hold it.
    const auto& a = static_cast<const TestElement&>(*store->ChildAt(1));
    EXPECT_LT(a.storedByteCount(), store->ChildAt(0)->graphStoredByteCount());
    KvErrorCapture errors;
    // Restored alone, a has no dependents, and no error is reported.
    const std::unique_ptr<TestElement> alone = roundTrip(a);
    ASSERT_TRUE(alone);
    EXPECT_TRUE(alone->GetDependents().empty());
    EXPECT_EQ(errors.count(), 0u);
}

// The stored form of Siblings() with the last element's dependents list written as a
// reference to the list of the element before it, as a save writes a list it met before.
std::string SiblingsSharingAList(uint32_t number, char marker = '@') {
    const std::unique_ptr<MPersistentComposite> store = Siblings();
    std::string bytes = savedToFile(store.get());
    // b's list is the last ':' with a count of 1 and a reference to p: replace it.
    const std::string list = std::string(1, ':') + le32(1);
    const size_t at = bytes.rfind(list);
    EXPECT_NE(at, std::string::npos);
    const size_t end = at + list.size() + 6; // the reference to p
    // The list and its reference are cut out and replaced by the marker and a 32-bit object
    // number; '@' is the marker read as a list met before.
    return bytes.substr(0, at) + std::string(1, marker) + le32(number) + bytes.substr(end);
}

TEST(GFilter, AListWrittenBeforeIsReadAsTheSameDependents) {
    // Numbers: 0 nil, 1 the composite, 2 p and its three settings objects and list (3 to 6),
    // then a (7), its settings (8 to 10) and its list (11).
    KvErrorCapture errors;
    // 11 is a's list in that numbering, so b's list is read as a's and holds p.
    std::unique_ptr<KvCollectable> back(restoredFromBytes(SiblingsSharingAList(11)));
    auto* store = dynamic_cast<MPersistentComposite*>(back.get());
    ASSERT_TRUE(store);
    ASSERT_EQ(store->ChildCount(), 3u);
    auto* p = static_cast<GFilter*>(store->ChildAt(0));
    EXPECT_EQ(static_cast<GFilter*>(store->ChildAt(2))->GetDependents(),
              (std::vector<GFilter*>{p}));
    EXPECT_EQ(errors.count(), 0u);
}

TEST(GFilter, ADamagedDependentsMarkerOrNumberFailsTheRestoreQuietly) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // '#' is no marker the restore knows, 7 is element a rather than a list, and 4000 lies past
    // every object read.
    const std::vector<Case> cases = {
        {"unknown marker", SiblingsSharingAList(11, '#')},
        {"number of no list", SiblingsSharingAList(7)},
        {"number beyond the table", SiblingsSharingAList(4000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvErrorCapture errors;
        KvCollectable* object = nullptr;
        // The restore fails, any object it still hands back is deleted here, and nothing reaches
        // the error handler.
        EXPECT_FALSE(restoredFromFile(c.bytes, object));
        delete object;
        EXPECT_EQ(errors.count(), 0u) << "no error for the handler, whose default ends the process";
    }
}

// An element read where the state belongs, its dependents list pointing back at itself:
// the holder refuses it, and the pointer must not keep it from the restore's clean-up.
TEST(GFilter, AnElementRefusedAsAStateGoesEvenWhenItPointsAtItself) {
    const TestElement outer;
    const TestElement inner;
    const std::string emptyList = std::string(1, ':') + le32(0);
    std::string innerFields = fieldsOnFile(inner);
    // Inner's empty list is found from the end of its fields and becomes a one-entry list whose
    // reference is object 2, the inner element itself.
    const size_t listAt = innerFields.rfind(emptyList);
    ASSERT_EQ(listAt + emptyList.size() + 16, innerFields.size()) << "name and add-on words follow";
    // Object 1 is the outer element, 2 the inner one read in its state's place.
    innerFields.replace(listAt, emptyList.size(),
                        std::string(1, ':') + le32(1) + le16(0xFFFF) + le32(2));
    std::string outerFields = fieldsOnFile(outer);
    const std::string state = le16(GState::kClassId) + fieldsOnFile(*outer.GetState());
    // The outer element's state, its class id and fields, is found in the outer bytes and replaced
    // by the inner element's class id and edited fields.
    const size_t stateAt = outerFields.find(state);
    ASSERT_NE(stateAt, std::string::npos);
    outerFields.replace(stateAt, state.size(), le16(TestElement::kClassId) + innerFields);

    const int live = LiveCount::live;
    KvErrorCapture errors;
    std::unique_ptr<KvCollectable> back(
        restoredFromBytes(kMagicBytes + le16(TestElement::kClassId) + outerFields));
    auto* element = dynamic_cast<TestElement*>(back.get());
    ASSERT_NE(element, nullptr);
    // Only the restored outer element is added to the live count: the refused inner one was
    // deleted even though its list points at itself.
    EXPECT_EQ(LiveCount::live, live + 1) << "the refused element went with the restore";
    ASSERT_NE(element->GetState(), nullptr) << "the element keeps a state of its own";
    // Nothing of the refused element's self-pointing list reaches the outer element's dependents.
    EXPECT_TRUE(element->GetDependents().empty());
    ASSERT_EQ(errors.count(), 1u);
    // Exactly one error is reported, and its text carries "[ID]".
    EXPECT_NE(errors.texts()[0].find("[ID]"), std::string::npos) << errors.texts()[0];
}

} // namespace
