/*
 * Checks that GSelectionString saves its text before its value and counts its stored bytes to
 * match. It also checks that the entry restores from every stream kind, that copies and
 * assignments carry the key and serial number, and that IsSameContents compares key, value and
 * exact text.
 */
#include "persist/GSelectionString.h"
#include "kv/KvFactory.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(GSelectionString, StoresTextThenValue) {
    const GSelectionString entry(KvCString("LOW"), 0x1234, 906);
    // Expected fields in order: a word 1, the key 906, the serial number, another word 1, the text
    // as its 32-bit length 3 followed by its bytes, and the value as a 16-bit word.
    EXPECT_EQ(fieldsOnFile(entry), le32(1) + le32(906) + le32(entry.SerialNumber()) + le32(1) +
                                       le32(3) + "LOW" + le16(0x1234));
    // Five 32-bit words and the 16-bit value make 22 bytes, plus 3 text bytes: 25, the length of
    // the expected fields.
    EXPECT_EQ(entry.storedByteCount(), 12u + 10 + 3);
    expectCountsMatchSaves(entry);

    std::unique_ptr<GSelectionString> restored = roundTrip(entry);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Text(), "LOW");
    EXPECT_EQ(restored->Value(), 0x1234);
    EXPECT_EQ(restored->Key(), 906u);
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&entry)));
        auto* typed = dynamic_cast<GSelectionString*>(back.get());
        ASSERT_NE(typed, nullptr) << kind.name;
        EXPECT_TRUE(typed->IsSameContents(&entry)) << kind.name;
    }
    EXPECT_EQ(KvClassIdForStringID("GSelectionString"), 1008);
}

TEST(GSelectionString, CopiesKeepKeyAndSerialNumber) {
    const GSelectionString entry(KvCString("\x1B*t300R"), 300, 7);
    std::unique_ptr<GSelectionString> copy(entry.duplicate());
    EXPECT_EQ(copy->Key(), 7u);
    EXPECT_EQ(copy->SerialNumber(), entry.SerialNumber());
    EXPECT_EQ(copy->Text(), entry.Text());

    GSelectionString assigned;
    // Assignment takes the source's serial number as well, unlike MPersistentAssociation's
    // assignment, which keeps the target's.
    assigned = entry;
    EXPECT_EQ(assigned.SerialNumber(), entry.SerialNumber());
    EXPECT_EQ(assigned.Value(), 300);
    EXPECT_TRUE(assigned.IsSameContents(&entry));
}

TEST(GSelectionString, SameContentsWantsKeyValueAndText) {
    const GSelectionString entry(KvCString("Letter"), 1, 2);
    struct Case {
        GSelectionString other;
        bool same;
    };
    // Each case changes one thing from the entry: letter case, a trailing space, the value, or the
    // key.
    const Case cases[] = {
        {GSelectionString(KvCString("Letter"), 1, 2), true},
        {GSelectionString(KvCString("letter"), 1, 2), false},
        {GSelectionString(KvCString("Letter "), 1, 2), false},
        {GSelectionString(KvCString("Letter"), 3, 2), false},
        {GSelectionString(KvCString("Letter"), 1, 4), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entry.IsSameContents(&c.other), c.same) << c.other.Text().data();
    EXPECT_TRUE(entry.IsSameContents(&entry));
}

} // namespace
