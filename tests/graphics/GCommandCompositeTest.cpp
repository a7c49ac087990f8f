/*
 * Tests GCommandComposite, a command that keeps an ordered list of command members. Members go in
 * at either end, and the composite turns away non-commands, null and itself while its changed word
 * records each addition and removal. Searches and tree size work over the members. A copy holds
 * the same member objects in a list of its own. Apply answers zero, OwnBorrowedData reaches nested
 * members, and a save and restore through every stream kind brings the members back with the
 * changed word cleared.
 */
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// AddFirstChild puts the page start ahead of the abort even though it was added second, and the
// additions leave the changed word at 1.
TEST(GCommandComposite, KeepsCommandsInOrderAndRefusesAnythingElse) {
    GCommandComposite composite(8);
    auto* abort = new GJobAbort(2);
    auto* page = new GPageStart(1);
    composite.AddChild(abort);
    composite.AddFirstChild(page);
    EXPECT_EQ(composite.Changed(), 1u);
    EXPECT_EQ(composite.MemberAt(0), page);
    EXPECT_EQ(composite.MemberAt(1), abort);

    // The changed word is cleared here so the refused additions below can be seen to leave it at
    // 0.
    composite.SetChanged(0);
    bool deleted = false;
    // The flag is set when the object is destroyed, so a refused object is deleted by the
    // composite and the caller must not use it after the call.
    composite.AddChild(new NotAnAttribute(deleted));
    EXPECT_TRUE(deleted) << "only commands are members";
    composite.AddChild(new GValueAttribute(1, 1));
    composite.AddFirstChild(nullptr);
    composite.AddChild(&composite);
    EXPECT_EQ(composite.ChildCount(), 2u);
    EXPECT_EQ(composite.Changed(), 0u);

    // The searches see the members, not the composite.
    EXPECT_EQ(composite.FindByClassId(GJobAbort::kClassId), abort);
    // Key 8 belongs to the composite itself, so the search finds nothing among the members.
    EXPECT_EQ(composite.FindByKey(8), nullptr);
    // Three counts the composite and its two members.
    EXPECT_EQ(composite.TreeSize(), 3u);
    EXPECT_NE(composite.AsComposite(), nullptr);

    // The removed member passes to the caller, who deletes it, and the removal sets the changed
    // word again.
    std::unique_ptr<MPersistentObject> removed(composite.RemoveChildByClassId(GJobAbort::kClassId));
    EXPECT_EQ(removed.get(), abort);
    EXPECT_EQ(composite.Changed(), 1u);
}

TEST(GCommandComposite, CopiesShareTheMembersNotTheList) {
    bool deleted = false;
    GCommandComposite source;
    auto* member = new GNullCommand(new TrackedValue(1, 1, deleted), 4);
    source.AddChild(member);
    source.AddChild(new GJobAbort);

    auto copy = std::unique_ptr<GCommandComposite>(source.duplicate());
    EXPECT_EQ(copy->MemberAt(0), member);
    // The copy's member is also the source's, so the copy answers a new object rather than the one
    // both lists hold, and only the copy's list shrinks.
    std::unique_ptr<MPersistentObject> taken(copy->RemoveChildByKey(4));
    EXPECT_NE(taken.get(), member) << "the source still holds it: the copy hands out a copy";
    EXPECT_EQ(copy->ChildCount(), 1u);
    EXPECT_EQ(source.ChildCount(), 2u);
    EXPECT_EQ(source.MemberAt(0), member);
    // Dropping the handed-out object and the whole copy leaves the tracked body alive, because the
    // source's member still holds it.
    taken.reset();
    copy.reset();
    EXPECT_FALSE(deleted);
}

TEST(GCommandComposite, ApplyAnswersZeroWhateverTheVisitor) {
    GCommandComposite composite;
    composite.AddChild(new GJobAbort);
    // A null visitor is accepted, and the composite does not visit its members through Apply.
    EXPECT_EQ(composite.Apply(nullptr), 0);
}

TEST(GCommandComposite, PassesOwnBorrowedDataToEveryMember) {
    const char bytes[] = "ESC";
    GCommandComposite outer;
    auto* inner = new GCommandComposite;
    auto* passThrough = new GPassThroughCommand(bytes, 3, 767, 0);
    inner->AddChild(passThrough);
    outer.AddChild(inner);
    // Called on the outer composite, it reaches the pass-through two levels down.
    outer.OwnBorrowedData();
    // A pass-through command keeps its borrowed bytes: only graphics copy theirs here.
    EXPECT_FALSE(passThrough->OwnsData());
    EXPECT_EQ(passThrough->GetData(), reinterpret_cast<const BYTE*>(bytes));
}

TEST(GCommandComposite, RestoresItsMembersWithTheChangedWordCleared) {
    // The composite gets a body attribute and key 9, and the two additions set its changed word to
    // 1.
    GCommandComposite composite(new GValueAttribute(5, 244), 9);
    auto* inner = new GCommandComposite;
    inner->AddChild(new GPageEnd);
    composite.AddChild(new GPageStart);
    composite.AddChild(inner);
    ASSERT_EQ(composite.Changed(), 1u);
    expectCountsMatchSaves(composite);

    // The restored composite compares equal although its changed word differs, so equality leaves
    // that word out.
    const std::unique_ptr<GCommandComposite> restored = roundTrip(composite);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->Changed(), 0u);
    EXPECT_TRUE(restored->equals(&composite));
    ASSERT_EQ(restored->ChildCount(), 2u);
    EXPECT_EQ(restored->MemberAt(1)->ChildCount(), 1u) << "a composite member is a member";

    // Each stream kind too.
    for (const StreamKind& kind : allStreamKinds()) {
        SCOPED_TRACE(kind.name);
        // Each stream kind saves the composite and restores it from its own output.
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&composite)));
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->equals(&composite));
    }
}

TEST(GCommandComposite, IteratesItsMembers) {
    GCommandComposite composite;
    auto* first = new GPageStart;
    composite.AddChild(first);
    composite.AddChild(new GPageEnd);
    std::unique_ptr<MChildIterator> members(composite.NewChildIterator());
    // Advance must come before Current, and the third Advance fails after the two members.
    ASSERT_TRUE(members->Advance());
    EXPECT_EQ(members->Current(), first);
    ASSERT_TRUE(members->Advance());
    EXPECT_FALSE(members->Advance());
}

} // namespace
