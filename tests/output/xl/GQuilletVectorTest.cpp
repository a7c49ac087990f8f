/*
 * Tests how GQuillet turns vector graphics and graphic state into stream operators: polygons,
 * relative point runs, shapes, arcs, paths and clips, pens, line attributes, transforms and
 * colours. Most tests draw inside a page opened by PageJob. They then compare the bytes after the
 * mark, or read them back and check operator codes, attribute ids and point data. PointsReached
 * replays relative and absolute runs in 32-bit arithmetic, so tests can check the points a printer
 * reaches. The driver's current point is also checked after a figure, because the next relative
 * run starts from it.
 */
#include "output/xl/GQuillet.h"

#include "graphics/GBitmap.h"
#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GFillMode.h"
#include "graphics/GJoint.h"
#include "graphics/GPaint.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "graphics/GTransformAttribute.h"
#include "model/GDeviceCodeAttribute.h"
#include "output/GShapeGraphics.h"
#include "tests/output/xl/QuilletTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace xltest;

// A job inside its first page, the mark set: what a test draws is all that follows it.
struct PageJob : Job {
    PageJob() {
        // Start and StartPage come before Mark, so the document and page opening bytes stay out of
        // what the tests compare.
        Start();
        StartPage();
        Mark();
    }
};

// The array points into the vector's own storage, so the vector must still exist when the array is
// read.
GPointArray PointsOf(std::vector<GShortPoint>& points) {
    return {1, points.data(), points.data(), ULONG(points.size())};
}

// A polygon holding exactly the points given (the graphic itself closes an outline by
// putting the last point in front).
class PlainPolygon : public GPolygonGraphic {
public:
    explicit PlainPolygon(std::vector<GShortPoint> points)
        : GPolygonGraphic(PointsOf(points), nullptr, 0) {
        // If the base constructor added a closing point in front, the count exceeds the input and
        // that point is dropped. Three points in then stay three.
        if (GetPointCount() > points.size())
            DropFirstPoint();
    }
};

TEST(GQuilletVector, FilledPolygonByteForByte) {
    PageJob job;
    std::vector<GShortPoint> points = {{100, 100}, {110, 100}, {110, 110}};
    PlainPolygon polygon(points);
    ASSERT_EQ(polygon.GetPointCount(), 3u);
    ASSERT_EQ(job.driver.VisitPolygonGraphic(&polygon), 0);
    EXPECT_EQ(job.SinceMark(), (Bytes{0x85, 0xD3, 0x64, 0x00, 0x64, 0x00, 0xF8, 0x4C, 0x6B, 0xC1,
                                      0x03, 0x00, 0xF8, 0x4D, 0xC0, 0x01, 0xF8, 0x50, 0x9D, 0xFB,
                                      0x06, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x0A, 0x84, 0x86}));
    // After the polygon the current point is its last point, 110,110.
    EXPECT_EQ(job.driver.GetCurrentX(), 110);
    EXPECT_EQ(job.driver.GetCurrentY(), 110);

    job.Mark();
    GPolygonGraphic empty;
    // A polygon without points still writes the single opening byte and nothing after it.
    job.driver.VisitPolygonGraphic(&empty);
    EXPECT_EQ(job.SinceMark(), (Bytes{0x85}));
}

// The runs the reader finds: operator, point count and point type.
struct RunSeen {
    uint8_t code;
    int64_t count;
    int64_t type;
    bool operator==(const RunSeen&) const = default;
};

// Keeps only the 0x95 and 0x9D operators, in stream order, with their 0x4D count and 0x50 type, so
// a test sees how the points were split into runs.
std::vector<RunSeen> RunsSeenOf(const XlStreamContents& read) {
    std::vector<RunSeen> runs;
    for (const XlOperator& op : read.operators)
        if (op.code == 0x95 || op.code == 0x9D)
            runs.push_back({op.code, op.value(0x4D).number(), op.value(0x50).number()});
    return runs;
}

// The table fixes when small steps form a run of their own (type 1) and when they stay inside a
// wide run (type 3). For example, one W, then six S, then two W gives runs of 1, 6 and 2. Five S
// between W steps stay in one wide run of 7.
TEST(GQuilletVector, RelativeRuns) {
    const GShortPoint W = {1000, 0}; // a wide step
    const GShortPoint S = {5, 5};    // a small step
    const GShortPoint N = {-128, 0}; // -128 is wide
    // Adds up the steps from 0,0 in SHORT, so the points are cumulative; three W steps reach x
    // 3000.
    auto walk = [](std::vector<GShortPoint> steps) {
        std::vector<GShortPoint> points;
        GShortPoint at = {0, 0};
        for (const GShortPoint& step : steps) {
            at = {SHORT(at.x + step.x), SHORT(at.y + step.y)};
            points.push_back(at);
        }
        return points;
    };
    const struct {
        const char* what;
        bool curves;
        std::vector<GShortPoint> steps;
        std::vector<RunSeen> runs;
    } cases[] = {
        {"two small curves", true, {S, S, S, S, S, S}, {{0x95, 6, 1}}},
        {"a small curve between wide ones", true, {W, W, W, S, S, S, W, W, W}, {{0x95, 9, 3}}},
        {"wide, then two small curves",
         true,
         {W, W, W, S, S, S, S, S, S},
         {{0x95, 3, 3}, {0x95, 6, 1}}},
        {"-128 is wide", false, {N, N}, {{0x9D, 2, 3}}},
        {"two to five small lines", false, {S, S}, {{0x9D, 2, 1}}},
        {"five small lines", false, {S, S, S, S, S}, {{0x9D, 5, 1}}},
        {"one small line", false, {S}, {{0x9D, 1, 3}}},
        {"five small lines inside wide ones", false, {W, S, S, S, S, S, W}, {{0x9D, 7, 3}}},
        {"runs alternate",
         false,
         {W, S, S, S, S, S, S, W, W},
         {{0x9D, 1, 3}, {0x9D, 6, 1}, {0x9D, 2, 3}}},
        {"small at the start", false, {S, S, S, S, S, S, S, W}, {{0x9D, 7, 1}, {0x9D, 1, 3}}},
    };
    for (const auto& c : cases) {
        PageJob job;
        const std::vector<GShortPoint> points = walk(c.steps);
        job.driver.SendRelativeRuns({0, 0}, points.data(), uint32_t(points.size()), c.curves);
        const XlStreamContents read = job.ReadSinceMark();
        EXPECT_EQ(RunsSeenOf(read), c.runs) << c.what;
        // Whatever the runs, the current x must end at the last point.
        EXPECT_EQ(job.driver.GetCurrentX(), points.back().x) << c.what;
    }
}

TEST(GQuilletVector, SmallRunBytesAndLeftoverCurvePoints) {
    PageJob job;
    // Curves relative to the end of the curve before.
    const std::vector<GShortPoint> curves = {{1, 2}, {3, 4},   {5, 6},     {6, 7},
                                             {8, 9}, {10, 11}, {300, 300}, {310, 320}};
    // Eight curve points make two whole curves and two points left over.
    job.driver.SendRelativeRuns({0, 0}, curves.data(), uint32_t(curves.size()), true);
    const XlStreamContents read = job.ReadSinceMark();
    ASSERT_EQ(read.operators.size(), 2u);
    EXPECT_EQ(read.operators[0].code, 0x95);
    // Each point is measured from the end of the curve before, not from the point before it. After
    // 5,6 the next curve reads 6-5=1, 7-6=1, 8-5=3, 9-6=3, 10-5=5 and 11-6=5.
    EXPECT_EQ(read.operators[0].data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 1, 1, 3, 3, 5, 5}));
    // Two points after the last whole curve: one absolute curve.
    EXPECT_EQ(read.operators[1].code, 0x93);
    EXPECT_EQ(read.operators[1].value(0x51).number(0), 300);
    EXPECT_EQ(read.operators[1].value(0x52).number(1), 300);
    EXPECT_EQ(read.operators[1].value(0x45).number(0), 310);

    job.Mark();
    const std::vector<GShortPoint> one = {{1, 1}, {2, 2}, {3, 3}, {-400, 9}};
    // One whole small curve and one point left over; that point goes as an absolute 0x9B ending at
    // -400,9.
    job.driver.SendRelativeRuns({0, 0}, one.data(), 4, true);
    const XlStreamContents single = job.ReadSinceMark();
    ASSERT_EQ(single.operators.size(), 2u);
    EXPECT_EQ(single.operators[1].code, 0x9B);
    EXPECT_EQ(single.operators[1].value(0x45).number(0), -400);
}

TEST(GQuilletVector, AVeryLongRunIsSplitAtItsCountsLimit) {
    PageJob job;
    // 70,000 alternating wide steps exceed the 65,535 points one run can count. The run splits
    // there, and the other 4,465 points follow in a second wide run.
    std::vector<GShortPoint> points(70000);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {SHORT((i % 2) * 1000), 0};
    job.driver.SendRelativeRuns({0, 0}, points.data(), uint32_t(points.size()), false);
    const XlStreamContents read = job.ReadSinceMark();
    EXPECT_EQ(RunsSeenOf(read), (std::vector<RunSeen>{{0x9D, 65535, 3}, {0x9D, 70000 - 65535, 3}}));
}

// The points a path reaches as the printer follows it: the cursor, relative runs (each curve's
// points from the end of the curve before, each line point from the point before) and absolute
// lines and curves, added up in wider numbers than 16 bits, as the printer's own are.
std::vector<std::pair<int32_t, int32_t>> PointsReached(const XlStreamContents& read) {
    std::vector<std::pair<int32_t, int32_t>> reached;
    int32_t x = 0;
    int32_t y = 0;
    // Reads two bytes, low byte first, as a signed 16-bit value.
    auto s16 = [](const std::vector<uint8_t>& data, size_t at) {
        return int32_t(int16_t(uint16_t(data[at] | data[at + 1] << 8)));
    };
    for (const XlOperator& op : read.operators) {
        switch (op.code) {
        case 0x6B:
            x = int32_t(op.value(0x4C).number(0));
            y = int32_t(op.value(0x4C).number(1));
            break;
        case 0x95:
        case 0x9D: {
            // Type 3 holds 16-bit pairs, 4 bytes a point; otherwise each point is a pair of signed
            // bytes.
            const bool wide = op.value(0x50).number() == 3;
            const size_t step = wide ? 4 : 2;
            // Curves take points in threes and move the base only after each third point; lines
            // move the base after every point.
            const size_t group = op.code == 0x95 ? 3 : 1;
            const int32_t baseX = x;
            const int32_t baseY = y;
            int32_t fromX = baseX;
            int32_t fromY = baseY;
            for (size_t i = 0, k = 0; i + step <= op.data.size(); i += step, ++k) {
                const int32_t dx = wide ? s16(op.data, i) : int32_t(int8_t(op.data[i]));
                const int32_t dy = wide ? s16(op.data, i + 2) : int32_t(int8_t(op.data[i + 1]));
                reached.emplace_back(fromX + dx, fromY + dy);
                if (k % group == group - 1) {
                    fromX = reached.back().first;
                    fromY = reached.back().second;
                }
            }
            // The next operator starts from where this run's last group ended.
            x = fromX;
            y = fromY;
            break;
        }
        case 0x9B:
            x = int32_t(op.value(0x45).number(0));
            y = int32_t(op.value(0x45).number(1));
            reached.emplace_back(x, y);
            break;
        // An absolute curve reaches its two control points and then its end, which becomes the
        // current point.
        case 0x93:
            reached.emplace_back(int32_t(op.value(0x51).number(0)),
                                 int32_t(op.value(0x51).number(1)));
            reached.emplace_back(int32_t(op.value(0x52).number(0)),
                                 int32_t(op.value(0x52).number(1)));
            x = int32_t(op.value(0x45).number(0));
            y = int32_t(op.value(0x45).number(1));
            reached.emplace_back(x, y);
            break;
        default:
            break;
        }
    }
    return reached;
}

// A line across more than 32,767 units (a page's border drawn from far outside it on both
// sides) cannot go as a relative step: wrapped to 16 bits it would turn back the other way.
TEST(GQuilletVector, StepsTooLongForSixteenBitsReachTheirPoints) {
    using Reached = std::vector<std::pair<int32_t, int32_t>>;
    const struct {
        const char* what;
        bool curves;
        std::vector<GShortPoint> points;
        GShortPoint from = {-20000, -100};
    } cases[] = {
        {"a line across", false, {{20000, 100}, {20010, 105}, {-20000, 100}}},
        {"small steps around a long one",
         false,
         {{-19999, -99},
          {-19998, -98},
          {-19997, -97},
          {-19996, -96},
          {-19995, -95},
          {-19994, -94},
          {-19993, -93},
          {20000, -93},
          {20001, -92}}},
        {"a curve across",
         true,
         {{0, 0}, {30000, -30000}, {30000, 30000}, {30010, 30000}, {30020, 30000}, {30030, 30000}}},
        // 65,535 to the right wraps to one step left, which would pass for a small one.
        {"two lines, one a wrapped small step",
         false,
         {{-32768, -100}, {32767, -100}},
         {-32767, -100}},
        {"a long step alone", false, {{32767, 0}}},
    };
    for (const auto& c : cases) {
        PageJob job;
        job.driver.SendRelativeRuns(c.from, c.points.data(), uint32_t(c.points.size()), c.curves);
        Reached wanted;
        for (const GShortPoint& point : c.points)
            wanted.emplace_back(point.x, point.y);
        const XlStreamContents read = job.ReadSinceMark();
        // A cursor operator at c.from is put in front, so the replay starts where the driver's
        // runs were measured from.
        XlStreamContents from = read;
        from.operators.insert(from.operators.begin(), XlOperator{});
        from.operators[0].code = 0x6B;
        XlAttribute cursor;
        cursor.id = 0x4C;
        cursor.value.numbers = {c.from.x, c.from.y};
        from.operators[0].attributes.push_back(cursor);
        EXPECT_EQ(PointsReached(from), wanted) << c.what;
        EXPECT_EQ(job.driver.GetCurrentX(), c.points.back().x) << c.what;
    }
}

// Each shape is one operator between the path opening and painting codes, with the box in
// attribute 0x42. Afterwards the current point is the box's top-left. The arc is the exception and
// ends on its arc: its end point 200,100 lies above the centre 200,300, so it ends at the top,
// 200,200.
TEST(GQuilletVector, ShapesAndTheCurrentPoint) {
    const GShortRect box = {100, 200, 300, 400};
    const struct {
        const char* what;
        std::function<GGraphic*()> make;
        uint8_t code;
        std::vector<uint8_t> ids;
        SHORT x, y;
    } cases[] = {
        {"arc",
         [&] {
             return new GArcGraphic(box, {100, 300}, {200, 100}, 2, nullptr, 0);
         },
         0x91,
         {0x42, 0x4F, 0x45, 0x41},
         200,
         200},
        {"chord",
         [&] {
             return new GChordGraphic(box, {1, 2}, {3, 4}, 0, nullptr, 0);
         },
         0x97,
         {0x42, 0x4F, 0x45},
         100,
         200},
        {"pie",
         [&] {
             return new GPieGraphic(box, {1, 2}, {3, 4}, 0, nullptr, 0);
         },
         0x9F,
         {0x42, 0x4F, 0x45},
         100,
         200},
        {"ellipse", [&] { return new GEllipseGraphic(box, nullptr, 0); }, 0x99, {0x42}, 100, 200},
        {"rectangle",
         [&] { return new GRectangleGraphic(box, nullptr, 0); },
         0xA1,
         {0x42},
         100,
         200},
        {"rounded",
         [&] {
             return new GRoundRectangleGraphic(box, {20, 30}, nullptr, 0);
         },
         0xA3,
         {0x42, 0x44},
         100,
         200},
    };
    for (const auto& c : cases) {
        PageJob job;
        const GCountedPtr graphic(c.make());
        // Apply dispatches to the driver method for the shape's own kind.
        ASSERT_EQ(static_cast<GCommand*>(graphic.Get())->Apply(&job.driver), 0);
        const XlStreamContents read = job.ReadSinceMark();
        ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x85, c.code, 0x86})) << c.what;
        EXPECT_EQ(read.operators[1].ids(), c.ids) << c.what;
        EXPECT_EQ(read.operators[1].value(0x42).numbers,
                  (std::vector<int64_t>{100, 200, 300, 400}));
        EXPECT_EQ(job.driver.GetCurrentX(), c.x) << c.what;
        EXPECT_EQ(job.driver.GetCurrentY(), c.y) << c.what;
        if (c.code == 0xA3) {
            EXPECT_EQ(read.operators[1].value(0x44).numbers, (std::vector<int64_t>{20, 30}));
        }
    }
}

// The current point after an arc is where the line from the box's centre toward the end point
// meets the ellipse. For box 0,0,200,200 the centre is 100,100 and the end 300,-100 lies at 45
// degrees. That gives 100+70.7 and 100-70.7, kept as 170,29.
TEST(GQuilletVector, ArcEndPoints) {
    const struct {
        const char* what;
        GShortRect box;
        GShortPoint end;
        SHORT x, y;
    } cases[] = {
        // Straight above the centre: the top of the ellipse.
        {"above", {0, 0, 200, 100}, {100, -50}, 100, 0},
        {"below", {0, 0, 200, 100}, {100, 500}, 100, 100},
        {"right", {0, 0, 200, 100}, {400, 50}, 200, 50},
        {"left", {0, 0, 200, 100}, {-30, 50}, 0, 50},
        // Above the page's top but right of the centre: the upper right, not mirrored.
        {"above the page", {0, 0, 200, 200}, {300, -100}, 170, 29},
        // A box without width or height: the end point.
        {"no width", {50, 0, 50, 100}, {7, 9}, 7, 9},
        // At the centre itself: straight down, as below it.
        {"at the centre", {0, 0, 200, 100}, {100, 50}, 100, 100},
    };
    for (const auto& c : cases) {
        PageJob job;
        GArcGraphic arc(c.box, {0, 0}, c.end, 1, nullptr, 0);
        job.driver.VisitArcGraphic(&arc);
        EXPECT_EQ(job.driver.GetCurrentX(), c.x) << c.what;
        EXPECT_EQ(job.driver.GetCurrentY(), c.y) << c.what;
        const XlStreamContents read = job.ReadSinceMark();
        ASSERT_EQ(read.operators.size(), 3u);
        // The arc was built with direction 1, and the operator must carry a non-zero direction
        // word.
        EXPECT_EQ(read.operators[1].value(0x41).number(), 1) << "direction word non-zero";
    }
}

// A write that fails inside a figure a shape hands on (the curves of a poly-Bezier, the path
// of a clip) is answered by the shape, once; then the driver writes nothing more.
TEST(GQuilletVector, AWriteThatFailsInsideAFigureIsAnsweredByItsShape) {
    // 3001 points that alternate x between -1000 and 1000 give only wide steps, so the curves need
    // many writes.
    std::vector<GShortPoint> curve(3001);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = {SHORT(i % 2 ? 1000 : -1000), SHORT(i)};
    const struct {
        const char* what;
        std::function<WORD(GQuillet&)> draw;
    } cases[] = {
        {"poly-Bezier",
         [&curve](GQuillet& driver) {
             GPolyBezierGraphic bezier(PointsOf(curve), nullptr, 0);
             return driver.VisitPolyBezierGraphic(&bezier);
         }},
        {"clip to a path",
         [](GQuillet& driver) {
             auto* path = new GPathGraphic(nullptr, 0);
             for (SHORT i = 0; i < 1000; ++i)
                 path->AddChild(
                     new GRectangleGraphic({i, i, SHORT(i + 10), SHORT(i + 10)}, nullptr, 0));
             GClipToPath clip(path, 1, 0, 0);
             return driver.VisitClipToPath(&clip);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PageJob job;
        job.channel->failWrite = job.channel->writes + 1;
        job.channel->failCode = 9;
        // The shape reports 9 once and turns the output off. The page end then returns 0, because
        // the failure was already answered.
        EXPECT_EQ(c.draw(job.driver), 9);
        EXPECT_FALSE(job.driver.IsOutputOn());
        EXPECT_EQ(job.EndPage(), 0);
    }
}

TEST(GQuilletVector, ChordAndPiePointsSwapWithTheDirection) {
    PageJob job;
    GChordGraphic chord({0, 0, 10, 10}, {1, 2}, {3, 4}, 1, nullptr, 0);
    job.driver.VisitChordGraphic(&chord);
    const XlStreamContents read = job.ReadSinceMark();
    ASSERT_EQ(read.operators.size(), 3u);
    // With direction 1 the graphic's second point is sent as 0x4F and its first as 0x45.
    EXPECT_EQ(read.operators[1].value(0x4F).numbers, (std::vector<int64_t>{3, 4}));
    EXPECT_EQ(read.operators[1].value(0x45).numbers, (std::vector<int64_t>{1, 2}));
}

TEST(GQuilletVector, PathsReplayTheirFiguresAndPaintOnce) {
    PageJob job;
    GPathGraphic path(nullptr, 0);
    path.AddChild(new GRectangleGraphic({0, 0, 10, 10}, nullptr, 0));
    std::vector<GShortPoint> points = {{0, 0}, {300, 0}, {300, 300}};
    path.AddChild(new GPolygonGraphic(PointsOf(points), nullptr, 0));
    ASSERT_EQ(job.driver.VisitPathGraphic(&path), 0);
    // Each figure adds its own operators: the polygon adds a move, a run and a close. The path
    // opens and paints once around them.
    EXPECT_EQ(job.ReadSinceMark().codes(),
              (std::vector<uint8_t>{0x85, 0xA1, 0x6B, 0x9D, 0x84, 0x86}));

    // A clip path: the clip mode, the path unpainted, the replacement with the region.
    job.Mark();
    auto* clipPath = new GPathGraphic(nullptr, 0);
    clipPath->AddChild(new GRectangleGraphic({0, 0, 10, 10}, nullptr, 0));
    GClipToPath clip(clipPath, 1, 0, 0);
    ASSERT_EQ(job.driver.VisitClipToPath(&clip), 0);
    const XlStreamContents read = job.ReadSinceMark();
    // The clip mode comes first and the path is not painted. The clip is then replaced with region
    // mode 1, and the job value stays 0.
    EXPECT_EQ(read.codes(), (std::vector<uint8_t>{0x7F, 0x85, 0xA1, 0x62}));
    EXPECT_EQ(read.operators[0].value(0x54).number(), 1);
    EXPECT_EQ(read.operators[3].value(0x53).number(), 1);
    EXPECT_EQ(job.driver.GetJobValue(), 0);
}

TEST(GQuilletVector, PolylinesAndBeziers) {
    PageJob job;
    std::vector<GShortPoint> points = {{10, 10}, {20, 20}, {30, 10}};
    GPolylineGraphic line(PointsOf(points), nullptr, 0);
    job.driver.VisitPolylineGraphic(&line);
    XlStreamContents read = job.ReadSinceMark();
    EXPECT_EQ(read.codes(), (std::vector<uint8_t>{0x85, 0x6B, 0x9D, 0x86}));
    // The cursor moves to the first point, then the steps 10,10 and 10,-10 follow; -10 as a byte
    // is 0xF6.
    EXPECT_EQ(read.operators[2].data, (std::vector<uint8_t>{10, 10, 10, 0xF6}));
    EXPECT_EQ(job.driver.GetCurrentX(), 30);

    job.Mark();
    std::vector<GShortPoint> curve = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    GPolyBezierGraphic bezier(PointsOf(curve), nullptr, 0);
    job.driver.VisitPolyBezierGraphic(&bezier);
    read = job.ReadSinceMark();
    EXPECT_EQ(read.codes(), (std::vector<uint8_t>{0x85, 0x6B, 0x95, 0x86}));
    EXPECT_EQ(read.operators[2].value(0x50).number(), 3) << "a single curve stays wide";
    EXPECT_EQ(job.driver.GetCurrentX(), 3);
}

// A graphic of points alone, as a path's figure hands them on: lines from the current point.
class PointsOnly : public GPolylineGraphic {
public:
    explicit PointsOnly(std::vector<GShortPoint>& points)
        : GPolylineGraphic(PointsOf(points), nullptr, 0) {}
    // Routes the graphic to VisitPolyPolygonGraphic, so the driver sees bare points and not a
    // polyline with its own opening move.
    WORD Apply(GCommandVisitor* visitor) override {
        return visitor ? visitor->VisitPolyPolygonGraphic(this) : 0;
    }
};

TEST(GQuilletVector, PolylinePointsFromTheCurrentPoint) {
    PageJob job;
    job.driver.SetCurrentPoint(100, 100);
    std::vector<GShortPoint> points = {{110, 100}, {110, 300}};
    PointsOnly alone(points);
    ASSERT_EQ(job.driver.VisitPolyPolygonGraphic(&alone), 0);
    // Outside a path the points are painted; the first is relative to the current point, the
    // second (200 down) does not fit a byte, so the pair is one wide run.
    XlStreamContents read = job.ReadSinceMark();
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x9D, 0x86}));
    EXPECT_EQ(read.operators[0].value(0x50).number(), 3);
    // From 100,100 the steps are 10,0 and 0,200. Since 200 does not fit a signed byte, both steps
    // go as 16-bit pairs.
    EXPECT_EQ(read.operators[0].data, (std::vector<uint8_t>{10, 0, 0, 0, 0, 0, 200, 0}));
    EXPECT_EQ(job.driver.GetCurrentX(), 110);
    EXPECT_EQ(job.driver.GetCurrentY(), 300);

    // Inside a path they add to it and the path paints once.
    job.Mark();
    std::vector<GShortPoint> start = {{0, 0}, {5, 5}};
    std::vector<GShortPoint> more = {{10, 0}, {15, 5}};
    auto* path = new GPathGraphic(nullptr, 0);
    path->AddChild(new GPolylineGraphic(PointsOf(start), nullptr, 0));
    path->AddChild(new PointsOnly(more));
    const GCountedPtr held(path);
    ASSERT_EQ(job.driver.VisitPathGraphic(path), 0);
    read = job.ReadSinceMark();
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x85, 0x6B, 0x9D, 0x9D, 0x86}));
    // From 5,5 the points 10,0 and 15,5 are steps of 5,-5 and 5,5, and -5 as a byte is 0xFB.
    EXPECT_EQ(read.operators[3].data, (std::vector<uint8_t>{5, 0xFB, 5, 5}))
        << "two small points make one small run";
    EXPECT_EQ(job.driver.GetCurrentX(), 15);

    // No points: nothing at all.
    job.Mark();
    std::vector<GShortPoint> none;
    PointsOnly empty(none);
    job.driver.VisitPolyPolygonGraphic(&empty);
    // No points writes nothing, not even the paint.
    EXPECT_TRUE(job.SinceMark().empty());
}

TEST(GQuilletVector, DashedPen) {
    Job job;
    // Setting 296 with value 0 makes the job a colour job, so the pen's paint goes as three RGB
    // bytes.
    job.Start(DocumentSettings({{296, 0}}));
    job.StartPage();
    job.Mark();
    std::unique_ptr<WORD[]> dashes(new WORD[3]{8, 4, 2});
    auto* paint = new GColorPaint(new GRGBColor(1, 2, 3, 255));
    const GCountedPtr heldPaint(paint);
    GDashedPen pen(std::move(dashes), 3, 5, paint, 6, 0);
    ASSERT_EQ(job.driver.VisitDashedPen(&pen), 0);
    // The dash array and offset, the width, then the paint as the pen's colour.
    EXPECT_EQ(job.SinceMark(),
              (Bytes{0xC9, 0xC1, 0x03, 0x00, 8,    0,    4,    0, 2,    0,    0xF8, 0x4A, 0xC1,
                     6,    0,    0xF8, 0x43, 0x70, 0xC1, 5,    0, 0xF8, 0x4B, 0x7A, 0xC0, 0x02,
                     0xF8, 0x03, 0x6A, 0xC8, 0xC1, 0x03, 0x00, 1, 2,    3,    0xF8, 0x0B, 0x79}));
    EXPECT_EQ(job.driver.GetPenKind(), GQuillet::kSolid);
    // Applying the pen sets its flag to 0; the driver's pen kind is then kSolid.
    EXPECT_EQ(pen.Flag(), 0) << "marked applied";

    // A dashed pen without dashes still sends an (empty) array, never a stray pointer.
    job.Mark();
    GDashedPen bare;
    job.driver.VisitDashedPen(&bare);
    const XlStreamContents read = job.ReadSinceMark();
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x70, 0x7A}));
    EXPECT_TRUE(read.operators[0].value(0x4A).numbers.empty());
}

TEST(GQuilletVector, ScanLines) {
    PageJob job;
    std::vector<GShortPoint> points = {{0, 40}, {10, 20}, {25, 30}};
    GScanLineGraphic line(PointsOf(points), nullptr, 0);
    GCountedPtr none;
    job.driver.VisitSetDrawFlag(nullptr);
    job.driver.VisitFilledRectangleGraphic(&line);
    job.driver.VisitClearDrawFlag(nullptr);
    const XlStreamContents read = job.ReadSinceMark();
    // The scan-line operator sits between the set and clear draw-flag operators. Its data is 8
    // bytes plus 4 for each of the two entries.
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0xB6, 0xB9, 0xB8}));
    EXPECT_EQ(read.operators[1].data,
              (std::vector<uint8_t>{3, 10, 0, 40, 0, 2, 0, 2, 0, 0, 10, 0, 5, 0, 5, 0}));
    EXPECT_EQ(read.operators[1].data.size(), 8u + 4u * 2u);
}

// Each case visits one attribute on a fresh page. An empty expectation marks a value the driver
// does not send: cap 3, fill 2, join 4 and raster-operation kind 2. Caps are remapped, with 0
// sending 1, 1 sending 2 and 2 sending 0. Fill 0 and 1 send 1 and 0. A miter of 7.9 goes as 7,
// followed by join 0. Raster-operation kind 1 sends the two mode values, 1 for 0xA0F0 and 0 for
// 0x10F0, then the low byte 0xF0.
TEST(GQuilletVector, LineStateByteForByte) {
    const struct {
        const char* what;
        std::function<void(GQuillet&)> apply;
        Bytes bytes;
    } cases[] = {
        {"cap 0",
         [](GQuillet& d) {
             GCap a(0, 0);
             d.VisitCap(&a);
         },
         {0xC0, 0x01, 0xF8, 0x47, 0x71}},
        {"cap 1",
         [](GQuillet& d) {
             GCap a(1, 0);
             d.VisitCap(&a);
         },
         {0xC0, 0x02, 0xF8, 0x47, 0x71}},
        {"cap 2",
         [](GQuillet& d) {
             GCap a(2, 0);
             d.VisitCap(&a);
         },
         {0xC0, 0x00, 0xF8, 0x47, 0x71}},
        {"cap 3",
         [](GQuillet& d) {
             GCap a(3, 0);
             d.VisitCap(&a);
         },
         {}},
        {"fill 0",
         [](GQuillet& d) {
             GFillMode a(0, 0);
             d.VisitFillMode(&a);
         },
         {0xC0, 0x01, 0xF8, 0x46, 0x6E}},
        {"fill 1",
         [](GQuillet& d) {
             GFillMode a(1, 0);
             d.VisitFillMode(&a);
         },
         {0xC0, 0x00, 0xF8, 0x46, 0x6E}},
        {"fill 2",
         [](GQuillet& d) {
             GFillMode a(2, 0);
             d.VisitFillMode(&a);
         },
         {}},
        {"join 3",
         [](GQuillet& d) {
             GJoint a(3, 0);
             d.VisitJoint(&a);
         },
         {0xC0, 0x03, 0xF8, 0x48, 0x72}},
        {"join 4",
         [](GQuillet& d) {
             GJoint a(4, 0);
             d.VisitJoint(&a);
         },
         {}},
        {"miter",
         [](GQuillet& d) {
             GMiterJoint a(7.9f, 0);
             d.VisitMiterJoint(&a);
         },
         {0xC1, 0x07, 0x00, 0xF8, 0x49, 0x73, 0xC0, 0x00, 0xF8, 0x48, 0x72}},
        {"no brush",
         [](GQuillet& d) {
             GNoBrush a;
             d.VisitNoBrush(&a);
         },
         {0xC0, 0x00, 0xF8, 0x04, 0x63}},
        {"no pen",
         [](GQuillet& d) {
             GNoPen a;
             d.VisitNoPen(&a);
         },
         {0xC0, 0x00, 0xF8, 0x05, 0x79}},
        {"pen",
         [](GQuillet& d) {
             GPen a(3, nullptr, 0);
             d.VisitPen(&a);
         },
         {0xC0, 0x00, 0xF8, 0x4E, 0x70, 0xC1, 0x03, 0x00, 0xF8, 0x4B, 0x7A}},
        {"colour map",
         [](GQuillet& d) {
             GColorMap a(4, 0);
             d.VisitColorMap(&a);
         },
         {0xC2, 0x01, 0x10, 0x71, 0x74, 0xF8, 0x91, 0xC0, 0x04, 0xF8, 0x93, 0x46}},
        {"halftone",
         [](GQuillet& d) {
             GHalftone a(6, 0);
             d.VisitHalftone(&a);
         },
         {0xC2, 0x02, 0x10, 0x71, 0x74, 0xF8, 0x91, 0xC0, 0x06, 0xF8, 0x93, 0x46}},
        {"rop kind 0",
         [](GQuillet& d) {
             GRasterOperation a(0xCC, 0, 0);
             d.VisitRasterOperation(&a);
         },
         {0xC0, 0xCC, 0xF8, 0x2C, 0x7B}},
        {"rop kind 1, transparent",
         [](GQuillet& d) {
             GRasterOperation a(0xA0F0, 1, 0);
             d.VisitRasterOperation(&a);
         },
         {0xC0, 0x01, 0xF8, 0x2D, 0x78, 0xC0, 0x01, 0xF8, 0x2D, 0x7C, 0xC0, 0xF0, 0xF8, 0x2C,
          0x7B}},
        {"rop kind 1, opaque",
         [](GQuillet& d) {
             GRasterOperation a(0x10F0, 1, 0);
             d.VisitRasterOperation(&a);
         },
         {0xC0, 0x00, 0xF8, 0x2D, 0x78, 0xC0, 0x00, 0xF8, 0x2D, 0x7C, 0xC0, 0xF0, 0xF8, 0x2C,
          0x7B}},
        {"rop kind 2",
         [](GQuillet& d) {
             GRasterOperation a(0xCC, 2, 0);
             d.VisitRasterOperation(&a);
         },
         {}},
        {"clip of one",
         [](GQuillet& d) {
             GClipToRectangle a({1, 2, 3, 4}, 0, 0, 0);
             d.VisitClipToRectangle(&a);
         },
         {0xC0, 0x01, 0xF8, 0x54, 0x7F, 0xE3, 1,    0,    2,    0,   3,
          0,    4,    0,    0xF8, 0x42, 0xC0, 0x00, 0xF8, 0x53, 0x68}},
        {"clip of none",
         [](GQuillet& d) {
             GClipToRectangle a(GShortRectList{}, 0, 1, 0);
             d.VisitClipToRectangle(&a);
         },
         {0xC0, 0x00, 0xF8, 0x54, 0x7F}},
        {"clip to page",
         [](GQuillet& d) {
             GClipToPage a;
             d.VisitClipToPage(&a);
         },
         {0x69}},
    };
    for (const auto& c : cases) {
        PageJob job;
        c.apply(job.driver);
        EXPECT_EQ(job.SinceMark(), c.bytes) << c.what;
    }
}

TEST(GQuilletVector, ClipOfSeveralRectanglesAndTransforms) {
    PageJob job;
    GShortRectList list;
    list.Append({0, 0, 5, 5});
    list.Append({10, 10, 15, 15});
    GClipToRectangle clip(list, 1, 0, 0);
    job.driver.VisitClipToRectangle(&clip);
    // Several rectangles set the clip mode first. Both rectangles then go into one path, which
    // replaces the clip.
    EXPECT_EQ(job.ReadSinceMark().codes(), (std::vector<uint8_t>{0x7F, 0x85, 0xA1, 0xA1, 0x62}));

    job.Mark();
    GTransformAttribute transform(90, {10, 20}, {2.0f, 0.0f}, 0);
    job.driver.VisitTransformAttribute(&transform);
    const XlStreamContents read = job.ReadSinceMark();
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x74, 0x75, 0x76, 0x77}));
    EXPECT_EQ(read.operators[1].value(0x2A).numbers, (std::vector<int64_t>{10, 20}));
    EXPECT_EQ(read.operators[2].value(0x29).number(), 90);
    // The zero y scale in the transform is sent as 1.0.
    EXPECT_FLOAT_EQ(read.operators[3].value(0x2B).real(1), 1.0f);

    // Outside a page nothing.
    job.EndPage();
    job.Mark();
    // The page has ended, so the transform writes nothing.
    job.driver.VisitTransformAttribute(&transform);
    EXPECT_TRUE(job.SinceMark().empty());
}

TEST(GQuilletVector, ColourSourcesAndTransparentPaint) {
    PageJob job;
    GRGBColor red(200, 10, 20, 255);
    job.driver.SetBrushColor(red);
    // In the default job the brush colour goes as a single grey byte, not as three channel values.
    EXPECT_EQ(job.SinceMark(), (Bytes{0xC0, 0x01, 0xF8, 0x03, 0x6A, 0xC0, 0x44, 0xF8, 0x09, 0x63}))
        << "grey when the colour flag is 0";

    Job colour;
    colour.Start(DocumentSettings({{296, 0}}));
    colour.StartPage();
    colour.Mark();
    colour.driver.SetPenColor(red);
    EXPECT_EQ(colour.SinceMark(), (Bytes{0xC0, 0x02, 0xF8, 0x03, 0x6A, 0xC8, 0xC1, 0x03, 0x00, 200,
                                         10, 20, 0xF8, 0x0B, 0x79}));

    // A pattern that cannot be downloaded selects no source.
    colour.Mark();
    colour.driver.SetBrushPattern(GBitmap(), false, true);
    // A pattern that cannot be downloaded sends source 0, yet the brush kind still becomes
    // kOwnPattern.
    EXPECT_EQ(colour.SinceMark(), (Bytes{0xC0, 0x00, 0xF8, 0x04, 0x63}));
    EXPECT_EQ(colour.driver.GetBrushKind(), GQuillet::kOwnPattern);

    // Transparency on and a solid brush: the paint between opaque and transparent modes.
    job.driver.SetBrushColor(red);
    GRasterOperation transparent(0xA0F0, 1, 0);
    job.driver.VisitRasterOperation(&transparent);
    job.Mark();
    GRectangleGraphic rect({0, 0, 5, 5}, nullptr, 0);
    job.driver.VisitRectangleGraphic(&rect);
    // With transparency on and a solid brush, the rectangle is wrapped in the two mode operators
    // twice: once before it is painted and once after.
    EXPECT_EQ(job.ReadSinceMark().codes(),
              (std::vector<uint8_t>{0x85, 0xA1, 0x78, 0x7C, 0x86, 0x78, 0x7C}));
}

} // namespace
