/*
 * Exercises the composite persistent object through a fixture tree and through byte streams built
 * by hand. The fixture's tree has two leaves with key 7, one nested and one a later sibling. That
 * lets each search, removal, replacement, collection and selection test tell a pre-order nested
 * match from a later sibling. Later tests save trees to files and streams and restore them. They
 * check that shared children come back shared, that a version mismatch leaves the children alone,
 * and that damaged or too-deeply nested input gives error texts or a shortened tree instead of a
 * broken one. Reference words are checked throughout: -1 means no holder, and each further holder
 * adds one.
 */
#include "persist/MPersistentComposite.h"
#include "kv/KvFactory.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"
#include "tests/persist/PersistTestObjects.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Yields null for a leaf, so callers can assert on the cast before using members only a composite
// has.
MPersistentComposite* compositeOf(MPersistentObject* object) {
    return dynamic_cast<MPersistentComposite*>(object);
}

// Gives the keys of the direct children in order. A non-composite argument gives an empty vector
// because the loop condition tests the cast before each step.
std::vector<uint32_t> childKeys(const MPersistentObject& composite) {
    const auto* c = dynamic_cast<const MPersistentComposite*>(&composite);
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; c && i < c->ChildCount(); ++i)
        keys.push_back(c->ChildAt(i)->Key());
    return keys;
}

// root (key 1): P (key 5, a composite holding Q with key 7), then R (key 7), then S (key 9)
// whose value tells it from the others.
class CompositeTree : public testing::Test {
protected:
    // The order of these calls fixes pre-order: root holds P, R, S, and Q sits under P, so a
    // search for key 7 reaches Q before R.
    CompositeTree() {
        root->AddChild(p);
        p->AddChild(q);
        root->AddChild(r);
        root->AddChild(s);
    }

    // The root lives through this counted holder. The raw child pointers below stay valid only
    // while their nodes stay in the tree.
    GCountedPtr held{new MPersistentComposite(1)};
    // Members are initialized in declaration order, so held already owns the root when this cast
    // reads it.
    MPersistentComposite* root = compositeOf(held.Get());
    MPersistentComposite* p = new MPersistentComposite(5);
    TestLeaf* q = new TestLeaf(7, 70);
    TestLeaf* r = new TestLeaf(7, 71);
    TestLeaf* s = new TestLeaf(9, 90);
};

// FindByKey skips the receiver, but the Ref form on a composite matches only the composite itself:
// the key-7 search leaves out null even though Q and R have that key.
TEST_F(CompositeTree, FindsTheFirstMatchInPreOrder) {
    EXPECT_EQ(root->FindByKey(7), q) << "a nested match comes before a later sibling";
    EXPECT_EQ(root->FindByKey(5), p);
    EXPECT_EQ(root->FindByKey(1), nullptr) << "the composite's own key is not searched";
    EXPECT_EQ(root->FindByKey(2), nullptr);
    EXPECT_EQ(root->FindByClassId(TestLeaf::kClassId), q);
    EXPECT_EQ(root->FindByClassId(MPersistentComposite::kClassId), p);
    // Every class is a kind of the base persistent class, so the first child in pre-order, P,
    // answers.
    EXPECT_EQ(root->FindKindOf(MPersistentObject::kClassId), p);
    TestLeaf likeR(7, 71);
    // FindEqual compares contents, not identity: likeR is a separate object equal to R, while Q
    // has a different value.
    EXPECT_EQ(root->FindEqual(&likeR), r);

    GCountedPtr out;
    root->FindByKeyRef(out, 1);
    EXPECT_EQ(out.Get(), root) << "the Ref search tests the composite itself";
    root->FindByKeyRef(out, 7);
    EXPECT_TRUE(out.IsNull());
}

TEST_F(CompositeTree, RemovesTheFirstMatchFromTheCompositeThatHoldsIt) {
    // Q is held only by P, so removal detaches Q itself with no holder left, and the unique_ptr
    // takes ownership.
    std::unique_ptr<MPersistentObject> removed(root->RemoveChildByKey(7));
    EXPECT_EQ(removed.get(), q) << "the only holder hands the child itself";
    EXPECT_EQ(removed->ReferenceWord(), -1);
    EXPECT_EQ(p->ChildCount(), 0u);
    EXPECT_EQ(childKeys(*root), (std::vector<uint32_t>{5, 7, 9})) << "R stays";

    // A missing key and a null argument both give null and leave the tree as it was.
    EXPECT_EQ(root->RemoveChildByKey(42), nullptr);
    EXPECT_EQ(root->RemoveChild(nullptr), nullptr);
    // Q has already left, so the first TestLeaf in pre-order is now R.
    std::unique_ptr<MPersistentObject> byClass(root->RemoveChildByClassId(TestLeaf::kClassId));
    EXPECT_EQ(byClass.get(), r);
    std::unique_ptr<MPersistentObject> byObject(root->RemoveChild(s));
    EXPECT_EQ(byObject.get(), s);
    EXPECT_EQ(childKeys(*root), (std::vector<uint32_t>{5}));
}

TEST_F(CompositeTree, RemovingASharedChildHandsBackACopy) {
    // A second holder lifts Q's reference word to 1. Removal from root then must not take Q from
    // the other composite, so root drops its hold and hands back a copy with the same contents and
    // serial number.
    GCountedPtr other(new MPersistentComposite(2));
    other->AddChild(q);
    ASSERT_EQ(q->ReferenceWord(), 1);

    std::unique_ptr<MPersistentObject> removed(root->RemoveChild(q));
    ASSERT_NE(removed.get(), q);
    EXPECT_TRUE(removed->IsSameContents(q));
    EXPECT_EQ(removed->SerialNumber(), q->SerialNumber());
    EXPECT_EQ(other->FindByKey(7), q) << "the child stays in the other composite";
    EXPECT_EQ(q->ReferenceWord(), 0);
    EXPECT_EQ(root->FindByKey(7), r);
}

TEST_F(CompositeTree, ReplacesWithACloneAndLeavesTheReplacementToTheCaller) {
    // LiveCount::live counts objects alive. It shows that ReplaceChild destroys the old child and
    // adds one clone, and that the replacement on the stack is never adopted.
    const int before = LiveCount::live;
    TestLeaf replacement(7, 700);
    EXPECT_TRUE(root->ReplaceChild(r, &replacement));
    // -1 shows the replacement gained no holder.
    EXPECT_EQ(replacement.ReferenceWord(), -1);
    MPersistentObject* placed = root->ChildAt(1);
    ASSERT_NE(placed, &replacement);
    EXPECT_TRUE(placed->IsSameContents(&replacement));
    EXPECT_EQ(LiveCount::live, before + 1) << "R went, its clone came";

    // Key 7 first matches Q under P in pre-order, so the clone lands there. The clone placed in
    // the previous step also has key 7 but comes later.
    EXPECT_TRUE(root->ReplaceChildByKey(7, &replacement)); // Q, nested first
    EXPECT_EQ(static_cast<TestLeaf*>(p->ChildAt(0))->value, 700);
    EXPECT_FALSE(root->ReplaceChildByKey(42, &replacement));
    // A null replacement is refused even though a match exists.
    EXPECT_FALSE(root->ReplaceChildByKey(7, nullptr));

    // Replacing P with this stack composite copies its whole subtree, which the check below shows
    // through two distinct key-4 objects.
    MPersistentComposite section(3);
    section.AddChild(new TestLeaf(4));
    EXPECT_TRUE(root->ReplaceChildKindOf(MPersistentComposite::kClassId, &section));
    EXPECT_EQ(childKeys(*root), (std::vector<uint32_t>{3, 7, 9}));
    EXPECT_NE(root->FindByKey(4), section.FindByKey(4)) << "a deep copy, not a shared one";
    // Root's first child is now the section clone holding the key-4 leaf. That leaf is the first
    // TestLeaf in pre-order, so it is replaced by a key-7 clone.
    EXPECT_TRUE(root->ReplaceChildByClassId(TestLeaf::kClassId, &replacement));
    EXPECT_EQ(childKeys(*root->ChildAt(0)), (std::vector<uint32_t>{7})) << "nested first";
}

TEST_F(CompositeTree, CollectsAndSelectsLeavesOnly) {
    MPersistentComposite into;
    // Collection adds only leaves: P is a composite, so nothing is added, though the key-7 search
    // below still descends into P to find Q.
    root->CollectByClassId(MPersistentComposite::kClassId, &into);
    EXPECT_EQ(into.ChildCount(), 0u) << "a composite child is never collected itself";
    // Returns the target so calls can chain. Matches are added in pre-order, Q then R, as the
    // tree's own objects rather than copies.
    EXPECT_EQ(root->CollectByKey(7, &into), &into);
    EXPECT_EQ(childKeys(into), (std::vector<uint32_t>{7, 7}));
    EXPECT_EQ(into.ChildAt(0), q);
    // into already holds Q and R. This call adds Q, R and S again, making five, so collection does
    // not skip objects it already holds.
    root->CollectKindOf(TestLeaf::kClassId, &into);
    EXPECT_EQ(into.ChildCount(), 5u);

    // Select gives null when no leaf matches: key 5 names only a composite, and the class id
    // matches nothing.
    EXPECT_EQ(root->SelectByKey(5), nullptr);
    EXPECT_EQ(root->SelectByClassId(0x1234), nullptr);
    // A selection is a new composite owned by the caller. Its children are the matching leaves,
    // shared with the tree.
    std::unique_ptr<MPersistentObject> selection(root->SelectByKey(7));
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->classId(), MPersistentComposite::kClassId);
    EXPECT_EQ(childKeys(*selection), (std::vector<uint32_t>{7, 7}));
    EXPECT_EQ(selection->FindByKey(7), q) << "shared with the tree";
    std::unique_ptr<MPersistentObject> kinds(root->SelectKindOf(TestLeaf::kClassId));
    EXPECT_EQ(kinds->ChildCount(), 3u);
}

TEST_F(CompositeTree, CountsChildrenAndTheTree) {
    // TreeSize counts every node including the receiver: root, P, Q, R and S make 5, and an empty
    // composite counts itself as 1.
    EXPECT_EQ(root->ChildCount(), 3u);
    EXPECT_EQ(root->TreeSize(), 5u);
    MPersistentComposite empty;
    EXPECT_EQ(empty.ChildCount(), 0u);
    EXPECT_EQ(empty.TreeSize(), 1u);
    EXPECT_EQ(empty.Capacity(), 10u);

    // Clearing sets capacity to 64, not the 10 an empty composite starts with.
    root->RemoveAllChildren();
    EXPECT_EQ(root->ChildCount(), 0u);
    EXPECT_EQ(root->Capacity(), 64u);
}

TEST_F(CompositeTree, VisitsEachEntryAndFindsTheFirstThatAnswers) {
    std::vector<uint32_t> seen;
    // The callback returns 0 for each of the three direct children, which are visited in order
    // without descending into P.
    root->ForEach(
        [](GCountedPtr& entry, void* keys) {
            static_cast<std::vector<uint32_t>*>(keys)->push_back(entry->Key());
            return 0;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<uint32_t>{5, 7, 9}));

    uint32_t wanted = 7;
    auto keyIs = [](GCountedPtr& entry, void* key) {
        return int(entry->Key() == *static_cast<uint32_t*>(key));
    };
    // FindFirst gives the first direct child for which the callback returns nonzero. Q under P is
    // not tried, so R answers.
    EXPECT_EQ(root->FindFirst(keyIs, &wanted), r) << "direct children only";
    wanted = 8;
    EXPECT_EQ(root->FindFirst(keyIs, &wanted), nullptr);
}

TEST_F(CompositeTree, CopiesShareChildrenAndClonesCopyThem) {
    // The copy constructor shares children, so P gets a second holder and a reference word of 1.
    // Key, serial and capacity are taken as they are.
    MPersistentComposite copy(*root);
    EXPECT_EQ(copy.Key(), 1u);
    EXPECT_EQ(copy.SerialNumber(), root->SerialNumber());
    EXPECT_EQ(copy.Capacity(), root->Capacity());
    EXPECT_EQ(copy.ChildAt(0), p);
    EXPECT_EQ(p->ReferenceWord(), 1);

    // duplicate also shares children, so its third child is S itself.
    std::unique_ptr<MPersistentComposite> duplicate(root->duplicate());
    EXPECT_EQ(duplicate->ChildAt(2), s);

    // CloneTree copies deeply. Each composite gets a new serial number, leaves are copies that
    // keep their serial, and the contents compare equal.
    std::unique_ptr<MPersistentObject> clone(root->CloneTree());
    auto* cloned = compositeOf(clone.get());
    ASSERT_TRUE(cloned);
    EXPECT_TRUE(cloned->IsSameContents(root));
    EXPECT_NE(cloned->SerialNumber(), root->SerialNumber());
    MPersistentObject* clonedP = cloned->ChildAt(0);
    EXPECT_NE(clonedP, p);
    EXPECT_NE(clonedP->SerialNumber(), p->SerialNumber()) << "every cloned composite is new";
    EXPECT_NE(cloned->FindByKey(7), q);
    EXPECT_EQ(cloned->FindByKey(7)->SerialNumber(), q->SerialNumber()) << "leaves are copies";
    // A reference word of 2 means three holders: root, copy and duplicate still hold P, and the
    // clone does not.
    EXPECT_EQ(p->ReferenceWord(), 2);
}

TEST_F(CompositeTree, AssignmentSharesOnlyWhenTheContentsDiffer) {
    // Assignment compares contents first. alike matches target, so target keeps its serial and its
    // own children. Root differs, so target takes root's serial and capacity and shares root's
    // children.
    MPersistentComposite target(1);
    const uint32_t serial = target.SerialNumber();
    MPersistentComposite alike(1);
    target.AddChild(new TestLeaf(3));
    alike.AddChild(new TestLeaf(3));
    target = alike;
    EXPECT_EQ(target.SerialNumber(), serial) << "nothing changes when nothing differs";
    EXPECT_NE(target.ChildAt(0), alike.ChildAt(0));

    target = *root;
    EXPECT_EQ(target.SerialNumber(), root->SerialNumber());
    EXPECT_EQ(target.ChildAt(1), r);
    EXPECT_EQ(target.Capacity(), root->Capacity());
    // Assigning target to itself must leave its three children in place.
    assignToItself(target);
    EXPECT_EQ(target.ChildCount(), 3u);
}

TEST(MPersistentComposite, ComparesClassKeysAndChildrenButNotSerialNumbers) {
    // Two builds differ only in serial numbers. IsSameContents and equals look at class, key and
    // nested children but not at serials.
    auto build = [](uint32_t key, int32_t value) {
        auto* composite = new MPersistentComposite(key);
        auto* nested = new MPersistentComposite(2);
        nested->AddChild(new TestLeaf(3, value));
        composite->AddChild(nested);
        return GCountedPtr(composite);
    };
    GCountedPtr a = build(1, 10), b = build(1, 10);
    ASSERT_NE(a->SerialNumber(), b->SerialNumber());
    EXPECT_TRUE(a->IsSameContents(b.Get()));
    EXPECT_TRUE(a->equals(b.Get()));
    // A different nested value, a different root key, fewer children, or another class each make
    // the contents differ.
    EXPECT_FALSE(a->IsSameContents(build(1, 11).Get()));
    EXPECT_FALSE(a->IsSameContents(build(4, 10).Get()));
    MPersistentComposite fewer(1);
    EXPECT_FALSE(a->IsSameContents(&fewer));
    TestLeaf leaf(1);
    EXPECT_FALSE(a->IsSameContents(&leaf));
}

TEST(MPersistentComposite, AddsFirstAndIgnoresNull) {
    // AddFirstChild inserts at the front, and null arguments to either add are ignored. Twenty
    // front insertions grow past the starting capacity of 10, and the last key added, 20, ends up
    // first.
    GCountedPtr held(new MPersistentComposite);
    held->AddChild(new TestLeaf(2));
    held->AddFirstChild(new TestLeaf(1));
    held->AddChild(nullptr);
    held->AddFirstChild(nullptr);
    EXPECT_EQ(childKeys(*held), (std::vector<uint32_t>{1, 2}));
    for (uint32_t key = 3; key <= 20; ++key)
        held->AddFirstChild(new TestLeaf(key));
    EXPECT_EQ(held->ChildCount(), 20u);
    EXPECT_EQ(compositeOf(held.Get())->ChildAt(0)->Key(), 20u);
    EXPECT_EQ(compositeOf(held.Get())->Capacity(), 74u);
}

TEST(MPersistentComposite, AnEmptyCompositeOnAFileIsExact) {
    // A key with four distinct bytes makes the little-endian order visible in the exact expected
    // bytes, where the final zero word is the child count. storedByteCount counts only the fields,
    // not the bytes saved before them.
    MPersistentComposite empty(0x11223344);
    empty.SetSerialNumber(2);
    EXPECT_EQ(hexOf(savedToFile(&empty)), "88 88 00 00 F0 02 "
                                          "01 00 00 00 44 33 22 11 02 00 00 00 "
                                          "01 00 00 00 00 00 00 00");
    EXPECT_EQ(empty.storedByteCount(), 20u);
    expectCountsMatchSaves(empty);

    // The class id registered with the factory must create a composite.
    KvCollectable* made = KvCreateFromFactory(MPersistentComposite::kClassId);
    ASSERT_TRUE(dynamic_cast<MPersistentComposite*>(made));
    delete made;
}

// A tree with nesting and a child shared by two composites.
GCountedPtr sharingTree() {
    // The shared leaf is added to both A and B, so it ends with a reference word of 1. The key-7
    // composite stays empty, giving a restore case with no children.
    auto* root = new MPersistentComposite(1);
    auto* a = new MPersistentComposite(2);
    auto* b = new MPersistentComposite(3);
    auto* shared = new TestLeaf(4, 44);
    a->AddChild(shared);
    a->AddChild(new TestFlagged(5));
    b->AddChild(new TestLeaf(6, -6));
    b->AddChild(shared);
    root->AddChild(a);
    root->AddChild(b);
    root->AddChild(new MPersistentComposite(7));
    return GCountedPtr(root);
}

TEST(MPersistentComposite, RoundTripsOnFilesAndStreamsKeepingSharing) {
    GCountedPtr tree = sharingTree();
    // Checks storedByteCount against real saves for a tree that has sharing.
    expectCountsMatchSaves(*tree);

    auto check = [&](MPersistentObject* restored) {
        ASSERT_TRUE(restored);
        // Takes ownership so each restored tree is freed when the lambda ends.
        GCountedPtr owner(restored);
        EXPECT_TRUE(restored->IsSameContents(tree.Get()));
        // Restoring keeps the stored serial numbers, unlike cloning.
        EXPECT_EQ(restored->SerialNumber(), tree->SerialNumber());
        MPersistentObject* first = restored->FindByKey(2)->FindByKey(4);
        MPersistentObject* second = restored->FindByKey(3)->FindByKey(4);
        EXPECT_EQ(first, second) << "a shared child comes back shared";
        EXPECT_EQ(first->ReferenceWord(), 1);
        // Restored composites, the empty key-7 one included, are expected to have capacity 64
        // whatever their child count.
        EXPECT_EQ(compositeOf(restored)->Capacity(), 64u);
        EXPECT_EQ(compositeOf(restored->FindByKey(7))->Capacity(), 64u);
    };

    // Restores the same tree once from the file form and once for each stream kind, with the same
    // checks each time.
    check(dynamic_cast<MPersistentObject*>(restoredFromBytes(savedToFile(tree.Get()))));
    for (const StreamKind& kind : allStreamKinds()) {
        SCOPED_TRACE(kind.name);
        check(dynamic_cast<MPersistentObject*>(kind.restore(kind.save(tree.Get()))));
    }
}

TEST(MPersistentComposite, RestoringReplacesTheChildrenUnlessTheVersionDiffers) {
    GCountedPtr tree = sharingTree();
    // fieldsOnFile gives the root's fields without what precedes them in a saved file, so
    // readFieldsFromFile can be called on an existing composite.
    const std::string fields = fieldsOnFile(*tree);

    MPersistentComposite target(9);
    target.AddChild(new TestLeaf(99));
    // A matching version replaces the old child 99 with the stored children and takes the stored
    // key.
    withFile(fields, [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_EQ(childKeys(target), (std::vector<uint32_t>{2, 3, 7}));
    EXPECT_EQ(target.Key(), 1u);

    std::string otherVersion = fields;
    // With the composite's version word changed, the base part is still read, giving key 1, but
    // the children are left as they were.
    otherVersion[12] = 2; // the composite's own version word
    MPersistentComposite kept(9);
    kept.AddChild(new TestLeaf(99));
    withFile(otherVersion, [&](KvBinaryFile& file) { kept.readFieldsFromFile(file); });
    EXPECT_EQ(childKeys(kept), (std::vector<uint32_t>{99}));
    EXPECT_EQ(kept.Key(), 1u) << "the object base part was read";
}

// The fields of a composite with the given child count and child bytes.
std::string compositeFields(uint32_t key, uint32_t count, const std::string& children) {
    // Words in order: base version 1, key, serial 1, the composite's own version 1 (the word the
    // version test alters), then the child count, then each child with its class tag.
    return le32(1) + le32(key) + le32(1) + le32(1) + le32(count) + children;
}

// A TestLeaf as it appears inside a composite: its class tag, then its words, ending with its
// value.
std::string leafBytes(uint32_t key, int32_t value) {
    return le16(TestLeaf::kClassId) + le32(1) + le32(key) + le32(1) + le32(1) +
           le32(uint32_t(value));
}

TEST(MPersistentComposite, RestoringDamagedInputGivesErrorsNotBrokenTrees) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint32_t> keys;
        std::vector<std::string> errors;
    };
    const std::string tag = le16(MPersistentComposite::kClassId);
    // Each case restores a root from hand-built bytes. keys lists the children that survive, and
    // errors the texts captured. A nil child is skipped without error. A count far above what
    // follows stops at the end of the input. A child cut short still yields a child, with key 0.
    const Case cases[] = {
        {"a child that refers to its parent", //
         kMagicBytes + tag + compositeFields(1, 2, leafBytes(2, 0) + le16(0xFFFF) + le32(1)),
         {2},
         {"[REF] Bad persistence reference"}},
        {"a child of a class that is not persistent",
         kMagicBytes + tag + compositeFields(1, 2, le16(0x8007) + leafBytes(3, 0)),
         {3},
         {"[ID] Unexpected class ID 32775; should be 751"}},
        // Whether a class is persistent is remembered per class: the answer must hold for
        // every object of it, in either order.
        {"children that are and are not persistent, in turn",
         kMagicBytes + tag +
             compositeFields(1, 4, le16(0x8007) + leafBytes(3, 0) + le16(0x8007) + leafBytes(4, 0)),
         {3, 4},
         {"[ID] Unexpected class ID 32775; should be 751",
          "[ID] Unexpected class ID 32775; should be 751"}},
        {"a child that is a collection, which goes with what it holds",
         kMagicBytes + tag +
             compositeFields(1, 2,
                             le16(0x802b) + le32(1) + le16(0x8033) + le32(0) + leafBytes(3, 0)),
         {3},
         {"[ID] Unexpected class ID 32811; should be 751"}},
        {"a nil child",
         kMagicBytes + tag + compositeFields(1, 2, le16(0xFFFF) + le32(0) + leafBytes(4, 0)),
         {4},
         {}},
        {"more children counted than stored",
         kMagicBytes + tag + compositeFields(1, 0xFFFFFFFF, leafBytes(5, 0)),
         {5},
         {}},
        {"a child cut short",
         kMagicBytes + tag + compositeFields(1, 2, leafBytes(6, 0)) + le16(TestLeaf::kClassId) +
             le32(1),
         {6, 0},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture lives for one case, so each case sees only its own error texts.
        KvErrorCapture errors;
        std::unique_ptr<KvCollectable> restored(restoredFromBytes(c.bytes));
        auto* composite = dynamic_cast<MPersistentComposite*>(restored.get());
        ASSERT_TRUE(composite);
        EXPECT_EQ(childKeys(*composite), c.keys);
        EXPECT_EQ(errors.texts(), c.errors);
    }
}

TEST(MPersistentComposite, ABackReferenceToAnotherCompositeSharesIt) {
    // root: [A, @A] - a DAG, not a cycle.
    const std::string tag = le16(MPersistentComposite::kClassId);
    // The second child refers back to the first composite, making a DAG, not a cycle. Both slots
    // must then hold one object with a reference word of 1, and no error may be reported.
    const std::string bytes =
        kMagicBytes + tag +
        compositeFields(1, 2, tag + compositeFields(2, 0, "") + le16(0xFFFF) + le32(2));
    KvErrorCapture errors;
    std::unique_ptr<KvCollectable> restored(restoredFromBytes(bytes));
    auto* root = dynamic_cast<MPersistentComposite*>(restored.get());
    ASSERT_TRUE(root);
    ASSERT_EQ(root->ChildCount(), 2u);
    EXPECT_EQ(root->ChildAt(0), root->ChildAt(1));
    EXPECT_EQ(root->ChildAt(0)->ReferenceWord(), 1);
    EXPECT_EQ(errors.count(), 0u);
}

TEST(MPersistentComposite, NestingBeyondTheLimitEndsTheRestore) {
    // Builds a chain deeper than the restore limit. Restoring keeps kMaxDepth nodes with keys 0 to
    // kMaxDepth-1, so the node with key kMaxDepth, the first past the limit, is absent.
    GCountedPtr root(new MPersistentComposite(0));
    MPersistentObject* innermost = root.Get();
    for (uint32_t depth = 1; depth <= KvRestoreTable::kMaxDepth + 10; ++depth) {
        auto* next = new MPersistentComposite(depth);
        innermost->AddChild(next);
        innermost = next;
    }
    std::unique_ptr<KvCollectable> restored(restoredFromBytes(savedToFile(root.Get())));
    auto* top = dynamic_cast<MPersistentObject*>(restored.get());
    ASSERT_TRUE(top);
    EXPECT_EQ(top->TreeSize(), KvRestoreTable::kMaxDepth);
    EXPECT_EQ(top->FindByKey(KvRestoreTable::kMaxDepth), nullptr);
}

TEST_F(CompositeTree, KeepsOnlyChildrenOfAKindInTheirOrder) {
    // KeepOnlyKindOf drops non-matching direct children in place and keeps the order. P goes with
    // Q inside it, while R, S and the new leaf stay. A second call changes nothing, and keeping
    // only composites empties root.
    root->AddChild(new TestLeaf(11, 110));
    root->KeepOnlyKindOf(TestLeaf::kClassId);
    EXPECT_EQ(childKeys(*root), (std::vector<uint32_t>{7, 9, 11}));
    root->KeepOnlyKindOf(TestLeaf::kClassId);
    EXPECT_EQ(childKeys(*root), (std::vector<uint32_t>{7, 9, 11})) << "nothing to leave out";
    root->KeepOnlyKindOf(MPersistentComposite::kClassId);
    EXPECT_EQ(root->ChildCount(), 0u);
}

} // namespace
