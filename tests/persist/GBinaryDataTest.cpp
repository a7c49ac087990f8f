/*
 * Checks how GBinaryData stores and restores its byte block: the field layout after the base
 * record, that counted sizes match what saves write, round trips through each stream kind, and who
 * owns the block after a restore, a copy, SetData, TakeData and Clear. The StoredForms helpers do
 * the saving and reading. blockOf gives blocks an owning object may free, while borrowing objects
 * point at the test's own strings. The last tests feed stored sizes larger than the input and a
 * version other than 1.
 */
#include "persist/GBinaryData.h"
#include "kv/KvFactory.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A block the object may own.
BYTE* blockOf(const std::string& bytes) {
    // Allocated with new[], the same way the test frees a block it gets back from TakeData.
    BYTE* block = new BYTE[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

std::string bytesOf(const GBinaryData& data) {
    // No block reads as an empty string, so an object without data compares equal to an empty one.
    return data.Data() ? std::string(reinterpret_cast<const char*>(data.Data()), data.Size())
                       : std::string();
}

// The base record's three fields: a leading 1, the key and the serial number, 12 bytes in all.
std::string baseFields(uint32_t key, uint32_t serial) { return le32(1) + le32(key) + le32(serial); }

TEST(GBinaryData, StoresSizeFlagAndBytes) {
    const GBinaryData data(blockOf(std::string("\x01\x00\xFE", 3)), 3, 1, 971);
    // After the base fields come version 1, the size 3, the ownership flag 1, and then the bytes
    // themselves.
    EXPECT_EQ(fieldsOnFile(data), baseFields(971, data.SerialNumber()) + le32(1) + le32(3) +
                                      le32(1) + std::string("\x01\x00\xFE", 3));
    // 12 base bytes, plus 12 for version, size and flag, plus 3 data bytes, make 27.
    EXPECT_EQ(data.storedByteCount(), 12u + 12 + 3);
    expectCountsMatchSaves(data);

    // Nothing held: 24 bytes, and back without a block.
    const GBinaryData empty(5);
    EXPECT_EQ(fieldsOnFile(empty),
              baseFields(5, empty.SerialNumber()) + le32(1) + le32(0) + le32(0));
    std::unique_ptr<GBinaryData> restored = roundTrip(empty);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Data(), nullptr);
    EXPECT_EQ(restored->Size(), 0u);
    EXPECT_EQ(KvClassIdForStringID("GBinaryData"), 4);
}

TEST(GBinaryData, RestoredBytesBelongToTheRestoredObject) {
    // Each byte depends on its position, so a shifted or truncated restore fails the comparison.
    std::string bytes(10007, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    // A block that its holder does not own, as a caller's table.
    const GBinaryData borrowed(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()), 0, 972);

    std::unique_ptr<GBinaryData> restored = roundTrip(borrowed);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(bytesOf(*restored), bytes);
    EXPECT_EQ(restored->Key(), 972u);
    EXPECT_EQ(restored->OwnsData(), 1) << "the restore allocated the block, so it frees it";
    EXPECT_TRUE(restored->IsSameContents(&borrowed));

    // Each stream kind saves and restores the borrowed object on its own, and each result must own
    // a block of its own.
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&borrowed)));
        auto* typed = dynamic_cast<GBinaryData*>(back.get());
        ASSERT_NE(typed, nullptr) << kind.name;
        EXPECT_EQ(bytesOf(*typed), bytes) << kind.name;
        EXPECT_EQ(typed->OwnsData(), 1) << kind.name;
    }
}

TEST(GBinaryData, ACopyOwnsItsOwnBytes) {
    std::string bytes = "gray weights";
    GBinaryData borrowed(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()), 0, 0);
    std::unique_ptr<GBinaryData> copy(borrowed.duplicate());
    EXPECT_NE(copy->Data(), borrowed.Data());
    EXPECT_EQ(bytesOf(*copy), bytes);
    EXPECT_EQ(copy->OwnsData(), 1);
    EXPECT_TRUE(copy->IsSameContents(&borrowed));

    const GBinaryData keyed(blockOf("ab"), 2, 1, 971);
    // Copy construction gives key 0 and a new serial number, but keeps the same bytes.
    const GBinaryData keyedCopy(keyed);
    EXPECT_EQ(keyedCopy.Key(), 0u) << "a copy is a new object";
    EXPECT_NE(keyedCopy.SerialNumber(), keyed.SerialNumber());
    EXPECT_EQ(bytesOf(keyedCopy), "ab");

    const GBinaryData none(9);
    EXPECT_EQ(GBinaryData(none).Data(), nullptr);
    EXPECT_EQ(GBinaryData(none).OwnsData(), 0);
}

TEST(GBinaryData, SetTakeAndClearHandOverTheBlock) {
    GBinaryData data(blockOf("one"), 3, 1, 0);
    BYTE* two = blockOf("two!");
    data.SetData(two, 4, 1); // frees "one"
    EXPECT_EQ(bytesOf(data), "two!");
    data.SetData(two, 2, 1); // the same block stays
    EXPECT_EQ(bytesOf(data), "tw");

    BYTE* taken = data.TakeData();
    EXPECT_EQ(taken, two);
    EXPECT_EQ(data.Data(), nullptr);
    EXPECT_EQ(data.Size(), 0u);
    EXPECT_EQ(data.OwnsData(), 0);
    delete[] taken;

    char fixed[] = "fixed";
    data.SetData(reinterpret_cast<BYTE*>(fixed), 5, 0);
    data.Clear(); // not owned: not freed
    EXPECT_EQ(data.Data(), nullptr);
    EXPECT_STREQ(fixed, "fixed");
}

TEST(GBinaryData, SameContentsWantsEqualBytes) {
    std::string a = "abc", b = "abc", c = "abd";
    // Each object borrows the string's storage, so two objects made by over(a) point at the same
    // bytes.
    auto over = [](std::string& s, uint32_t key = 0) {
        return std::make_unique<GBinaryData>(reinterpret_cast<BYTE*>(s.data()), DWORD(s.size()), 0,
                                             key);
    };
    EXPECT_TRUE(over(a)->IsSameContents(over(b).get()));
    EXPECT_TRUE(over(a)->IsSameContents(over(a).get()));
    EXPECT_FALSE(over(a)->IsSameContents(over(c).get()));
    // Equal bytes under different keys are not the same contents.
    EXPECT_FALSE(over(a, 1)->IsSameContents(over(b, 2).get()));
    std::string shorter = "ab";
    EXPECT_FALSE(over(a)->IsSameContents(over(shorter).get()));
    EXPECT_TRUE(GBinaryData(3).IsSameContents(std::make_unique<GBinaryData>(3).get()));
}

TEST(GBinaryData, AStoredSizeIsBelievedOnlyAsFarAsTheInputGoes) {
    // Claims 2 GB and holds 5000 bytes: the restore fails without asking for the 2 GB.
    const std::string fields = baseFields(3, 40) + le32(1) + le32(0x7FFFFFFF) + le32(1);
    GBinaryData data(blockOf("old"), 3, 1, 0);
    withFile(fields + std::string(5000, 'x'),
             [&data](KvBinaryFile& file) { data.readFieldsFromFile(file); });
    EXPECT_EQ(data.Data(), nullptr);
    EXPECT_EQ(data.Size(), 0u);

    // The same bytes as a graph: the restore reports the failure.
    KvCollectable* object = nullptr;
    const std::string graph = savedToFile(std::make_unique<GBinaryData>(3).get());
    // The saved empty object ends with its size and flag. Replacing the last 8 bytes gives it a
    // size of 0xFFFFFFF0 and flag 1, followed by only 3 bytes.
    const std::string damaged =
        graph.substr(0, graph.size() - 8) + le32(0xFFFFFFF0) + le32(1) + "abc";
    // The restore fails but still hands back an object, which the test then owns and which holds
    // nothing.
    EXPECT_FALSE(restoredFromFile(damaged, object));
    std::unique_ptr<KvCollectable> owned(object);
    auto* typed = dynamic_cast<GBinaryData*>(object);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->Size(), 0u);
}

TEST(GBinaryData, AnotherVersionKeepsTheBytes) {
    GBinaryData data(blockOf("kept"), 4, 1, 0);
    // Version 2 instead of 1: the object keeps its old bytes rather than taking the stored "z".
    withFile(baseFields(0, 8) + le32(2) + le32(1) + le32(1) + "z",
             [&data](KvBinaryFile& file) { data.readFieldsFromFile(file); });
    EXPECT_EQ(bytesOf(data), "kept");
}

} // namespace
