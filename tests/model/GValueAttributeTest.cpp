/*
 * Checks GValueAttribute, a signed 16-bit value whose own SetFlag turns it into 0 or 1, and its
 * AssignIfChanged inherited from the flagged base. It also checks GValue32Attribute, an unsigned
 * 32-bit value, and GStringAttribute, whose text is compared byte for byte over its full length.
 * Equality needs the same class, key and value throughout.
 */
#include "model/GValueAttribute.h"
#include "model/GStringAttribute.h"

#include <gtest/gtest.h>

namespace {

TEST(GValueAttribute, HoldsASigned16BitValueThatDoublesAsAFlag) {
    // The constructor takes the value first, then the key.
    GValueAttribute value(-5, 260);
    EXPECT_EQ(value.GetValue(), -5);
    EXPECT_EQ(value.SetValue(32767), 32767);
    EXPECT_TRUE(value.IsSet());

    // This SetFlag writes 1 for any nonzero argument (2 or -7) and 0 for zero into the value. The
    // base flag read by Flag stays at its default of 1.
    value.SetFlag(2);
    EXPECT_EQ(value.GetValue(), 1);
    EXPECT_EQ(value.Flag(), 1) << "the changed flag is another thing";
    value.SetFlag(0);
    EXPECT_EQ(value.GetValue(), 0);
    EXPECT_TRUE(value.IsClear());
    value.SetFlag(-7);
    EXPECT_EQ(value.GetValue(), 1);

    const GValueAttribute made;
    EXPECT_EQ(made.Key(), 0u);
    EXPECT_EQ(made.GetValue(), 0);
    EXPECT_EQ(made.Flag(), 1);
}

// The flagged object's AssignIfChanged takes over identity and flag, never the value.
TEST(GValueAttribute, AssignIfChangedCopiesKeySerialAndFlagButNotTheValue) {
    GValueAttribute target(1, 10);
    GValueAttribute source(2, 20);
    // The qualified call sets the flagged base's flag, not the value.
    source.MFlaggedObject::SetFlag(5);
    // The objects differ, so AssignIfChanged returns the new flag 5 and takes the source's key and
    // serial number. The value keeps the target's 1.
    EXPECT_EQ(target.AssignIfChanged(&source), 5);
    EXPECT_EQ(target.Key(), 20u);
    EXPECT_EQ(target.SerialNumber(), source.SerialNumber());
    EXPECT_EQ(target.Flag(), 5);
    EXPECT_EQ(target.GetValue(), 1);

    GValueAttribute same(1, 20);
    same.MFlaggedObject::SetFlag(0);
    GValueAttribute equal(1, 20);
    // The two agree in class, key and value, so nothing is copied and 0 comes back, even though
    // their flags (0 and 1) and serial numbers differ.
    EXPECT_EQ(same.AssignIfChanged(&equal), 0) << "nothing when they do not differ";
    EXPECT_EQ(same.Flag(), 0);
    EXPECT_NE(same.SerialNumber(), equal.SerialNumber());
}

TEST(GValueAttribute, IsTheSameOnlyAsAValueOfTheSameClassKeyAndValue) {
    const GValueAttribute value(3, 30);
    EXPECT_TRUE(value.IsSameContents(&value));
    EXPECT_TRUE(GValueAttribute(3, 30).IsSameContents(&value));
    EXPECT_FALSE(GValueAttribute(4, 30).IsSameContents(&value));
    EXPECT_FALSE(GValueAttribute(3, 31).IsSameContents(&value));
    // A 32-bit value with the same number and key is a different class and never matches, in
    // either direction.
    const GValue32Attribute wide(3, 30);
    EXPECT_FALSE(value.IsSameContents(&wide));
    EXPECT_FALSE(wide.IsSameContents(&value));
    EXPECT_FALSE(value.IsSameContents(nullptr));
}

TEST(GValue32Attribute, HoldsAnUnsigned32BitValue) {
    // The top value 0xFFFFFFFF is held without sign change; the constructor again takes the value
    // first, then the key.
    GValue32Attribute value(0xFFFFFFFF, 5);
    EXPECT_EQ(value.GetValue(), 0xFFFFFFFFu);
    value.SetValue(70000);
    EXPECT_EQ(value.GetValue(), 70000u);
    EXPECT_TRUE(GValue32Attribute(70000, 5).IsSameContents(&value));
    EXPECT_FALSE(GValue32Attribute(70001, 5).IsSameContents(&value));
    EXPECT_EQ(GValue32Attribute().GetValue(), 0u);
}

TEST(GStringAttribute, ComparesTextsByBytesAndLength) {
    const GStringAttribute ab("ab", 384);
    const GStringAttribute abc("abc", 384);
    EXPECT_FALSE(ab.IsSameContents(&abc));
    EXPECT_FALSE(abc.IsSameContents(&ab));
    // A KvCString and a plain string build the same attribute. A different key or different letter
    // case breaks equality.
    EXPECT_TRUE(GStringAttribute(KvCString("ab"), 384).IsSameContents(&ab));
    EXPECT_FALSE(GStringAttribute("ab", 385).IsSameContents(&ab));
    EXPECT_FALSE(GStringAttribute("AB", 384).IsSameContents(&ab));
    // Past an embedded zero byte too.
    const GStringAttribute zeroB(KvCString("a\0b", 3), 1);
    EXPECT_TRUE(GStringAttribute(KvCString("a\0b", 3), 1).IsSameContents(&zeroB));
    EXPECT_FALSE(GStringAttribute(KvCString("a\0c", 3), 1).IsSameContents(&zeroB));
    EXPECT_FALSE(GStringAttribute("a", 1).IsSameContents(&zeroB));
}

TEST(GStringAttribute, TakesNullAsTheEmptyTextAndCopiesWhole) {
    // A null text is taken as empty, both on construction and in SetText.
    GStringAttribute text(nullptr, 386);
    EXPECT_EQ(text.GetValue().length(), 0u);
    text.SetText("Arial");
    EXPECT_EQ(text.GetValue(), "Arial");
    text.SetText(nullptr);
    EXPECT_EQ(text.GetValue(), "");
    text.SetValue(KvCString("Courier"));
    EXPECT_EQ(text.GetValue(), "Courier");

    GStringAttribute copy("other", 1);
    // Assignment copies text, key and serial number. Assigning the object to itself leaves the
    // text intact.
    copy = text;
    EXPECT_EQ(copy.GetValue(), "Courier");
    EXPECT_EQ(copy.Key(), 386u);
    EXPECT_EQ(copy.SerialNumber(), text.SerialNumber());
    const GStringAttribute& itself = copy;
    copy = itself;
    EXPECT_EQ(copy.GetValue(), "Courier");
}

} // namespace
