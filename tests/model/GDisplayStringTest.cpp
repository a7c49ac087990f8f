/*
 * Tests for a display string made of a string id, a default text and a module name, and for the
 * attribute that holds one by value. They check that null texts read as empty, that comparison
 * covers every field and the key, and that copies and setters give each object its own texts. The
 * remaining tests check the attribute's stored byte count, alone and inside a composite, and check
 * that a stored reference where the display string's graph belongs leaves the current display
 * string in place.
 */
#include "model/GDisplayString.h"
#include "model/GAttributeComposite.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(GDisplayString, TakesNullTextsAsEmptyAndComparesEveryField) {
    // Null default text and module name are stored as empty strings, not kept as null.
    GDisplayString none(0, nullptr, nullptr);
    EXPECT_EQ(none.GetDefaultText(), "");
    EXPECT_EQ(none.GetModuleName(), "");
    const GDisplayString made;
    // A default-constructed display string has key 0 and empty fields, so it equals one built from
    // id 0 and two nulls.
    EXPECT_TRUE(none.IsSameContents(&made)) << "the same as the default with the same key";

    const GDisplayString tray(7001, "Tray 1", "TRAYS.DLL");
    EXPECT_EQ(tray.GetStringId(), 7001);
    EXPECT_EQ(tray.GetDefaultText(), "Tray 1");
    EXPECT_EQ(tray.GetModuleName(), "TRAYS.DLL");
    EXPECT_TRUE(GDisplayString(7001, "Tray 1", "TRAYS.DLL").IsSameContents(&tray));
    EXPECT_FALSE(GDisplayString(7001, "Tray 1", "BINS.DLL").IsSameContents(&tray));
    EXPECT_FALSE(GDisplayString(7001, "Tray 2", "TRAYS.DLL").IsSameContents(&tray));
    EXPECT_FALSE(GDisplayString(7002, "Tray 1", "TRAYS.DLL").IsSameContents(&tray));
    GDisplayString keyed(7001, "Tray 1", "TRAYS.DLL");
    // The key alone differs here, and the comparison sees it.
    keyed.SetKey(3);
    EXPECT_FALSE(keyed.IsSameContents(&tray));
}

TEST(GDisplayString, AssignmentAndSettersCopyTheTexts) {
    GDisplayString name(1, "a", "b");
    name.SetKey(9);
    GDisplayString copy;
    copy = name;
    EXPECT_TRUE(copy.IsSameContents(&name));
    // Assignment also takes the serial number.
    EXPECT_EQ(copy.SerialNumber(), name.SerialNumber());
    copy.SetDefaultText("Upper tray");
    copy.SetModuleName("UI.DLL");
    EXPECT_EQ(copy.GetDefaultText(), "Upper tray");
    EXPECT_EQ(copy.GetModuleName(), "UI.DLL");
    // Changing the copy's texts leaves the source's texts unchanged.
    EXPECT_EQ(name.GetDefaultText(), "a");
}

TEST(GDisplayStringAttribute, HoldsADisplayStringByValue) {
    // With four arguments the first is the key; with three, as below, the key is 0.
    const GDisplayStringAttribute keyed(90, 7001, "Tray 1", nullptr);
    EXPECT_EQ(keyed.Key(), 90u);
    EXPECT_EQ(keyed.GetDisplayString().GetStringId(), 7001);
    EXPECT_EQ(keyed.GetDisplayString().GetModuleName(), "");
    const GDisplayStringAttribute unkeyed(7001, "Tray 1", nullptr);
    EXPECT_EQ(unkeyed.Key(), 0u);

    GDisplayStringAttribute attribute(90, 1, "x", nullptr);
    EXPECT_FALSE(attribute.IsSameContents(&keyed));
    attribute.SetDisplayString(keyed.GetDisplayString());
    EXPECT_TRUE(attribute.IsSameContents(&keyed));

    GDisplayStringAttribute assigned;
    assigned = keyed;
    EXPECT_TRUE(assigned.IsSameContents(&keyed));
    EXPECT_EQ(assigned.SerialNumber(), keyed.SerialNumber());
}

// The display string is saved as an object graph: its class tag is part of what the
// attribute writes, and so of what it counts.
TEST(GDisplayStringAttribute, CountsTheClassTagOfItsDisplayString) {
    const GDisplayStringAttribute attribute(90, 7001, "Tray 1", "TRAYS.DLL");
    EXPECT_EQ(attribute.storedByteCount(),
              20u + 4u + 2u + attribute.GetDisplayString().storedByteCount());
    expectCountsMatchSaves(attribute);

    // Inside a running save too, where the display string opens no store of its own.
    GAttributeComposite names(5);
    names.AddChild(new GDisplayStringAttribute(attribute));
    names.AddChild(new GDisplayStringAttribute(91, 0, "Manual feed", nullptr));
    expectCountsMatchSaves(names);
    std::unique_ptr<GAttributeComposite> restored = roundTrip(names);
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->IsSameContents(&names));
}

TEST(GDisplayStringAttribute, KeepsItsDisplayStringWhenTheStoredOneIsNoneOfItsOwn) {
    const GDisplayStringAttribute stored(90, 7001, "Tray 1", nullptr);
    // Version 1, as a stored attribute writes it, before the place where the display string's
    // graph belongs.
    const std::string fields = flaggedPart(stored) + le32(1);
    // A reference (to the nil object) where the display string's own graph belongs.
    const std::string referring = fields + le16(0xFFFF) + le32(0);
    GDisplayStringAttribute target(1, 5, "kept", nullptr);
    KvErrorCapture errors;
    withFile(referring, [&target](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    // The reference reports one error, but the key in the flagged part has already been read,
    // hence 90.
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_EQ(target.Key(), 90u);
    EXPECT_EQ(target.GetDisplayString().GetDefaultText(), "kept");
    // The display string's id and text are those the target had before the read.
    EXPECT_EQ(target.GetDisplayString().GetStringId(), 5);
}

} // namespace
