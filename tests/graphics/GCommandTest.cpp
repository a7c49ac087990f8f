/*
 * Tests the behaviour every GCommand kind shares. A command's body is a counted persistent object
 * that copies and assignments share; it is freed only when its last holder lets it go. Equality
 * looks at the kind, the key and the bodies. Releasing, replacing and storing a body are covered,
 * including two commands in one save that come back sharing a body. A table drives each kind
 * through its class ids, visitor dispatch, factory creation and copying, and a last test checks
 * that each kind counts exactly the bytes its save writes.
 */
#include "graphics/GCommand.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "kv/KvFactory.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"
#include "tests/graphics/CommandTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(GCommand, CopiesShareTheBodyUntilTheLastOneGoes) {
    bool deleted = false;
    // The tracked value sets the flag when it is destroyed, which shows when the shared body
    // really goes.
    auto source = std::make_unique<GNullCommand>(new TrackedValue(3, 258, deleted), 77);
    auto copy = std::unique_ptr<GNullCommand>(static_cast<GNullCommand*>(source->duplicate()));

    EXPECT_EQ(copy->GetBody(), source->GetBody());
    // A change made through the copy shows through the source, so both point to one body object.
    static_cast<GValueAttribute*>(copy->GetBody())->SetValue(9);
    EXPECT_EQ(static_cast<GValueAttribute*>(source->GetBody())->GetValue(), 9);

    // The copy starts with key 0 and a serial number of its own, although it shares the body.
    EXPECT_EQ(copy->Key(), 0u) << "the source's key is not copied";
    EXPECT_NE(copy->SerialNumber(), source->SerialNumber());

    source.reset();
    EXPECT_FALSE(deleted) << "the copy still holds the body";
    copy.reset();
    EXPECT_TRUE(deleted);
}

TEST(GCommand, AssignmentSharesTheOtherBodyAndKeepsItsOwnKey) {
    bool oldDeleted = false;
    GNullCommand target(new TrackedValue(1, 1, oldDeleted), 5);
    const GNullCommand source(new GValueAttribute(2, 2), 6);
    // Assignment through the base class drops the target's old body, which no other holder keeps,
    // so it is deleted at once. The target then holds the source's body and keeps its own key 5.
    static_cast<GCommand&>(target) = source;
    EXPECT_TRUE(oldDeleted);
    EXPECT_EQ(target.GetBody(), source.GetBody());
    EXPECT_EQ(target.Key(), 5u);
}

TEST(GCommand, EqualityComparesKindKeyAndBodies) {
    GValueAttribute* shared = new GValueAttribute(1, 260);
    // The holder keeps the shared body alive across the table, so the "same body" case can hand it
    // to two commands.
    const GCountedPtr holder(shared);
    struct Case {
        const char* name;
        std::function<GCommand*()> a;
        std::function<GCommand*()> b;
        bool equal;
    };
    // The table compares bodies by value: equal values count as equal, and so does one object held
    // by both sides.
    const std::vector<Case> cases = {
        {"same kind and key, no bodies", [] { return new GNullCommand(4); },
         [] { return new GNullCommand(4); }, true},
        {"other keys", [] { return new GNullCommand(4); }, [] { return new GNullCommand(5); },
         false},
        {"other kinds", [] { return new GNullCommand(4); }, [] { return new GJobAbort(4); }, false},
        {"equal bodies", [] { return new GNullCommand(new GValueAttribute(1, 260), 4); },
         [] { return new GNullCommand(new GValueAttribute(1, 260), 4); }, true},
        {"other bodies", [] { return new GNullCommand(new GValueAttribute(1, 260), 4); },
         [] { return new GNullCommand(new GValueAttribute(2, 260), 4); }, false},
        {"the same body", [&] { return new GNullCommand(shared, 4); },
         [&] { return new GNullCommand(shared, 4); }, true},
        {"a body on one side only", [] { return new GNullCommand(new GValueAttribute(1, 1), 4); },
         [] { return new GNullCommand(4); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<GCommand> a(c.a());
        const std::unique_ptr<GCommand> b(c.b());
        // Each pair is checked both ways, so equals must give the same answer from either side,
        // including when only one side has a body.
        EXPECT_EQ(a->equals(b.get()), c.equal);
        EXPECT_EQ(b->equals(a.get()), c.equal);
    }
}

TEST(GCommand, ReleaseBodyHandsTheOnlyReferenceToTheCaller) {
    GNullCommand command(new GValueAttribute(1, 1), 0);
    const uint32_t withBody = command.storedByteCount();
    std::unique_ptr<MPersistentObject> body(command.ReleaseBody());
    ASSERT_TRUE(body);
    // The reference word is one less than the number of holders, so -1 means no holder is left and
    // the caller alone owns the body.
    EXPECT_EQ(body->ReferenceWord(), -1) << "nobody counts it any more";
    EXPECT_EQ(command.GetBody(), nullptr);
    // Without a body the stored fields are just the command part and the 32-bit version 1, so the
    // byte count drops.
    EXPECT_EQ(fieldsOnFile(command), commandPartWithoutBody(command) + le32(1));
    EXPECT_LT(command.storedByteCount(), withBody);

    // Shared with another holder: the body lives on with it.
    GCountedPtr other(new GValueAttribute(2, 2));
    GNullCommand sharing(other.Get(), 0);
    // With a second holder the released body is not handed over alone: the GCountedPtr still holds
    // it, and its word falls back to 0 for that one holder.
    EXPECT_EQ(sharing.ReleaseBody(), other.Get());
    EXPECT_EQ(other->ReferenceWord(), 0);
}

TEST(GCommand, SetBodyKeepsItsOwnBodyAndReleasesTheOldOne) {
    bool first = false;
    bool second = false;
    GNullCommand command(new TrackedValue(1, 1, first), 0);
    // Offering the body the command already holds must keep it, not release it first and delete
    // it.
    command.SetBody(command.GetBody());
    EXPECT_FALSE(first) << "offering its own body again keeps it";
    command.SetBody(new TrackedValue(2, 2, second));
    EXPECT_TRUE(first);
    GCountedPtr reference(new GValueAttribute(3, 3));
    // Taking a counted reference releases the second tracked body, which nothing else held.
    command.SetBodyRef(reference);
    EXPECT_TRUE(second);
    EXPECT_EQ(command.GetBody(), reference.Get());
    GCountedPtr out;
    // NewBodyRef fills the given pointer with another reference. Three holders (reference, the
    // command and out) give a word of 2.
    EXPECT_EQ(command.NewBodyRef(out).Get(), reference.Get());
    EXPECT_EQ(reference->ReferenceWord(), 2);
}

TEST(GCommand, StoresAndRestoresTheBodyOrItsAbsence) {
    const GNullCommand withBody(new GValueAttribute(12, 258), 3);
    const std::unique_ptr<GNullCommand> restored = roundTrip(withBody);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->equals(&withBody));
    ASSERT_NE(restored->GetBody(), nullptr);
    EXPECT_EQ(static_cast<GValueAttribute*>(restored->GetBody())->GetValue(), 12);

    const GNullCommand bare(3);
    // A command without a body stores its absence and restores with a null body.
    const std::unique_ptr<GNullCommand> restoredBare = roundTrip(bare);
    ASSERT_TRUE(restoredBare);
    EXPECT_EQ(restoredBare->GetBody(), nullptr);

    // Two commands sharing a body in one save come back sharing it.
    GCommandComposite batch;
    auto* body = new GValueAttribute(1, 258);
    batch.AddChild(new GNullCommand(body, 1));
    batch.AddChild(new GJobAbort(2));
    // Member 1 takes the raw pointer that member 0 already holds, so both count the same object
    // before the save.
    static_cast<GCommand*>(batch.MemberAt(1))->SetBody(body);
    const std::unique_ptr<GCommandComposite> back = roundTrip(batch);
    ASSERT_TRUE(back);
    // The restore rebuilds one shared object for both members, not two equal copies.
    EXPECT_EQ(static_cast<GCommand*>(back->MemberAt(0))->GetBody(),
              static_cast<GCommand*>(back->MemberAt(1))->GetBody());
}

TEST(GCommand, EachKindAnswersItsIdsAndReachesItsOwnOperation) {
    struct Case {
        std::function<GCommand*()> make;
        KvClassId id;
        std::vector<KvClassId> ids;
        // The ids list holds every id the kind must claim, its own id first. A null operation
        // means Apply calls no visitor method.
        const char* operation; // null: no operation, the answer is 0
    };
    const std::vector<Case> cases = {
        {[] { return new GCommandComposite; }, 605, {605, 601, 751}, nullptr},
        {[] { return new GDocumentStart; }, 705, {705, 704, 601, 751}, "DocumentStart"},
        {[] { return new GDocumentEnd; }, 706, {706, 704, 601, 751}, "DocumentEnd"},
        {[] { return new GPageStart; }, 709, {709, 708, 601, 751}, "PageStart"},
        {[] { return new GPageEnd; }, 710, {710, 708, 601, 751}, "PageEnd"},
        {[] { return new GNullCommand; }, 712, {712, 601, 751}, nullptr},
        {[] { return new GJobAbort; }, 713, {713, 601, 751}, "JobAbort"},
        {[] { return new GErrorCommand; }, 714, {714, 601, 751}, "ErrorCommand"},
        {[] { return new GNoCommand; }, 715, {715, 601, 751}, nullptr},
        {[] { return new GPassBreak; }, 718, {718, 601, 751}, "PassBreak"},
        {[] { return new GPassThroughCommand; }, 608, {608, 601, 751}, "PassThroughCommand"},
        {[] { return new GDownloadHeaderCommand; }, 610, {610, 601, 751}, "DownloadHeaderCommand"},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<GCommand> command(c.make());
        SCOPED_TRACE(c.id);
        EXPECT_EQ(command->classId(), c.id);
        for (KvClassId id : c.ids)
            EXPECT_TRUE(command->IsClassId(id)) << id;
        // No kind in the table claims this id.
        EXPECT_FALSE(command->IsClassId(760));
        EXPECT_EQ(command->IsValid(), 1);

        // The recording visitor notes each call with the operation name and the command, and
        // answers its own value.
        RecordingCommandVisitor visitor;
        const WORD answer = command->Apply(&visitor);
        if (c.operation) {
            // A kind with an operation makes exactly one call to the visitor and passes the
            // visitor's answer back unchanged.
            EXPECT_EQ(answer, visitor.answer);
            EXPECT_EQ(visitor.visits,
                      (std::vector<RecordingCommandVisitor::Visit>{{c.operation, command.get()}}));
        } else {
            EXPECT_EQ(answer, 0);
            EXPECT_TRUE(visitor.visits.empty());
        }
        // A null visitor gives 0 for every kind, with or without an operation.
        EXPECT_EQ(command->Apply(nullptr), 0);

        // The factory makes the kind by its id, and the copy is of the same kind.
        const std::unique_ptr<KvCollectable> made(KvCreateFromFactory(c.id));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->classId(), c.id);
        // The copy must compare equal to the source even though its key is reset to 0. Every
        // command in the table is made with the default constructor, so its key already matches.
        const std::unique_ptr<KvCollectable> copy(command->duplicate());
        EXPECT_TRUE(copy->equals(command.get()));
    }
}

TEST(EveryCommandKind, CountsExactlyTheBytesItsSaveWrites) {
    for (KvClassId id : std::initializer_list<KvClassId>{605, 608, 610, 705, 706, 709, 710, 712,
                                                         713, 714, 715, 718}) {
        const std::unique_ptr<KvCollectable> object(KvCreateFromFactory(id));
        ASSERT_TRUE(object) << id;
        SCOPED_TRACE(id);
        // Compares storedByteCount with the bytes the save actually writes, for the default-made
        // object of each id.
        expectCountsMatchSaves(*object);
    }
}

} // namespace
