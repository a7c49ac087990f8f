/*
 * Tests the peripheral composite. It takes pipeline elements as children, adds itself to each
 * child's dependents, and builds its configuration from its own part followed by each child's
 * part. A processed command goes to the enabled children in order. A document start fixes the
 * active set until the document end, and add-on proxies made from a path list in the own
 * configuration stand before the children for that document. The tests also cover scale, weight
 * and job mode gathered from the children, taking the configuration and states, reset, removal,
 * replacement, cloning and the stored form. Journalling children record each command they see as
 * their name followed by the command.
 */
#include "model/peripherals/GPeripheralComposite.h"

#include "graphics/GCommandComposite.h"
#include "kv/KvWString.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/StringConversions.h"
#include "persist/MPersistentComposite.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/peripherals/PeripheralTestSupport.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

// A peripheral of three journalling children a, b and c.
struct Three {
    // journal is declared first, so it exists before the children that write to it and is
    // destroyed after the peripheral. The peripheral takes the three children in the constructor,
    // which keeps the raw pointers valid.
    Journal journal;
    GPeripheralComposite peripheral{5};
    JournalElement* a = new JournalElement(1, "a", &journal);
    JournalElement* b = new JournalElement(2, "b", &journal);
    JournalElement* c = new JournalElement(3, "c", &journal);

    Three() {
        peripheral.AddChild(a);
        peripheral.AddChild(b);
        peripheral.AddChild(c);
    }
    GCountedPtr Process(GCommand* command) { return peripheral.Process(command); }
};

// Reports whether dependent appears in the element's dependents. The peripheral adds itself there
// when it takes a child.
bool HasDependent(const GFilter& element, const GFilter* dependent) {
    const std::vector<GFilter*>& dependents = element.GetDependents();
    return std::find(dependents.begin(), dependents.end(), dependent) != dependents.end();
}

GConfiguration* ConfigurationWith(uint32_t valueKey) {
    auto* configuration = new GConfiguration(keys::kConfiguration);
    // The attribute's key and value are both valueKey, so FindByKey(valueKey) on a merged
    // configuration shows whether this part is in it.
    configuration->AddChild(new GValueAttribute(SHORT(valueKey), valueKey));
    return configuration;
}

TEST(GPeripheralComposite, TakesOnlyPipelineElementsAndLinksThem) {
    GPeripheralComposite peripheral(5);
    // A fresh peripheral's configuration holds only its own part, keyed 198. Its state is its
    // initial state, and its working state is its working copy.
    ASSERT_EQ(peripheral.GetConfiguration()->ChildCount(), 1u);
    EXPECT_EQ(peripheral.GetConfiguration()->ChildAt(0), peripheral.GetOwnConfiguration());
    EXPECT_EQ(peripheral.GetOwnConfiguration()->Key(), 198u);
    EXPECT_EQ(peripheral.GetState(), peripheral.GetInitialState());
    EXPECT_EQ(peripheral.GetWorkingState(), peripheral.GetWorkingCopy());

    bool deleted = false;
    // A child that is not a pipeline element is deleted rather than kept. The peripheral also
    // refuses itself as a child, so the count stays 0.
    peripheral.AddChild(new NotAnAttribute(deleted));
    EXPECT_TRUE(deleted);
    peripheral.AddChild(&peripheral);
    EXPECT_EQ(peripheral.ChildCount(), 0u);

    Journal journal;
    auto* child = new JournalElement(1, "a", &journal);
    // The child's configuration is set before the child is added. The merged configuration then
    // shows the child's part placed after the own part, at index 1.
    child->SetConfiguration(ConfigurationWith(400));
    peripheral.AddChild(child);
    ASSERT_EQ(peripheral.ChildCount(), 1u);
    EXPECT_TRUE(HasDependent(*child, &peripheral));
    ASSERT_EQ(peripheral.GetConfiguration()->ChildCount(), 2u);
    EXPECT_EQ(peripheral.GetConfiguration()->ChildAt(1), child->GetConfiguration());
    EXPECT_NE(peripheral.GetConfiguration()->FindByKey(400), nullptr);

    // A change of the child's configuration reaches the peripheral's.
    child->SetConfiguration(ConfigurationWith(401));
    // The peripheral's configuration follows the child's new part: key 400 leaves and 401 appears
    // without the child being added again.
    EXPECT_EQ(peripheral.GetConfiguration()->FindByKey(400), nullptr);
    EXPECT_NE(peripheral.GetConfiguration()->FindByKey(401), nullptr);
}

TEST(GPeripheralComposite, ADocumentStartFixesTheActiveChildren) {
    Three three;
    // b is disabled before the start, so only a and c see it and become the active children.
    three.b->Disable();
    const GCountedPtr start(new GDocumentStart);
    three.Process(AsCommand(start.Get()));
    EXPECT_EQ(three.journal, (Journal{"a DocumentStart", "c DocumentStart"}));
    EXPECT_EQ(three.peripheral.GetActiveChildren(), (std::vector<GFilter*>{three.a, three.c}));

    // Enabled or disabled mid-document: tested before each command, but the document keeps
    // its children.
    three.journal.clear();
    // Disabling a keeps the page start from it, yet a stays in the active list. Enabling b does
    // not add b, because the set was fixed at the start.
    three.a->Disable();
    three.b->Enable();
    const GCountedPtr page(new GPageStart);
    three.Process(AsCommand(page.Get()));
    EXPECT_EQ(three.journal, (Journal{"c PageStart"}));
    EXPECT_EQ(three.peripheral.GetActiveChildren(), (std::vector<GFilter*>{three.a, three.c}));

    three.journal.clear();
    const GCountedPtr end(new GDocumentEnd);
    // The document end reaches only c and empties the active list.
    three.Process(AsCommand(end.Get()));
    EXPECT_EQ(three.journal, (Journal{"c DocumentEnd"}));
    EXPECT_TRUE(three.peripheral.GetActiveChildren().empty());
}

TEST(GPeripheralComposite, AnErrorOrAHeldBackCommandEndsThePassOutsideTheDocumentStart) {
    Three three;
    // a refuses the start with error 4. At a document start the pass still goes on, with b and c
    // handed the error command, and all three children stay active.
    three.a->refuse[GDocumentStart::kClassId] = 4;
    three.b->refuse[GPageStart::kClassId] = 9;
    const GCountedPtr start(new GDocumentStart);
    three.Process(AsCommand(start.Get()));
    // At document start the pass goes on: the others see the error command.
    EXPECT_EQ(three.journal, (Journal{"a DocumentStart", "b Error", "c Error"}));
    EXPECT_EQ(three.peripheral.GetActiveChildren().size(), 3u);

    three.journal.clear();
    const GCountedPtr page(new GPageStart);
    // Mid-document, b's refusal ends the pass, so c never sees the page start. The peripheral
    // returns an error command carrying id 9, with the page start as its detail.
    const GCountedPtr result = three.Process(AsCommand(page.Get()));
    EXPECT_EQ(three.journal, (Journal{"a PageStart", "b PageStart"}));
    const auto* error = dynamic_cast<const GErrorCommand*>(result.Get());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetErrorId(), 9);
    EXPECT_EQ(error->GetDetail(), page.Get());

    three.journal.clear();
    // A command that a holds back also ends the pass, and the peripheral answers with a
    // no-command.
    three.a->holdBack[GPageEnd::kClassId] = true;
    const GCountedPtr pageEnd(new GPageEnd);
    EXPECT_EQ(three.Process(AsCommand(pageEnd.Get()))->classId(), GNoCommand::kClassId);
    EXPECT_EQ(three.journal, (Journal{"a PageEnd"}));
}

TEST(GPeripheralComposite, ADisabledPeripheralPassesEverythingUntouched) {
    Three three;
    // A disabled peripheral returns the very command it got, asks no child and fixes no active
    // set.
    three.peripheral.Disable();
    const GCountedPtr start(new GDocumentStart);
    EXPECT_EQ(three.Process(AsCommand(start.Get())).Get(), start.Get());
    EXPECT_TRUE(three.journal.empty());
    EXPECT_TRUE(three.peripheral.GetActiveChildren().empty());
}

// A peripheral whose add-on proxies are journalling elements of the proxy class.
class AddOnPeripheral : public GPeripheralComposite {
public:
    using GPeripheralComposite::GPeripheralComposite;

    class Proxy : public JournalElement {
    public:
        using JournalElement::JournalElement;
        // Reporting the add-on proxy class id lets the tests tell proxies apart from ordinary
        // children.
        KvClassId classId() const override { return kAddOnProxyClassId; }
    };

    std::vector<std::string> paths;
    Journal journal;

protected:
    // Records every path requested, including one that gives no proxy. The path arrives as wide
    // text and is narrowed so it can be compared and used as the proxy's journal name.
    GFilter* MakeAddOnProxy(const KvWString& path) override {
        KvCString narrow;
        NarrowString(path, narrow);
        paths.emplace_back(narrow.data());
        // A library that cannot be had gives no proxy.
        if (paths.back() == "missing.dll")
            return nullptr;
        return new Proxy(0, paths.back(), &journal);
    }
};

TEST(GPeripheralComposite, AddOnsStandBeforeTheChildrenForOneDocument) {
    Journal journal;
    const ULONG addOnKey = 64;
    // addOnKey names the section of the own configuration that lists the add-on paths. The last
    // argument selects the add-on mode, which the later test sets to kNoAddOns to turn proxies
    // off.
    AddOnPeripheral peripheral("p", nullptr, nullptr, 5, addOnKey, 3, 1);
    auto* own = new GConfiguration(keys::kConfiguration);
    auto* entries = new GAttributeComposite(addOnKey);
    for (const char* path : {"one.dll", "missing.dll", "two.dll"})
        entries->AddChild(new GStringAttribute(path, 0));
    own->AddChild(entries);
    peripheral.SetConfiguration(own);
    auto* child = new JournalElement(1, "x", &journal);
    peripheral.AddChild(child);

    const GCountedPtr start(new GDocumentStart);
    // The start asks for a proxy for each path in order. missing.dll is asked for but yields none,
    // so two proxies stand ahead of the child, and both of them see the start.
    peripheral.Process(AsCommand(start.Get()));
    EXPECT_EQ(peripheral.paths, (std::vector<std::string>{"one.dll", "missing.dll", "two.dll"}));
    const std::vector<GFilter*> children = peripheral.GetChildElements();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->classId(), GPeripheralComposite::kAddOnProxyClassId);
    EXPECT_EQ(children[1]->classId(), GPeripheralComposite::kAddOnProxyClassId);
    EXPECT_EQ(children[2], child);
    EXPECT_EQ(peripheral.journal, (Journal{"one.dll DocumentStart", "two.dll DocumentStart"}));

    // A composite that holds a document end detaches them as a bare one does.
    GCommandComposite* batch = new GCommandComposite;
    batch->AddChild(new GPageEnd);
    batch->AddChild(new GDocumentEnd);
    // held owns the batch, so the batch is released after the call below.
    const GCountedPtr held(batch);
    // A page end followed by a document end inside one composite drops the proxies just as a bare
    // document end would, leaving only the child.
    peripheral.Process(batch);
    EXPECT_EQ(peripheral.GetChildElements(), (std::vector<GFilter*>{child}));
    EXPECT_TRUE(peripheral.GetActiveChildren().empty());
}

TEST(GPeripheralComposite, NoAddOnsInTheModeWithout) {
    const ULONG addOnKey = 64;
    // With kNoAddOns the path list is never read: no path is asked for and no child is added.
    AddOnPeripheral peripheral("p", nullptr, nullptr, 5, addOnKey, 3, GFilter::kNoAddOns);
    auto* entries = new GAttributeComposite(addOnKey);
    entries->AddChild(new GStringAttribute("one.dll", 0));
    peripheral.GetOwnConfiguration()->AddChild(entries);
    const GCountedPtr start(new GDocumentStart);
    peripheral.Process(AsCommand(start.Get()));
    EXPECT_TRUE(peripheral.paths.empty());
    EXPECT_EQ(peripheral.ChildCount(), 0u);
}

TEST(GPeripheralComposite, ScaleWeightAndJobModeComeFromTheChildren) {
    Three three;
    three.a->scale = {0.5f, 2.0f};
    three.b->scale = {2.0f, 0.5f};
    three.c->scale = {3.0f, 3.0f};
    three.c->Disable();
    // c is disabled, so only a and b count. Their factors multiply to 0.5 * 2 = 1 and 2 * 0.5 = 1.
    EXPECT_EQ(three.peripheral.GetScale(nullptr, nullptr, 0, nullptr), (GScale{1.0f, 1.0f}));

    // Once both factors are 0 the later children are not asked; one factor 0 goes on.
    three.c->Enable();
    // scaleAsked counts calls and is reset here, so the checks below see only the next round.
    three.b->scaleAsked = 0;
    three.c->scaleAsked = 0;
    three.a->scale = {0.0f, 0.0f};
    // Both of a's factors are 0, so the walk stops there and b is never asked.
    EXPECT_EQ(three.peripheral.GetScale(nullptr, nullptr, 0, nullptr), (GScale{0.0f, 0.0f}));
    EXPECT_EQ(three.b->scaleAsked, 0);
    three.a->scale = {0.0f, 1.0f};
    // With only one factor at 0 the walk goes on to c. x is 0 * 2 * 3 = 0 and y is 1 * 0.5 * 3 =
    // 1.5.
    EXPECT_EQ(three.peripheral.GetScale(nullptr, nullptr, 0, nullptr), (GScale{0.0f, 1.5f}));
    EXPECT_EQ(three.c->scaleAsked, 1);

    three.a->weight = 4;
    three.b->weight = 10;
    three.c->weight = 32;
    three.c->Disable();
    // Weights add over the enabled children only: with c disabled, 4 + 10 = 14.
    EXPECT_EQ(three.peripheral.GetWeight(), 14u);

    // A peripheral with no children answers 1.
    EXPECT_EQ(GPeripheralComposite(1).QueryJobMode(), 1);
    EXPECT_EQ(three.peripheral.QueryJobMode(), 1);
    three.c->jobMode = 0;
    // c is disabled, yet its 0 still decides the answer, so disabled children are asked for the
    // job mode too.
    EXPECT_EQ(three.peripheral.QueryJobMode(), 0) << "every child, enabled or not";
}

TEST(GPeripheralComposite, TakeConfigurationHandsBackTheOwnPartItself) {
    GPeripheralComposite peripheral(5);
    GConfiguration* own = ConfigurationWith(400);
    peripheral.SetConfiguration(own);
    // With no other holder, the own part itself is handed over with reference word -1. A fresh,
    // empty part keyed 198 takes its place as the configuration's first part.
    std::unique_ptr<GConfiguration> taken(peripheral.TakeConfiguration());
    EXPECT_EQ(taken.get(), own);
    EXPECT_EQ(taken->ReferenceWord(), -1);
    GConfiguration* fresh = peripheral.GetOwnConfiguration();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->classId(), GConfiguration::kClassId);
    EXPECT_EQ(fresh->Key(), 198u);
    EXPECT_EQ(fresh->ChildCount(), 0u);
    ASSERT_EQ(peripheral.GetConfiguration()->ChildCount(), 1u);
    EXPECT_EQ(peripheral.GetConfiguration()->ChildAt(0), fresh);

    // Taken while others hold it, the part is handed back as a copy.
    const GCountedPtr shared(peripheral.GetOwnConfiguration());
    std::unique_ptr<GConfiguration> copy(peripheral.TakeConfiguration());
    EXPECT_NE(copy.get(), shared.Get());
}

TEST(GPeripheralComposite, StatesAreSharedWithTheMembersAndTakenAsCopies) {
    GPeripheralComposite peripheral(5);
    auto* state = new GState(7);
    // SetState rekeys the state to 243 and makes it both the current and the initial state.
    peripheral.SetState(state);
    EXPECT_EQ(state->Key(), 243u);
    EXPECT_EQ(peripheral.GetState(), state);
    EXPECT_EQ(peripheral.GetInitialState(), state);
    auto* working = new GState(8);
    peripheral.SetWorkingState(working);
    EXPECT_EQ(peripheral.GetWorkingCopy(), working);

    // The initial state keeps the state: what is taken is a copy.
    std::unique_ptr<GState> taken(peripheral.TakeState());
    EXPECT_NE(taken.get(), state);
    EXPECT_EQ(peripheral.GetInitialState(), state);
    EXPECT_NE(peripheral.GetState(), state);
    EXPECT_EQ(peripheral.GetState()->Key(), 243u);
    // Taking the working state leaves the working copy in place and gives a new working state
    // keyed 243.
    std::unique_ptr<GState> takenWorking(peripheral.TakeWorkingState());
    EXPECT_EQ(peripheral.GetWorkingState()->Key(), 243u);
    EXPECT_EQ(peripheral.GetWorkingCopy(), working);
}

TEST(GPeripheralComposite, ResetResetsTheChildrenAndReturnsToTheInitialState) {
    Three three;
    three.a->Disable();
    auto* state = new GState;
    state->AddChild(new GValueAttribute(3, 300));
    three.peripheral.SetState(state);
    three.peripheral.SetWorkingState(new GState);
    three.peripheral.Disable();
    // Reset enables the peripheral and its children again and makes the initial state current. It
    // fills the working copy and the working state from that state without making them the same
    // object, so the attribute keyed 300 is found in both.
    three.peripheral.Reset();
    EXPECT_TRUE(three.a->IsEnabled());
    EXPECT_TRUE(three.peripheral.IsEnabled());
    EXPECT_EQ(three.peripheral.GetState(), state);
    EXPECT_NE(three.peripheral.GetWorkingCopy(), state);
    EXPECT_NE(three.peripheral.GetWorkingCopy()->FindByKey(300), nullptr);
    EXPECT_NE(three.peripheral.GetWorkingState()->FindByKey(300), nullptr);
}

TEST(GPeripheralComposite, RemovalsAndReplacementsKeepTheLinks) {
    Three three;
    GPeripheralComposite& peripheral = three.peripheral;

    // A child others hold comes back as a copy; the child itself is unlinked.
    const GCountedPtr heldA(three.a);
    // Because heldA still holds a, the removal returns a copy. Neither a nor the copy keeps the
    // peripheral as a dependent, and a's part leaves the configuration, leaving the own part plus
    // those of b and c.
    std::unique_ptr<MPersistentObject> removedA(peripheral.RemoveChild(three.a));
    ASSERT_TRUE(removedA);
    EXPECT_NE(removedA.get(), three.a);
    EXPECT_FALSE(HasDependent(*three.a, &peripheral));
    EXPECT_FALSE(HasDependent(*static_cast<GFilter*>(removedA.get()), &peripheral));
    EXPECT_EQ(peripheral.GetConfiguration()->ChildCount(), 3u);
    bool notAnElement = false;
    NotAnAttribute stranger(notAnElement);
    // An object that was never a child yields null.
    EXPECT_EQ(peripheral.RemoveChild(&stranger), nullptr);

    // b has no other holder, so b itself comes back rather than a copy.
    std::unique_ptr<MPersistentObject> removedB(peripheral.RemoveChildByKey(2));
    EXPECT_EQ(removedB.get(), three.b);
    EXPECT_FALSE(HasDependent(*three.b, &peripheral));
    EXPECT_EQ(peripheral.GetChildElements(), (std::vector<GFilter*>{three.c}));

    // A replacement: the old child unlinked, a clone linked, the configuration rebuilt.
    const GCountedPtr heldC(three.c);
    JournalElement replacement(9, "r", &three.journal);
    replacement.SetConfiguration(ConfigurationWith(402));
    // The replacement carries a in its dependents, to show that the linked clone does not take
    // them over.
    replacement.AddDependent(three.a);
    // A non-element is refused, and c stays in place.
    EXPECT_FALSE(peripheral.ReplaceChildByKey(3, &stranger)) << "only an element replaces one";
    // c is unlinked, and a clone of the replacement is linked in its place. The clone's only
    // dependent is the peripheral, and its part 402 joins the rebuilt configuration.
    ASSERT_TRUE(peripheral.ReplaceChildByKey(3, &replacement));
    EXPECT_FALSE(HasDependent(*three.c, &peripheral));
    const std::vector<GFilter*> children = peripheral.GetChildElements();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_NE(children[0], &replacement);
    EXPECT_EQ(children[0]->GetDependents(), (std::vector<GFilter*>{&peripheral}));
    EXPECT_NE(peripheral.GetConfiguration()->FindByKey(402), nullptr);

    peripheral.RemoveAllChildren();
    EXPECT_EQ(peripheral.ChildCount(), 0u);
}

TEST(GPeripheralComposite, ChildrenLoseTheLinkWhenThePeripheralGoes) {
    Journal journal;
    auto* child = new JournalElement(1, "a", &journal);
    const GCountedPtr held(child);
    {
        // held keeps the child alive past the peripheral, so the dependents can be checked once
        // the peripheral is destroyed.
        GPeripheralComposite peripheral(5);
        peripheral.AddChild(child);
        EXPECT_TRUE(HasDependent(*child, &peripheral));
    }
    // Destroying the peripheral took it out of the child's dependents.
    EXPECT_TRUE(child->GetDependents().empty());
}

TEST(GPeripheralComposite, ACloneHasChildrenAndAConfigurationOfItsOwn) {
    Three three;
    three.a->SetConfiguration(ConfigurationWith(400));
    // The clone gets copies of the children, each with the clone as its only dependent, and a
    // configuration of its own that still carries 400.
    std::unique_ptr<MPersistentObject> made(three.peripheral.CloneTree());
    auto* clone = dynamic_cast<GPeripheralComposite*>(made.get());
    ASSERT_TRUE(clone);
    const std::vector<GFilter*> children = clone->GetChildElements();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_NE(children[0], three.a);
    EXPECT_EQ(children[0]->GetDependents(), (std::vector<GFilter*>{clone}));
    EXPECT_NE(clone->GetConfiguration(), three.peripheral.GetConfiguration());
    EXPECT_NE(clone->GetOwnConfiguration(), three.peripheral.GetOwnConfiguration());
    EXPECT_NE(clone->GetConfiguration()->FindByKey(400), nullptr);

    // Emptying the clone and clearing its configuration leave the original's four parts (own part
    // plus a, b and c) and its 400 untouched.
    clone->RemoveAllChildren();
    clone->SetConfiguration(nullptr);
    EXPECT_EQ(three.peripheral.GetConfiguration()->ChildCount(), 4u);
    EXPECT_NE(three.peripheral.GetConfiguration()->FindByKey(400), nullptr);
}

// A child that a save meets before its peripheral (something else holds it first) does not
// carry the peripheral along in its dependents: the peripheral is read where it is held, and
// links the child again.
TEST(GPeripheralComposite, AChildSavedBeforeItsPeripheralComesBackLinkedToIt) {
    Journal journal;
    MPersistentComposite store;
    auto* child = new JournalElement(1, "a", &journal);
    auto* peripheral = new GPeripheralComposite(5);
    peripheral->AddChild(child);
    // The store holds the child before the peripheral, so a save reaches the child first, and the
    // child's dependents do not bring the peripheral along.
    store.AddChild(child);
    store.AddChild(peripheral);
    // Checks that each object's byte count equals what its save writes, for this shared structure.
    expectCountsMatchSaves(store);

    for (const StreamKind& kind : allStreamKinds()) {
        SCOPED_TRACE(kind.name);
        // Errors raised during the round trip are collected, and none are expected.
        KvErrorCapture errors;
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&store)));
        auto* restored = dynamic_cast<MPersistentComposite*>(back.get());
        ASSERT_TRUE(restored);
        ASSERT_EQ(restored->ChildCount(), 2u);
        auto* restoredChild = dynamic_cast<GFilter*>(restored->ChildAt(0));
        auto* restoredPeripheral = dynamic_cast<GPeripheralComposite*>(restored->ChildAt(1));
        ASSERT_TRUE(restoredChild && restoredPeripheral);
        // The restored peripheral holds the same child object that the store restored at index 0,
        // and that child's only dependent is the peripheral.
        EXPECT_EQ(restoredPeripheral->GetChildElements(), (std::vector<GFilter*>{restoredChild}));
        EXPECT_EQ(restoredChild->GetDependents(), (std::vector<GFilter*>{restoredPeripheral}));
        EXPECT_EQ(errors.count(), 0u);
    }
}

TEST(GPeripheralComposite, StoredFormKeepsChildrenLinksAndMembers) {
    Journal journal;
    GPeripheralComposite peripheral(5);
    peripheral.SetConfiguration(ConfigurationWith(400));
    auto* child = new JournalElement(1, "a", &journal);
    child->SetConfiguration(ConfigurationWith(401));
    peripheral.AddChild(child);
    expectCountsMatchSaves(peripheral);

    // After a file round trip the child is linked again. The own part and the child's part keep
    // their order in the configuration, the states pair up as on a fresh peripheral, and no active
    // children remain.
    const std::unique_ptr<GPeripheralComposite> back = roundTrip(peripheral);
    ASSERT_TRUE(back);
    const std::vector<GFilter*> children = back->GetChildElements();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->GetDependents(), (std::vector<GFilter*>{back.get()}));
    EXPECT_NE(back->GetOwnConfiguration()->FindByKey(400), nullptr);
    EXPECT_EQ(back->GetConfiguration()->ChildAt(0), back->GetOwnConfiguration());
    EXPECT_EQ(back->GetConfiguration()->ChildAt(1), children[0]->GetConfiguration());
    EXPECT_EQ(back->GetState(), back->GetInitialState());
    EXPECT_EQ(back->GetWorkingState(), back->GetWorkingCopy());
    EXPECT_TRUE(back->GetActiveChildren().empty());

    // After the element's part, the version word: another version ends the read there.
    std::string bytes = fieldsOnFile(peripheral);
    // GFilter::storedByteCount is the size of the element's part, so the version word starts at
    // that offset. Writing 2 there makes the read stop after the element's part.
    const size_t version = peripheral.GFilter::storedByteCount();
    bytes.replace(version, 4, le32(2));
    GPeripheralComposite other(9);
    withFile(bytes, [&](KvBinaryFile& file) { other.readFieldsFromFile(file); });
    // other starts with key 9 and takes 5 from the element's part, but gets no children and no own
    // part holding 400.
    EXPECT_EQ(other.Key(), 5u);
    EXPECT_EQ(other.ChildCount(), 0u);
    EXPECT_EQ(other.GetOwnConfiguration()->FindByKey(400), nullptr);
}

} // namespace
