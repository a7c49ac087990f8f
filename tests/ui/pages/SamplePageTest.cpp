// The sample-page preview of the document pages: its layout of the logical pages, the colours
// it draws, the marks, the clicks and the faults of its arithmetic, on page 1000 as the
// built-in plug-in builds it, painted into a bitmap and read back pixel by pixel.
#include "tests/support/TestPictures.h"
#include "tests/ui/pages/PageFixture.h"

#include "model/GAttributeComposite.h"
#include "model/GMedia.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/gdi/Gdi.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GDocumentOptions.h"
#include "ui/pages/GSamplePage.h"
#include "ui/pages/GWatermarkFeature.h"

#include <set>
#include <string>
#include <vector>

namespace {

using namespace pagetest;

constexpr int kPreview = 1070;

// Width and height of a rectangle whose right and bottom edges are exclusive, so RECT{0, 0, 160,
// 200} measures 160 by 200.
LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// A painted picture of the preview, its pixels readable.
class Picture {
public:
    // Paints the group once, at construction, into an off-screen bitmap of the given size; the
    // group's PageRect, Cells, LabelRect and Fields read by the tests describe this painting. So
    // each test builds a Picture after changing settings and before reading them.
    Picture(GSamplePageGroup& group, LONG width, LONG height) : width_(width), height_(height) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        // Only the memory DC is kept; the screen DC serves just to make the DC and bitmap
        // compatible, and is released at once.
        ReleaseDC(nullptr, screen);
        // Selecting the bitmap gives the memory DC its drawing surface; the previous object is
        // kept so the destructor can put it back.
        old_ = SelectObject(dc_, bitmap_);
        group.Paint(dc_, RECT{0, 0, width, height});
    }
    ~Picture() {
        // The original object goes back into the DC before the bitmap is deleted, because GDI does
        // not delete a bitmap that is still selected into a DC.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // GetPixel's result is masked to its low 24 bits so it compares equal to values built with
    // RGB, which have red in the low byte.
    COLORREF At(LONG x, LONG y) const { return GetPixel(dc_, x, y) & 0xFFFFFF; }
    // Whether any pixel of the rectangle has the colour.
    bool Holds(const RECT& area, COLORREF colour) const {
        // Scans row by row and stops at the first match; a rectangle with no area (left >= right
        // or top >= bottom) yields false without reading a pixel.
        for (LONG y = area.top; y < area.bottom; ++y)
            for (LONG x = area.left; x < area.right; ++x)
                if (At(x, y) == colour)
                    return true;
        return false;
    }
    // Collects every distinct colour in the rectangle; an empty rectangle gives an empty set.
    std::set<COLORREF> Colours(const RECT& area) const {
        std::set<COLORREF> colours;
        for (LONG y = area.top; y < area.bottom; ++y)
            for (LONG x = area.left; x < area.right; ++x)
                colours.insert(At(x, y));
        return colours;
    }
    // The full bitmap as painted, for tests that check everything drawn, background included.
    RECT Whole() const { return RECT{0, 0, width_, height_}; }

private:
    LONG width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// Opens page 1000 on the fixture's session and host, and writes settings either through the
// session's accessors or, when the accessor refuses a key, as new children of the host's settings.
class SamplePageTest : public PageTest {
protected:
    // Default picture size, taller than wide; the tests that click use the item's client size
    // instead, so the rectangles match where the mouse lands.
    static constexpr LONG kWidth = 160;
    static constexpr LONG kHeight = 200;

    // Page 1000 with its groups; the preview's group.
    GSamplePageGroup& OpenPreview() {
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(), 1000,
                                                    &Session(), 1, 100);
        GPageBuild build{*page, Session(), nullptr};
        GPageBuilders::Find(1000)(build);
        GPropertyPage* raw = page.get();
        EXPECT_NE(Open(std::move(page)), nullptr);
        for (size_t i = 0; i < raw->GroupCount(); ++i)
            if (auto* group = dynamic_cast<GSamplePageGroup*>(raw->GroupAt(i)))
                return *group;
        // The function must return a reference, so with no preview group the test stops here
        // instead of going on.
        ADD_FAILURE() << "page 1000 has no preview";
        std::abort();
    }
    // Writes through the accessor first; only when SetValue fails is a new value attribute added
    // to the host's settings under the same key.
    void Set(uint32_t key, SHORT value) {
        if (!Session().MakeAccessor().SetValue(key, value))
            host_.settings->AddChild(std::make_unique<GValueAttribute>(value, key));
    }
    // Same pattern as Set, for a narrow string.
    void SetText(uint32_t key, const char* text) {
        if (!Session().MakeAccessor().SetNarrowString(key, KvCString(text)))
            host_.settings->AddChild(std::make_unique<GStringAttribute>(text, key));
    }
    // Values of the page layout live inside the kPageLayout composite: the accessor descends
    // first, then sets an existing value or creates it. A failing ASSERT returns from this void
    // helper and fails the test.
    void SetLayout(uint32_t key, SHORT value) {
        GSettingsAccessor view = Session().MakeAccessor();
        ASSERT_TRUE(view.Descend(keys::kPageLayout));
        ASSERT_TRUE(view.SetValue(key, value) || view.CreateValue(key, value));
    }
    // A watermark of the list, selected.
    void AddWatermark(const char* text, SHORT red, SHORT green, SHORT blue, SHORT shade,
                      SHORT size = 72) {
        // The list composite 378 is added to the host's settings only when the session has none,
        // then looked up again through the session.
        MPersistentObject* list = Session().WatermarkList();
        if (!list) {
            host_.settings->AddChild(std::make_unique<GAttributeComposite>(378u));
            list = Session().WatermarkList();
        }
        // The new entry's name child 384 is "Test", and 383 is then set to the same "Test" with
        // 382 at 0, as the selection. The text goes under 385, the size under 390, red, green and
        // blue under 398 to 400, and the shade under 403.
        auto mark = std::make_unique<GAttributeComposite>(380u);
        mark->AddChild(std::make_unique<GStringAttribute>("Test", 384u));
        mark->AddChild(std::make_unique<GStringAttribute>(text, 385u));
        mark->AddChild(std::make_unique<GStringAttribute>("DejaVu Sans", 386u));
        mark->AddChild(std::make_unique<GValueAttribute>(SHORT(1), 388u));
        mark->AddChild(std::make_unique<GValueAttribute>(size, 390u));
        mark->AddChild(std::make_unique<GValueAttribute>(SHORT(0), 393u));
        mark->AddChild(std::make_unique<GValueAttribute>(SHORT(0), 394u));
        mark->AddChild(std::make_unique<GValueAttribute>(red, 398u));
        mark->AddChild(std::make_unique<GValueAttribute>(green, 399u));
        mark->AddChild(std::make_unique<GValueAttribute>(blue, 400u));
        mark->AddChild(std::make_unique<GValueAttribute>(shade, 403u));
        list->AddChild(std::move(mark));
        SetText(383, "Test");
        Set(382, 0);
    }
    // Integer midpoint, rounded toward zero: RECT{0, 0, 5, 5} gives (2, 2).
    static POINT Centre(const RECT& r) {
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

// --- Layout -------------------------------------------------------------------------------------

TEST_F(SamplePageTest, GridFollowsPagesPerSheetAndAngle) {
    // Counts with no grid of their own (5, 3, 0) fall back to one cell. 90 degrees swaps rows and
    // columns for 2 and 6, while 180 keeps the layout of 0: for example, 6 pages give 2 rows and 3
    // columns at 0, and 3 rows and 2 columns at 90.
    struct Case {
        SHORT pages;
        SHORT angle;
        int rows;
        int columns;
    } cases[] = {{1, 0, 1, 1},   {5, 0, 1, 1},  {2, 0, 1, 2}, {2, 90, 2, 1},
                 {2, 180, 1, 2}, {6, 90, 3, 2}, {6, 0, 2, 3}, {4, 0, 2, 2},
                 {9, 90, 3, 3},  {16, 0, 4, 4}, {3, 0, 1, 1}, {0, 0, 1, 1}};
    for (const Case& c : cases) {
        // Zeroed first, so a Grid call that left its outputs unwritten would fail the comparison
        // instead of passing by chance.
        int rows = 0, columns = 0;
        GSamplePageGroup::Grid(c.pages, c.angle, rows, columns);
        EXPECT_EQ(rows, c.rows) << c.pages << " at " << c.angle;
        EXPECT_EQ(columns, c.columns) << c.pages << " at " << c.angle;
    }
}

// PageOrder lists (row, column) cells in page order. Order 0 goes across each row from the left, 1
// down each column from the left, 2 across each row from the right, and 3 down the right column
// first. Order 7, outside 0 to 3, gives the same sequence as order 0.
TEST_F(SamplePageTest, PageOrderWalksTheCells) {
    using Cells = std::vector<std::pair<int, int>>;
    EXPECT_EQ(GSamplePageGroup::PageOrder(2, 2, 0), (Cells{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(GSamplePageGroup::PageOrder(2, 2, 1), (Cells{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(GSamplePageGroup::PageOrder(2, 2, 2), (Cells{{0, 1}, {0, 0}, {1, 1}, {1, 0}}));
    EXPECT_EQ(GSamplePageGroup::PageOrder(2, 2, 3), (Cells{{0, 1}, {1, 1}, {0, 0}, {1, 0}}));
    EXPECT_EQ(GSamplePageGroup::PageOrder(2, 3, 7), GSamplePageGroup::PageOrder(2, 3, 0));
}

// A grid of r rows and c columns has c distinct left edges and r distinct top edges: 6 pages at 90
// degrees give 2 lefts and 3 tops.
TEST_F(SamplePageTest, PaintedCellsStandInRowsAndColumns) {
    GSamplePageGroup& group = OpenPreview();
    struct Case {
        SHORT pages;
        SHORT angle;
        size_t cells;
        size_t distinctLefts;
        size_t distinctTops;
    } cases[] = {{5, 0, 1, 1, 1}, {2, 0, 2, 2, 1}, {2, 90, 2, 1, 2}, {6, 90, 6, 2, 3},
                 {6, 0, 6, 3, 2}, {4, 0, 4, 2, 2}, {9, 0, 9, 3, 3},  {16, 0, 16, 4, 4}};
    for (const Case& c : cases) {
        SetLayout(keys::kPagesPerSheet, c.pages);
        // The same group is painted again for each case, so each case's count and angle (265) must
        // be written before its Picture.
        Set(265, c.angle);
        Picture picture(group, kWidth, kHeight);
        ASSERT_EQ(group.Cells().size(), c.cells) << c.pages << " at " << c.angle;
        std::set<LONG> lefts, tops;
        for (const RECT& cell : group.Cells()) {
            lefts.insert(cell.left);
            tops.insert(cell.top);
        }
        EXPECT_EQ(lefts.size(), c.distinctLefts) << c.pages << " at " << c.angle;
        EXPECT_EQ(tops.size(), c.distinctTops) << c.pages << " at " << c.angle;
    }
}

// The preview shows the sheet the job prints, as the n-up filter lays it out: two and six
// pages of a portrait document stand side by side on a landscape sheet, those of a landscape
// document one above the other on a portrait sheet; one, four, nine and sixteen keep the
// sheet as the document is. Every page stands upright: its cell has the shape of the
// document's page. The pictures are left for a person to look at.
TEST_F(SamplePageTest, TheSheetAndItsCellsAreThoseTheJobPrints) {
    // One group serves every case; the sheet is landscape when PageRect is wider than tall, and
    // each cell is checked for orientation and shape.
    GSamplePageGroup& group = OpenPreview();
    struct Case {
        SHORT pages;
        SHORT angle;
        bool landscapeSheet;
        size_t rows, columns;
    } cases[] = {{1, 0, false, 1, 1},  {2, 0, true, 1, 2},   {4, 0, false, 2, 2},
                 {6, 0, true, 2, 3},   {9, 0, false, 3, 3},  {16, 0, false, 4, 4},
                 {1, 90, true, 1, 1},  {2, 90, false, 2, 1}, {4, 90, true, 2, 2},
                 {6, 90, false, 3, 2}, {2, 180, true, 1, 2}, {2, 270, false, 2, 1}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.pages) + " at " + std::to_string(c.angle);
        SCOPED_TRACE(what);
        SetLayout(keys::kPagesPerSheet, c.pages);
        Set(265, c.angle);
        Picture picture(group, kWidth, kHeight);
        const RECT sheet = group.PageRect();
        EXPECT_EQ(Width(sheet) > Height(sheet), c.landscapeSheet);
        ASSERT_EQ(group.Cells().size(), c.rows * c.columns);
        std::set<LONG> lefts, tops;
        // Angles 0 and 180 leave the page upright; 90 and 270 turn it.
        const bool portraitPage = c.angle == 0 || c.angle == 180;
        // Letter's width over its height, as the page stands.
        const double page = portraitPage ? 8.5 / 11 : 11 / 8.5;
        for (const RECT& cell : group.Cells()) {
            lefts.insert(cell.left);
            tops.insert(cell.top);
            EXPECT_EQ(Height(cell) > Width(cell), portraitPage) << "the page stands upright";
            // Not squashed: near the page's shape (the cells of the printed sheet leave room
            // between them and at the margins, the preview's at two of the sheet's edges).
            const double shape = double(Width(cell)) / double(Height(cell)) / page;
            // A shape of 1 is the page's exact proportion. For example, a portrait cell of 40 by
            // 52 gives 40 / 52 / (8.5 / 11), about 0.995.
            EXPECT_GT(shape, 0.7);
            EXPECT_LT(shape, 1.45);
        }
        EXPECT_EQ(tops.size(), c.rows);
        EXPECT_EQ(lefts.size(), c.columns);
        // A person looks at the preview as the page shows it.
        group.Update(1);
        std::string error;
        // Writes the window as a picture named from the case, for example preview-6-up-90.png; on
        // failure the error string is streamed into the message.
        EXPECT_TRUE(desktop::render(window_,
                                    testpictures::File("preview-" + std::to_string(c.pages) +
                                                       "-up-" + std::to_string(c.angle) + ".png"),
                                    &error))
            << error;
    }
}

// Order 1 walks down the columns, so the second page shares the first one's column and stands
// below it. This relies on Cells listing the cells in page order.
TEST_F(SamplePageTest, OrderOnePutsPageTwoInTheLowerLeftCell) {
    GSamplePageGroup& group = OpenPreview();
    SetLayout(keys::kPagesPerSheet, 4);
    SetLayout(keys::kPageOrder, 1);
    Picture picture(group, kWidth, kHeight);
    const std::vector<RECT>& cells = group.Cells();
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[1].left, cells[0].left);
    EXPECT_GT(cells[1].top, cells[0].top);
}

TEST_F(SamplePageTest, PageNumbersOnlyWithSeveralPagesAndNoSpecialLayout) {
    GSamplePageGroup& group = OpenPreview();
    // The white numbers stand over a large dark watermark in the cells' middle; a special
    // layout that is no booklet keeps the same cells without numbers.
    AddWatermark("WWWW", 0, 0, 255, 0, 300);
    // Counts pure white pixels in the middle half of the sheet's height, 4 pixels in from each
    // side, where the numbers would stand over the watermark.
    auto whiteInCells = [&](const Picture& picture) {
        int white = 0;
        const RECT page = group.PageRect();
        const RECT middle{page.left + 4, (page.top * 3 + page.bottom) / 4, page.right - 4,
                          (page.top + page.bottom * 3) / 4};
        for (LONG y = middle.top; y < middle.bottom; ++y)
            for (LONG x = middle.left; x < middle.right; ++x)
                white += picture.At(x, y) == 0xFFFFFF;
        return white;
    };
    struct Case {
        SHORT pages;
        SHORT special;
    } cases[] = {{2, 0}, {4, 0}, {1, 0}, {2, 5}};
    std::vector<int> white;
    for (const Case& c : cases) {
        SetLayout(keys::kPagesPerSheet, c.pages);
        // 279 is 1 only when a special layout is given, and 280 carries that layout: the last case
        // paints the same 2-up cells as the first, but with layout 5.
        Set(279, c.special ? 1 : 0);
        Set(280, c.special);
        Picture picture(group, kWidth, kHeight);
        white.push_back(whiteInCells(picture));
    }
    // Numbers: the 2-up picture holds more white in its middle than the same cells without.
    EXPECT_GT(white[0], white[3]);
    // The 4-up picture must show some white numbers too.
    EXPECT_GT(white[1], 0);
}

TEST_F(SamplePageTest, BookletLayoutsDrawTwoPagesAndAFoldLine) {
    GSamplePageGroup& group = OpenPreview();
    // Both layouts, 21 and 22, are painted with 279 on and with 253 and 308 set to 1; each must
    // give exactly two cells.
    for (SHORT layout : {SHORT(21), SHORT(22)}) {
        Set(279, 1);
        Set(280, layout);
        Set(253, 1);
        Set(308, 1);
        Picture picture(group, kWidth, kHeight);
        EXPECT_EQ(group.Cells().size(), 2u) << layout;
        const RECT page = group.PageRect();
        // The dashed grey fold runs down the middle; the turned-page edges are not drawn.
        const LONG middle = (page.left + page.right) / 2;
        // The one-pixel column at the sheet's middle must hold the fold's grey somewhere along its
        // height, since the line is dashed.
        EXPECT_TRUE(picture.Holds(RECT{middle, page.top, middle + 1, page.bottom}, 0x808080))
            << layout;
        // page.right is the first column past the sheet, because the right edge is exclusive.
        EXPECT_NE(picture.At(page.right, (page.top + page.bottom) / 2), 0x000000) << layout;
    }
}

// --- Colours ------------------------------------------------------------------------------------

TEST_F(SamplePageTest, WatermarkShadesAndFilters) {
    // Colours are COLORREF values with red in the low byte, so 0x0000FF is red. Shade 0 leaves red
    // as it is; shade 128 lifts the zero channels of green to 128; shade 255 lifts them only to
    // 232; white at shade 160 becomes grey 160.
    struct Shade {
        COLORREF colour;
        BYTE shade;
        COLORREF drawn;
    } shades[] = {
        {0x00FF00, 255, RGB(232, 255, 232)}, {0x00FF00, 128, RGB(128, 255, 128)},
        {0xFFFFFF, 160, RGB(160, 160, 160)}, {0x0000FF, 0, RGB(255, 0, 0)},
        {0xFF00FF, 96, RGB(255, 96, 255)},
    };
    for (const Shade& s : shades)
        EXPECT_EQ(GSamplePageGroup::ShadedColour(s.colour, s.shade), s.drawn) << s.shade;
    // Inversion subtracts each channel from 255: (10, 200, 255) becomes (245, 55, 0). Dimming
    // turns black into grey 128 and leaves white. With both set, black gives white, so inversion
    // comes before dimming; dimming first would have given 127.
    struct Filter {
        COLORREF in;
        bool inverted;
        bool dimmed;
        COLORREF out;
    } filters[] = {
        {RGB(10, 200, 255), true, false, RGB(245, 55, 0)},
        {RGB(0, 0, 0), false, true, RGB(128, 128, 128)},
        {RGB(255, 255, 255), false, true, RGB(255, 255, 255)},
        {RGB(0, 0, 0), true, true, RGB(255, 255, 255)},
        {RGB(100, 100, 100), false, false, RGB(100, 100, 100)},
    };
    for (const Filter& f : filters)
        EXPECT_EQ(GSamplePageGroup::Filtered(f.in, f.inverted, f.dimmed), f.out) << f.in;
}

TEST_F(SamplePageTest, PaintedColoursFollowTheFlags) {
    GSamplePageGroup& group = OpenPreview();
    {
        // With 296 at 1 the page draws in the three greys and shows no red; at 0 it shows red,
        // green and blue.
        Set(296, 1);
        Picture picture(group, kWidth, kHeight);
        const std::set<COLORREF> colours = picture.Colours(group.PageRect());
        for (COLORREF grey : {RGB(64, 64, 64), RGB(117, 117, 117), RGB(204, 204, 204)})
            EXPECT_TRUE(colours.count(grey)) << std::hex << grey;
        EXPECT_FALSE(colours.count(RGB(255, 0, 0)));
    }
    {
        Set(296, 0);
        Picture picture(group, kWidth, kHeight);
        const std::set<COLORREF> colours = picture.Colours(group.PageRect());
        for (COLORREF colour : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)})
            EXPECT_TRUE(colours.count(colour)) << std::hex << colour;
    }
    {
        // 576 inverts the picture; it is cleared again at the end of the block so the dimming
        // block below sees no inversion. 296 stays at 0 from the block above.
        Set(576, 1);
        Picture picture(group, kWidth, kHeight);
        const std::set<COLORREF> colours = picture.Colours(group.PageRect());
        EXPECT_TRUE(colours.count(RGB(0, 255, 255))) << "red inverted";
        EXPECT_TRUE(colours.count(RGB(0, 0, 0))) << "white paper inverted";
        Set(576, 0);
    }
    {
        // With 252 on, white paper stays white but nothing is pure black.
        Set(252, 1);
        Picture picture(group, kWidth, kHeight);
        const std::set<COLORREF> colours = picture.Colours(group.PageRect());
        EXPECT_TRUE(colours.count(RGB(255, 255, 255))) << "white paper stays";
        EXPECT_FALSE(colours.count(RGB(0, 0, 0))) << "black draws as grey";
    }
}

TEST_F(SamplePageTest, FittingToAnotherPaperFramesTheDocument) {
    GSamplePageGroup& group = OpenPreview();
    // 270 and 271 on, and 272 names the target paper: targets 6 and 27 add the light grey frame,
    // target 1 does not.
    Set(270, 1);
    Set(271, 1);
    struct Case {
        SHORT target;
        bool frame;
    } cases[] = {{6, true}, {27, true}, {1, false}};
    for (const Case& c : cases) {
        Set(272, c.target);
        Picture picture(group, kWidth, kHeight);
        EXPECT_EQ(picture.Holds(group.PageRect(), RGB(0xC0, 0xC0, 0xC0)), c.frame) << c.target;
    }
}

TEST_F(SamplePageTest, MirrorTurnsThePageAboutItsMiddle) {
    GSamplePageGroup& group = OpenPreview();
    // The red bar stands just right of the cell's middle; the mirror puts it just left.
    for (SHORT mirror : {SHORT(0), SHORT(1)}) {
        Set(575, mirror);
        Picture picture(group, kWidth, kHeight);
        const RECT page = group.PageRect();
        // The two strips span 37 to 43 and 57 to 63 percent of the sheet's width, in the lower
        // half: a 100-pixel sheet gives columns 37 to 42 and 57 to 62.
        const LONG w = page.right - page.left;
        const RECT lower{page.left, (page.top + page.bottom) / 2, page.right, page.bottom};
        const RECT leftOfMiddle{page.left + w * 37 / 100, lower.top, page.left + w * 43 / 100,
                                lower.bottom};
        const RECT rightOfMiddle{page.left + w * 57 / 100, lower.top, page.left + w * 63 / 100,
                                 lower.bottom};
        EXPECT_EQ(picture.Holds(rightOfMiddle, RGB(255, 0, 0)), mirror == 0) << mirror;
        EXPECT_EQ(picture.Holds(leftOfMiddle, RGB(255, 0, 0)), mirror == 1) << mirror;
    }
}

// Every pixel of the page rectangle: the mirrored picture is the plain one read from the
// right, row by row, and nothing outside the page moves. Sixteen pages with a turned
// watermark and the numbers make every row uneven; odd and even widths of the item give
// page rectangles of both parities.
TEST_F(SamplePageTest, MirrorTurnsEveryRowOfThePage) {
    // Each width paints the plain picture, notes its PageRect, then paints the mirrored one. The
    // sheet's left and right edges must not move between them.
    GSamplePageGroup& group = OpenPreview();
    SetLayout(keys::kPagesPerSheet, 16);
    AddWatermark("DRAFT", 255, 0, 0, 192);
    std::set<LONG> parities;
    for (LONG width : {kWidth, kWidth + 1, LONG(97)}) {
        Set(575, 0);
        Picture plain(group, width, kHeight);
        const RECT page = group.PageRect();
        Set(575, 1);
        Picture mirrored(group, width, kHeight);
        ASSERT_EQ(group.PageRect().left, page.left);
        ASSERT_EQ(group.PageRect().right, page.right);
        ASSERT_LT(page.left, page.right);
        // Over the widths 160, 161 and 97, the sheet must come out both even and odd in width at
        // least once, so both middle cases of the mirror are met.
        parities.insert((page.right - page.left) % 2);
        int differing = 0;
        for (LONG y = 0; y < kHeight; ++y)
            for (LONG x = 0; x < width; ++x) {
                const bool inPage =
                    x >= page.left && x < page.right && y >= page.top && y < page.bottom;
                // Inside the sheet a column reads from its mirror image: with left 10 and right
                // 20, x = 10 reads column 19. Outside the sheet it reads the same column.
                const LONG from = inPage ? page.left + page.right - 1 - x : x;
                differing += mirrored.At(x, y) != plain.At(from, y);
            }
        EXPECT_EQ(differing, 0) << "width " << width;
        // The red watermark must appear, so the comparison above is not between two blank pages.
        EXPECT_TRUE(plain.Holds(page, RGB(255, 0, 0)));
    }
    EXPECT_EQ(parities.size(), 2u);
}

TEST_F(SamplePageTest, WatermarkDrawsInItsShadedColour) {
    GSamplePageGroup& group = OpenPreview();
    // Green at shade 255 draws as (232, 255, 232), as ShadedColour gives it above.
    AddWatermark("WWWW", 0, 255, 0, 255);
    Picture picture(group, kWidth, kHeight);
    ASSERT_TRUE(group.Fields().watermark.present);
    EXPECT_TRUE(picture.Holds(group.PageRect(), RGB(232, 255, 232)));
}

TEST_F(SamplePageTest, WatermarkWithoutTextIsAbsent) {
    GSamplePageGroup& group = OpenPreview();
    // An entry with empty text makes the watermark absent, so no pixel takes its shaded colour
    // (128, 255, 128).
    AddWatermark("", 0, 255, 0, 128);
    Picture picture(group, kWidth, kHeight);
    EXPECT_FALSE(group.Fields().watermark.present);
    EXPECT_FALSE(picture.Holds(group.PageRect(), RGB(128, 255, 128)));
}

// --- Clicks -------------------------------------------------------------------------------------

TEST_F(SamplePageTest, ClickOnThePageTurnsItAndOnTheLabelSwitchesUnits) {
    GSamplePageGroup& group = OpenPreview();
    struct Case {
        SHORT before;
        SHORT after;
    } cases[] = {{0, 90}, {90, 0}, {180, 90}, {270, 0}};
    for (const Case& c : cases) {
        Set(265, c.before);
        RECT client{};
        // Painted at the item's client size so PageRect and LabelRect lie where desktop::click
        // lands.
        GetClientRect(Item(kPreview), &client);
        Picture picture(group, client.right, client.bottom);
        desktop::click(Item(kPreview), Centre(group.PageRect()));
        EXPECT_EQ(Setting(265), c.after) << c.before;
    }
    // With 285 at 1, a click on the label's centre sets it to 2; the label must have some width,
    // or the click would land nowhere.
    Set(285, 1);
    RECT client{};
    GetClientRect(Item(kPreview), &client);
    Picture picture(group, client.right, client.bottom);
    ASSERT_GT(group.LabelRect().right, group.LabelRect().left);
    desktop::click(Item(kPreview), Centre(group.LabelRect()));
    EXPECT_EQ(Setting(285), 2);
}

TEST_F(SamplePageTest, ReadOnlySheetIgnoresClicksAndLeavesTheCursor) {
    // Set before OpenPreview, so the page is built with this access mode.
    host_.accessMode = 1;
    GSamplePageGroup& group = OpenPreview();
    Set(265, 0);
    RECT client{};
    GetClientRect(Item(kPreview), &client);
    Picture picture(group, client.right, client.bottom);
    desktop::moveMouse(Item(kPreview), Centre(group.PageRect()));
    EXPECT_NE(GetCursor(), LoadCursorW(UIHelpers::GetUIResourceHandle(),
                                       MAKEINTRESOURCEW(GSamplePageGroup::kHandCursor)));
    desktop::click(Item(kPreview), Centre(group.PageRect()));
    EXPECT_EQ(Setting(265), 0);
    // Even a click that reaches the group changes nothing.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kPreview, STN_CLICKED), LPARAM(Item(kPreview)));
    EXPECT_EQ(Setting(265), 0);
    // Over the page the group leaves the cursor as it was.
    SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
    group.OnMessage(WM_SETCURSOR, WPARAM(Item(kPreview)), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
}

TEST_F(SamplePageTest, CursorIsTheHandOverTheHotRectangles) {
    GSamplePageGroup& group = OpenPreview();
    RECT client{};
    GetClientRect(Item(kPreview), &client);
    Picture picture(group, client.right, client.bottom);
    desktop::moveMouse(Item(kPreview), Centre(group.PageRect()));
    EXPECT_EQ(GetCursor(), LoadCursorW(UIHelpers::GetUIResourceHandle(),
                                       MAKEINTRESOURCEW(GSamplePageGroup::kHandCursor)));
    // The bottom-right client pixel lies outside the hot rectangles, so the arrow shows there.
    desktop::moveMouse(Item(kPreview), POINT{client.right - 1, client.bottom - 1});
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(SamplePageTest, RightClickHidesAndShowsTheLabelForTheSession) {
    GSamplePageGroup& group = OpenPreview();
    SHORT flag = -1;
    // The label flag is read through the interlock accessor; it starts at 1, each right click
    // toggles it, and while it is 0 the painted label rectangle is empty.
    Session().MakeInterlockAccessor().GetValue(keys::kSampleLabelFlag, flag);
    EXPECT_EQ(flag, 1);
    desktop::rightClick(Item(kPreview));
    Session().MakeInterlockAccessor().GetValue(keys::kSampleLabelFlag, flag);
    EXPECT_EQ(flag, 0);
    {
        Picture picture(group, kWidth, kHeight);
        EXPECT_EQ(group.LabelRect().right, group.LabelRect().left);
    }
    desktop::rightClick(Item(kPreview));
    Session().MakeInterlockAccessor().GetValue(keys::kSampleLabelFlag, flag);
    EXPECT_EQ(flag, 1);
    // This third click leaves the flag at 0 before the teardown, so the 1 read afterwards comes
    // from the fresh state.
    desktop::rightClick(Item(kPreview));
    // A new session starts with the label shown.
    DestroyWindow(window_);
    window_ = nullptr;
    page_.reset();
    session_.reset();
    GSamplePageFeature fresh(&Session());
    Session().MakeInterlockAccessor().GetValue(keys::kSampleLabelFlag, flag);
    EXPECT_EQ(flag, 1);
}

// --- Marks --------------------------------------------------------------------------------------

TEST_F(SamplePageTest, AccessoriesSetTheStapleMarkOnlyWithoutTheStacker) {
    GSamplePageGroup& group = OpenPreview();
    struct Case {
        const char* accessory;
        SHORT bin;
        SHORT maker;
        bool stacker;
        bool finisher;
        bool staple;
    } cases[] = {
        {"Multifunction_Finish", 1, 1, false, true, true},
        {"Multifunction_Finish", 1, 0, false, false, false},
        {"QRX-40", 4, 1, true, false, false},
        {"QRX-40", 3, 1, false, false, false},
    };
    // Each case writes the accessory (316), bin (248) and 982, with 278 at 0. The stacker shows
    // only with the second accessory at bin 4; the finisher and staple show only with the first
    // accessory and 982 at 1.
    for (const Case& c : cases) {
        SetText(316, c.accessory);
        Set(248, c.bin);
        Set(982, c.maker);
        Set(278, 0);
        Picture picture(group, kWidth, kHeight);
        EXPECT_EQ(group.Fields().stacker, c.stacker) << c.accessory << " " << c.bin;
        EXPECT_EQ(group.Fields().finisher, c.finisher) << c.accessory << " " << c.bin;
        EXPECT_EQ(group.Fields().staple, c.staple) << c.accessory << " " << c.bin;
    }
}

TEST_F(SamplePageTest, DuplexCornerBitmaps) {
    GSamplePageGroup& group = OpenPreview();
    // With 308 on, 253 and the page order choose the corner: order 0 puts the bitmap in the
    // bottom-right corner, orders 2 and 3 in the bottom-left. The colour tells which bitmap it is.
    Set(308, 1);
    struct Case {
        SHORT stored;
        SHORT order;
        bool left;
        COLORREF colour;
    } cases[] = {
        // Upright pages read stored 2 as binding 1 (the long edge bitmap, dark blue).
        {2, 0, false, RGB(0, 0, 160)},
        {1, 0, false, RGB(0, 128, 0)},
        {2, 2, true, RGB(0, 0, 160)},
        {1, 3, true, RGB(0, 128, 0)},
    };
    for (const Case& c : cases) {
        Set(253, c.stored);
        SetLayout(keys::kPageOrder, c.order);
        Picture picture(group, kWidth, kHeight);
        const RECT page = group.PageRect();
        // The bitmaps are 12 by 12, their picture in the corner they stand in.
        const RECT corner = c.left ? RECT{page.left, page.bottom - 4, page.left + 4, page.bottom}
                                   : RECT{page.right - 4, page.bottom - 4, page.right, page.bottom};
        const RECT other = c.left ? RECT{page.right - 4, page.bottom - 4, page.right, page.bottom}
                                  : RECT{page.left, page.bottom - 4, page.left + 4, page.bottom};
        EXPECT_TRUE(picture.Holds(corner, c.colour)) << c.stored << " " << c.order;
        EXPECT_FALSE(picture.Holds(other, c.colour)) << c.stored << " " << c.order;
    }
}

TEST_F(SamplePageTest, PaperWithoutMediaUsesPaperOne) {
    GSamplePageGroup& group = OpenPreview();
    SHORT w1 = 0, h1 = 0, w = 0, h = 0;
    ASSERT_TRUE(group.Feature().PaperExtentOf(1, w1, h1));
    // Paper 999 has no media entry, so the extent falls back to that of paper 1, and the sheet is
    // still drawn.
    Set(260, 999);
    ASSERT_TRUE(group.Feature().GetPaperExtent(w, h));
    EXPECT_EQ(w, w1);
    EXPECT_EQ(h, h1);
    Picture picture(group, kWidth, kHeight);
    EXPECT_GT(group.PageRect().right, group.PageRect().left);
}

TEST_F(SamplePageTest, WithoutPaperOneEitherOnlyTheBackgroundIsDrawn) {
    GSamplePageGroup& group = OpenPreview();
    MPersistentObject* pool = Session().MakeCapabilityAccessor().FindTyped(
        keys::kMediaPool, GSettingsAccessor::kMediaPoolClass);
    ASSERT_NE(pool, nullptr);
    // Children are collected first and removed afterwards, so the iterator is not used while the
    // pool changes. RemoveChild hands back the entry, which is deleted here.
    std::vector<MPersistentObject*> media;
    std::unique_ptr<MChildIterator> each(pool->NewChildIterator());
    while (each && each->Advance())
        media.push_back(each->Current());
    for (MPersistentObject* entry : media)
        delete pool->RemoveChild(entry);
    // Started at -1, so the zeros prove that both GetPaperExtent calls wrote their outputs while
    // failing.
    SHORT w = -1, h = -1;
    EXPECT_FALSE(group.Feature().GetPaperExtent(w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(GSamplePageFeature::GetPaperExtent(Session(), w, h));
    Picture picture(group, kWidth, kHeight);
    // With no paper at all, only the button-face background is painted, and the sheet and label
    // rectangles are empty.
    EXPECT_EQ(picture.Colours(picture.Whole()),
              std::set<COLORREF>{GetSysColor(COLOR_BTNFACE) & 0xFFFFFF});
    EXPECT_EQ(group.PageRect().right, group.PageRect().left);
    EXPECT_EQ(group.LabelRect().right, group.LabelRect().left);
}

// The picture answers as the duplex check boxes and the watermark dialog do: through their
// features, the watermark being edited included.
TEST_F(SamplePageTest, DuplexAndWatermarkAnswerAsTheirFeatures) {
    GSamplePageGroup& group = OpenPreview();
    Set(308, 1);
    struct Case {
        SHORT stored;
        SHORT angle;
        SHORT shown;
    } cases[] = {{1, 0, 2}, {2, 0, 1}, {1, 90, 1}, {2, 270, 2}, {0, 90, 0}};
    // With 308 on, upright pages (0) show 1 and 2 swapped, turned pages (90 and 270) show them as
    // stored, and 0 stays 0. The value must always agree with GDuplexFeature's CurrentValue.
    for (const Case& c : cases) {
        Set(253, c.stored);
        Set(265, c.angle);
        Picture picture(group, kWidth, kHeight);
        EXPECT_EQ(group.Fields().duplexBinding, c.shown) << c.stored << " at " << c.angle;
        EXPECT_EQ(group.Fields().duplexBinding, GDuplexFeature(&Session()).CurrentValue());
    }
    Set(308, 0);
    Set(253, 1);
    {
        Picture picture(group, kWidth, kHeight);
        SHORT capability = 0;
        // With 308 off, the binding is checked to be 0 only when capability 245 is missing or 0.
        if (!Session().MakeCapabilityAccessor().GetValue(245, capability) || capability == 0) {
            EXPECT_EQ(group.Fields().duplexBinding, 0);
        }
    }
    Set(265, 0);
    AddWatermark("WWWW", 0, 255, 0, 128);
    // The edits go through a GWatermarkFeature on the same session without being saved. The next
    // painting must already show them: the new text, the style as weight 700 italic, the colour
    // and shade 64.
    GWatermarkFeature watermark(&Session());
    watermark.LoadCurrentWatermark();
    watermark.SetText(KvCString("ZZ"));
    watermark.SetStyleById(11064);
    watermark.SetColourById(11087);
    watermark.SetShadeById(11095);
    Picture picture(group, kWidth, kHeight);
    const GSampleWatermark& shown = group.Fields().watermark;
    ASSERT_TRUE(shown.present);
    EXPECT_EQ(std::u16string(shown.text.data(), shown.text.length()), u"ZZ");
    EXPECT_EQ(shown.weight, 700);
    EXPECT_TRUE(shown.italic);
    EXPECT_EQ(shown.colour, COLORREF(0xFF0000));
    EXPECT_EQ(shown.shade, 64);
    // The entry that stands for no watermark draws nothing.
    watermark.SelectByName(KvCString());
    watermark.LoadCurrentWatermark();
    Picture none(group, kWidth, kHeight);
    EXPECT_FALSE(group.Fields().watermark.present);
}

// --- Faults of the arithmetic
// ---------------------------------------------------------------------

TEST_F(SamplePageTest, WindowExtentNeverWrapsNorDividesByZero) {
    // The item size less 15 divides the extent: 110 gives (6600 / 95 + 1) * 110 = 7700, and 16
    // gives a divisor of 1. Sizes of 15 or below give 0 instead of dividing by zero or by a
    // negative number. The 32767 case reaches 524288, beyond 16 bits.
    EXPECT_EQ(GSamplePageGroup::ExtentFor(6600, 15), 0);
    EXPECT_EQ(GSamplePageGroup::ExtentFor(6600, 10), 0);
    EXPECT_EQ(GSamplePageGroup::ExtentFor(6600, 110), (6600 / 95 + 1) * 110);
    // 16-bit arithmetic would have wrapped here.
    EXPECT_EQ(GSamplePageGroup::ExtentFor(32767, 16), (32767 / 1 + 1) * 16);
    EXPECT_GT(GSamplePageGroup::ExtentFor(32767, 16), 65535);
}

TEST_F(SamplePageTest, TooSmallAnItemDrawsTheFrameOnly) {
    GSamplePageGroup& group = OpenPreview();
    // Width 15 gives a window extent of 0, as traced above, so no cells are laid out; the corner
    // pixel still shows the black frame.
    Picture picture(group, 15, 40);
    EXPECT_EQ(group.WindowExtent(), 0);
    EXPECT_TRUE(group.Cells().empty());
    EXPECT_EQ(picture.At(0, 0), 0x000000u);
}

TEST_F(SamplePageTest, PaperWithoutAreaDrawsNoPicture) {
    GSamplePageGroup& group = OpenPreview();
    // Papers of the media pool with a side of no length, at the session's resolution.
    MPersistentObject* pool = Session().MakeCapabilityAccessor().FindTyped(
        keys::kMediaPool, GSettingsAccessor::kMediaPoolClass);
    ASSERT_NE(pool, nullptr);
    const WORD dpi = WORD(Session().SquareResolution());
    // Two papers, 300 with a zero width and 301 with a zero height, at the session's square
    // resolution. Selecting either with 270 off leaves no cells.
    for (auto [id, size] : {std::pair<WORD, GShortPair>{300, {0, 6600}}, {301, {5100, 0}}})
        pool->AddChild(std::make_unique<GMedia>(KvCString("Flat"), size, size, GShortPair{}, 0, id,
                                                dpi, dpi, keys::kMediaEntry, 0, KvCString(),
                                                KvCString()));
    for (SHORT paper : {SHORT(300), SHORT(301)}) {
        Set(260, paper);
        Set(270, 0);
        Picture picture(group, kWidth, kHeight);
        EXPECT_TRUE(group.Cells().empty()) << paper;
    }
    // Printed on a paper without area, the document keeps its own size.
    Set(260, 1);
    Set(270, 1);
    Set(271, 1);
    for (SHORT target : {SHORT(300), SHORT(301)}) {
        Set(272, target);
        Picture picture(group, kWidth, kHeight);
        EXPECT_TRUE(group.Cells().empty()) << target;
    }
}

} // namespace
