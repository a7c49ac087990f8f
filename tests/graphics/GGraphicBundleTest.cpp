/*
 * Tests GGraphicBundle, a GState that holds one attribute per family (brush, pen, cap, joint,
 * clip, fill mode and raster operation), each under its family key. Setting a member of a family
 * leaves an equal attribute in place and otherwise replaces the one held, at the same child index.
 * Remove hands back the attribute itself, or a copy while another holder shares it. duplicate
 * shares the children while CloneTree copies them, and a restored bundle has key 244 even when
 * stored under another. The rest tests the transform attribute's stored form and
 * ComposeTransforms, including how it wraps results to 16 bits and handles scales that are
 * infinite, NaN or too large.
 */
#include "graphics/GGraphicBundle.h"
#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GFillMode.h"
#include "graphics/GJoint.h"
#include "graphics/GPaint.h"
#include "graphics/GPen.h"
#include "graphics/GRasterOperation.h"
#include "graphics/GTransformAttribute.h"
#include "model/GState.h"
#include "persist/GCountedPtr.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Builds an opaque colour paint (alpha 255) that is handed straight to a brush or pen constructor.
GColorPaint* paintOf(BYTE red, BYTE green, BYTE blue) {
    return new GColorPaint(new GRGBColor(red, green, blue, 255));
}

TEST(GGraphicBundle, IsAnEmptyStateUnderKey244) {
    const GGraphicBundle bundle;
    EXPECT_EQ(bundle.Key(), 244u);
    EXPECT_EQ(bundle.ChildCount(), 0u);
    EXPECT_EQ(GGraphicBundle(77).Key(), 244u) << "the constructor's value is not used";
}

TEST(GGraphicBundle, EachFamilyHasItsKey) {
    GGraphicBundle bundle;
    bundle.SetBrush(new GBrush);
    bundle.SetPen(new GPen);
    bundle.SetCap(new GCap);
    bundle.SetJoint(new GJoint);
    bundle.SetClip(new GClipToPage(3));
    bundle.SetFillMode(new GFillMode);
    bundle.SetRasterOperation(new GRasterOperation);
    // Seven setters, seven children: no family replaced another.
    EXPECT_EQ(bundle.ChildCount(), 7u);
    EXPECT_EQ(bundle.GetBrush()->Key(), 154u);
    EXPECT_EQ(bundle.GetPen()->Key(), 160u);
    EXPECT_EQ(bundle.GetCap()->Key(), 166u);
    EXPECT_EQ(bundle.GetJoint()->Key(), 172u);
    EXPECT_EQ(bundle.GetClip()->Key(), 177u);
    EXPECT_EQ(bundle.GetFillMode()->Key(), 182u);
    EXPECT_EQ(bundle.GetRasterOperation()->Key(), 183u);
}

TEST(GGraphicBundle, AnEqualAttributeLeavesTheOneHeldAndItsFlag) {
    GGraphicBundle bundle;
    auto* first = new GBrush(paintOf(10, 20, 30), 0);
    bundle.SetBrush(first);
    // The flag is cleared by hand so the next lines can show that an equal brush neither replaces
    // the one held nor sets its flag again.
    first->SetFlag(0);
    bundle.SetBrush(new GBrush(paintOf(10, 20, 30), 0));
    EXPECT_EQ(bundle.GetBrush(), first);
    EXPECT_EQ(first->Flag(), 0);

    auto* clip = new GClipToSingleRectangle({1, 2, 3, 4}, 0, 1, 0);
    bundle.SetClip(clip);
    clip->SetFlag(0);
    bundle.SetClip(new GClipToSingleRectangle({1, 2, 3, 4}, 0, 1, 0));
    EXPECT_EQ(bundle.GetClip(), clip);
    EXPECT_EQ(clip->Flag(), 0);
    // Only the first brush and the first clip became children; the equal ones added none.
    EXPECT_EQ(bundle.ChildCount(), 2u);
}

// Children go in as set: cap at 0, pen at 1, fill mode at 2.
TEST(GGraphicBundle, AnotherMemberOfTheFamilyTakesThePlaceAtTheSameIndex) {
    GGraphicBundle bundle;
    bundle.SetCap(new GCap(0, 0));
    auto* pen = new GPen(2, paintOf(1, 2, 3), 0);
    bundle.SetPen(pen);
    bundle.SetFillMode(new GFillMode(0, 0));
    auto* noPen = new GNoPen;
    // GNoPen is in the pen family, so it replaces the GPen at index 1 rather than being appended.
    bundle.SetPen(noPen);
    EXPECT_EQ(bundle.ChildAt(1), noPen);
    EXPECT_EQ(bundle.GetPen(), noPen);

    // The clip goes in at index 3, after the first three, and the single-rectangle clip then takes
    // its place there.
    bundle.SetClip(new GClipToPage);
    auto* single = new GClipToSingleRectangle({0, 0, 5, 5}, 0, 1, 0);
    bundle.SetClip(single);
    EXPECT_EQ(bundle.ChildAt(3), single);

    auto* miter = new GMiterJoint(3.0f, 0);
    bundle.SetJoint(new GJoint(1, 0));
    bundle.SetJoint(miter);
    EXPECT_EQ(bundle.GetJoint(), miter);
    bundle.SetBrush(new GBrush(paintOf(1, 1, 1), 0));
    auto* noBrush = new GNoBrush;
    bundle.SetBrush(noBrush);
    EXPECT_EQ(bundle.GetBrush(), noBrush);
    // Cap, pen, fill mode, clip, joint and brush make six; each replacement kept the count.
    EXPECT_EQ(bundle.ChildCount(), 6u);
}

TEST(GGraphicBundle, GetAndRemoveOnAnEmptyBundleGiveNull) {
    GGraphicBundle bundle;
    EXPECT_EQ(bundle.GetCap(), nullptr);
    EXPECT_EQ(bundle.RemoveCap(), nullptr);
    EXPECT_EQ(bundle.GetClip(), nullptr);
    EXPECT_EQ(bundle.RemovePen(), nullptr);
    EXPECT_EQ(bundle.ChildCount(), 0u);
}

TEST(GGraphicBundle, RemoveHandsTheAttributeOrACopyWhileOthersShareIt) {
    GGraphicBundle bundle;
    auto* cap = new GCap(2, 0);
    bundle.SetCap(cap);
    // The bundle was the only holder, so the removed attribute is the very object set, now owned
    // by the caller.
    const std::unique_ptr<GCap> removed(bundle.RemoveCap());
    EXPECT_EQ(removed.get(), cap);
    EXPECT_EQ(bundle.ChildCount(), 0u);

    auto* fill = new GFillMode(1, 0);
    bundle.SetFillMode(fill);
    // A second holder makes the fill mode shared, so RemoveFillMode returns a copy with mode 1
    // while the original lives on under otherHolder.
    const GCountedPtr otherHolder(fill);
    const std::unique_ptr<GFillMode> copy(bundle.RemoveFillMode());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), fill);
    EXPECT_EQ(copy->GetMode(), 1);
    EXPECT_EQ(bundle.GetFillMode(), nullptr);
}

TEST(GGraphicBundle, TheTransformIsAPlainChild) {
    GGraphicBundle bundle;
    bundle.SetPen(new GPen);
    auto* transform = new GTransformAttribute(90, {1, 2}, {1.0f, 1.0f}, 0);
    // AddChild is not a family setter, so the transform simply follows the pen at index 1 and
    // keeps key 0.
    bundle.AddChild(transform);
    EXPECT_EQ(bundle.ChildAt(1), transform);
    EXPECT_EQ(transform->Key(), 0u);
    EXPECT_EQ(bundle.FindByClassId(GTransformAttribute::kClassId), transform);
}

TEST(GGraphicBundle, CopiesShareTheChildren) {
    GGraphicBundle bundle;
    bundle.SetCap(new GCap(2, 0));
    // duplicate copies the bundle but points at the same child objects.
    const std::unique_ptr<GGraphicBundle> copy(bundle.duplicate());
    EXPECT_EQ(copy->GetCap(), bundle.GetCap());
    EXPECT_EQ(copy->Key(), 244u);
    // CloneTree makes new children that compare equal in contents.
    const std::unique_ptr<MPersistentObject> deep(bundle.CloneTree());
    auto* clone = dynamic_cast<GGraphicBundle*>(deep.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetCap(), bundle.GetCap());
    EXPECT_TRUE(clone->IsSameContents(&bundle));
}

TEST(GGraphicBundle, ARestoredBundleHasKey244AndItsChildrenInStoredOrder) {
    GGraphicBundle bundle;
    bundle.SetRasterOperation(new GRasterOperation(240, 0, 0));
    bundle.SetPen(new GPen(3, nullptr, 0));
    // The transform is added between family setters, so the restore must keep plain children in
    // their stored place too.
    bundle.AddChild(new GTransformAttribute);
    bundle.SetBrush(new GNoBrush);
    const std::unique_ptr<GGraphicBundle> restored = roundTrip(bundle);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Key(), 244u);
    ASSERT_EQ(restored->ChildCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(restored->ChildAt(i)->classId(), bundle.ChildAt(i)->classId()) << i;
    EXPECT_EQ(fieldsOnFile(bundle), fieldsOnFile(GState(bundle)) + le32(1))
        << "the state's part, then version 1";
}

TEST(GGraphicBundle, AStoredKeyOtherThan244IsNotKept) {
    GGraphicBundle bundle;
    // The key is changed before storing; the restore still sets 244.
    bundle.SetKey(5);
    const std::unique_ptr<GGraphicBundle> restored = roundTrip(bundle);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Key(), 244u);
}

// --- The transform --------------------------------------------------------------------------

TEST(GTransformAttribute, DefaultsAndStoredForm) {
    const GTransformAttribute plain;
    EXPECT_EQ(plain.GetRotation(), 0);
    EXPECT_EQ(plain.GetOffset(), (GShortPoint{0, 0}));
    EXPECT_EQ(plain.GetScale(), (GScale{1.0f, 1.0f}));
    // The class id must stay 103.
    EXPECT_EQ(plain.ClassIdOf(), 103);

    // Traced: rotation -90 is stored as 16-bit 0xFFA6, offset -2 as 0xFFFE and 300 as is, then the
    // scales as IEEE floats, 0.5 as 0x3F000000 and 2.0 as 0x40000000, all after the flagged part
    // and version word 1.
    const GTransformAttribute transform(-90, {-2, 300}, {0.5f, 2.0f}, 7);
    EXPECT_EQ(fieldsOnFile(transform), flaggedPart(transform) + le32(1) + le16(0xFFA6) +
                                           le16(0xFFFE) + le16(300) + le32(0x3F000000) +
                                           le32(0x40000000));
    expectCountsMatchSaves(transform);
}

TEST(GTransformAttribute, EqualityComparesKeysAndEveryValue) {
    const GTransformAttribute base(10, {1, 2}, {1.0f, 2.0f}, 4);
    EXPECT_TRUE(base.IsSameContents(&base));
    EXPECT_TRUE(GTransformAttribute(base).IsSameContents(&base));
    // Differing only in the last constructor argument already makes the attributes unequal.
    EXPECT_FALSE(GTransformAttribute(10, {1, 2}, {1.0f, 2.0f}, 5).IsSameContents(&base));
    EXPECT_FALSE(GTransformAttribute(11, {1, 2}, {1.0f, 2.0f}, 4).IsSameContents(&base));
    EXPECT_FALSE(GTransformAttribute(10, {1, 3}, {1.0f, 2.0f}, 4).IsSameContents(&base));
    EXPECT_FALSE(GTransformAttribute(10, {1, 2}, {1.0f, 2.5f}, 4).IsSameContents(&base));
}

// Traced: offset is the outer offset plus the inner one times the outer scale, truncated: x = 10 +
// (-3 × 0.5 = -1.5 → -1) = 9, y = 20 + 7 × 2 = 34. Scales multiply (0.5 × 2 = 1, 2 × 2 = 4) and
// rotations add (90 + 10 = 100).
TEST(ComposeTransforms, PutsTheOuterTransformInFrontOfTheInner) {
    const GTransformAttribute outer(90, {10, 20}, {0.5f, 2.0f}, 3);
    const GTransformAttribute inner(10, {-3, 7}, {2.0f, 2.0f}, 4);
    const GTransformAttribute composed = ComposeTransforms(outer, inner);
    EXPECT_EQ(composed.GetOffset(), (GShortPoint{9, 34})) << "-3 x 0.5 = -1.5 truncates to -1";
    EXPECT_EQ(composed.GetScale(), (GScale{1.0f, 4.0f}));
    EXPECT_EQ(composed.GetRotation(), 100);
    EXPECT_EQ(composed.Key(), 0u);
    EXPECT_NE(composed.SerialNumber(), outer.SerialNumber());
    EXPECT_NE(composed.SerialNumber(), inner.SerialNumber());
}

TEST(ComposeTransforms, WrapsAt16BitsAndNeverConvertsOutOfRange) {
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        GTransformAttribute outer;
        GTransformAttribute inner;
        GShortPoint offset;
        SHORT rotation;
    };
    // Traced: 32767 + 1 wraps to -32768, -32768 - 1 to 32767, and rotation 33000 to -32536. 20000
    // × 3 = 60000 wraps to -5536 and -60000 to 5536. An infinite or NaN product adds 0, leaving
    // the outer offset (5, 6). 1e30 saturates to the 64-bit maximum, whose low 16 bits give -1,
    // and -1e30 to the minimum, whose low bits give 0.
    const Case cases[] = {
        {"sums wrap",
         {32000, {32767, -32768}, {1.0f, 1.0f}},
         {1000, {1, -1}, {1.0f, 1.0f}},
         {-32768, 32767},
         SHORT(-32536)},
        {"products wrap after truncation",
         {0, {0, 0}, {3.0f, -3.0f}},
         {0, {20000, 20000}, {1.0f, 1.0f}},
         {SHORT(60000 - 65536), SHORT(-60000 + 65536)},
         0},
        {"infinite scale gives 0",
         {0, {5, 6}, {infinity, -infinity}},
         {0, {1, 1}, {1.0f, 1.0f}},
         {5, 6},
         0},
        {"no number gives 0", {0, {5, 6}, {nan, nan}}, {0, {1, 1}, {1.0f, 1.0f}}, {5, 6}, 0},
        {"beyond 64 bits saturates, then wraps",
         {0, {0, 0}, {1e30f, -1e30f}},
         {0, {1, 1}, {1.0f, 1.0f}},
         {-1, 0},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GTransformAttribute composed = ComposeTransforms(c.outer, c.inner);
        EXPECT_EQ(composed.GetOffset(), c.offset);
        EXPECT_EQ(composed.GetRotation(), c.rotation);
    }
}

} // namespace
