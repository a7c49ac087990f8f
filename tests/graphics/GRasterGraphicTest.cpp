/*
 * Tests GRasterGraphic and GPreScaledRasterGraphic, most of all MapRectangles, which cuts a bitmap
 * area and a page area to a clip and answers whether the cut was exact. A case table gives worked
 * results, and a sweep over extreme rectangles checks that the answer stays 0 or 1. The remaining
 * tests cover bitmap stores shared with the caller and copying borrowed pixels with
 * OwnBorrowedData. They also cover visitor dispatch, IsSameContents over every part, and the
 * stored form.
 */
#include "graphics/GRasterGraphic.h"
#include "graphics/GClipAttribute.h"
#include "tests/graphics/BitmapTestSupport.h"
#include "tests/graphics/GraphicTestSupport.h"
#include "tests/model/StoredLeafChecks.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One MapRectangles case: the inputs, the two rectangles expected back, and the expected exactness
// answer.
struct MapCase {
    const char* name;
    GShortRect bitmapArea;
    GShortRect pageArea;
    std::shared_ptr<GClipAttribute> clip; // null: none
    GShortRect expectedBitmapArea;
    GShortRect expectedPageArea;
    BOOL expected;
};

// A single-rectangle clip whose region defaults to 0; the cases pass 1 for the clip's exterior and
// kNotSet for an unset region, and both leave the areas whole.
std::shared_ptr<GClipAttribute> clipTo(const GShortRect& rect, LONG region = 0) {
    return std::make_shared<GClipToSingleRectangle>(rect, region, 1, 177);
}

TEST(GRasterGraphic, MapRectanglesCutsBothAreasToTheClip) {
    // Worked case, areas away from the origin: the 50-wide bitmap area maps onto a 100-wide page
    // area, so one bitmap unit is two page units. The clip's left at -50 gives bitmap 10 + 25 =
    // 35. Its bottom at -25 lies 75 page units down, 37.5 bitmap units, so the bitmap bottom
    // rounds out to 58, the page bottom becomes -100 + 38 × 2 = -24, and the answer is 0. A
    // missing clip or an empty area empties both outputs yet answers 1.
    const MapCase cases[] = {
        {"no clip", {1, 2, 30, 40}, {0, 0, 200, 200}, nullptr, {1, 2, 30, 40}, {0, 0, 200, 200}, 1},
        {"half the page area",
         {0, 0, 100, 100},
         {0, 0, 200, 200},
         clipTo({50, 50, 150, 150}),
         {25, 25, 75, 75},
         {50, 50, 150, 150},
         1},
        {"rounded outwards: not exact",
         {0, 0, 3, 3},
         {0, 0, 10, 10},
         clipTo({0, 0, 5, 5}),
         {0, 0, 2, 2},
         {0, 0, 6, 6},
         0},
        {"a clip missing the page area",
         {0, 0, 10, 10},
         {0, 0, 100, 100},
         clipTo({200, 200, 300, 300}),
         {},
         {},
         1},
        {"the exterior of a clip",
         {0, 0, 10, 10},
         {0, 0, 100, 100},
         clipTo({0, 0, 50, 50}, 1),
         {0, 0, 10, 10},
         {0, 0, 100, 100},
         1},
        {"a clip whose region is not set",
         {0, 0, 10, 10},
         {0, 0, 100, 100},
         clipTo({0, 0, 50, 50}, GClipAttribute::kNotSet),
         {0, 0, 10, 10},
         {0, 0, 100, 100},
         1},
        {"a clip over the whole page area",
         {0, 0, 10, 10},
         {0, 0, 100, 100},
         clipTo({-5, -5, 500, 500}),
         {0, 0, 10, 10},
         {0, 0, 100, 100},
         1},
        {"a clip without bounds",
         {0, 0, 10, 10},
         {0, 0, 100, 100},
         std::make_shared<GClipToPage>(),
         {0, 0, 10, 10},
         {0, 0, 100, 100},
         1},
        {"an empty bitmap area", {5, 5, 5, 10}, {0, 0, 100, 100}, nullptr, {}, {}, 1},
        {"an empty page area", {0, 0, 10, 10}, {0, 7, 100, 7}, nullptr, {}, {}, 1},
        // Areas away from the origin: the cut moves with the bitmap area's corner.
        {"areas away from the origin",
         {10, 20, 60, 70},
         {-100, -100, 0, 0},
         clipTo({-50, -100, 0, -25}),
         {35, 20, 60, 58},
         {-50, -100, 0, -24},
         0},
        {"a bitmap area larger than the page area",
         {0, 0, 400, 400},
         {0, 0, 100, 100},
         clipTo({0, 0, 50, 25}),
         {0, 0, 200, 100},
         {0, 0, 50, 25},
         1},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GRasterGraphic graphic(GBitmap(), c.bitmapArea, c.pageArea, GBitmap(), nullptr, 0);
        // Outputs start as {9,9,9,9} so every case shows that both rectangles are written, even
        // when the result is empty or unchanged.
        GShortRect bitmapArea{9, 9, 9, 9};
        GShortRect pageArea{9, 9, 9, 9};
        EXPECT_EQ(graphic.MapRectangles(c.clip.get(), bitmapArea, pageArea), c.expected);
        EXPECT_EQ(bitmapArea, c.expectedBitmapArea);
        EXPECT_EQ(pageArea, c.expectedPageArea);
    }
}

TEST(GRasterGraphic, MapRectanglesOfExtremeAreasStaysDefined) {
    // Widths of 65,535 and areas running backwards: every product stays in 32 bits and no
    // division is by zero.
    const GShortRect areas[] = {{-32768, -32768, 32767, 32767},
                                {10, 10, 0, 0},
                                {0, 0, 1, 1},
                                {32767, 32767, -32768, -32768}};
    const GShortRect clips[] = {{-32768, -32768, 0, 0}, {1, 1, 2, 2}, {-3, -3, 32767, 5}};
    for (const GShortRect& a : areas) {
        for (const GShortRect& b : areas) {
            for (const GShortRect& k : clips) {
                const GRasterGraphic graphic(GBitmap(), a, b, GBitmap(), nullptr, 0);
                GShortRect bitmapArea;
                GShortRect pageArea;
                const BOOL exact = graphic.MapRectangles(clipTo(k).get(), bitmapArea, pageArea);
                // Only the answer is checked, across all 4 × 4 × 3 = 48 combinations; the
                // rectangles are not.
                EXPECT_TRUE(exact == 0 || exact == 1);
            }
        }
    }
}

TEST(GRasterGraphic, CarriesBitmapsSharedWithTheCaller) {
    const GBitmap bitmap = makeBitmap({{0, 0, 2, 1}, 8}, {1, 2});
    const GBitmap second = makeBitmap({{0, 0, 1, 1}, 8}, {9});
    GRasterGraphic graphic(bitmap, {0, 0, 2, 1}, {5, 5, 25, 15}, second, nullptr, 4);
    // The graphic holds the caller's bitmap store, not a copy, so its use count is 2; the getters
    // and a duplicate hand back that same store, and the duplicate's key is 0, not the original's
    // 4.
    EXPECT_EQ(bitmap.GetStore()->GetUseCount(), 2);
    GBitmap out;
    EXPECT_EQ(graphic.GetBitmap(out).GetStore(), bitmap.GetStore());
    EXPECT_EQ(graphic.GetSecondBitmap(out).GetStore(), second.GetStore());
    GShortRect area;
    graphic.GetBitmapArea(area);
    EXPECT_EQ(area, (GShortRect{0, 0, 2, 1}));
    EXPECT_EQ(graphic.GetPageArea(area), (GShortRect{5, 5, 25, 15}));

    const std::unique_ptr<GRasterGraphic> copy(graphic.duplicate());
    EXPECT_EQ(copy->GetBitmap(out).GetStore(), bitmap.GetStore());
    EXPECT_EQ(copy->Key(), 0u);
    EXPECT_FALSE(copy->IsPreScaled());
    EXPECT_TRUE(GPreScaledRasterGraphic().IsPreScaled());
}

TEST(GRasterGraphic, BothBitmapsOutliveTheCallersPixelsOnceOwned) {
    auto borrowed = std::make_unique<Bytes>(Bytes{7, 8});
    auto secondBorrowed = std::make_unique<Bytes>(Bytes{5});
    // lend builds bitmaps over the caller's vectors from their data pointers, so the graphic
    // starts out borrowing. OwnBorrowedData runs before the vectors are freed, and afterwards
    // storing, comparing and reading scan lines all use the graphic's own copies of 7, 8 and 5.
    const auto lend = [](Bytes& pixels, SHORT width) {
        return GBitmap(0, pixels.data(), DWORD(pixels.size()), 1, {0, 0, width, 1}, 8, 1, 0, 0,
                       nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    };
    GRasterGraphic holding(lend(*borrowed, 2), nullptr, {0, 0, 2, 1}, {0, 0, 2, 1},
                           lend(*secondBorrowed, 1));
    const GRasterGraphic expected(makeBitmap({{0, 0, 2, 1}, 8}, {7, 8}), nullptr, {0, 0, 2, 1},
                                  {0, 0, 2, 1}, makeBitmap({{0, 0, 1, 1}, 8}, {5}));
    holding.OwnBorrowedData();
    borrowed.reset();
    secondBorrowed.reset();
    // Stored, compared and read after the caller's pixels are gone (ASan sees any read of them).
    const std::unique_ptr<GRasterGraphic> back = roundTrip(holding);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsSameContents(&expected));
    EXPECT_TRUE(holding.IsSameContents(&expected));
    GBitmap first;
    GBitmap second;
    EXPECT_EQ(scanLine(holding.GetBitmap(first), 0, 2, 0, 2), (Bytes{7, 8}));
    EXPECT_EQ(scanLine(holding.GetSecondBitmap(second), 0, 1, 0, 2), Bytes{5});
    EXPECT_TRUE(first.GetStore()->OwnsData());
    EXPECT_TRUE(second.GetStore()->OwnsData());
}

TEST(GRasterGraphic, BothKindsReachTheRasterOperation) {
    GRasterGraphic raster;
    GPreScaledRasterGraphic preScaled;
    RecordingGraphicVisitor visitor;
    // Both kinds report a RasterGraphic visit with their own address and return the visitor's
    // answer.
    EXPECT_EQ(raster.Apply(&visitor), visitor.answer);
    EXPECT_EQ(preScaled.Apply(&visitor), visitor.answer);
    EXPECT_EQ(visitor.visits, (std::vector<RecordingGraphicVisitor::Visit>{
                                  {"RasterGraphic", &raster}, {"RasterGraphic", &preScaled}}));
}

TEST(GRasterGraphic, ComparesEveryPart) {
    const GBitmap bitmap = makeBitmap({{0, 0, 2, 1}, 8}, {1, 2});
    const GRasterGraphic graphic(bitmap, {0, 0, 2, 1}, {0, 0, 4, 2}, GBitmap(), nullptr, 3);
    // Each rejected graphic below differs from graphic in one part: a pixel, the page area, the
    // bitmap area, the second bitmap, the key, or being pre-scaled.
    EXPECT_TRUE(graphic.IsSameContents(&graphic));
    EXPECT_TRUE(GRasterGraphic(makeBitmap({{0, 0, 2, 1}, 8}, {1, 2}), {0, 0, 2, 1}, {0, 0, 4, 2},
                               GBitmap(), nullptr, 3)
                    .IsSameContents(&graphic));
    EXPECT_FALSE(GRasterGraphic(makeBitmap({{0, 0, 2, 1}, 8}, {1, 3}), {0, 0, 2, 1}, {0, 0, 4, 2},
                                GBitmap(), nullptr, 3)
                     .IsSameContents(&graphic));
    EXPECT_FALSE(GRasterGraphic(bitmap, {0, 0, 2, 1}, {0, 0, 4, 3}, GBitmap(), nullptr, 3)
                     .IsSameContents(&graphic));
    EXPECT_FALSE(GRasterGraphic(bitmap, {0, 0, 1, 1}, {0, 0, 4, 2}, GBitmap(), nullptr, 3)
                     .IsSameContents(&graphic));
    EXPECT_FALSE(GRasterGraphic(bitmap, {0, 0, 2, 1}, {0, 0, 4, 2}, bitmap, nullptr, 3)
                     .IsSameContents(&graphic));
    EXPECT_FALSE(GRasterGraphic(bitmap, {0, 0, 2, 1}, {0, 0, 4, 2}, GBitmap(), nullptr, 4)
                     .IsSameContents(&graphic));
    EXPECT_FALSE(GPreScaledRasterGraphic(bitmap, {0, 0, 2, 1}, {0, 0, 4, 2}, GBitmap(), nullptr, 3)
                     .IsSameContents(&graphic));
}

TEST(GRasterGraphic, StoresItsAreasAfterTheBitmapAndSharedStoresStayShared) {
    const GBitmap bitmap = makeBitmap({{0, 0, 2, 1}, 8}, {1, 2});
    // Negative coordinates make the areas easy to find in the bytes: -1, -3, -6 and -8 appear as
    // 0xFFFF, 0xFFFD, 0xFFFA and 0xFFF8, bitmap area first, and storedByteCount must equal the
    // bytes written.
    GRasterGraphic graphic(bitmap, {-1, 2, -3, 4}, {5, -6, 7, -8}, bitmap, nullptr, 3);
    const std::string fields = fieldsOnFile(graphic);
    const std::string areas = le16(0xFFFF) + le16(2) + le16(0xFFFD) + le16(4) + le16(5) +
                              le16(0xFFFA) + le16(7) + le16(0xFFF8);
    EXPECT_NE(fields.find(areas), std::string::npos);
    EXPECT_EQ(graphic.storedByteCount(), fields.size());

    std::unique_ptr<GRasterGraphic> back = roundTrip(graphic);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsSameContents(&graphic));
    GBitmap first;
    GBitmap second;
    back->GetBitmap(first);
    back->GetSecondBitmap(second);
    // The same bitmap in both slots comes back as one shared store, not two, and its count of 4 is
    // taken while first and second both hold it.
    EXPECT_EQ(first.GetStore(), second.GetStore());
    EXPECT_EQ(first.GetStore()->GetUseCount(), 4);

    // Another version leaves the raster fields as they were: the graphic's part of a graphic
    // without a bundle is 26 bytes (object base, command version, nil body, graphic version).
    expectOwnFieldsKeptOn(graphic, fields.substr(0, 26) + le32(2) + fields.substr(30));
}

} // namespace
