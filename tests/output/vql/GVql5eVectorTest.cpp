#include "output/vql/GVql5e.h"

#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GFillMode.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJoint.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GTransformAttribute.h"
#include "model/ModelKeys.h"
#include "output/GShapeGraphics.h"
#include "output/vql/Trigonometry.h"
#include "tests/output/vql/Vql5eTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vqltest;

// A job inside its first page (media with the printable origin at (100, 100)), DVL/2 entered
// and set up, a pen of width 1 sent, and the mark set after it: what a test draws is all that
// follows the mark.
struct PageJob : Job {
    explicit PageJob(std::vector<DWORD> bits = {1, 2}) : Job(std::move(bits)) {
        Start();
        StartPage(PageSettings({}, MediaWithOrigin(100)));
        driver.EnterVector(0);
        GPen pen(1, nullptr, 0);
        pen.Apply(&driver);
        Mark();
    }
};

GPointArray PointsOf(std::vector<GShortPoint>& points) {
    return {1, points.data(), points.data(), ULONG(points.size())};
}

// Bundles: a pen only (no brush), a brush only (no pen), both.
GGraphicBundle* PenOnly(WORD width = 1) {
    auto* bundle = new GGraphicBundle;
    bundle->SetPen(new GPen(width, nullptr, 0));
    bundle->SetBrush(new GNoBrush);
    return bundle;
}
GGraphicBundle* BrushOnly() {
    auto* bundle = new GGraphicBundle;
    bundle->SetPen(new GNoPen);
    bundle->SetBrush(new GBrush(nullptr, 0));
    return bundle;
}
GGraphicBundle* PenAndBrush() {
    auto* bundle = new GGraphicBundle;
    bundle->SetPen(new GPen(1, nullptr, 0));
    bundle->SetBrush(new GBrush(nullptr, 0));
    return bundle;
}

GDashedPen* Dashed(std::vector<WORD> lengths, WORD width) {
    auto dashes = std::make_unique<WORD[]>(lengths.size());
    std::copy(lengths.begin(), lengths.end(), dashes.get());
    return new GDashedPen(std::move(dashes), ULONG(lengths.size()), width, nullptr, 0, 0);
}

// The numbers of a DVL/2 command as the reader gives it ("PE=,<,10,20"), without its flags.
std::vector<int> Numbers(const std::string& text) {
    std::vector<int> numbers;
    size_t at = 2;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string field = text.substr(at, end - at);
        if (field != "=" && field != "<")
            numbers.push_back(std::atoi(field.c_str()));
        at = end + 1;
    }
    return numbers;
}

TEST(GVql5eVector, TheGraphicStateAsDvl2Text) {
    const struct {
        const char* what;
        std::function<MFlaggedObject*()> make;
        Texts expected;
    } cases[] = {
        {"round cap", [] { return new GCap(0, 0); }, {"LA1,4"}},
        {"square cap", [] { return new GCap(1, 0); }, {"LA1,2"}},
        {"butt cap", [] { return new GCap(2, 0); }, {"LA1,1"}},
        {"cap 3 sends nothing", [] { return new GCap(3, 0); }, {}},
        {"miter join",
         [] {
             auto* joint = new GJoint(1, 0);
             joint->SetJoint(0);
             return joint;
         },
         {"LA2,1"}},
        {"round join", [] { return new GJoint(1, 0); }, {"LA2,4"}},
        {"bevel join", [] { return new GJoint(2, 0); }, {"LA2,5"}},
        {"no join", [] { return new GJoint(3, 0); }, {"LA2,6"}},
        {"join 4 sends nothing", [] { return new GJoint(4, 0); }, {}},
        {"miter limit truncated", [] { return new GMiterJoint(10.7f, 0); }, {"LA2,1,3,10"}},
        // The width in DVL/2 units: (w + 1) / 24 + 0.001, w = 0 as 1.
        {"pen width 0", [] { return new GPen(0, nullptr, 0); }, {"PW0.084"}},
        {"pen width 5", [] { return new GPen(5, nullptr, 0); }, {"PW0.250"}},
        {"pen width 23", [] { return new GPen(23, nullptr, 0); }, {"PW1.001"}},
        {"dashes of 10 and 20 at width 5",
         [] {
             return Dashed({10, 20}, 5);
         },
         {"PW0.250", "UL1,10,20", "LT1,150.00,1"}},
        // The pattern's length per width: a width of 0 counts as 1.
        {"dashes at width 0",
         [] {
             return Dashed({10, 20}, 0);
         },
         {"PW0.084", "UL1,10,20", "LT1,750.00,1"}},
        {"fill mode", [] { return new GFillMode(1, 0); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PageJob job;
        const std::unique_ptr<MFlaggedObject> attribute(c.make());
        EXPECT_EQ(attribute->Apply(&job.driver), 0);
        EXPECT_EQ(attribute->Flag(), 0) << "the changed flag is cleared";
        EXPECT_EQ(job.SinceMark(), c.expected);
    }
}

// Attributes that reach the driver outside DVL/2 enter it first; the cap that sends nothing
// does not.
TEST(GVql5eVector, AttributesEnterDvl2) {
    Job job;
    job.Start();
    job.StartPage();
    job.Mark();
    GCap none(3, 0);
    none.Apply(&job.driver);
    EXPECT_FALSE(job.driver.IsInVector());
    GCap round(0, 0);
    round.Apply(&job.driver);
    const Texts texts = job.SinceMark();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "ESC%B");
    EXPECT_EQ(texts.back(), "LA1,4");
}

TEST(GVql5eVector, PenWidthOnChangeScaledAndDashesEndOnce) {
    PageJob job;
    GPen five(5, nullptr, 0);
    five.Apply(&job.driver);
    five.Apply(&job.driver);
    // A dashed pen, then solid ones: the solid line type goes out once.
    const std::unique_ptr<GDashedPen> dashed(Dashed({10, 20}, 5));
    dashed->Apply(&job.driver);
    EXPECT_TRUE(job.driver.IsDashed());
    five.Apply(&job.driver);
    five.Apply(&job.driver);
    EXPECT_FALSE(job.driver.IsDashed());
    // Widths are drawn at the transform's x scale: 5 at 2 is 10.
    GTransformAttribute transform(0, {0, 0}, {2.0f, 3.0f});
    transform.Apply(&job.driver);
    job.Mark();
    five.Apply(&job.driver);
    EXPECT_EQ(job.SinceMark(), (Texts{"PW0.459"}));
    EXPECT_EQ(job.driver.GetPaintFlags(), GVql5e::kStroke);
}

TEST(GVql5eVector, DashedThenSolidAsBytes) {
    PageJob job;
    const std::unique_ptr<GDashedPen> dashed(Dashed({10, 20}, 5));
    dashed->Apply(&job.driver);
    GPen solid(5, nullptr, 0);
    solid.Apply(&job.driver);
    solid.Apply(&job.driver);
    EXPECT_EQ(job.BytesSinceMark(), "PW0.250UL1,10,20LT1,150.00,1LT");
}

TEST(GVql5eVector, FillModeAndClips) {
    PageJob job;
    GFillMode evenOdd(0, 0);
    GFillMode winding(1, 0);
    GFillMode other(2, 0);
    winding.Apply(&job.driver);
    EXPECT_EQ(job.driver.GetFillRule(), 1);
    other.Apply(&job.driver);
    EXPECT_EQ(job.driver.GetFillRule(), 1) << "another rule leaves it";
    evenOdd.Apply(&job.driver);
    EXPECT_EQ(job.driver.GetFillRule(), 0);

    const struct {
        const char* what;
        std::function<MFlaggedObject*()> make;
        LONG mode;
        const char* window;
    } clips[] = {
        {"one rectangle",
         [] {
             return new GClipToRectangle(GShortRect{10, 20, 300, 400}, 0, 1, 0);
         },
         GVql5e::kWindow, "IW9,19,300,400"},
        {"several rectangles",
         [] {
             GShortRectList list;
             list.Append({0, 0, 10, 10});
             list.Append({20, 0, 30, 10});
             return new GClipToRectangle(list, 0, 1, 0);
         },
         GVql5e::kNoClip, "IW"},
        {"a single rectangle",
         [] {
             return new GClipToSingleRectangle({5, 6, 7, 8}, 0, 1, 0);
         },
         GVql5e::kWindow, "IW4,5,7,8"},
        {"the page", [] { return new GClipToPage; }, GVql5e::kNoWindow, "IW"},
    };
    for (const auto& c : clips) {
        SCOPED_TRACE(c.what);
        PageJob clipped;
        const std::unique_ptr<MFlaggedObject> clip(c.make());
        clip->Apply(&clipped.driver);
        EXPECT_EQ(clipped.driver.GetClipMode(), c.mode);
        EXPECT_EQ(clipped.SinceMark(), Texts{}) << "the window waits for the next figure";
        clipped.driver.EnterVector(GVql5e::kClipWindow);
        EXPECT_EQ(clipped.SinceMark(), Texts{c.window});
    }
}

// The transform sets DVL/2's scale and origin for its rotation: "SC" E, A / 20000, F,
// -B / 20000 with A = trunc(sx / 600 x 20,320,000). Media: printable origin (100, 100),
// printable size 4,760 x 6,816; offset (10, 20).
TEST(GVql5eVector, TheTransformForEachRotation) {
    const struct {
        SHORT rotation;
        GScale scale;
        Texts expected;
    } cases[] = {
        {0,
         {1.0f, 1.0f},
         {"ESC%0A", "ESC&a0P", "ESC%B", "SC90,1.6933,80,-1.6933,2", "IR0,100,0,100"}},
        {90,
         {1.0f, 1.0f},
         {"ESC%0A", "ESC&a90P", "ESC%B", "SC-6896,1.6933,90,-1.6933,2", "RO90", "IR0,100,0,100"}},
        {180,
         {1.0f, 1.0f},
         {"ESC%0A", "ESC&a180P", "ESC%B", "SC-4850,1.6933,-6896,-1.6933,2", "RO180",
          "IR0,100,0,100"}},
        {270,
         {1.0f, 1.0f},
         {"ESC%0A", "ESC&a270P", "ESC%B", "SC80,1.6933,-4850,-1.6933,2", "RO270", "IR0,100,0,100"}},
        // Scales divide the origin; 0 is taken as 1.
        {0,
         {2.0f, 0.0f},
         {"ESC%0A", "ESC&a0P", "ESC%B", "SC45,3.3866,80,-1.6933,2", "IR0,100,0,100"}},
        // Mirrored: the y units' sign goes into the number, not before it.
        {0,
         {1.0f, -1.0f},
         {"ESC%0A", "ESC&a0P", "ESC%B", "SC90,1.6933,-80,1.6933,2", "IR0,100,0,100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        PageJob job;
        GTransformAttribute transform(c.rotation, {10, 20}, c.scale);
        EXPECT_EQ(transform.Apply(&job.driver), 0);
        EXPECT_EQ(job.SinceMark(), c.expected);
        EXPECT_EQ(transform.Flag(), 0);
    }
    // Another rotation keeps the origin sent last.
    PageJob job;
    GTransformAttribute first(0, {10, 20}, {1.0f, 1.0f});
    first.Apply(&job.driver);
    job.Mark();
    GTransformAttribute odd(45, {0, 0}, {1.0f, 1.0f});
    odd.Apply(&job.driver);
    EXPECT_EQ(job.SinceMark(), (Texts{"ESC%0A", "ESC&a45P", "ESC%B", "SC90,1.6933,80,-1.6933,2",
                                      "RO45", "IR0,100,0,100"}));

    // Outside a page the transform sends nothing.
    Job between;
    between.Start();
    between.Mark();
    first.Apply(&between.driver);
    EXPECT_EQ(between.SinceMark(), Texts{});
}

// The page's transform is the scaling of DVL/2 on every page: the set-up sends no default
// scaling after it, and the next page applies it again.
TEST(GVql5eVector, ThePagesTransformScalesEveryPage) {
    Job job;
    job.Start();
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        auto* settings = PageSettings({}, MediaWithOrigin(100));
        settings->AddChild(new GTransformAttribute(0, {0, 0}, {1.0f, 1.0f}));
        ASSERT_EQ(job.StartPage(settings), 0);
        job.Mark();
        ASSERT_EQ(job.Send(new GRectangleGraphic({10, 20, 110, 70}, BrushOnly(), 0)), 0);
        ASSERT_EQ(job.EndPage(), 0);
        Texts scaling;
        for (const std::string& text : job.SinceMark())
            if (text.rfind("SC", 0) == 0)
                scaling.push_back(text);
        EXPECT_EQ(scaling, Texts{"SC100,1.6933,100,-1.6933,2"});
    }
}

// The page's transform takes the place of the one the graphic state holds, whatever its key.
TEST(GVql5eVector, ThePagesTransformReplacesTheOneHeld) {
    Job job;
    job.Start();
    GState* graphic = job.driver.GetStateSection(keys::kGraphicBundle);
    graphic->AddChild(new GTransformAttribute(90, {1, 2}, {1.0f, 1.0f}, 7));
    auto* settings = PageSettings({}, MediaWithOrigin(100));
    settings->AddChild(new GTransformAttribute(180, {10, 20}, {1.0f, 1.0f}));
    ASSERT_EQ(job.StartPage(settings), 0);
    EXPECT_EQ(job.driver.GetTransform().rotation, 180);
    graphic = job.driver.GetStateSection(keys::kGraphicBundle);
    int transforms = 0;
    for (uint32_t i = 0; i < graphic->ChildCount(); ++i)
        transforms += graphic->ChildAt(i)->IsClassId(GTransformAttribute::kClassId) ? 1 : 0;
    EXPECT_EQ(transforms, 1);
}

TEST(GVql5eVector, AFilledRectangle) {
    {
        PageJob job;
        ASSERT_EQ(job.Send(new GRectangleGraphic({10, 20, 110, 70}, BrushOnly(), 0)), 0);
        EXPECT_EQ(job.BytesSinceMark(), "PU10,20RR100,50");
    }
    {
        // Capability bit 8: the rectangle that keeps the polygon buffer.
        PageJob job({1, 2, 8});
        ASSERT_EQ(job.Send(new GRectangleGraphic({10, 20, 110, 70}, BrushOnly(), 0)), 0);
        EXPECT_EQ(job.BytesSinceMark(), "PU10,20RQ100,50");
    }
    const struct {
        const char* what;
        GShortRect rect;
        Texts expected;
    } windowed[] = {
        // The window sent last was a rectangle: the printer's window goes, the driver cuts.
        {"cut to the window", {10, 20, 110, 70}, {"IW", "PU10,20", "RR40,30"}},
        {"outside the window", {60, 20, 110, 70}, {}},
        {"empty", {10, 20, 10, 70}, {}},
    };
    for (const auto& c : windowed) {
        SCOPED_TRACE(c.what);
        PageJob job;
        job.driver.SetClipWindow(GVql5e::kWindow, {0, 0, 50, 50});
        job.driver.EnterVector(GVql5e::kClipWindow);
        job.Mark();
        auto* bundle = BrushOnly();
        bundle->SetClip(new GClipToSingleRectangle({0, 0, 50, 50}, 0, 1, 0));
        ASSERT_EQ(job.Send(new GRectangleGraphic(c.rect, bundle, 0)), 0);
        EXPECT_EQ(job.SinceMark(), c.expected);
    }
    // After the cut fill, the next figure brings the window back.
    PageJob job;
    auto* bundle = BrushOnly();
    bundle->SetClip(new GClipToSingleRectangle({0, 0, 50, 50}, 0, 1, 0));
    job.Send(new GRectangleGraphic({0, 0, 1, 1}, bundle, 0));
    job.driver.EnterVector(GVql5e::kClipWindow);
    job.Mark();
    ASSERT_EQ(job.Send(new GRectangleGraphic({10, 20, 110, 70}, BrushOnly(), 0)), 0);
    job.driver.EnterVector(GVql5e::kClipWindow);
    EXPECT_EQ(job.SinceMark(), (Texts{"IW", "PU10,20", "RR40,30", "IW-1,-1,50,50"}));
    // Neither pen nor brush: nothing.
    PageJob bare;
    auto* none = new GGraphicBundle;
    none->SetPen(new GNoPen);
    none->SetBrush(new GNoBrush);
    ASSERT_EQ(bare.Send(new GRectangleGraphic({10, 20, 110, 70}, none, 0)), 0);
    EXPECT_EQ(bare.SinceMark(), Texts{});
}

TEST(GVql5eVector, AStrokedRectangleIsAClosedFigure) {
    PageJob job;
    ASSERT_EQ(job.Send(new GRectangleGraphic({10, 20, 110, 70}, PenOnly(), 0)), 0);
    EXPECT_EQ(job.BytesSinceMark(),
              std::string("PE=<\xD3\xE7;"
                          "PM0"
                          "PE\x47\xC2\xBF\xBF\x63\xC0\x48\xC2\xBF\xBF\x64\xC0;"
                          "PM2"
                          "EP"));
    // Filled and stroked: the fill first, by the fill rule.
    PageJob both;
    auto* bundle = PenAndBrush();
    bundle->SetFillMode(new GFillMode(1, 0));
    ASSERT_EQ(both.Send(new GRectangleGraphic({10, 20, 110, 70}, bundle, 0)), 0);
    EXPECT_EQ(both.SinceMark(),
              (Texts{"PE=,<,10,20", "PM0", "PE100,0,0,50,-100,0,0,-50", "PM2", "FP1", "EP"}));
}

// Under a clip of several rectangles, the rectangle is drawn where it lies inside each of
// them, and nowhere else.
TEST(GVql5eVector, ARectangleUnderSeveralClipRectangles) {
    PageJob job;
    GShortRectList list;
    list.Append({0, 0, 50, 50});
    list.Append({60, 0, 200, 50});
    list.Append({300, 0, 400, 50});
    auto* bundle = BrushOnly();
    bundle->SetClip(new GClipToRectangle(list, 0, 1, 0));
    ASSERT_EQ(job.Send(new GRectangleGraphic({10, 10, 100, 40}, bundle, 0)), 0);
    const Texts texts = job.SinceMark();
    EXPECT_EQ(texts, (Texts{"PU10,10", "RR40,30", "PU60,10", "RR40,30"}));
}

TEST(GVql5eVector, PolylinesAndPolygons) {
    {
        PageJob job;
        std::vector<GShortPoint> points = {{10, 10}, {20, 30}, {25, 5}};
        ASSERT_EQ(job.Send(new GPolylineGraphic(PointsOf(points), PenOnly(), 0)), 0);
        EXPECT_EQ(job.SinceMark(), (Texts{"PE=,<,10,10", "PE10,20,5,-25"}));
        EXPECT_FALSE(job.driver.IsNested());
    }
    {
        // A polygon: polygon mode around it, closed back to its first point; the same polygon
        // again, outside a figure, only paints it again.
        PageJob job;
        std::vector<GShortPoint> points = {{10, 10}, {50, 10}, {50, 40}, {10, 10}};
        ASSERT_EQ(job.Send(new GPolygonGraphic(PointsOf(points), PenAndBrush(), 0)), 0);
        ASSERT_EQ(job.Send(new GPolygonGraphic(PointsOf(points), PenAndBrush(), 0)), 0);
        EXPECT_EQ(job.SinceMark(), (Texts{"PE=,<,10,10", "PM0", "PE40,0,0,30,-40,-30,0,0", "PM2",
                                          "FP0", "EP", "FP0", "EP"}));
        // Another figure in between clears the printer's polygon: all of it again.
        job.Send(new GRectangleGraphic({0, 0, 5, 5}, PenOnly(), 0));
        job.Mark();
        ASSERT_EQ(job.Send(new GPolygonGraphic(PointsOf(points), PenOnly(), 0)), 0);
        EXPECT_EQ(job.SinceMark().size(), 5u);
        // So do scan-line runs, whose rectangles take the printer's polygon buffer too.
        ASSERT_EQ(job.driver.VisitSetDrawFlag(nullptr), 0);
        std::vector<GShortPoint> row = {{0, 300}, {10, 60}};
        const std::unique_ptr<GScanLineGraphic> line(
            new GScanLineGraphic(PointsOf(row), nullptr, 0));
        ASSERT_EQ(line->Apply(&job.driver), 0);
        ASSERT_EQ(job.driver.VisitClearDrawFlag(nullptr), 0);
        job.Mark();
        ASSERT_EQ(job.Send(new GPolygonGraphic(PointsOf(points), PenOnly(), 0)), 0);
        EXPECT_EQ(job.SinceMark().size(), 5u);
    }
}

// A long polyline, read back: the decoded differences add up to the graphic's points.
TEST(GVql5eVector, ALongPolylineReadsBackAsItsPoints) {
    PageJob job;
    std::vector<GShortPoint> points;
    for (int i = 0; i < 500; ++i)
        points.push_back({SHORT((i * 37) % 3000 - 1000), SHORT((i * i) % 4001 - 2000)});
    ASSERT_EQ(job.Send(new GPolylineGraphic(PointsOf(points), PenOnly(), 0)), 0);
    const Texts texts = job.SinceMark();
    ASSERT_EQ(texts.size(), 2u);
    const std::vector<int> first = Numbers(texts[0]);
    const std::vector<int> steps = Numbers(texts[1]);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(steps.size(), 2 * (points.size() - 1));
    GShortPoint at{SHORT(first[0]), SHORT(first[1])};
    EXPECT_EQ(at, points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        at = {SHORT(at.x + steps[2 * (i - 1)]), SHORT(at.y + steps[2 * (i - 1) + 1])};
        ASSERT_EQ(at, points[i]) << i;
    }
}

TEST(GVql5eVector, PathsFillAndStrokeAsOne) {
    std::vector<GShortPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    std::vector<GShortPoint> other = {{20, 0}, {30, 0}, {30, 10}, {20, 0}};
    auto path = [&](GGraphicBundle* bundle, bool flag) {
        auto* made = new GPathGraphic(bundle, 0);
        made->AddChild(new GPolygonGraphic(PointsOf(square), nullptr, 0));
        made->AddChild(new GPolygonGraphic(PointsOf(other), nullptr, 0));
        if (flag)
            made->SetPathFlag();
        return made;
    };
    const Texts asOne = {"PE=,<,0,0", "PM0",        "PE10,0,0,10,-10,-10,0,0",
                         "PM1",       "PE=,<,20,0", "PE10,0,0,10,-10,-10,0,0"};
    {
        // With a brush: one polygon of both, filled and stroked once.
        PageJob job;
        ASSERT_EQ(job.Send(path(PenAndBrush(), false)), 0);
        Texts expected = asOne;
        expected.insert(expected.end(), {"PM2", "FP0", "EP"});
        EXPECT_EQ(job.SinceMark(), expected);
    }
    {
        // A closed path stroked: the same, stroked once.
        PageJob job;
        ASSERT_EQ(job.Send(path(PenOnly(), true)), 0);
        Texts expected = asOne;
        expected.insert(expected.end(), {"PM2", "EP"});
        EXPECT_EQ(job.SinceMark(), expected);
    }
    {
        // An open path stroked: each closed figure on its own.
        PageJob job;
        ASSERT_EQ(job.Send(path(PenOnly(), false)), 0);
        EXPECT_EQ(job.SinceMark(),
                  (Texts{"PE=,<,0,0", "PM0", "PE10,0,0,10,-10,-10,0,0", "PM2", "EP", "PE=,<,20,0",
                         "PM0", "PE10,0,0,10,-10,-10,0,0", "PM2", "EP"}));
        EXPECT_FALSE(job.driver.IsNested());
    }
    {
        // A filled path with nothing in it opens and paints nothing.
        PageJob job;
        ASSERT_EQ(job.Send(new GPathGraphic(PenAndBrush(), 0)), 0);
        EXPECT_EQ(job.SinceMark(), Texts{});
    }
    {
        // A rectangle inside a filled path is part of its polygon, not a fill of its own.
        PageJob job;
        auto* made = new GPathGraphic(BrushOnly(), 0);
        made->AddChild(new GRectangleGraphic({0, 0, 10, 10}, nullptr, 0));
        ASSERT_EQ(job.Send(made), 0);
        EXPECT_EQ(job.SinceMark(),
                  (Texts{"PE=,<,0,0", "PM0", "PE10,0,0,10,-10,0,0,-10", "PM2", "FP0"}));
    }
}

TEST(GVql5eVector, RoundedRectangles) {
    PageJob job;
    ASSERT_EQ(job.Send(new GRoundRectangleGraphic({0, 0, 100, 50}, {20, 20}, PenOnly(), 0)), 0);
    EXPECT_EQ(job.BytesSinceMark(),
              "PU10,0PM0PD90,0AA90,10,90PD100,40AA90,40,90PD10,50AA10,40,90PD0,10AA10,10,90"
              "PD90,0PM2EP");
    // Unequal halves: Bezier corners with their handles at 0.46 of the radius.
    PageJob elliptic;
    ASSERT_EQ(elliptic.Send(new GRoundRectangleGraphic({0, 0, 100, 50}, {20, 10}, PenOnly(), 0)),
              0);
    EXPECT_EQ(
        elliptic.SinceMark(),
        (Texts{"PU10,0", "PM0", "PD90,0", "BZ95,0,100,2,100,5", "PD100,45", "BZ100,47,95,50,90,50",
               "PD10,50", "BZ4,50,0,47,0,45", "PD0,5", "BZ0,2,4,0,10,0", "PD90,0", "PM2", "EP"}));
}

// Arcs through the integer arc flattening: the Bezier points in the comma form.
TEST(GVql5eVector, ArcsChordsPiesAndEllipses) {
    const GShortRect bounds{0, 0, 200, 100};
    const GShortPoint first{200, 50};
    const GShortPoint second{100, 0};
    auto commaPoints = [](const GShortPoint* points, int32_t count) {
        std::string text = "BZ";
        for (int32_t i = 0; i < count; ++i)
            text +=
                (i ? "," : "") + std::to_string(points[i].x) + "," + std::to_string(points[i].y);
        return text;
    };
    auto at = [](GShortPoint point) {
        return std::to_string(point.x) + "," + std::to_string(point.y);
    };
    GShortPoint arc[kArcPointCapacity];
    int32_t count = 0;
    ASSERT_NE(EllipseArcToBeziers(bounds, first, second, 2, arc, kArcPointCapacity, count),
              nullptr);
    // Three quarters of the ellipse, from the second point: three segments.
    ASSERT_EQ(count, 10);
    {
        PageJob job;
        ASSERT_EQ(job.Send(new GArcGraphic(bounds, first, second, 2, PenOnly(), 0)), 0);
        EXPECT_EQ(job.SinceMark(), (Texts{"PU" + at(arc[0]), "PD", commaPoints(arc + 1, 9)}));
    }
    {
        PageJob job;
        ASSERT_EQ(job.Send(new GChordGraphic(bounds, first, second, 2, PenOnly(), 0)), 0);
        EXPECT_EQ(job.SinceMark(), (Texts{"PU" + at(arc[0]), "PM0", "PD", commaPoints(arc + 1, 9),
                                          "PD" + at(arc[0]), "PM2", "EP"}));
    }
    {
        PageJob job;
        ASSERT_EQ(job.Send(new GPieGraphic(bounds, first, second, 2, PenAndBrush(), 0)), 0);
        EXPECT_EQ(job.SinceMark(),
                  (Texts{"PU100,50", "PM0", "PD" + at(arc[0]), "PD", commaPoints(arc + 1, 9),
                         "PD100,50", "PM2", "FP0", "EP"}));
    }
    {
        // A whole ellipse: 13 points from the middle of the top edge.
        GShortPoint whole[kArcPointCapacity];
        ASSERT_NE(
            EllipseArcToBeziers(bounds, {100, 0}, {100, 0}, 2, whole, kArcPointCapacity, count),
            nullptr);
        ASSERT_EQ(count, 13);
        PageJob job;
        ASSERT_EQ(job.Send(new GEllipseGraphic(bounds, PenOnly(), 0)), 0);
        EXPECT_EQ(job.SinceMark(), (Texts{"PU" + at(whole[0]), "PM0", "PD",
                                          commaPoints(whole + 1, 12), "PM2", "EP"}));
    }
}

TEST(GVql5eVector, PolyBezierCurves) {
    PageJob job;
    std::vector<GShortPoint> points = {{0, 0},   {10, 0},  {20, 10}, {20, 20},
                                       {20, 30}, {10, 40}, {0, 40}};
    ASSERT_EQ(job.Send(new GPolyBezierGraphic(PointsOf(points), PenOnly(), 0)), 0);
    EXPECT_EQ(job.SinceMark(), (Texts{"PU0,0", "PD", "BZ10,0,20,10,20,20,20,30,10,40,0,40"}));
    // No segment: nothing.
    std::vector<GShortPoint> lone = {{5, 5}};
    job.Mark();
    ASSERT_EQ(job.Send(new GPolyBezierGraphic(PointsOf(lone), PenOnly(), 0)), 0);
    EXPECT_EQ(job.SinceMark(), Texts{});
    // Closed by the curve option: in polygon mode.
    auto* closed = new GPolyBezierGraphic(PointsOf(points), PenOnly(), 0);
    closed->SetCurveOption(1);
    ASSERT_EQ(job.Send(closed), 0);
    EXPECT_EQ(job.SinceMark(),
              (Texts{"PU0,0", "PM0", "PD", "BZ10,0,20,10,20,20,20,30,10,40,0,40", "PM2", "EP"}));
}

// Scan lines: each run a filled rectangle 190 / trunc(100 x y scale) units high.
TEST(GVql5eVector, ScanLines) {
    const struct {
        const char* what;
        float yScale;
        bool windowed;
        SHORT y;
        Texts expected;
    } cases[] = {
        {"two runs", 1.0f, false, 300, {"PU10,300", "RR50,1.9", "PU100,300", "RR50,1.9"}},
        // Runs outside the window dropped, the others cut to it; the printer's window goes.
        {"in a window", 1.0f, true, 300, {"IW", "PU10,300", "RR50,1.9", "PU100,300", "RR20,1.9"}},
        {"a row outside the window", 1.0f, true, 500, {}},
        // A y scale below 0.01 still divides by 1.
        {"a tiny scale", 0.004f, false, 300, {"PU10,300", "RR50,190.0", "PU100,300", "RR50,190.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PageJob job;
        if (c.yScale != 1.0f) {
            GTransformAttribute transform(0, {100, 100}, {1.0f, c.yScale});
            transform.Apply(&job.driver);
        }
        if (c.windowed) {
            job.driver.SetClipWindow(GVql5e::kWindow, {0, 0, 120, 400});
            job.driver.EnterVector(GVql5e::kClipWindow);
        }
        ASSERT_EQ(job.driver.VisitSetDrawFlag(nullptr), 0);
        job.Mark();
        std::vector<GShortPoint> row = {{0, c.y}, {10, 60}, {100, 150}, {130, 140}, {70, 70}};
        if (!c.windowed)
            row.resize(3);
        const std::unique_ptr<GScanLineGraphic> line(
            new GScanLineGraphic(PointsOf(row), nullptr, 0));
        ASSERT_EQ(line->Apply(&job.driver), 0);
        EXPECT_EQ(job.SinceMark(), c.expected);
        EXPECT_EQ(job.driver.VisitClearDrawFlag(nullptr), 0);
    }
    // The series' beginning enters DVL/2 with the source transparency and raster operation,
    // and leaves the window for the runs.
    Job job;
    job.Start();
    job.StartPage(PageSettings({}, MediaWithOrigin(100)));
    job.driver.SetClipWindow(GVql5e::kWindow, {0, 0, 120, 400});
    job.Mark();
    job.driver.VisitSetDrawFlag(nullptr);
    const Texts texts = job.SinceMark();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "ESC%B");
    for (const std::string& text : texts)
        EXPECT_TRUE(text.substr(0, 2) != "IW" || text == "IW") << text;
}

// The page transform as the raster and text output read it, for each quarter turn. Media:
// paper 4,960 x 7,016, printable 4,760 x 6,816 from (100, 120); offset (10, 20).
TEST(GVql5eVector, ThePageOriginForEachRotation) {
    const struct {
        SHORT rotation;
        int32_t x, y;
    } cases[] = {
        {0, 10, 20},
        {90, 7016 - 20 + 100 + 1, 10 - 100},
        {180, 2 * 100 - 10 + 4760, 6816 - 120 - 20},
        {270, 100 + 20, 100 - 10 + 4760},
        {45, 10, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        Job job;
        job.Start();
        auto* settings = PageSettings({}, new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 120},
                                                     0, 9, 600, 600, 259, 0, "", ""));
        settings->AddChild(new GTransformAttribute(c.rotation, {10, 20}, {0.0f, 2.0f}));
        ASSERT_EQ(job.StartPage(settings), 0);
        const GVql5e::PageTransform page = job.driver.GetTransform();
        EXPECT_EQ(page.rotation, c.rotation);
        EXPECT_EQ(page.scale, (GScale{1.0f, 2.0f}));
        EXPECT_EQ(page.offsetX, c.x);
        EXPECT_EQ(page.offsetY, c.y);
    }
    // Without a transform: unscaled, at 0.
    Job job;
    job.Start();
    job.StartPage();
    const GVql5e::PageTransform page = job.driver.GetTransform();
    EXPECT_EQ(page.scale, (GScale{1.0f, 1.0f}));
    EXPECT_EQ(page.offsetX, 0);
    EXPECT_EQ(page.rotation, 0);
}

} // namespace
