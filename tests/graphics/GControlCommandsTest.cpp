/*
 * Tests the command kinds that carry fields of their own. A GPassThroughCommand borrows its bytes
 * until OwnData copies them. Its length is capped at 0xFFFF, it compares length, target, ownership
 * and bytes, and it stores its bytes and restores them owned. A GErrorCommand shares its detail
 * with its copies, compares details by identity and stores a detail only when it has one.
 * GNoCommand refuses any body, GDownloadHeaderCommand stores a signed header number, and control
 * commands without fields store only their version word.
 */
#include "graphics/GControlCommands.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"
#include "tests/graphics/CommandTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The string takes the length from the command, so embedded zero bytes are kept and compared.
std::string BytesOf(const GPassThroughCommand& command) {
    return std::string(reinterpret_cast<const char*>(command.GetData()), command.GetLength());
}

TEST(GPassThroughCommand, BorrowsUntilItOwnsAndCopiesShareWhatItOwns) {
    std::vector<char> bytes = {'\x1B', 'E', '\0', 'x'};
    // The constructor only points at the caller's bytes, so the vector must outlive the command
    // until OwnData is called.
    GPassThroughCommand command(bytes.data(), 4, 788, 0);
    EXPECT_FALSE(command.OwnsData());
    EXPECT_EQ(command.GetData(), reinterpret_cast<const BYTE*>(bytes.data()));

    // OwnData answers 1 once the command holds its own copy at a new address.
    ASSERT_EQ(command.OwnData(), 1);
    EXPECT_TRUE(command.OwnsData());
    EXPECT_NE(command.GetData(), reinterpret_cast<const BYTE*>(bytes.data()));
    bytes.assign(4, 'z'); // the lender may free or reuse its bytes now
    EXPECT_EQ(BytesOf(command), std::string("\x1B"
                                            "E\0x",
                                            4));
    EXPECT_EQ(command.OwnData(), 1) << "owned already";

    // A copy of an owning command owns the same bytes and outlives the source.
    auto source = std::make_unique<GPassThroughCommand>(command);
    auto copy = std::unique_ptr<GPassThroughCommand>(source->duplicate());
    source.reset();
    EXPECT_TRUE(copy->OwnsData());
    EXPECT_EQ(BytesOf(*copy), std::string("\x1B"
                                          "E\0x",
                                          4));
    EXPECT_TRUE(copy->equals(&command));

    // Assignment brings the owned bytes along as well, and they outlive the object they came from.
    GPassThroughCommand assigned;
    assigned = *copy;
    copy.reset();
    EXPECT_EQ(BytesOf(assigned), std::string("\x1B"
                                             "E\0x",
                                             4));
}

TEST(GPassThroughCommand, RefusesDataLongerThanALengthCarries) {
    const std::vector<char> big(0x10000, 'a');
    // 0x10000 bytes is one more than a 16-bit length can carry, so Create answers null instead of
    // cutting the data short.
    EXPECT_EQ(GPassThroughCommand::Create(big.data(), big.size(), 767, 0), nullptr);
    const std::unique_ptr<GPassThroughCommand> longest(
        GPassThroughCommand::Create(big.data(), 0xFFFF, 767, 0));
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->GetLength(), 0xFFFF);
    // The command owns its bytes before the save, since the restored command will own its copy and
    // equality tells owned from borrowed.
    ASSERT_EQ(longest->OwnData(), 1);
    const std::unique_ptr<GPassThroughCommand> back = roundTrip(*longest);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetLength(), 0xFFFF);
    EXPECT_TRUE(back->equals(longest.get()));
}

TEST(GPassThroughCommand, ComparesLengthTargetOwnershipAndBytes) {
    const char a[] = "abc";
    const char b[] = "abc";
    const char c[] = "abd";
    struct Case {
        const char* name;
        GPassThroughCommand other;
        bool equal;
    };
    const GPassThroughCommand base(a, 3, 767, 0);
    // Equal bytes at another address compare equal, but a null pointer with the same length does
    // not.
    const std::vector<Case> cases = {
        {"the same pointer", GPassThroughCommand(a, 3, 767, 0), true},
        {"equal bytes elsewhere", GPassThroughCommand(b, 3, 767, 0), true},
        {"other bytes", GPassThroughCommand(c, 3, 767, 0), false},
        {"another target", GPassThroughCommand(a, 3, 788, 0), false},
        {"another length", GPassThroughCommand(a, 2, 767, 0), false},
        {"no data", GPassThroughCommand(nullptr, 3, 767, 0), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(base.equals(&test.other), test.equal);
    }
    GPassThroughCommand owning(a, 3, 767, 0);
    owning.OwnData();
    // Owned and borrowed commands with the same bytes are unequal, so comparisons should be made
    // between commands in the same state.
    EXPECT_FALSE(base.equals(&owning)) << "owned and borrowed differ";
}

TEST(GPassThroughCommand, StoresItsBytesAndRestoresThemOwned) {
    const char bytes[] = "@ZKM";
    const GPassThroughCommand command(bytes, 4, 788, 0);
    // After the command part come version 1, the 16-bit length 4, the 16-bit target 788 and then
    // the four raw bytes.
    EXPECT_EQ(fieldsOnFile(command),
              commandPartWithoutBody(command) + le32(1) + le16(4) + le16(788) + "@ZKM");
    const std::unique_ptr<GPassThroughCommand> back = roundTrip(command);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->OwnsData());
    EXPECT_EQ(BytesOf(*back), "@ZKM");
    EXPECT_EQ(back->GetTargetClassId(), 788);

    // Length 0 stores 8 bytes after the command's part and restores without data.
    const GPassThroughCommand empty;
    // The 8 bytes are the 32-bit version, the 16-bit length and the 16-bit target. No data bytes
    // follow a length of 0.
    EXPECT_EQ(empty.storedByteCount(), commandPartWithoutBody(empty).size() + 8);
    const std::unique_ptr<GPassThroughCommand> none = roundTrip(empty);
    ASSERT_TRUE(none);
    // A zero length restores with no data and no ownership rather than an empty owned buffer.
    EXPECT_EQ(none->GetData(), nullptr);
    EXPECT_FALSE(none->OwnsData());
}

TEST(GErrorCommand, SharesItsDetailWithItsCopies) {
    bool deleted = false;
    auto error = std::make_unique<GErrorCommand>(2, new TrackedValue(1, 1, deleted), 0);
    auto copy = std::unique_ptr<GErrorCommand>(error->duplicate());
    EXPECT_EQ(copy->GetErrorId(), 2);
    EXPECT_EQ(copy->GetDetail(), error->GetDetail());
    EXPECT_TRUE(copy->equals(error.get()));
    error.reset();
    // The detail survives the original and is deleted only with the last copy.
    EXPECT_FALSE(deleted);
    copy.reset();
    EXPECT_TRUE(deleted);

    // Equal details that are not the same object make unequal error commands.
    const GErrorCommand a(0, new GValueAttribute(1, 1), 0);
    const GErrorCommand b(0, new GValueAttribute(1, 1), 0);
    EXPECT_FALSE(a.equals(&b));
}

TEST(GErrorCommand, ReleaseDetailHandsTheDetailOut) {
    GErrorCommand error(0, new GValueAttribute(1, 1), 0);
    std::unique_ptr<MPersistentObject> detail(error.ReleaseDetail());
    ASSERT_TRUE(detail);
    // The released detail has no holder left, so the caller owns it, and a second release answers
    // null.
    EXPECT_EQ(detail->ReferenceWord(), -1);
    EXPECT_EQ(error.GetDetail(), nullptr);
    EXPECT_EQ(error.ReleaseDetail(), nullptr);
}

TEST(GErrorCommand, StoresTheDetailOnlyWhenThereIsOne) {
    const GErrorCommand bare(9, nullptr, 0);
    // After the version come the 16-bit error id 9 and a 32-bit zero in place of the missing
    // detail.
    EXPECT_EQ(fieldsOnFile(bare), commandPartWithoutBody(bare) + le32(1) + le16(9) + le32(0));
    const std::unique_ptr<GErrorCommand> back = roundTrip(bare);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetErrorId(), 9);
    EXPECT_EQ(back->GetDetail(), nullptr);

    // The detail may be a command. It comes back with its kind and its key 3.
    const GErrorCommand detailed(2, new GJobAbort(3), 0);
    expectCountsMatchSaves(detailed);
    const std::unique_ptr<GErrorCommand> restored = roundTrip(detailed);
    ASSERT_TRUE(restored);
    ASSERT_NE(restored->GetDetail(), nullptr);
    EXPECT_EQ(restored->GetDetail()->classId(), GJobAbort::kClassId);
    EXPECT_EQ(restored->GetDetail()->Key(), 3u);
}

TEST(GNoCommand, TakesNoBody) {
    GNoCommand none;
    bool deleted = false;
    // The offered body is deleted at once and never held.
    none.SetBody(new TrackedValue(1, 1, deleted));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(none.GetBody(), nullptr);

    GCountedPtr offered(new GValueAttribute(1, 1));
    GCountedPtr other(offered);
    none.SetBodyRef(offered);
    EXPECT_FALSE(offered) << "the caller's reference is emptied";
    // Another holder still keeps the object: the word of 0 shows one holder left after the command
    // dropped the reference it was given.
    EXPECT_EQ(other->ReferenceWord(), 0) << "and only its reference dropped";
    EXPECT_EQ(none.GetBody(), nullptr);
}

TEST(GDownloadHeaderCommand, StoresItsHeaderNumber) {
    const GDownloadHeaderCommand command(-3, 0);
    EXPECT_EQ(fieldsOnFile(command),
              commandPartWithoutBody(command) + le32(1) + le32(uint32_t(-3)));
    const std::unique_ptr<GDownloadHeaderCommand> back = roundTrip(command);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetHeaderNumber(), -3);
    EXPECT_FALSE(back->equals(std::make_unique<GDownloadHeaderCommand>(4, 0).get()));
}

TEST(ControlCommands, WithoutFieldsStoreOnlyTheirVersion) {
    const GJobAbort abort(5);
    const GNullCommand null(6);
    const GPassBreak passBreak(7);
    for (const GCommand* command : std::vector<const GCommand*>{&abort, &null, &passBreak}) {
        SCOPED_TRACE(command->classId());
        // These kinds write nothing after the version word 1 that follows the command part.
        EXPECT_EQ(fieldsOnFile(*command), commandPartWithoutBody(*command) + le32(1));
        std::unique_ptr<KvCollectable> back(restoredFromBytes(savedToFile(command)));
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->equals(command));
    }
}

} // namespace
