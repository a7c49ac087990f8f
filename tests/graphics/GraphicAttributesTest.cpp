// Caps, joints, raster operations, fill modes, pens, brushes and paints.
#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GColor.h"
#include "graphics/GFillMode.h"
#include "graphics/GJoint.h"
#include "graphics/GPaint.h"
#include "graphics/GPen.h"
#include "graphics/GRasterOperation.h"
#include "model/GState.h"
#include "persist/GCountedPtr.h"
#include "tests/graphics/GraphicTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/StoredLeafChecks.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// It returns a raw pointer to a new paint holding its own new colour with fourth byte 255.
// Whichever holder receives it, a GCountedPtr, pen or brush, then controls when it is deleted.
GColorPaint* paintOf(BYTE red, BYTE green, BYTE blue) {
    return new GColorPaint(new GRGBColor(red, green, blue, 255));
}

// The graphic attribute's stored part: the flagged object's, then version 1.
std::string attributePart(const MFlaggedObject& attribute) {
    // The version word follows the flagged object's own stored bytes, so each attribute's own
    // fields begin after this prefix.
    return flaggedPart(attribute) + le32(1);
}

// A pen's stored part without a paint.
std::string penPart(const GPen& pen) {
    // After the attribute part come the pen's 4-byte 1 and its 2-byte width. Then come the 0xFFFF
    // and the 4-byte 0 that a pen built with no paint writes.
    return attributePart(pen) + le32(1) + le16(pen.GetWidth()) + le16(0xFFFF) + le32(0);
}

TEST(GraphicAttributes, EqualityFollowsEachClassesRule) {
    struct Case {
        const char* name;
        std::function<MPersistentObject*()> a;
        std::function<MPersistentObject*()> b;
        bool same;
    };
    // holder keeps shared alive for the whole test, so the pens built around it in the lambdas can
    // release it without deleting it before a later case uses it.
    GColorPaint* shared = paintOf(1, 2, 3);
    const GCountedPtr holder(shared);
    // Each lambda makes a fresh object per run. Fill modes and raster operations ignore keys,
    // while caps, joints and no-brushes compare them. Brushes compare their paints by contents, so
    // two distinct paints of one colour match. A colour paint without a colour is compared by key
    // alone.
    const std::vector<Case> cases = {
        {"fill modes ignore keys", [] { return new GFillMode(1, 3); },
         [] { return new GFillMode(1, 4); }, true},
        {"fill modes compare rules", [] { return new GFillMode(1, 3); },
         [] { return new GFillMode(0, 3); }, false},
        {"raster operations ignore keys", [] { return new GRasterOperation(240, 0, 1); },
         [] { return new GRasterOperation(240, 0, 2); }, true},
        {"raster operations compare kinds", [] { return new GRasterOperation(240, 0, 1); },
         [] { return new GRasterOperation(240, 1, 1); }, false},
        {"caps compare keys", [] { return new GCap(2, 1); }, [] { return new GCap(2, 2); }, false},
        {"caps compare styles", [] { return new GCap(2, 1); }, [] { return new GCap(1, 1); },
         false},
        {"equal caps", [] { return new GCap(2, 1); }, [] { return new GCap(2, 1); }, true},
        {"joints compare keys", [] { return new GJoint(1, 1); }, [] { return new GJoint(1, 2); },
         false},
        {"a joint is no miter joint", [] { return new GJoint(0, 1); },
         [] { return new GMiterJoint(0.0f, 1); }, false},
        {"miter joints compare limits", [] { return new GMiterJoint(2.0f, 1); },
         [] { return new GMiterJoint(3.0f, 1); }, false},
        {"no-brushes compare keys only", [] { return new GNoBrush(1); },
         [] {
             auto* brush = new GNoBrush(1);
             brush->SetPaint(paintOf(9, 9, 9));
             return brush;
         },
         true},
        {"no-brushes of other keys", [] { return new GNoBrush(1); }, [] { return new GNoBrush(2); },
         false},
        {"a brush is no no-brush", [] { return new GBrush(nullptr, 1); },
         [] { return new GNoBrush(1); }, false},
        {"brushes with distinct equal paints", [] { return new GBrush(paintOf(1, 2, 3), 1); },
         [] { return new GBrush(paintOf(1, 2, 3), 1); }, true},
        {"brushes with other colours", [] { return new GBrush(paintOf(1, 2, 3), 1); },
         [] { return new GBrush(paintOf(1, 2, 4), 1); }, false},
        {"a brush without paint and one with", [] { return new GBrush(nullptr, 1); },
         [] { return new GBrush(paintOf(1, 2, 3), 1); }, false},
        {"pens compare widths", [] { return new GPen(1, nullptr, 1); },
         [] { return new GPen(2, nullptr, 1); }, false},
        {"pens sharing a paint", [&] { return new GPen(1, shared, 1); },
         [&] { return new GPen(1, shared, 1); }, true},
        {"a no-pen holding a paint never equals another pen",
         [&] {
             // Both no-pens hold the very same paint, yet the case expects them to differ. A
             // no-pen holding a paint matches no pen, not even an identical one.
             auto* pen = new GNoPen(1);
             pen->SetPaint(shared);
             return pen;
         },
         [&] {
             auto* pen = new GNoPen(1);
             pen->SetPaint(shared);
             return pen;
         },
         false},
        {"equal no-pens", [] { return new GNoPen(1); }, [] { return new GNoPen(1); }, true},
        {"dashed pens compare lengths",
         [] {
             auto dashes = std::make_unique<WORD[]>(2);
             dashes[0] = 3, dashes[1] = 1;
             return new GDashedPen(std::move(dashes), 2, 1, nullptr, 0, 1);
         },
         [] {
             auto dashes = std::make_unique<WORD[]>(2);
             dashes[0] = 3, dashes[1] = 2;
             return new GDashedPen(std::move(dashes), 2, 1, nullptr, 0, 1);
         },
         false},
        {"dashed pens compare offsets", [] { return new GDashedPen(nullptr, 0, 1, nullptr, 1, 1); },
         [] { return new GDashedPen(nullptr, 0, 1, nullptr, 2, 1); }, false},
        {"colour paints compare keys", [] { return paintOf(1, 2, 3); },
         [] {
             auto* paint = paintOf(1, 2, 3);
             // Only the key differs from the first paint, and that alone makes the two colour
             // paints unequal.
             paint->SetKey(1);
             return paint;
         },
         false},
        {"colour paints without colour compare keys only", [] { return new GColorPaint; },
         [] { return paintOf(1, 2, 3); }, true},
        {"colours ignore keys",
         [] {
             auto* color = new GRGBColor(1, 2, 3, 255);
             color->SetKey(5);
             return color;
         },
         [] { return new GRGBColor(1, 2, 3, 255); }, true},
        {"colours compare the fourth byte", [] { return new GRGBColor(1, 2, 3, 255); },
         [] { return new GRGBColor(1, 2, 3, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both objects go into counted holders, which release them when the iteration ends.
        const GCountedPtr a(c.a());
        const GCountedPtr b(c.b());
        EXPECT_EQ(a->IsSameContents(b.Get()), c.same);
    }
}

TEST(GraphicAttributes, DefaultsAndFamilies) {
    // The defaults differ by class. A no-pen built with a key has width 1 while the default no-pen
    // has 0, and the default dashed pen also has width 0.
    EXPECT_EQ(GCap().GetCap(), 1);
    EXPECT_EQ(GJoint().GetJoint(), 3);
    EXPECT_EQ(GRasterOperation().GetCode(), 0);
    EXPECT_EQ(GRasterOperation().GetKind(), 2);
    EXPECT_EQ(GFillMode().GetMode(), 2);
    EXPECT_EQ(GPen().GetWidth(), 1);
    EXPECT_EQ(GNoPen().GetWidth(), 0);
    EXPECT_EQ(GNoPen(4).GetWidth(), 1);
    EXPECT_EQ(GDashedPen().GetWidth(), 0);
    EXPECT_EQ(GMiterJoint().GetMiterLimit(), 0.0f);
    // ClassIdOf answers the family id rather than the class's own. GNoBrush answers 251 like
    // GBrush, and GMiterJoint answers 351 like GJoint.
    const std::pair<KvClassId, KvClassId> families[] = {
        {GBrush().ClassIdOf(), 251},
        {GNoBrush().ClassIdOf(), 251},
        {GPen().ClassIdOf(), 201},
        {GNoPen().ClassIdOf(), 201},
        {GDashedPen().ClassIdOf(), 201},
        {GCap().ClassIdOf(), 301},
        {GJoint().ClassIdOf(), 351},
        {GMiterJoint().ClassIdOf(), 351},
        {GRasterOperation().ClassIdOf(), 401},
        {GFillMode().ClassIdOf(), 102},
    };
    for (const auto& [answered, family] : families)
        EXPECT_EQ(answered, family);
}

TEST(GJoint, TheConstructorTurnsMiterIntoNoneAndSetJointDoesNot) {
    // The constructor stores joint 0 as 3, while SetJoint(0) keeps 0 and the constructor passes
    // other values such as 2 through. Every GMiterJoint answers 0 whatever its limit.
    GJoint joint(0, 9);
    EXPECT_EQ(joint.GetJoint(), 3);
    joint.SetJoint(0);
    EXPECT_EQ(joint.GetJoint(), 0);
    EXPECT_EQ(GJoint(2, 0).GetJoint(), 2);
    for (float limit : {0.0f, 1.5f, 10.0f})
        EXPECT_EQ(GMiterJoint(limit, 0).GetJoint(), 0) << limit;
}

TEST(GraphicAttributes, StoredForms) {
    const GCap cap(2, 166);
    // expectStoredForm takes the expected bytes of the parent part and then the class's own
    // fields. A cap's own fields are its style as one 4-byte word.
    expectStoredForm(cap, attributePart(cap), le32(2));
    const GJoint joint(1, 172);
    expectStoredForm(joint, attributePart(joint), le32(1));
    const GMiterJoint miter(2.0f, 172);
    // The miter limit 2.0f is written as its IEEE 754 single-precision bits, 0x40000000.
    expectStoredForm(miter, attributePart(miter) + le32(1) + le32(0), le32(0x40000000));
    const GRasterOperation rop(0xA0CC, 1, 183);
    // A raster operation stores its 16-bit code before its 4-byte kind.
    expectStoredForm(rop, attributePart(rop), le16(0xA0CC) + le32(1));
    const GFillMode fill(0, 182);
    expectStoredForm(fill, attributePart(fill), le32(0));
    expectOwnFieldsKeptOnOtherVersionOrShortInput(cap, attributePart(cap), le32(2));
    expectOwnFieldsKeptOnOtherVersionOrShortInput(rop, attributePart(rop), le16(0xA0CC) + le32(1));
}

// --- Paints, brushes and pens ---------------------------------------------------------------

TEST(GPaint, TheLastHolderDeletesThePaintAndOneOfTwoDoesNot) {
    // The destructor sets the caller's flag, so the test sees exactly when the last holder deletes
    // the paint.
    struct TrackedPaint : GColorPaint {
        explicit TrackedPaint(bool& deleted) : deleted_(deleted) {}
        ~TrackedPaint() override { deleted_ = true; }
        bool& deleted_;
    };
    bool deleted = false;
    auto* paint = new TrackedPaint(deleted);
    auto first = std::make_unique<GPen>(1, paint, 0);
    auto second = std::make_unique<GBrush>(paint, 0);
    // The reference word counts holders beyond the first, so two holders give 1.
    EXPECT_EQ(paint->ReferenceWord(), 1) << "two holders";
    first.reset();
    EXPECT_FALSE(deleted);
    // duplicate shares the same paint rather than copying it. The copy therefore becomes a holder
    // and keeps the paint alive once second is reset.
    const std::unique_ptr<GBrush> copy(second->duplicate());
    EXPECT_EQ(copy->GetPaint(), paint);
    second.reset();
    EXPECT_FALSE(deleted);
    // Giving a holder the paint it already holds must not release it, because as the last holder
    // that would delete the paint.
    copy->SetPaint(paint);
    EXPECT_FALSE(deleted) << "the paint held, given again, stays";
    // Clearing the paint on the only remaining holder deletes it.
    copy->SetPaint(nullptr);
    EXPECT_TRUE(deleted);
}

TEST(GColorPaint, AppliesItselfAsThePenOrBrushColour) {
    GColorPaint paint(new GRGBColor(4, 5, 6, 255));
    RecordingPaintTarget driver;
    // Each application records the paint with the target and answers 5. With a null target the
    // paint answers 0.
    EXPECT_EQ(paint.ApplyToPen(&driver), 5);
    EXPECT_EQ(paint.ApplyToBrush(&driver), 5);
    EXPECT_EQ(driver.penPaints, std::vector<const GPaint*>{&paint});
    EXPECT_EQ(driver.brushPaints, std::vector<const GPaint*>{&paint});
    EXPECT_EQ(paint.ApplyToPen(nullptr), 0);

    // Unlike a pen or brush, whose copy shares the paint, duplicating the paint copies its colour,
    // which is then compared by contents.
    const std::unique_ptr<GColorPaint> copy(paint.duplicate());
    EXPECT_NE(copy->GetColor(), paint.GetColor()) << "a copy has a colour of its own";
    EXPECT_TRUE(copy->GetColor()->IsSameContents(paint.GetColor()));
    GColor* held = paint.GetColor();
    // Setting the colour already held keeps the same pointer, and setting null clears it.
    paint.SetColor(held);
    EXPECT_EQ(paint.GetColor(), held);
    paint.SetColor(nullptr);
    EXPECT_EQ(paint.GetColor(), nullptr);
}

TEST(GPen, AStoredPenRestoresItsWidthAndAnEqualPaint) {
    const GPen pen(3, paintOf(200, 100, 50), 160);
    // roundTrip stores the pen and builds a new one from the bytes. The new pen's paint is a
    // separate object equal in contents, and its RGB triple comes back.
    const std::unique_ptr<GPen> restored = roundTrip(pen);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetWidth(), 3);
    ASSERT_NE(restored->GetPaint(), nullptr);
    EXPECT_NE(restored->GetPaint(), pen.GetPaint());
    EXPECT_TRUE(restored->GetPaint()->IsSameContents(pen.GetPaint()));
    auto* color =
        dynamic_cast<GRGBColor*>(static_cast<GColorPaint*>(restored->GetPaint())->GetColor());
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->GetTriple(), (GRGBTriple{200, 100, 50}));
    // The six bytes after the attribute part are the pen's 4-byte 1 and its 2-byte width 3.
    EXPECT_EQ(fieldsOnFile(pen).substr(0, attributePart(pen).size() + 6),
              attributePart(pen) + le32(1) + le16(3));
}

TEST(GPen, OnePaintHeldByTwoPensIsStoredOnceAndSharedAgain) {
    GColorPaint* paint = paintOf(1, 2, 3);
    GState pair(9);
    // The pen and the brush in one state share one paint. After the round trip both must point to
    // a single restored paint whose reference word is 1, meaning two holders.
    pair.AddChild(new GPen(1, paint, 1));
    pair.AddChild(new GBrush(paint, 2));
    const std::unique_ptr<GState> restored = roundTrip(pair);
    ASSERT_NE(restored, nullptr);
    auto* pen = dynamic_cast<GPen*>(restored->ChildAt(0));
    auto* brush = dynamic_cast<GBrush*>(restored->ChildAt(1));
    ASSERT_TRUE(pen && brush);
    ASSERT_NE(pen->GetPaint(), nullptr);
    EXPECT_EQ(pen->GetPaint(), brush->GetPaint());
    EXPECT_EQ(pen->GetPaint()->ReferenceWord(), 1);
}

TEST(GDashedPen, ANullArrayStoresCount0AndACopyHasItsOwnLengths) {
    // A null array is taken as no lengths even with count 12. The stored dash part then holds a
    // 4-byte 1, the 2-byte offset and a 4-byte count of 0.
    const GDashedPen none(nullptr, 12, 1, nullptr, 0, 160);
    EXPECT_EQ(none.GetDashCount(), 0u);
    EXPECT_EQ(fieldsOnFile(none), penPart(none) + le32(1) + le16(0) + le32(0));

    auto dashes = std::make_unique<WORD[]>(3);
    dashes[0] = 5, dashes[1] = 0xFFFF, dashes[2] = 1;
    // Offset -4 is written as its 16-bit two's complement 0xFFFC, and the length 0xFFFF is stored
    // unchanged.
    const GDashedPen dashed(std::move(dashes), 3, 2, nullptr, -4, 160);
    EXPECT_EQ(fieldsOnFile(dashed), penPart(dashed) + le32(1) + le16(0xFFFC) + le32(3) + le16(5) +
                                        le16(0xFFFF) + le16(1));
    // The copy owns a separate array with the same lengths and offset.
    const std::unique_ptr<GDashedPen> copy(dashed.duplicate());
    EXPECT_NE(copy->GetDashArray(), dashed.GetDashArray());
    EXPECT_EQ(copy->GetDashArray()[1], 0xFFFF);
    EXPECT_EQ(copy->GetDashOffset(), -4);
}

TEST(GDashedPen, AStoredCountBeyondTheInputSizesNothing) {
    const GDashedPen dashed(nullptr, 0, 2, nullptr, 1, 160);
    GDashedPen target;
    // The count 0xFFFFFFF0 names far more lengths than the two that follow, so the whole dash part
    // is dropped. The count and the offset stay 0 even though the input holds offset 7, while
    // width 2 from the pen part is applied.
    withFile(penPart(dashed) + le32(1) + le16(7) + le32(0xFFFFFFF0) + le16(1) + le16(2),
             [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_EQ(target.GetDashCount(), 0u) << "cut short: the lengths held stay";
    EXPECT_EQ(target.GetDashOffset(), 0);
    EXPECT_EQ(target.GetWidth(), 2) << "the pen's part was read";
}

} // namespace
