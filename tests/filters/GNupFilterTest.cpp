/*
 * Tests GNupFilter, which lays several pages on one sheet: it picks a grid and a sheet orientation
 * from the document start's settings, computes a placement for each cell and a transform for each
 * page, and rewrites the command stream so that the pages of a sheet share one page start and one
 * page end. NupFixture builds the filter on a LayoutBuilder and runs a document start through it
 * at once. It then feeds numbered pages, each a start followed by an end, so tests can compare the
 * commands that leave the filter by name. The static grid, placement and cell-transform helpers
 * are checked against worked numbers. The stream tests rely on the filter keeping a page counter
 * and the current page transform between calls.
 */
#include "filters/GNupFilter.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaint.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "kv/KvWString.h"
#include "tests/filters/LayoutTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace layout;

namespace {

// A filter on a builder, configured by the document start it is given.
struct NupFixture {
    // The document start runs in the constructor, so the filter has chosen its grid and placements
    // before any test sends a page.
    explicit NupFixture(SHORT pages, SHORT order = 0, SHORT frames = 0,
                        const GMedia& media = Letter(), SHORT orientation = 0)
        : filter(KvCString("nup"), nullptr, nullptr, 1101, &builder) {
        // Holds what the filter let out for the document start; with a layout in force this is the
        // start alone ("DS").
        start =
            Run(new GDocumentStart(KvWString("doc"), KvWString("dev"), &builder,
                                   DocumentState(pages, order, frames, &media, orientation), 0));
    }
    // Flattens whatever Process returns into the plain list of commands that left the filter, in
    // order.
    std::vector<GCountedPtr> Run(GCommand* command) { return Flat(filter.Process(command)); }
    // A page start with Letter at orientation 0, then a page end: what left the filter.
    // The page's state carries its number under 258, its end's under 257.
    std::vector<GCountedPtr> Page() {
        // Pages are numbered from 1, so the stream test's index `page` expects `page + 1` in both
        // states.
        ++pagesSent;
        GState* state = PageState(Letter());
        state->AddChild(new GValueAttribute(pagesSent, 258));
        // The end state uses the same key, 256, as a page state, so the null command that replaces
        // an end can be checked like the one that replaces a start.
        auto* endState = new GState(256);
        endState->AddChild(new GValueAttribute(pagesSent, 257));
        std::vector<GCountedPtr> out = Run(new GPageStart(state, 0));
        // The end's commands follow the start's, so a four-command result reads start, transform,
        // frame, end.
        for (GCountedPtr& command : Run(new GPageEnd(endState, 0)))
            out.push_back(std::move(command));
        return out;
    }

    // Declared before the filter, so it is constructed first and its address is valid when the
    // filter's initializer takes it.
    LayoutBuilder builder;
    GNupFilter filter;
    std::vector<GCountedPtr> start;
    SHORT pagesSent = 0;
};

// Answers null for a null body rather than calling through it, so tests can assert on the result
// directly.
GTransformAttribute* TransformIn(MPersistentObject* body) {
    return body ? dynamic_cast<GTransformAttribute*>(
                      body->FindByClassId(GTransformAttribute::kClassId))
                : nullptr;
}

// --- Grid and layout choice ---------------------------------------------------------------

TEST(GNupFilter, GridBeforeTheChoiceIsTheLargestSquareRowCount) {
    struct Case {
        SHORT n;
        GShortPair grid;
    };
    // The grid has floor(sqrt(n)) rows and as many columns as n needs: 10 gives 3 rows, since 9 ≤
    // 10 < 16, and ceil(10 / 3) = 4 columns. For 32767, 181² = 32761, so 182 columns. Zero and
    // negative counts give an empty grid.
    const Case cases[] = {{-1, {0, 0}}, {0, {0, 0}},  {1, {1, 1}},  {2, {1, 2}},
                          {3, {1, 3}},  {4, {2, 2}},  {6, {2, 3}},  {8, {2, 4}},
                          {9, {3, 3}},  {10, {3, 4}}, {16, {4, 4}}, {32767, {181, 182}}};
    for (const Case& c : cases)
        EXPECT_EQ(GNupFilter::InitialGrid(c.n), c.grid) << c.n;
}

TEST(GNupFilter, ChoosesTheGridWhoseCellsComeClosestToThePage) {
    struct Case {
        SHORT n;
        SHORT rows, columns;
        LONG sheet;
        float scale;
    };
    // Letter, margins 120, gaps 30: N = 2 gives the candidate aspects 1535, 379, 2633 and
    // 651 against the page's 772, so the turned sheet with two cells side by side wins, at
    // 6,330 / 2 / 5,100. The square grids keep the sheet upright.
    const Case cases[] = {
        {2, 1, 2, 90, 6330.0f / 2 / 5100},
        {4, 2, 2, 0, 4830.0f / 2 / 5100},
        {9, 3, 3, 0, 4800.0f / 3 / 5100},
        {16, 4, 4, 0, 4770.0f / 4 / 5100},
    };
    for (const Case& c : cases) {
        NupFixture f(c.n);
        SCOPED_TRACE(c.n);
        EXPECT_TRUE(f.filter.IsEnabled());
        EXPECT_EQ(f.filter.GetRows(), c.rows);
        EXPECT_EQ(f.filter.GetColumns(), c.columns);
        EXPECT_EQ(f.filter.GetSheetOrientation(), c.sheet);
        // Upright, the x scale is the sheet width less both margins and the gaps between columns,
        // shared among the columns, over the 5,100 page width: for 16 up, (5,100 − 240 − 3 × 30) /
        // 4 / 5,100.
        EXPECT_NEAR(f.filter.GetLayoutScale().x, c.scale, 1e-6);
        // The y scale is compared with the transform itself, showing that the page transform takes
        // its scale from the layout scale.
        EXPECT_EQ(f.filter.GetTransform().GetScale().y, f.filter.GetLayoutScale().y);
        // An enabled layout reports weight 42; the disabled cases further down report 0.
        EXPECT_EQ(f.filter.GetWeight(), 42u);
    }
    NupFixture two(2);
    // 6,330 / 2 / 5,100 ≈ 0.6206. On the turned sheet the height gives (5,100 − 240) / 6,600 ≈
    // 0.736, so the width limits the scale.
    EXPECT_NEAR(two.filter.GetLayoutScale().x, 0.6206, 1e-4);
    // The turned sheet is asked of the builder, and its margins taken again.
    EXPECT_EQ(two.filter.GetSheetMedia().GetPaperSize(), (GShortPair{6600, 5100}));
    EXPECT_EQ(two.filter.GetSheetMedia().GetRotation(), 90);
}

TEST(GNupFilter, ThreeAndSixAndEightPagesTakeTheLongGridAcrossTheTurnedSheet) {
    // 1 x 3, 2 x 3 and 2 x 4 before the choice; on Letter every one of them prints its cells
    // across a turned sheet (candidate 3 keeps the rows and columns).
    struct Case {
        SHORT n, rows, columns;
    };
    for (const Case& c : {Case{3, 1, 3}, Case{6, 2, 3}, Case{8, 2, 4}}) {
        NupFixture f(c.n);
        EXPECT_EQ(f.filter.GetRows(), c.rows) << c.n;
        EXPECT_EQ(f.filter.GetColumns(), c.columns) << c.n;
        // The filter keeps one placement for each cell of the chosen grid.
        EXPECT_EQ(f.filter.GetPlacements().size(), size_t(c.rows * c.columns)) << c.n;
    }
}

// --- Placements and the cell transform ------------------------------------------------------

TEST(GNupFilter, PageOrdersFillTheCellsInTheirOwnOrder) {
    // 2 x 2 on upright Letter: cells of (5,100 - 30 - 240) / 2 - 4 = 2,411 by
    // (6,600 - 30 - 240) / 2 - 4 = 3,161, columns at 122 and 2,563, rows at 122 and 3,313.
    const GShortPoint tl{122, 122}, tr{2563, 122}, bl{122, 3313}, br{2563, 3313};
    // The four orders are rows left to right, columns top to bottom, rows right to left, and
    // columns top to bottom starting from the right.
    const std::vector<GShortPoint> orders[4] = {
        {tl, tr, bl, br}, {tl, bl, tr, br}, {tr, tl, br, bl}, {tr, br, tl, bl}};
    for (SHORT order = 0; order < 4; ++order) {
        NupFixture f(4, order);
        const auto& cells = f.filter.GetPlacements();
        ASSERT_EQ(cells.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            // Each cell is inset 2 units from its slot: 122 = 120 + 2, and the next column starts
            // at 122 + 2,411 + 30 = 2,563.
            EXPECT_EQ(cells[k].GetOrigin(), orders[order][k]) << order << " " << k;
            EXPECT_EQ(cells[k].GetSize(), (GShortPair{2411, 3161}));
            EXPECT_EQ(cells[k].GetTurn(), 0);
        }
    }
    // An order the filter does not know fills as order 0.
    NupFixture unknown(4, 7);
    // The unknown order is stored as 0, not kept as 7, so the second cell is the top right one.
    EXPECT_EQ(unknown.filter.GetPageOrder(), 0);
    EXPECT_EQ(unknown.filter.GetPlacements()[1].GetOrigin(), tr);
}

TEST(GNupFilter, PlacementTurnsItsCornerAndSize) {
    struct Case {
        LONG turn;
        GShortPoint corner;
        GShortPair size;
    };
    const Case cases[] = {{0, {10, 20}, {200, 100}},     {90, {10, 120}, {100, 200}},
                          {180, {210, 120}, {200, 100}}, {270, {210, 20}, {100, 200}},
                          {-90, {210, 20}, {100, 200}},  {45, {0, 0}, {0, 0}}};
    for (const Case& c : cases) {
        // The rotation is taken modulo 360 (370 gives 10), while the turn decides which corner and
        // which size the placement answers.
        const GNupPlacement p(370, {10, 20}, {200, 100}, c.turn);
        EXPECT_EQ(p.GetRotation(), 10);
        // A quarter turn moves the corner onto the far edges of the box: 90 adds the height to y,
        // giving (10, 120); 180 adds both sides, giving (210, 120); 270 and −90 add the width,
        // giving (210, 20). 45 degrees gives a zero corner and size.
        EXPECT_EQ(p.GetTurnedCorner(), c.corner) << c.turn;
        EXPECT_EQ(p.GetTurnedSize(), c.size) << c.turn;
    }
    // Equal without regard to the turn.
    EXPECT_EQ(GNupPlacement(0, {1, 2}, {3, 4}, 0), GNupPlacement(360, {1, 2}, {3, 4}, 90));
    EXPECT_FALSE(GNupPlacement(0, {1, 2}, {3, 4}, 0) == GNupPlacement(0, {1, 2}, {3, 5}, 0));
}

TEST(GNupFilter, CellTransformScalesCentresAndTurnsThePage) {
    const GNupPlacement cell(0, {100, 200}, {400, 300}, 0);
    struct Case {
        LONG turn;
        SHORT rotation;
        GShortPoint offset;
        float scale;
    };
    // Page 200 x 100 with its origin at (10, 20): upright it fits at 2 (50 left over
    // vertically), turned at 1.5 (125 left over horizontally).
    const Case cases[] = {{0, 0, {120, 290}, 2.0f},
                          {90, 90, {255, 485}, 1.5f},
                          {180, 180, {480, 410}, 2.0f},
                          {270, 270, {345, 215}, 1.5f}};
    for (const Case& c : cases) {
        const GTransformAttribute t =
            GNupFilter::CellTransform(cell, GNupPlacement(0, {10, 20}, {200, 100}, c.turn));
        EXPECT_EQ(t.GetRotation(), c.rotation) << c.turn;
        // Upright, the scale is min(400 / 200, 300 / 100) = 2 and the offset is the cell origin
        // plus the scaled page origin plus half the spare space: x = 100 + 10·2 = 120, y = 200 +
        // 20·2 + 50 = 290. At 180 the offset starts from the far corner instead: x = 500 − 20 =
        // 480, y = 500 − 40 − 50 = 410.
        EXPECT_EQ(t.GetOffset(), c.offset) << c.turn;
        EXPECT_EQ(t.GetScale(), (GScale{c.scale, c.scale})) << c.turn;
    }
    // A turn that is no quarter, or a page without area: the identity.
    for (const GNupPlacement& page :
         {GNupPlacement(0, {10, 20}, {200, 100}, 45), GNupPlacement(0, {10, 20}, {0, 100}, 0),
          GNupPlacement(0, {10, 20}, {200, -5}, 90)}) {
        // A turn of 45 degrees, a width of zero and a negative height each give the identity
        // transform rather than a division or a skewed placement.
        const GTransformAttribute t = GNupFilter::CellTransform(cell, page);
        EXPECT_EQ(t.GetRotation(), 0);
        EXPECT_EQ(t.GetOffset(), (GShortPoint{0, 0}));
        EXPECT_EQ(t.GetScale(), (GScale{1.0f, 1.0f}));
    }
}

// --- The stream ---------------------------------------------------------------------------

TEST(GNupFilter, OnlyTheFirstPageOfASheetKeepsItsStartAndOnlyTheLastItsEnd) {
    NupFixture f(4);
    // The document start leaves the filter unchanged in kind and alone.
    EXPECT_EQ(Names(f.start), "DS");
    std::vector<std::string> pages;
    std::vector<std::vector<GCountedPtr>> streams;
    // Five pages on four-up sheets: the fifth page opens a second sheet.
    for (int i = 0; i < 5; ++i) {
        streams.push_back(f.Page());
        pages.push_back(Names(streams.back()));
    }
    // Each page start goes on with a null command carrying the page's transform; each page
    // end with its cell's (empty) frame drawing.
    EXPECT_EQ(pages[0], "PS N N N");
    EXPECT_EQ(pages[1], "N N N N");
    EXPECT_EQ(pages[2], "N N N N");
    EXPECT_EQ(pages[3], "N N N PE");
    // The fifth page is the first on a new sheet, so its start is kept again.
    EXPECT_EQ(pages[4], "PS N N N");
    // The second sheet holds one page; the document end closes it.
    EXPECT_EQ(Names(f.Run(new GDocumentEnd(0))), "PE DE");
    // With no sheet open, a second document end passes on its own.
    EXPECT_EQ(Names(f.Run(new GDocumentEnd(0))), "DE");

    // The null commands in place of page starts and ends carry the page's state.
    for (int page : {1, 2}) {
        // The null command that replaces a start carries that page's own state, key 256 with its
        // number under 258, so nothing of the page's settings is dropped.
        auto* startState = dynamic_cast<GState*>(Body(streams[page][0]));
        ASSERT_NE(startState, nullptr);
        EXPECT_EQ(startState->Key(), 256u);
        EXPECT_EQ(ValueIn(startState, 258), page + 1);
        EXPECT_EQ(ValueIn(Body(streams[page][3]), 257), page + 1);
    }
    // The page's transform scales it into its cell: page 2 sits in the top right cell.
    const GTransformAttribute* second = TransformIn(Body(streams[1][1]));
    ASSERT_NE(second, nullptr);
    const GTransformAttribute expected = GNupFilter::CellTransform(
        f.filter.GetPlacements()[1], GNupPlacement(0, {120, 120}, {5100, 6600}, 0));
    EXPECT_TRUE(second->IsSameContents(&expected));
    // Width limits the page: 2,411 / 5,100 ≈ 0.473 is below 3,161 / 6,600 ≈ 0.479.
    EXPECT_NEAR(second->GetScale().x, 2411.0 / 5100, 1e-6);
}

TEST(GNupFilter, APassBreakClosesAPartlyFilledSheet) {
    NupFixture f(4);
    f.Page();
    // The break emits the held page end before itself and sets the page counter back to 0, so the
    // next page starts a fresh sheet.
    EXPECT_EQ(Names(f.Run(new GPassBreak(0))), "PE B");
    EXPECT_EQ(f.filter.GetPageCounter(), 0);
    EXPECT_EQ(Names(f.Page()), "PS N N N");
}

TEST(GNupFilter, APageStartWithoutOrientationOrMediaKeepsThePreviousOnes) {
    NupFixture f(4);
    const GMedia a4 = MediaOf(4960, 7016, 4720, 6776, 120, 120);
    // The first page sets an A4 media and orientation 90, which the next page's bare state must
    // inherit.
    f.Run(new GPageStart(PageState(a4, 90), 0));
    const GTransformAttribute turned = f.filter.GetTransform();
    EXPECT_EQ(turned.GetRotation(), 90);
    // An end without a state still closes the page, leaving the orientation and media in force for
    // the next start.
    f.Run(new GPageEnd(0));
    f.Run(new GPageStart(new GState(256), 0));
    EXPECT_EQ(f.filter.GetPageOrientation(), 90);
    EXPECT_EQ(f.filter.GetPageMedia().GetPaperSize(), (GShortPair{4960, 7016}));
    EXPECT_EQ(f.filter.GetTransform().GetRotation(), 90);
    // The inherited orientation and media give the same scale, so the transform is rebuilt from
    // them rather than reset.
    EXPECT_EQ(f.filter.GetTransform().GetScale(), turned.GetScale());
}

TEST(GNupFilter, TheKeptPageStartCarriesTheSheetOrientationAndMedia) {
    NupFixture f(2);
    GMedia glossy = Letter(0, "Glossy");
    const std::vector<GCountedPtr> out = f.Run(new GPageStart(PageState(glossy), 0));
    ASSERT_EQ(Names(out), "PS N");
    MPersistentObject* state = Body(out[0]);
    // The page start that is kept reports the sheet's orientation, 90 for two-up Letter, not the
    // page's 0.
    EXPECT_EQ(ValueIn(state, 265), 90);
    auto* media = dynamic_cast<GMedia*>(state->FindByKey(259));
    ASSERT_NE(media, nullptr);
    // The document media, with the page's media type.
    EXPECT_EQ(media->GetPaperSize(), (GShortPair{5100, 6600}));
    EXPECT_EQ(std::string(media->GetMediaTypeName().data()), "Glossy");
    // The page transform is not put into the kept start's state; it travels in the null command
    // that follows it.
    EXPECT_EQ(state->FindByClassId(GTransformAttribute::kClassId), nullptr);
}

TEST(GNupFilter, FramesDrawABlackRectangleOneUnitOutsideEachCell) {
    NupFixture framed(4, 0, 1);
    const std::vector<GCountedPtr> page = framed.Page();
    // With frames on, the frame of the cell comes out as a rectangle between the page start's null
    // command and the page end's.
    ASSERT_EQ(Names(page), "PS N R N");
    auto* frame = dynamic_cast<GRectangleGraphic*>(page[2].Get());
    ASSERT_NE(frame, nullptr);
    // Cell (122, 122) 2,411 x 3,161 on a sheet whose printable origin is (120, 120).
    EXPECT_EQ(frame->GetBounds(), (GShortRect{1, 1, 2414, 3164}));
    GGraphicBundle* bundle = frame->GetBundle();
    ASSERT_NE(bundle, nullptr);
    auto* pen = dynamic_cast<GPen*>(bundle->FindByClassId(GPen::kClassId));
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->GetWidth(), 2);
    auto* paint = dynamic_cast<GColorPaint*>(pen->GetPaint());
    ASSERT_NE(paint, nullptr);
    const GRGBColor black(0, 0, 0, 255);
    EXPECT_TRUE(paint->GetColor()->IsSameContents(&black));
    auto* clip = dynamic_cast<GClipToSingleRectangle*>(bundle->GetClip());
    ASSERT_NE(clip, nullptr);
    // The clip spans the whole sheet measured from the printable origin: 5,100 − 120 = 4,980 and
    // 6,600 − 120 = 6,480, so the frame is not cut by the page's own clip.
    EXPECT_EQ(clip->GetRectangle(), (GShortRect{-120, -120, 4980, 6480}));
    const GTransformAttribute* offset = TransformIn(bundle);
    ASSERT_NE(offset, nullptr);
    // The offset of (120, 120) moves the frame's coordinates back onto the sheet.
    EXPECT_EQ(offset->GetOffset(), (GShortPoint{120, 120}));

    NupFixture plain(4);
    const std::vector<GCountedPtr> bare = plain.Page();
    auto* empty = dynamic_cast<GGraphicBundle*>(Body(bare[2]));
    ASSERT_NE(empty, nullptr);
    // Without frames the cell still gets a bundle in its place, holding a GNoPen so nothing is
    // drawn.
    EXPECT_NE(empty->FindByClassId(GNoPen::kClassId), nullptr);
}

TEST(GNupFilter, DrawingIsComposedWithThePageTransformAndClippedToThePage) {
    NupFixture f(4);
    f.Run(new GPageStart(PageState(Letter()), 0));
    f.Page(); // page 1 closed; page 2 in the top right cell
    f.Run(new GPageStart(PageState(Letter()), 0));
    // The transform in force for the open page, which every drawing command must be composed with.
    const GTransformAttribute page = f.filter.GetTransform();

    auto* bundle = new GGraphicBundle;
    bundle->AddChild(new GTransformAttribute(0, {10, 20}, {1.0f, 1.0f}, 0));
    bundle->SetClip(new GClipToPage);
    const std::vector<GCountedPtr> out =
        f.Run(new GRectangleGraphic(GShortRect{0, 0, 100, 100}, bundle, 0));
    ASSERT_EQ(out.size(), 1u);
    auto* drawn = dynamic_cast<GRectangleGraphic*>(out[0].Get());
    ASSERT_NE(drawn, nullptr);
    const GTransformAttribute* composed = TransformIn(drawn->GetBody());
    ASSERT_NE(composed, nullptr);
    const GTransformAttribute expected =
        ComposeTransforms(GTransformAttribute(0, {10, 20}, {1.0f, 1.0f}, 0), page);
    EXPECT_TRUE(composed->IsSameContents(&expected));
    auto* clip = dynamic_cast<GClipToSingleRectangle*>(drawn->GetBundle()->GetClip());
    ASSERT_NE(clip, nullptr);
    // The clip to the page becomes a rectangle of the Letter printable area, 5,100 − 240 by 6,600
    // − 240.
    EXPECT_EQ(clip->GetRectangle(), (GShortRect{0, 0, 4860, 6360}));
    EXPECT_EQ(clip->Key(), 177u);
}

TEST(GNupFilter, ABundleSharedByTwoGraphicsIsComposedOnceForEach) {
    NupFixture f(4);
    f.Page();
    f.Run(new GPageStart(PageState(Letter()), 0));
    const GTransformAttribute page = f.filter.GetTransform();
    // One bundle serves both graphics, so a filter that changed it in place would compose the page
    // transform into it twice.
    const GCountedPtr shared(new GGraphicBundle);
    shared->AddChild(new GTransformAttribute(0, {10, 20}, {1.0f, 1.0f}, 0));
    auto* bundle = static_cast<GGraphicBundle*>(shared.Get());
    const GTransformAttribute expected =
        ComposeTransforms(GTransformAttribute(0, {10, 20}, {1.0f, 1.0f}, 0), page);
    const GCountedPtr first(new GRectangleGraphic(GShortRect{0, 0, 1, 1}, bundle, 0));
    const GCountedPtr second(new GRectangleGraphic(GShortRect{0, 0, 1, 1}, bundle, 0));
    for (const GCountedPtr& graphic : {first, second}) {
        const std::vector<GCountedPtr> out = f.Run(static_cast<GCommand*>(graphic.Get()));
        ASSERT_EQ(out.size(), 1u);
        const GTransformAttribute* composed = TransformIn(Body(out[0]));
        ASSERT_NE(composed, nullptr);
        // Each output carries the transform composed exactly once, the same for the first and the
        // second graphic.
        EXPECT_TRUE(composed->IsSameContents(&expected));
    }
    // The bundle the caller holds is as it was.
    EXPECT_EQ(TransformIn(bundle)->GetOffset(), (GShortPoint{10, 20}));
}

// A driver sets its duplex from the document and from each page's settings: a page that
// kept the application's binding while the document's turned would print the back sides
// upside down.
TEST(GNupFilter, ASheetTurnedAgainstTheDocumentTurnsTheDuplexBindingOfEveryPage) {
    struct Case {
        SHORT pages;
        SHORT duplex;
        SHORT expected;
    };
    // Two up turns the Letter sheet to 90 against the document's 0; four up does not.
    const Case cases[] = {{2, 1, 2}, {2, 2, 1}, {2, 3, 1}, {2, 0, 0},
                          {4, 1, 1}, {4, 2, 2}, {1, 1, 1}};
    for (const Case& c : cases) {
        LayoutBuilder builder;
        GNupFilter filter(KvCString("nup"), nullptr, nullptr, 1101, &builder);
        const GMedia letter = Letter();
        GState* state = DocumentState(c.pages, 0, 0, &letter);
        state->AddChild(new GValueAttribute(c.duplex, 253));
        const std::vector<GCountedPtr> start = Flat(
            filter.Process(new GDocumentStart(KvWString("d"), KvWString("p"), &builder, state, 0)));
        ASSERT_EQ(Names(start), "DS");
        // When the sheet is turned against the document, 1 and 2 swap and 3 becomes 1, while 0
        // stays 0. The document start's value under 253 is rewritten, and each page start's below
        // is rewritten the same way.
        EXPECT_EQ(ValueIn(Body(start[0]), 253), c.expected) << c.pages << " " << c.duplex;
        for (int page = 0; page < c.pages; ++page) {
            GState* pageState = PageState(letter);
            pageState->AddChild(new GValueAttribute(c.duplex, 253));
            const std::vector<GCountedPtr> out = Flat(filter.Process(new GPageStart(pageState, 0)));
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(ValueIn(Body(out[0]), 253), c.expected)
                << c.pages << " up, duplex " << c.duplex << ", page " << page + 1;
            // The end closes the page so that every page start of the case passes through the
            // filter.
            filter.Process(new GPageEnd(0));
        }
    }
}

// --- Stored form and scale ------------------------------------------------------------------

TEST(GNupFilter, StoredFormKeepsTheSettingsAndClearsTheLayout) {
    NupFixture f(2, 1, 1);
    f.Page();
    // Settings changed after the layout was made must still be written by the stored form.
    f.filter.SetRowGap(44);
    f.filter.SetLeftMargin(7);
    expectCountsMatchSaves(f.filter);
    const std::unique_ptr<GNupFilter> back = roundTrip(f.filter);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetName(), KvCString("nup"));
    EXPECT_EQ(back->GetLeftMargin(), 7);
    EXPECT_EQ(back->GetRowGap(), 44);
    EXPECT_EQ(back->GetPagesPerSheet(), 2);
    EXPECT_EQ(back->GetPageOrder(), 1);
    EXPECT_EQ(back->GetFrames(), 1);
    EXPECT_TRUE(back->GetPageMedia().IsSameContents(&f.filter.GetPageMedia()));
    EXPECT_TRUE(back->GetSheetMedia().IsSameContents(&f.filter.GetSheetMedia()));
    // Everything derived while laying out (scale, counter, grid, sheet orientation and transform)
    // comes back empty, so the restored filter lays out again on its next document start.
    EXPECT_EQ(back->GetLayoutScale(), (GScale{0.0f, 0.0f}));
    EXPECT_EQ(back->GetPageCounter(), 0);
    EXPECT_EQ(back->GetRows(), 0);
    EXPECT_EQ(back->GetColumns(), 0);
    EXPECT_EQ(back->GetSheetOrientation(), 0);
    const GTransformAttribute identity;
    EXPECT_TRUE(back->GetTransform().IsSameContents(&identity));
    EXPECT_TRUE(back->IsClassId(1101) && back->IsClassId(760) && back->IsClassId(753) &&
                back->IsClassId(751));
}

TEST(GNupFilter, GetScaleConfiguresOnFirstUseAndAnswersThePagesCellScale) {
    const GMedia letter = Letter();
    const std::unique_ptr<GState> two(DocumentState(2, 0, 0, &letter));
    const std::unique_ptr<GState> one(DocumentState(1, 0, 0, &letter));
    const std::unique_ptr<GState> page(PageState(Letter()));
    LayoutBuilder builder;
    LONG mode = 3;
    GNupFilter filter(KvCString("nup"), nullptr, nullptr, 1101, &builder);
    // Called with 0 and a mode of 3, GetScale answers a zero scale and leaves the filter
    // unconfigured.
    EXPECT_EQ(filter.GetScale(two.get(), page.get(), 0, &mode), (GScale{0.0f, 0.0f}));
    EXPECT_FALSE(filter.IsConfigured());
    mode = 0;
    // This call configures the filter from the document state and leaves the mode at 0.
    const GScale scale = filter.GetScale(two.get(), page.get(), 1, &mode);
    EXPECT_TRUE(filter.IsConfigured());
    EXPECT_EQ(mode, 0);
    // A portrait page turned to fit a cell of the turned sheet.
    const GTransformAttribute expected = GNupFilter::CellTransform(
        filter.GetPlacements()[1], GNupPlacement(0, {120, 120}, {5100, 6600}, 0));
    EXPECT_EQ(scale, expected.GetScale());
    EXPECT_LT(scale.x, 1.0f);

    GNupFilter single(KvCString("nup"), nullptr, nullptr, 1101, &builder);
    // A single page per sheet leaves pages at full size with weight 0.
    EXPECT_EQ(single.GetScale(one.get(), page.get(), 0, &mode), (GScale{1.0f, 1.0f}));
    EXPECT_EQ(single.GetWeight(), 0u);
}

// --- What cannot be laid out ---------------------------------------------------------------

TEST(GNupFilter, LayoutsThatCannotBeMadePrintOnePagePerSheet) {
    struct Case {
        const char* what;
        SHORT pages;
        GMedia media;
    };
    const Case cases[] = {
        {"one page", 1, Letter()},
        {"no pages", 0, Letter()},
        {"negative pages", -4, Letter()},
        {"paper without height", 2, MediaOf(5100, 0, 4860, 0, 120, 0)},
        {"paper without width", 4, MediaOf(0, 6600, 0, 6360, 0, 120)},
        {"margins eat the sheet", 2, MediaOf(200, 200, 0, 0, 150, 150)},
        {"cells without area", 9, MediaOf(300, 300, 60, 60, 120, 120)},
        {"the most pages a setting can ask", 32767, Letter()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutBuilder builder;
        // The builder keeps the media as it is, so a case cannot succeed on a turned sheet.
        builder.turnsMedia = false;
        GNupFilter filter(KvCString("nup"), nullptr, nullptr, 1101, &builder);
        GState* state = DocumentState(c.pages, 0, 0, &c.media);
        // Beside the zero page count, a layout setting asking for no pages is added to the
        // document state.
        if (c.pages == 0) {
            // A 329 that asks for no pages at all.
            auto* layout = new GAttributeComposite(329);
            layout->AddChild(new GValueAttribute(0, 266));
            state->AddChild(layout);
        }
        GCommand* start = new GDocumentStart(KvWString("d"), KvWString("p"), &builder, state, 0);
        // The test keeps its own counted pointer to the start, so the pointer is still the same
        // command when compared with what Process returns.
        const GCountedPtr held(start);
        // A disabled filter returns the very command it was given, not a copy or a list.
        EXPECT_EQ(filter.Process(start).Get(), start);
        EXPECT_TRUE(filter.IsConfigured());
        EXPECT_FALSE(filter.IsEnabled());
        EXPECT_EQ(filter.GetWeight(), 0u);
        // Everything after passes untouched.
        const GCountedPtr page(new GPageStart(PageState(Letter()), 0));
        EXPECT_EQ(filter.Process(static_cast<GCommand*>(page.Get())).Get(), page.Get());
        LONG mode = 0;
        // With nothing to lay out, every page is scaled 1:1 whatever GetScale is asked. For nine
        // up on a 300 × 300 sheet printable over 60, the two gaps take (60 − 2 × 30) / 3 = 0 width
        // per cell.
        EXPECT_EQ(filter.GetScale(state, nullptr, 3, &mode), (GScale{1.0f, 1.0f}));
    }
}

TEST(GNupFilter, JobModeOrMissingSettingsGiveOnePagePerSheet) {
    const GMedia letter = Letter();
    LayoutBuilder jobMode;
    // In job mode the filter declines to lay out even four pages per sheet.
    jobMode.EnterJobMode();
    ASSERT_EQ(jobMode.GetJobModeFlag(), 1u);
    GNupFilter filter(KvCString("nup"), nullptr, nullptr, 1101, &jobMode);
    filter.Process(new GDocumentStart(KvWString("d"), KvWString("p"), &jobMode,
                                      DocumentState(4, 0, 0, &letter), 0));
    EXPECT_FALSE(filter.IsEnabled());
    // The disabled filter reports one page per sheet, not the four it was asked for.
    EXPECT_EQ(filter.GetPagesPerSheet(), 1);

    LayoutBuilder builder;
    GNupFilter bare(KvCString("nup"), nullptr, nullptr, 1101, &builder);
    bare.Process(new GDocumentStart(KvWString("d"), KvWString("p"), &builder,
                                    DocumentState(0, 0, 0, &letter), 0));
    EXPECT_FALSE(bare.IsEnabled());
    // Reset makes it read the next document's settings.
    bare.Reset();
    EXPECT_FALSE(bare.IsConfigured());
    bare.Process(new GDocumentStart(KvWString("d"), KvWString("p"), &builder,
                                    DocumentState(4, 0, 0, &letter), 0));
    EXPECT_TRUE(bare.IsEnabled());
    // Four up on Letter now lays out and gives the enabled weight.
    EXPECT_EQ(bare.GetWeight(), 42u);
}

} // namespace
