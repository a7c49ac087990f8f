/*
 * Tests GAttributeComposite, a persistent composite that holds attribute children through counted
 * pointers. It covers what AddChild takes, refuses and deletes, depth-first search, removal and
 * replacement, visiting changed children, deep copies, merging, comparison, selection, iteration
 * and the saved forms. A raw pointer handed to AddChild becomes the composite's to keep or delete,
 * while a GCountedPtr held elsewhere counts as another holder. By these tests ReferenceWord reads
 * 0 with one holder and -1 with none. The AttributeTree fixture builds one small tree that most
 * tests search, change or save.
 */
#include "model/GAttributeComposite.h"
#include "model/GDisplayString.h"
#include "model/GEnumAttribute.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"
#include "persist/MPersistentComposite.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// dynamic_cast answers null for any object that is not an attribute composite, and the tests check
// for that null.
GAttributeComposite* compositeOf(MPersistentObject* object) {
    return dynamic_cast<GAttributeComposite*>(object);
}

// Only direct children are listed, in index order.
std::vector<uint32_t> childKeys(const GAttributeComposite& composite) {
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < composite.ChildCount(); ++i)
        keys.push_back(composite.ChildAt(i)->Key());
    return keys;
}

// root (key 1): nested (key 5, holding first7 with key 7), then second7 (key 7), then text
// (key 9).
class AttributeTree : public testing::Test {
protected:
    // The member initializers create the children bare, and they are linked here. After AddChild
    // each child is held by its composite, so the fixture deletes none of them itself.
    AttributeTree() {
        root->AddChild(nested);
        nested->AddChild(first7);
        root->AddChild(second7);
        root->AddChild(text);
    }

    // held is declared before root because root is read from it, and members initialize in
    // declaration order. held keeps the whole tree alive until the fixture ends.
    GCountedPtr held{new GAttributeComposite(1)};
    GAttributeComposite* root = compositeOf(held.Get());
    GAttributeComposite* nested = new GAttributeComposite(5);
    GValueAttribute* first7 = new GValueAttribute(70, 7);
    GValueAttribute* second7 = new GValueAttribute(71, 7);
    GStringAttribute* text = new GStringAttribute("nine", 9);
};

TEST(GAttributeComposite, AcceptsAttributesAndDeletesAnythingElse) {
    GAttributeComposite composite(3);
    EXPECT_EQ(composite.Capacity(), GAttributeComposite::kInitialCapacity);

    // A null child is ignored, and a value attribute and a nested attribute composite are both
    // taken; anything else is refused.
    composite.AddChild(nullptr);
    composite.AddChild(new GValueAttribute(1, 10));
    composite.AddChild(new GAttributeComposite(11));
    bool deleted = false;
    composite.AddChild(new NotAnAttribute(deleted, 12));
    EXPECT_TRUE(deleted) << "a refused object is the composite's to delete";
    // Neither a plain persistent composite nor a display string is an attribute, so both are
    // refused too.
    composite.AddChild(new MPersistentComposite(13));
    composite.AddChild(new GDisplayString(1, "no attribute", nullptr));
    EXPECT_EQ(childKeys(composite), (std::vector<uint32_t>{10, 11}));

    // A non-attribute that someone else still holds is refused without being deleted.
    bool sharedDeleted = false;
    GCountedPtr shared(new NotAnAttribute(sharedDeleted, 14));
    composite.AddChild(shared.Get());
    EXPECT_FALSE(sharedDeleted);
    // The refusal leaves the shared pointer's count as it was, at one holder.
    EXPECT_EQ(shared->ReferenceWord(), 0);
    EXPECT_EQ(composite.ChildCount(), 2u);
}

TEST(GAttributeComposite, AnOwnedChildIsKeptOrGoesWithTheRefusal) {
    GAttributeComposite composite(3);
    auto kept = std::make_unique<GValueAttribute>(1, 10);
    const GValueAttribute* keptAddress = kept.get();
    composite.AddChild(std::move(kept));
    EXPECT_EQ(childKeys(composite), (std::vector<uint32_t>{10}));
    EXPECT_EQ(composite.FindByKey(10), keptAddress);
    EXPECT_EQ(keptAddress->ReferenceWord(), 0) << "the composite's reference alone";

    bool refused = false;
    composite.AddChild(std::make_unique<NotAnAttribute>(refused, 12));
    EXPECT_TRUE(refused);
    bool toLeaf = false;
    GValueAttribute leaf(5, 5);
    leaf.AddChild(std::make_unique<NotAnAttribute>(toLeaf, 13));
    EXPECT_TRUE(toLeaf) << "a leaf takes nothing, and the object does not leak";
}

// An owned child skips the count's rise and fall, not the rules of the composite it joins.
TEST(GAttributeComposite, AnOwnedChildPassesTheRulesOfEachComposite) {
    GState state(keys::kElementState);
    // GState keeps one child per key: a new child with a key already taken replaces the old one at
    // its index, and a child equal to one already held is dropped.
    state.AddChild(std::make_unique<GValueAttribute>(1, 10));
    state.AddChild(std::make_unique<GValueAttribute>(2, 11));
    auto replacement = std::make_unique<GValueAttribute>(5, 10);
    const GValueAttribute* replacementAddress = replacement.get();
    state.AddChild(std::move(replacement));
    state.AddChild(std::make_unique<GValueAttribute>(2, 11)); // the same: dropped
    bool refused = false;
    state.AddChild(std::make_unique<NotAnAttribute>(refused, 12));
    EXPECT_TRUE(refused);
    EXPECT_EQ(childKeys(state), (std::vector<uint32_t>{10, 11}));
    EXPECT_EQ(state.FindByKey(10), replacementAddress) << "the same key takes the old place";
    EXPECT_EQ(replacementAddress->ReferenceWord(), 0);

    GEnumAttribute options(20);
    auto first = std::make_unique<GValueAttribute>(1, 21);
    const GValueAttribute* firstAddress = first.get();
    options.AddChild(std::move(first));
    // The string attribute, of another class, is dropped, as is the option equal to one already
    // held, which leaves keys 21 and 23.
    options.AddChild(std::make_unique<GStringAttribute>("another class", 22));
    options.AddChild(std::make_unique<GValueAttribute>(1, 21)); // equal to an option
    options.AddChild(std::make_unique<GValueAttribute>(2, 23));
    EXPECT_EQ(childKeys(options), (std::vector<uint32_t>{21, 23}));
    EXPECT_EQ(options.GetSelected(), firstAddress) << "the first option taken is selected";

    // An attribute composite takes no first child, and the one offered does not leak.
    GAttributeComposite composite(30);
    composite.AddChild(std::make_unique<GValueAttribute>(1, 31));
    bool notFirst = false;
    composite.AddFirstChild(std::make_unique<NotAnAttribute>(notFirst, 32));
    // No first child is taken at all, not even an attribute.
    composite.AddFirstChild(std::make_unique<GValueAttribute>(1, 33));
    EXPECT_TRUE(notFirst);
    EXPECT_EQ(childKeys(composite), (std::vector<uint32_t>{31}));
}

TEST(MClassCast, AnswersTheObjectAsTheClassItAnswersFor) {
    GState state(243);
    MPersistentObject* object = &state;
    // The cast succeeds for the object's own class and its bases, and gives null for an unrelated
    // class or a null pointer.
    EXPECT_EQ(MClassCast<GAttributeComposite>(object), &state);
    EXPECT_EQ(MClassCast<MFlaggedObject>(object), &state);
    EXPECT_EQ(MClassCast<GEnumAttribute>(object), nullptr);
    EXPECT_EQ(MClassCast<GState>(static_cast<MPersistentObject*>(nullptr)), nullptr);

    std::unique_ptr<MPersistentObject> owned = std::make_unique<GValueAttribute>(1, 10);
    // The unique_ptr form moves ownership only when the cast succeeds; a failed cast leaves the
    // source still holding the object.
    EXPECT_EQ(MClassCast<GStringAttribute>(owned), nullptr);
    ASSERT_NE(owned, nullptr) << "an object of another class stays where it was";
    std::unique_ptr<GValueAttribute> value = MClassCast<GValueAttribute>(owned);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetValue(), 1);
    EXPECT_EQ(owned, nullptr);
}

TEST_F(AttributeTree, SearchesDepthFirstAndNeverTestsItself) {
    EXPECT_EQ(root->FindByKey(7), first7) << "the first child's subtree comes before the second";
    EXPECT_EQ(root->FindByKey(5), nested);
    // The root never tests itself, so its own key 1 finds nothing.
    EXPECT_EQ(root->FindByKey(1), nullptr);
    EXPECT_EQ(root->FindByKey(2), nullptr);
    EXPECT_EQ(root->FindByClassId(GStringAttribute::kClassId), text);
    EXPECT_EQ(root->FindByClassId(GValueAttribute::kClassId), first7);
    EXPECT_EQ(root->FindKindOf(MFlaggedObject::kClassId), nested);
    const GValueAttribute likeSecond(71, 7);
    EXPECT_EQ(root->FindEqual(&likeSecond), second7);
    EXPECT_EQ(root->FindEqual(nested), nested) << "a composite child is found by identity";
    const GAttributeComposite likeNested(5);
    EXPECT_EQ(root->FindEqual(&likeNested), nullptr);
    // TreeSize counts the root as well as its four descendants.
    EXPECT_EQ(root->TreeSize(), 5u);
    EXPECT_EQ(root->AsComposite(), root);
}

TEST_F(AttributeTree, RemovalsHandBackTheChildOrACopyWhileShared) {
    GAttributeComposite other(2);
    // Adding second7 to another composite makes it shared, which changes what RemoveChild hands
    // back.
    other.AddChild(second7);

    // The caller owns what comes back and must delete it.
    MPersistentObject* removed = root->RemoveChild(second7);
    ASSERT_NE(removed, nullptr);
    EXPECT_NE(removed, second7) << "still held by the other composite: a copy comes back";
    EXPECT_TRUE(removed->IsSameContents(second7));
    EXPECT_EQ(other.ChildAt(0), second7);
    EXPECT_EQ(childKeys(*root), (std::vector<uint32_t>{5, 9}));
    delete removed;

    // Key 7 is first found inside the nested composite, so first7 is the child removed.
    std::unique_ptr<MPersistentObject> byKey(root->RemoveChildByKey(7));
    EXPECT_EQ(byKey.get(), first7) << "the only holder hands the object itself";
    EXPECT_EQ(byKey->ReferenceWord(), -1);
    EXPECT_EQ(nested->ChildCount(), 0u);

    std::unique_ptr<MPersistentObject> byClass(
        root->RemoveChildByClassId(GStringAttribute::kClassId));
    EXPECT_EQ(byClass.get(), text);
    EXPECT_EQ(root->RemoveChildByKey(42), nullptr);
    EXPECT_EQ(childKeys(*root), (std::vector<uint32_t>{5}));
}

TEST_F(AttributeTree, ReplacementsKeepADeepCopyAtTheSameIndex) {
    const GValueAttribute replacement(99, 7);
    EXPECT_TRUE(root->ReplaceChildByKey(7, &replacement));
    MPersistentObject* stored = nested->ChildAt(0);
    EXPECT_NE(stored, &replacement);
    EXPECT_TRUE(stored->IsSameContents(&replacement))
        << "the nested match is replaced first, where FindByKey finds it";
    EXPECT_EQ(root->ChildAt(1), second7);

    const GStringAttribute newText("ten", 10);
    EXPECT_TRUE(root->ReplaceChild(text, &newText));
    EXPECT_EQ(childKeys(*root), (std::vector<uint32_t>{5, 7, 10}));
    // ReplaceChildKindOf replaces the first child of the given kind with another copy of newText;
    // here that child is the nested composite at index 0.
    EXPECT_TRUE(root->ReplaceChildKindOf(GAttributeComposite::kClassId, &newText));
    EXPECT_EQ(childKeys(*root), (std::vector<uint32_t>{10, 7, 10}));
    // No child of that class is in the tree, and a null replacement is refused.
    EXPECT_FALSE(root->ReplaceChildByClassId(GRangeAttribute::kClassId, &newText));
    EXPECT_FALSE(root->ReplaceChildByKey(10, nullptr));
}

TEST_F(AttributeTree, AppliesOnlyChangedChildrenAndClearsItsOwnFlag) {
    RecordingVisitor visitor;
    // The visitor answers 4 for key 7; by the expectations, the other visit's answer is 0.
    visitor.answers = {{7, 4}};
    // GValueAttribute::SetFlag sets the value; the changed flag is the flagged object's.
    second7->MFlaggedObject::SetFlag(0);
    // The nested composite applies its own changed children.
    EXPECT_EQ(root->Apply(&visitor), 4) << "the last non-zero answer wins";
    // second7 was marked unchanged, so only first7 and text are visited.
    EXPECT_EQ(visitor.visits,
              (std::vector<RecordingVisitor::Visit>{{"VisitValueAttribute", first7},
                                                    {"VisitStringAttribute", text}}));
    EXPECT_EQ(root->Flag(), 0);
    EXPECT_EQ(nested->Flag(), 0) << "a composite child clears its own flag";
    EXPECT_EQ(first7->Flag(), 1) << "leaves keep the flag their own Apply leaves";
    EXPECT_EQ(text->Flag(), 1);

    visitor.visits.clear();
    // MarkAllUnchanged clears the flags of the root's direct children. Apply now skips the nested
    // composite and never reaches first7, whose flag stays 1.
    root->MarkAllUnchanged();
    EXPECT_EQ(root->Apply(&visitor), 0);
    EXPECT_TRUE(visitor.visits.empty());
    EXPECT_EQ(first7->Flag(), 1) << "marking reaches the direct children only";

    root->MarkAllChanged();
    EXPECT_EQ(root->Flag(), 1);
    EXPECT_EQ(second7->Flag(), 1);
    EXPECT_EQ(nested->Flag(), 1);

    // An empty composite visits nothing, answers 0 and ends with its flag cleared.
    GAttributeComposite empty;
    EXPECT_EQ(empty.Apply(&visitor), 0);
    EXPECT_EQ(empty.Flag(), 0);
}

// An attribute composite restored from a store that holds a display string before a value
// attribute of 8: a stored composite may hold any persistent object, the restore does not
// filter.
std::unique_ptr<KvCollectable> RestoredWithADisplayString() {
    // A plain persistent composite takes the display string that an attribute composite would
    // refuse, so the saved bytes can hold it.
    MPersistentComposite stored(1);
    stored.AddChild(new GDisplayString(1, "label", nullptr));
    stored.AddChild(new GValueAttribute(3, 8));
    std::string bytes = savedToFile(&stored);
    // Overwriting the class id word at offset 4 makes the restore build an attribute composite
    // from these bytes.
    bytes.replace(4, 2, le16(GAttributeComposite::kClassId));
    // The attribute part is one version word and a flag longer than the object base's.
    bytes.insert(4 + 2 + 12, le32(1) + le32(1));
    return std::unique_ptr<KvCollectable>(restoredFromBytes(bytes));
}

TEST(GAttributeComposite, ApplySkipsRestoredChildrenThatAreNoAttributes) {
    const std::unique_ptr<KvCollectable> restored = RestoredWithADisplayString();
    auto* composite = dynamic_cast<GAttributeComposite*>(restored.get());
    ASSERT_NE(composite, nullptr);
    ASSERT_EQ(composite->ChildCount(), 2u);

    RecordingVisitor visitor;
    visitor.answers = {{8, 6}};
    // Only the value attribute with key 8 is visited, and its answer 6 comes back; the display
    // string is skipped.
    EXPECT_EQ(composite->Apply(&visitor), 6);
    EXPECT_EQ(visitor.visits.size(), 1u);
    composite->MarkAllUnchanged();
    EXPECT_EQ(composite->Apply(&visitor), 0);

    // A selection collects into an attribute composite, which refuses the display string:
    // the refusal must leave the child it shares with this composite alone.
    EXPECT_EQ(composite->SelectByClassId(GDisplayString::kClassId), nullptr);
    ASSERT_EQ(composite->ChildCount(), 2u);
    // The display string stays with this composite alone, its count back at one holder.
    EXPECT_EQ(composite->ChildAt(0)->ReferenceWord(), 0);
    EXPECT_EQ(composite->ChildAt(0)->classId(), GDisplayString::kClassId);
}

// A deep copy of an attribute composite holds a copy of each child, nested composites
// copied deep, in order, with their flags; a restored child that is no attribute is left out,
// as AddChild leaves it out.
TEST(GAttributeComposite, ACopyHoldsACopyOfEveryAttribute) {
    const std::unique_ptr<KvCollectable> restored = RestoredWithADisplayString();
    auto* composite = dynamic_cast<GAttributeComposite*>(restored.get());
    ASSERT_NE(composite, nullptr);
    // A nested composite with an unchanged child, and an enum attribute with one option, give the
    // copy deep parts to check.
    auto* nested = new GAttributeComposite(9);
    auto* unchanged = new GValueAttribute(4, 10);
    unchanged->MFlaggedObject::SetFlag(0);
    nested->AddChild(unchanged);
    composite->AddChild(nested);
    auto* options = new GEnumAttribute(11);
    options->AddChild(new GValueAttribute(5, 12));
    composite->AddChild(options);

    // The composite's own CloneTree and the base version, called directly, are both checked and
    // give the same deep copy.
    const std::unique_ptr<MPersistentObject> copies[] = {
        std::unique_ptr<MPersistentObject>(composite->CloneTree()),
        std::unique_ptr<MPersistentObject>(composite->MPersistentObject::CloneTree())};
    for (const std::unique_ptr<MPersistentObject>& copy : copies) {
        auto* copied = compositeOf(copy.get());
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->classId(), GAttributeComposite::kClassId);
        EXPECT_EQ(copied->Key(), composite->Key());
        ASSERT_EQ(copied->ChildCount(), 3u);
        // The display string is left out, so the value attribute with key 8 comes first in the
        // copy.
        EXPECT_EQ(copied->ChildAt(0)->Key(), 8u);
        EXPECT_NE(copied->ChildAt(0), composite->ChildAt(1)) << "a copy, not shared";
        // A copied leaf keeps its serial number, while the copy of the nested composite gets a new
        // one.
        EXPECT_EQ(copied->ChildAt(0)->SerialNumber(), composite->ChildAt(1)->SerialNumber());
        auto* nestedCopy = compositeOf(copied->ChildAt(1));
        ASSERT_NE(nestedCopy, nullptr);
        EXPECT_NE(nestedCopy, nested);
        EXPECT_NE(nestedCopy->SerialNumber(), nested->SerialNumber());
        ASSERT_EQ(nestedCopy->ChildCount(), 1u);
        EXPECT_EQ(static_cast<MFlaggedObject*>(nestedCopy->ChildAt(0))->Flag(), unchanged->Flag());
        EXPECT_EQ(copied->ChildAt(2)->classId(), GEnumAttribute::kClassId);
        EXPECT_EQ(copied->ChildAt(2)->ChildCount(), 1u);
        EXPECT_TRUE(copied->IsSameContents(copies[1].get()));
    }
}

TEST_F(AttributeTree, MergesDuplicatesOfAnotherCompositesChildren) {
    GAttributeComposite sameKey(1);
    auto* incoming = new GValueAttribute(5, 20);
    sameKey.AddChild(incoming);
    // The other composite has the root's key 1, so its children are merged in: a copy of each is
    // added.
    EXPECT_EQ(root->AssignIfChanged(&sameKey), 1);
    EXPECT_EQ(childKeys(*root), (std::vector<uint32_t>{5, 7, 9, 20}));
    EXPECT_NE(root->ChildAt(3), incoming) << "a duplicate is added";
    EXPECT_EQ(sameKey.ChildCount(), 1u);
    EXPECT_EQ(incoming->ReferenceWord(), 0) << "the other composite is left as it was";

    GAttributeComposite otherKey(2);
    otherKey.AddChild(new GValueAttribute(6, 21));
    // With a different key, the other composite is added whole, as a copy, and becomes one child
    // with key 2.
    EXPECT_EQ(root->AssignIfChanged(&otherKey), 1);
    ASSERT_EQ(childKeys(*root), (std::vector<uint32_t>{5, 7, 9, 20, 2}));
    EXPECT_TRUE(root->ChildAt(4)->IsSameContents(&otherKey)) << "taken whole, as one child";

    const GValueAttribute single(1, 1);
    root->AssignIfChanged(&single);
    EXPECT_EQ(root->ChildCount(), 6u) << "a leaf with the composite's key is one child too";
    // A null source changes nothing and answers 0.
    EXPECT_EQ(root->AssignIfChanged(nullptr), 0);

    GAttributeComposite self(4);
    self.AddChild(new GValueAttribute(1, 30));
    // Merging a composite into itself takes only the children it had at the start, so the copy of
    // key 30 is not merged again.
    self.AssignIfChanged(&self);
    EXPECT_EQ(childKeys(self), (std::vector<uint32_t>{30, 30})) << "merged into itself once";
}

TEST_F(AttributeTree, ComparesKeysAndChildrenButNotFlags) {
    // duplicate makes a shallow copy with the same children, capacity and serial number.
    std::unique_ptr<GAttributeComposite> copy(root->duplicate());
    EXPECT_EQ(copy->ChildAt(0), nested) << "a duplicate shares the children";
    EXPECT_EQ(copy->Capacity(), root->Capacity());
    EXPECT_EQ(copy->SerialNumber(), root->SerialNumber());
    // Flags are left out of the comparison, so clearing the copy's flag keeps the two equal.
    copy->SetFlag(0);
    EXPECT_TRUE(root->IsSameContents(copy.get()));

    GAttributeComposite lookalike(1);
    lookalike.AddChild(new GAttributeComposite(5));
    compositeOf(lookalike.ChildAt(0))->AddChild(new GValueAttribute(70, 7));
    lookalike.AddChild(new GValueAttribute(71, 7));
    lookalike.AddChild(new GStringAttribute("nine", 9));
    // A tree built separately with the same keys, values and text compares the same, through both
    // IsSameContents and equals.
    EXPECT_TRUE(root->IsSameContents(&lookalike));
    EXPECT_TRUE(root->equals(&lookalike));
    // Changing one value deep in the tree is enough for Differs.
    second7->SetValue(72);
    EXPECT_TRUE(root->Differs(&lookalike));

    const GAttributeComposite otherKey(2);
    EXPECT_FALSE(root->IsSameContents(&otherKey));
    EXPECT_FALSE(otherKey.IsSameContents(nullptr));
}

TEST_F(AttributeTree, SelectsIntoANewCompositeOrNothing) {
    // The selection is a new composite holding every child with key 7 anywhere in the tree: first7
    // from the nested composite, then second7.
    std::unique_ptr<MPersistentObject> selection(root->SelectByKey(7));
    auto* selected = compositeOf(selection.get());
    ASSERT_NE(selected, nullptr);
    ASSERT_EQ(selected->ChildCount(), 2u);
    EXPECT_EQ(selected->ChildAt(0), first7) << "the matches are shared, not copied";
    EXPECT_EQ(selected->ChildAt(1), second7);

    // With no match the answer is null rather than an empty composite.
    EXPECT_EQ(root->SelectByKey(42), nullptr);
    EXPECT_EQ(root->SelectByClassId(GRangeAttribute::kClassId), nullptr);
    std::unique_ptr<MPersistentObject> strings(root->SelectKindOf(GStringAttribute::kClassId));
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->ChildCount(), 1u);
}

TEST_F(AttributeTree, WalksItsEntriesWithAFunction) {
    std::vector<uint32_t> seen;
    // ForEach calls the function with each direct child's entry and the argument, so the nested
    // first7 is not reached.
    root->ForEach(
        [](GCountedPtr& entry, void* argument) {
            static_cast<std::vector<uint32_t>*>(argument)->push_back(entry->Key());
            return 0;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<uint32_t>{5, 7, 9}));
    uint32_t wanted = 9;
    // FindFirst answers the first entry for which the function returns non-zero.
    EXPECT_EQ(root->FindFirst([](GCountedPtr& entry,
                                 void* key) { return int(entry->Key() == *(uint32_t*)key); },
                              &wanted),
              text);
}

TEST_F(AttributeTree, SavesAndRestoresItsChildrenInEveryForm) {
    auto* other = new GAttributeComposite(2);
    other->AddChild(second7);
    root->AddChild(other); // a nested composite that shares a child with the root

    expectCountsMatchSaves(*root);
    // After the flagged part come the composite's version word, 1, and a count that matches its
    // four children.
    EXPECT_EQ(fieldsOnFile(*root).substr(0, 28), flaggedPart(*root) + le32(1) + le32(4));

    std::unique_ptr<GAttributeComposite> restored = roundTrip(*root);
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->IsSameContents(root));
    // A restored composite has the capacity of an emptied GCountedPtrVector rather than the
    // initial capacity.
    EXPECT_EQ(restored->Capacity(), GCountedPtrVector::kEmptiedCapacity);
    auto* restoredOther = compositeOf(restored->ChildAt(3));
    ASSERT_NE(restoredOther, nullptr);
    // A child shared in the saved tree comes back as one object held in both places.
    EXPECT_EQ(restoredOther->ChildAt(0), restored->ChildAt(1)) << "shared children stay shared";

    // Each stream kind saves and restores the root, and the result must equal the root.
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(root)));
        EXPECT_TRUE(root->equals(back.get())) << kind.name;
    }
}

TEST_F(AttributeTree, ARestoreOfAnotherVersionKeepsTheChildren) {
    const GAttributeComposite empty(1);
    std::string bytes = fieldsOnFile(empty);
    // The root reads a stored form whose version word is 2 instead of 1, and that read leaves the
    // children it already holds in place.
    bytes.replace(20, 4, le32(2)); // the composite's version word
    withFile(bytes, [this](KvBinaryFile& file) { root->readFieldsFromFile(file); });
    EXPECT_EQ(childKeys(*root), (std::vector<uint32_t>{5, 7, 9}));

    // RemoveAllChildren empties the root and drops its capacity to the emptied capacity.
    root->RemoveAllChildren();
    EXPECT_EQ(root->ChildCount(), 0u);
    EXPECT_EQ(root->Capacity(), GCountedPtrVector::kEmptiedCapacity);
}

} // namespace
