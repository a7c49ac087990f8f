/*
 * Exercises the clip attributes and the rectangle list they hold: default values, bounds, the
 * shape flag, duplication, equality, the stored form and a bundle's clip slot. Stored-form tests
 * build the expected bytes by hand, starting from clipPart, and compare them with fieldsOnFile.
 * Restore tests feed such bytes back through withFile into readFieldsFromFile. In every
 * constructor call, the arguments after the shape are the region, then the mode, then the key, as
 * the getters in the duplicate test show.
 */
#include "graphics/GClipAttribute.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GShortRectList.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Copies the list's rectangles into a vector so gtest can compare and print whole lists at once.
std::vector<GShortRect> rectsOf(const GShortRectList& list) {
    return {list.Rects().begin(), list.Rects().end()};
}

// The clip base's stored part: the graphic attribute's, version 1, rule and region.
std::string clipPart(const GClipAttribute& clip) {
    // GetClipMode is written before GetClipRegion, which is the reverse of the constructor's
    // argument order, so the expected bytes must keep this order.
    return flaggedPart(clip) + le32(1) + le32(1) + le32(uint32_t(clip.GetClipMode())) +
           le32(uint32_t(clip.GetClipRegion()));
}

// The list starts with capacity 1, so the second Append must grow it, and 1 + 64 gives the 65
// checked below. IndexOf gives the first match or -1, and equality covers all four fields, so
// {1,2,3,5} misses.
TEST(GShortRectList, FindsCountsAndRemovesEqualRectangles) {
    GShortRectList list(1);
    EXPECT_EQ(list.IndexOf({1, 2, 3, 4}), -1);
    list.Append({1, 2, 3, 4});
    EXPECT_EQ(list.Capacity(), 1u);
    list.Append({5, 6, 7, 8});
    EXPECT_EQ(list.Capacity(), 65u) << "a full list grows by 64";
    list.Append({1, 2, 3, 4});
    list.Append({9, 9, 9, 9});
    EXPECT_EQ(list.IndexOf({1, 2, 3, 4}), 0);
    EXPECT_EQ(list.IndexOf({1, 2, 3, 5}), -1);
    EXPECT_EQ(list.CountOf({1, 2, 3, 4}), 2u);

    // Remove reports 0 when nothing matches and 1 when it took out a match. It takes out only the
    // first match, so the later {1,2,3,4} stays and the order of the rest is kept.
    EXPECT_EQ(list.Remove({0, 0, 0, 1}), 0);
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.Remove({1, 2, 3, 4}), 1);
    EXPECT_EQ(rectsOf(list), (std::vector<GShortRect>{{5, 6, 7, 8}, {1, 2, 3, 4}, {9, 9, 9, 9}}));
    list.Append({5, 6, 7, 8});
    // RemoveAll returns how many it took out: the earlier {5,6,7,8} plus the one just appended.
    EXPECT_EQ(list.RemoveAll({5, 6, 7, 8}), 2u);
    EXPECT_EQ(rectsOf(list), (std::vector<GShortRect>{{1, 2, 3, 4}, {9, 9, 9, 9}}));

    // A copy sizes its storage to the count, not to the source's capacity of 65.
    const GShortRectList copy(list);
    EXPECT_EQ(copy.Capacity(), 2u) << "room for exactly the rectangles";
    EXPECT_EQ(rectsOf(copy), rectsOf(list));
}

// Checks what each clip kind reports when default-constructed. Every kind answers ClassIdOf with
// the same value.
TEST(GClipAttribute, DefaultsOfEachClip) {
    const GClipToPage page;
    EXPECT_EQ(page.Key(), 177u);
    EXPECT_EQ(page.GetClipRegion(), 0);
    EXPECT_EQ(page.GetClipMode(), 1);
    const GClipToPath path;
    EXPECT_EQ(path.GetPath(), nullptr);
    EXPECT_EQ(path.GetClipMode(), 2);
    EXPECT_EQ(path.GetClipRegion(), 2);
    EXPECT_EQ(path.Key(), 0u);
    const GClipToRectangle rects;
    EXPECT_EQ(rects.GetCount(), 0u);
    EXPECT_EQ(rects.GetRectangles().Capacity(), 1u);
    const GClipToSingleRectangle single;
    EXPECT_EQ(single.GetRectangle(), (GShortRect{}));
    for (const GClipAttribute* clip :
         std::vector<const GClipAttribute*>{&page, &path, &rects, &single})
        EXPECT_EQ(clip->ClassIdOf(), 756);
}

// GetBounds returns 0 and leaves its argument untouched when there is nothing to bound: the page,
// a path clip without a path, and an empty list.
TEST(GClipAttribute, BoundsOfEachClip) {
    GShortRect bounds{1, 1, 1, 1};
    EXPECT_EQ(GClipToPage().GetBounds(bounds), 0);
    EXPECT_EQ(GClipToPath().GetBounds(bounds), 0);
    EXPECT_EQ(GClipToRectangle().GetBounds(bounds), 0);
    EXPECT_EQ(bounds, (GShortRect{1, 1, 1, 1})) << "left alone without bounds";

    // The list's bounds are the union, taking the smaller of the first two fields and the larger
    // of the last two. So {10,20,30,40} with {-5,25,15,50} gives {-5,20,30,50}.
    GClipToRectangle clip({10, 20, 30, 40}, 0, 1, 0);
    const_cast<GShortRectList&>(clip.GetRectangles()).Append({-5, 25, 15, 50});
    EXPECT_EQ(clip.GetBounds(bounds), 1);
    EXPECT_EQ(bounds, (GShortRect{-5, 20, 30, 50}));

    EXPECT_EQ(GClipToSingleRectangle({3, 4, 5, 6}, 0, 0, 0).GetBounds(bounds), 1);
    EXPECT_EQ(bounds, (GShortRect{3, 4, 5, 6}));

    // A path's bounds come from its children, so one rectangle child gives that rectangle back.
    // The raw path is handed to the clip and not freed here.
    auto* path = new GPathGraphic;
    path->AddChild(new GRectangleGraphic({10, 5, 20, 10}, nullptr, 0));
    EXPECT_EQ(GClipToPath(path, 0, 0, 0).GetBounds(bounds), 1);
    EXPECT_EQ(bounds, (GShortRect{10, 5, 20, 10}));
}

// The raster stages cut a bitmap to a clip's bounds only where the clip is no more than them.
TEST(GClipAttribute, TheShapeFlagSaysWhenTheBoundsAreNotTheClip) {
    auto* path = new GPathGraphic;
    path->AddChild(new GRectangleGraphic({10, 5, 20, 10}, nullptr, 0));
    GClipToRectangle two({10, 20, 30, 40}, 0, 1, 0);
    const_cast<GShortRectList&>(two.GetRectangles()).Append({-5, 25, 15, 50});
    // Expected flag is 1 when the clip is more than its bounding box: outside a rectangle (region
    // 1), two rectangles, or a path. One rectangle inside, the page and empty clips give 0.
    const struct {
        const char* clip;
        std::unique_ptr<GClipAttribute> attribute;
        BOOL shape;
    } cases[] = {
        {"the page", std::make_unique<GClipToPage>(), 0},
        {"one rectangle", std::make_unique<GClipToSingleRectangle>(GShortRect{3, 4, 5, 6}, 0, 0, 0),
         0},
        {"one rectangle, region not set",
         std::make_unique<GClipToSingleRectangle>(GShortRect{3, 4, 5, 6}, 2, 2, 0), 0},
        {"outside one rectangle",
         std::make_unique<GClipToSingleRectangle>(GShortRect{3, 4, 5, 6}, 1, 0, 0), 1},
        {"a list of one", std::make_unique<GClipToRectangle>(GShortRect{1, 2, 3, 4}, 0, 1, 0), 0},
        {"outside a list of one",
         std::make_unique<GClipToRectangle>(GShortRect{1, 2, 3, 4}, 1, 1, 0), 1},
        {"a list of two", std::make_unique<GClipToRectangle>(two), 1},
        {"an empty list", std::make_unique<GClipToRectangle>(), 0},
        {"a path", std::make_unique<GClipToPath>(path, 0, 0, 0), 1},
        {"no path", std::make_unique<GClipToPath>(), 0},
    };
    // c.clip names the failing row in the message.
    for (const auto& c : cases)
        EXPECT_EQ(c.attribute->GetShapeFlag(), c.shape) << c.clip;
}

// GetRectangle writes into the caller's rectangle and returns it. Any index at or past the count,
// up to the largest unsigned value, yields all zeros.
TEST(GClipToRectangle, GetRectangleAtTheCountGivesZeros) {
    const GClipToRectangle clip({10, 20, 30, 40}, 0, 1, 0);
    GShortRect out{9, 9, 9, 9};
    EXPECT_EQ(&clip.GetRectangle(out, 0), &out);
    EXPECT_EQ(out, (GShortRect{10, 20, 30, 40}));
    EXPECT_EQ(clip.GetRectangle(out, 1), (GShortRect{}));
    EXPECT_EQ(clip.GetRectangle(out, 0xFFFFFFFF), (GShortRect{}));
}

// The duplicate must carry the flag set to 0 as well as key, mode and region. Its capacity of 3
// equals the count, since a copy sizes its storage to the rectangles.
TEST(GClipToRectangle, ADuplicateKeepsKeyRuleRegionAndEveryRectangle) {
    GShortRectList rects;
    rects.Append({1, 2, 3, 4});
    rects.Append({-1, -2, 3, 4});
    rects.Append({0, 0, 100, 200});
    GClipToRectangle clip(rects, 1, 0, 177);
    clip.SetFlag(0);
    const std::unique_ptr<GClipToRectangle> copy(clip.duplicate());
    EXPECT_EQ(copy->Key(), 177u);
    EXPECT_EQ(copy->GetClipMode(), 0);
    EXPECT_EQ(copy->GetClipRegion(), 1);
    EXPECT_EQ(copy->Flag(), 0);
    EXPECT_EQ(rectsOf(copy->GetRectangles()), rectsOf(rects));
    EXPECT_EQ(copy->GetRectangles().Capacity(), 3u);
    EXPECT_TRUE(copy->IsSameContents(&clip));
}

TEST(GClipToRectangle, ARestoreReplacesTheRectanglesHeld) {
    // After the clip part come version 1 and count 1, then each rectangle as four 16-bit fields.
    GClipToRectangle stored({1, 2, 3, 4}, 0, 1, 177);
    EXPECT_EQ(fieldsOnFile(stored),
              clipPart(stored) + le32(1) + le32(1) + le16(1) + le16(2) + le16(3) + le16(4));
    GClipToRectangle target({7, 7, 7, 7}, 0, 1, 0);
    const_cast<GShortRectList&>(target.GetRectangles()).Append({8, 8, 8, 8});
    // Reading replaces the target's two rectangles with the stored one rather than appending to
    // them.
    withFile(fieldsOnFile(stored), [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_EQ(rectsOf(target.GetRectangles()), (std::vector<GShortRect>{{1, 2, 3, 4}}));
    EXPECT_TRUE(target.IsSameContents(&stored));

    // A count beyond the input: the rectangles held stay.
    withFile(clipPart(stored) + le32(1) + le32(0x7FFFFFFF) + le16(5) + le16(6) + le16(7) + le16(8),
             [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    // When the count 0x7FFFFFFF exceeds the input, which holds only one rectangle, the list is
    // left as the earlier read made it: {1,2,3,4}, not {5,6,7,8}.
    EXPECT_EQ(rectsOf(target.GetRectangles()), (std::vector<GShortRect>{{1, 2, 3, 4}}));
}

// Changing any one of shape, region, mode or key breaks equality. A different clip kind with the
// same fields does too.
TEST(GClipAttribute, EqualityComparesKeyRuleRegionAndShape) {
    const GClipToSingleRectangle a({1, 2, 3, 4}, 0, 1, 177);
    EXPECT_TRUE(GClipToSingleRectangle({1, 2, 3, 4}, 0, 1, 177).IsSameContents(&a));
    EXPECT_FALSE(GClipToSingleRectangle({1, 2, 3, 5}, 0, 1, 177).IsSameContents(&a));
    EXPECT_FALSE(GClipToSingleRectangle({1, 2, 3, 4}, 1, 1, 177).IsSameContents(&a));
    EXPECT_FALSE(GClipToSingleRectangle({1, 2, 3, 4}, 0, 0, 177).IsSameContents(&a));
    EXPECT_FALSE(GClipToSingleRectangle({1, 2, 3, 4}, 0, 1, 176).IsSameContents(&a));
    EXPECT_FALSE(GClipToRectangle({1, 2, 3, 4}, 0, 1, 177).IsSameContents(&a));
    EXPECT_TRUE(GClipToPage().IsSameContents(std::make_unique<GClipToPage>().get()));
    // A clip with no path and one with an empty path differ, even though both have region 2, mode
    // 2 and key 0.
    EXPECT_FALSE(GClipToPath().IsSameContents(
        std::make_unique<GClipToPath>(new GPathGraphic, 2, 2, 0).get()));
}

// duplicate gives the copy a path of its own (a different pointer) with equal contents. roundTrip
// writes and reads back the whole clip, and the restored path keeps its one child.
TEST(GClipToPath, CopiesAndRestoresItsOwnPath) {
    auto* path = new GPathGraphic;
    path->AddChild(new GRectangleGraphic({0, 0, 5, 5}, nullptr, 0));
    const GClipToPath clip(path, 1, 0, 177);
    const std::unique_ptr<GClipToPath> copy(clip.duplicate());
    EXPECT_NE(copy->GetPath(), clip.GetPath());
    EXPECT_TRUE(copy->IsSameContents(&clip));
    const std::unique_ptr<GClipToPath> restored = roundTrip(clip);
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored->GetPath(), nullptr);
    EXPECT_EQ(restored->GetPath()->ChildCount(), 1u);
}

TEST(GClipToSingleRectangle, StoredForm) {
    const GClipToSingleRectangle clip({-1, 2, -3, 4}, 1, 0, 177);
    // Negative fields are written as 16-bit two's complement: -1 as 0xFFFF, -3 as 0xFFFD.
    EXPECT_EQ(fieldsOnFile(clip),
              clipPart(clip) + le32(1) + le16(0xFFFF) + le16(2) + le16(0xFFFD) + le16(4));
    const GClipToPage page;
    // The page clip stores nothing after its version word.
    EXPECT_EQ(fieldsOnFile(page), clipPart(page) + le32(1));
}

// Each SetClip replaces the clip held, whatever its kind, so the bundle has a single child after
// three calls.
TEST(GClipAttribute, AnyClipReplacesTheClipOfABundle) {
    GGraphicBundle bundle;
    bundle.SetClip(new GClipToPage);
    auto* single = new GClipToSingleRectangle({1, 2, 3, 4}, 0, 1, 0);
    bundle.SetClip(single);
    EXPECT_EQ(bundle.GetClip(), single);
    bundle.SetClip(new GClipToPath);
    EXPECT_EQ(bundle.GetClip()->classId(), GClipToPath::kClassId);
    EXPECT_EQ(bundle.ChildCount(), 1u);
}

} // namespace
