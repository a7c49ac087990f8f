// The PostScript driver's drawing, token by token: what a shape or an attribute adds to the
// page after the page's set-up, and a page of them run in Ghostscript.
#include "output/postscript/GPostScript.h"

#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GFillMode.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJoint.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaint.h"
#include "graphics/GPassThroughCommand.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "model/GEnumAttribute.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "output/GShapeGraphics.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/postscript/PSWriterTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The array points straight into the vector's storage, with the count narrowed to ULONG, so the
// vector must stay alive and unresized for as long as the graphic built from it is used.
GPointArray PointsOf(std::vector<GShortPoint>& points) {
    return {1, points.data(), points.data(), ULONG(points.size())};
}

// Each call allocates a new paint, so every pen and brush in a test gets its own colour object
// rather than sharing one.
GColorPaint* Colour(BYTE r, BYTE g, BYTE b) { return new GColorPaint(new GRGBColor(r, g, b, 0)); }

// Pairs a pen and a brush into a new bundle, the form in which a graphic carries the attributes
// the driver writes before its shape.
GGraphicBundle* Bundle(GPen* pen, GBrush* brush) {
    auto* bundle = new GGraphicBundle;
    bundle->SetPen(pen);
    bundle->SetBrush(brush);
    return bundle;
}

// A graphic with this bundle still has its no-pen and no-brush attributes written ahead of its
// shape, which is why the shape tests look only after a marker or at the tail of the output.
GGraphicBundle* NoPaint() { return Bundle(new GNoPen, new GNoBrush); }

// A job inside its first A4 page at 600 dots an inch, grey (296 = 1) or colour (296 = 0).
struct PageJob {
    // Records every byte the driver writes, so a test reads the PostScript as a string.
    RecordingChannel channel;
    GPostScript driver{101};
    // Offset into channel.bytes where the output under test begins; Since() returns everything
    // after it.
    size_t mark = 0;

    // state: the driver's initial state, as the printer installs it.
    explicit PageJob(bool colour = false, GState* state = nullptr) {
        // Installed before the document starts, so it is the state the driver begins the job with.
        if (state)
            driver.SetState(state);
        channel.Open(KvWString("Report"));
        // Value attribute 296 chooses grey or colour output, as the struct comment describes; the
        // colour attribute tests rely on it to switch between single-level and three-channel text.
        auto* settings = new GState(246);
        settings->AddChild(new GValueAttribute(colour ? 0 : 1, 296));
        auto* start =
            new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), nullptr, settings, 0);
        // Pointing the start at the recording channel is what routes all of the driver's output
        // into channel.bytes.
        start->SetOutputChannel(&channel);
        Send(start);
        auto* page = new GState(256);
        // A4 at 600 dots an inch: 4,960 by 7,016 dots. The printable offset of 100 dots and
        // printable height of 6,816 together make the 6,916 seen in the pass-through test's
        // translation.
        page->AddChild(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600, 259,
                                  0, "", ""));
        Send(new GPageStart(page, 0));
        // Marking here leaves out the document and page set-up, so each test sees only what its
        // own commands add.
        Mark();
    }
    WORD Send(GCommand* command) {
        // Holding the command in a counted pointer releases it after processing, so the caller can
        // pass a fresh object and forget it.
        const GCountedPtr held(command);
        const GCountedPtr answer = driver.Process(command);
        const auto* error = dynamic_cast<const GErrorCommand*>(answer.Get());
        // Any answer that is not an error command counts as success, 0; an error answer yields its
        // error id.
        return error ? WORD(error->GetErrorId()) : WORD(0);
    }
    void Mark() {
        // The writer buffers its output, so flushing before reading the size keeps bytes written
        // earlier from turning up after the mark.
        driver.GetWriter().Flush();
        mark = channel.bytes.size();
    }
    std::string Since() {
        driver.GetWriter().Flush();
        return channel.bytes.substr(mark);
    }
    // What applying the attribute alone writes.
    std::string Applied(MFlaggedObject* attribute) {
        // The attribute is applied straight to the driver, not through a graphic, so no shape text
        // follows it.
        const GCountedPtr held(attribute);
        Mark();
        attribute->Apply(&driver);
        return Since();
    }
};

TEST(GPostScriptGraphicsTest, PathsBeginAndPaintOnceAroundTheirFigures) {
    std::vector<GShortPoint> a = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    std::vector<GShortPoint> bezier = {{0, 0}, {10, 0}, {20, 10}, {0, 0}};
    PageJob job;
    auto* path = new GPathGraphic(NoPaint(), 0);
    path->AddChild(new GPolygonGraphic(PointsOf(a), nullptr, 0));
    path->AddChild(new GRectangleGraphic({10, 20, 110, 70}, nullptr, 0));
    path->AddChild(new GPolyBezierGraphic(PointsOf(bezier), nullptr, 0));
    // Marking after the path is built but before it is sent isolates the path's own output.
    job.Mark();
    ASSERT_EQ(job.Send(path), 0);
    const std::string drawn = job.Since();
    // The search for "O " skips the no-paint attributes written first. The rectangle {10, 20, 110,
    // 70} is written as width 100, height 50, then left 10 and top 20.
    EXPECT_EQ(drawn.substr(drawn.find("O ")),
              "O 0 0 Q 4 c M 0 0 10 0 10 10 0 0 N 100 50 10 20 BP\r\n"
              "0 0 Q 3 c BZ 10 0 20 10 0 0 N P\r\n")
        << "one O and one P; a rectangle inside a path never paints; a Bezier back at its "
           "start closes";
}

TEST(GPostScriptGraphicsTest, ShapesOutsideAPath) {
    struct Case {
        const char* name;
        std::function<GCommand*()> make;
        std::string tail;
    };
    // Static, because the capture-less lambdas below can refer to static locals but not to
    // automatic ones.
    static std::vector<GShortPoint> line = {{1, 2}, {3, 4}, {5, 6}};
    static std::vector<GShortPoint> open = {{0, 0}, {10, 0}, {20, 10}, {30, 30}};
    // Row 7: runs 10 to 20 and 25 to 45.
    static std::vector<GShortPoint> runs = {{0, 7}, {10, 20}, {25, 45}};
    const Case cases[] = {
        {"rectangle",
         [] {
             return new GRectangleGraphic({10, 20, 110, 70}, NoPaint(), 0);
         },
         "100 50 10 20 B\r\n"},
        {"polyline", [] { return new GPolylineGraphic(PointsOf(line), NoPaint(), 0); },
         "O 1 2 Q 2 c M 3 4 5 6 P\r\n"},
        {"open Bezier", [] { return new GPolyBezierGraphic(PointsOf(open), NoPaint(), 0); },
         "O 0 0 Q 3 c BZ 10 0 20 10 30 30 P\r\n"},
        {"arc",
         [] {
             return new GArcGraphic({0, 0, 100, 50}, {100, 25}, {50, 0}, 1, NoPaint(), 0);
         },
         "O 1 a 100 25 50 0 0 0 100 50 b A P\r\n"},
        {"chord drawn the other way: its points turned round",
         [] {
             return new GChordGraphic({0, 0, 100, 50}, {100, 25}, {50, 0}, 0, NoPaint(), 0);
         },
         "O 50 0 100 25 0 0 100 50 b C P\r\n"},
        {"pie",
         [] {
             return new GPieGraphic({0, 0, 100, 50}, {100, 25}, {50, 0}, 1, NoPaint(), 0);
         },
         "O 100 25 50 0 0 0 100 50 b AA P\r\n"},
        {"ellipse",
         [] {
             return new GEllipseGraphic({0, 0, 100, 50}, NoPaint(), 0);
         },
         "O 0 0 100 50 b D P\r\n"},
        {"rounded rectangle",
         [] {
             return new GRoundRectangleGraphic({0, 0, 100, 50}, {20, 10}, NoPaint(), 0);
         },
         "O 0 0 100 50 b 20 10 d AB P\r\n"},
        {"scan line of two runs", [] { return new GScanLineGraphic(PointsOf(runs), NoPaint(), 0); },
         "S\r\n10 7 2 0 10 5 20 "},
    };
    // A fresh job for each case starts every shape from the same page state; only the tail is
    // compared, since the attribute text ahead of the shape is not what these cases test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageJob job;
        ASSERT_EQ(job.Send(c.make()), 0);
        const std::string drawn = job.Since();
        // Guards the substr below, which would throw if the output were shorter than the expected
        // tail.
        ASSERT_GE(drawn.size(), c.tail.size()) << drawn;
        EXPECT_EQ(drawn.substr(drawn.size() - c.tail.size()), c.tail) << drawn;
    }
}

TEST(GPostScriptGraphicsTest, AttributesAsTheirProcedures) {
    // Each expected string is the whole of what one attribute writes in grey mode. A miter limit
    // of 4.7 is written as 4, and a raster operation is written as its low byte: 0xA0C6 gives 198
    // and 0x00CC gives 204. Cap 3 and fill mode 2 write nothing at all.
    const std::pair<std::function<MFlaggedObject*()>, std::string> grey[] = {
        {[] { return new GPen(3, Colour(255, 255, 255), 0); }, "[] W 3 V 1 AK 255 J "},
        {[] { return new GBrush(Colour(0, 0, 0), 0); }, "0 AK 0 F "},
        {[] { return new GNoBrush; }, "E "},
        {[] { return new GNoPen; }, "I "},
        {[] { return new GCap(0, 0); }, "1 AH "},
        {[] { return new GCap(1, 0); }, "2 AH "},
        {[] { return new GCap(2, 0); }, "0 AH "},
        {[] { return new GCap(3, 0); }, ""},
        {[] { return new GJoint(2, 0); }, "2 AI "},
        {[] { return new GMiterJoint(4.7f, 0); }, "4 AJ 0 AI "},
        {[] { return new GFillMode(0, 0); }, "1 T "},
        {[] { return new GFillMode(1, 0); }, "0 T "},
        {[] { return new GFillMode(2, 0); }, ""},
        {[] { return new GClipToPage; }, "Y\r\n"},
        {[] {
             return new GClipToSingleRectangle({10, 20, 110, 70}, 3, 1, 0);
         },
         "1 U 3 e 100 50 10 20 CB\r\n"},
        {[] {
             // The second rectangle {20, 20, 40, 30} is written as 20 10 20 20: width 20, height
             // 10, then left 20 and top 20.
             GShortRectList rects;
             rects.Append({0, 0, 10, 10});
             rects.Append({20, 20, 40, 30});
             return new GClipToRectangle(rects, 2, 0, 0);
         },
         "0 U O 10 10 0 0 BP\r\n20 10 20 20 BP\r\n2 e AG\r\n"},
        {[] { return new GRasterOperation(0xA0C6, 1, 0); }, "198 R3 1 Z "},
        {[] { return new GRasterOperation(0x00CC, 1, 0); }, "204 R3 0 Z "},
    };
    for (const auto& [make, text] : grey) {
        // A new job per attribute keeps each expectation independent of what an earlier attribute
        // left in the driver.
        PageJob job;
        EXPECT_EQ(job.Applied(make()), text);
    }
    // In colour mode the pen and brush write all three channels, 10 20 30 L and 200 100 0 H, where
    // grey mode writes one level followed by J or F.
    const std::pair<std::function<MFlaggedObject*()>, std::string> colour[] = {
        {[] { return new GPen(1, Colour(10, 20, 30), 0); }, "[] W 1 V 1 AK 10 20 30 L "},
        {[] { return new GBrush(Colour(200, 100, 0), 0); }, "1 AK 200 100 0 H "},
    };
    for (const auto& [make, text] : colour) {
        PageJob job(true);
        EXPECT_EQ(job.Applied(make()), text);
    }
}

// Each page ends with a grestore: a page starts from the initial graphic attributes, so its
// attributes are written again even when the page before ended with the same ones.
TEST(GPostScriptGraphicsTest, EachPageWritesItsAttributesAfresh) {
    // An empty bundle is given as the initial state, so the pen of width 3 differs from it and has
    // to be written on the first page.
    auto* state = new GState(243);
    state->AddChild(new GGraphicBundle);
    PageJob job(false, state);
    const auto rectangle = [] {
        return new GRectangleGraphic({10, 20, 110, 70},
                                     Bundle(new GPen(3, Colour(0, 0, 0), 0), new GNoBrush), 0);
    };
    ASSERT_EQ(job.Send(rectangle()), 0);
    const std::string first = job.Since();
    ASSERT_EQ(job.Send(new GPageEnd(nullptr, 0)), 0);
    auto* page = new GState(256);
    page->AddChild(
        new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600, 259, 0, "", ""));
    ASSERT_EQ(job.Send(new GPageStart(page, 0)), 0);
    // Marking after the second page's set-up keeps the first page's ending out of the second
    // sample.
    job.Mark();
    ASSERT_EQ(job.Send(rectangle()), 0);
    const std::string second = job.Since();
    EXPECT_NE(first.find("[] W 3 V "), std::string::npos) << first;
    EXPECT_NE(second.find("[] W 3 V "), std::string::npos) << second;
}

// A write that fails while a graphic's attributes are written is the graphic's answer, once.
TEST(GPostScriptGraphicsTest, AWriteThatFailsInAGraphicsAttributesIsItsAnswer) {
    PageJob job;
    // The channel's next write fails with code 33, so the failure lands during the first graphic
    // below.
    job.channel.failWrite = job.channel.writes + 1;
    job.channel.failCode = 33;
    GShortRectList rectangles;
    // A 2,000-rectangle clip gives the attribute text a great deal of volume to write.
    for (SHORT i = 0; i < 2000; ++i)
        rectangles.Append({i, i, SHORT(i + 10), SHORT(i + 10)});
    auto* bundle = Bundle(new GNoPen, new GNoBrush);
    bundle->SetClip(new GClipToRectangle(rectangles, 2, 0, 0));
    EXPECT_EQ(job.Send(new GRectangleGraphic({0, 0, 10, 10}, bundle, 0)), 33);
    // The second graphic answers 0, so the failure is reported only once, on the graphic during
    // which it happened.
    EXPECT_EQ(job.Send(new GRectangleGraphic({0, 0, 10, 10}, nullptr, 0)), 0);
    EXPECT_EQ(job.Since(), "");
}

// A pass-through whose bundle carries value attribute 601 has its application data scaled to
// points about the page's printable origin; without it the data stays in device dots. Groups
// and the attributes that write nothing are marked unchanged all the same.
TEST(GPostScriptGraphicsTest, ApplicationDataIsScaledToPointsWhenItsBundleAsks) {
    for (const bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "601 set" : "no 601");
        PageJob job;
        // The 8 is the length of "newpath\n", the data passed through unchanged.
        auto* command = new GPassThroughCommand("newpath\n", 8, 768, 0);
        auto* bundle = new GGraphicBundle;
        bundle->AddChild(new GValueAttribute(scaled ? 1 : 0, 601));
        command->SetBody(bundle);
        ASSERT_EQ(job.Send(command), 0);
        const std::string written = job.Since();
        // 8.3333 is 600 dots an inch divided by 72 points an inch. The negative y factor flips the
        // device's downward rows, and the translation uses the printable origin of 100 dots and
        // 100 + 6,816 = 6,916.
        const std::string scaling = "-100 6916 AE\r\n8.3333 -8.3333 AC\r\n";
        EXPECT_EQ(written.find(scaling) != std::string::npos, scaled) << written;
        ASSERT_NE(written.find("newpath\n"), std::string::npos);
        if (scaled) {
            EXPECT_LT(written.find(scaling), written.find("newpath\n"));
        }
    }
    // A group writes nothing and is marked unchanged with its members.
    PageJob job;
    GEnumAttribute group(0);
    group.AddChild(new GValueAttribute(1, 0));
    // Every member is flagged changed and the group is flagged 1, so the zero flags checked
    // afterwards can only come from Apply.
    group.MarkAllChanged();
    group.SetFlag(1);
    job.Mark();
    group.Apply(&job.driver);
    EXPECT_EQ(job.Since(), "");
    EXPECT_EQ(group.Flag(), 0);
    EXPECT_EQ(dynamic_cast<MFlaggedObject*>(group.ChildAt(0))->Flag(), 0);
}

TEST(GPostScriptGraphicsTest, ScanLineBlocksAndLoneRows) {
    // A row of 7 with no run pairs after it.
    std::vector<GShortPoint> lone = {{0, 7}};
    PageJob job;
    ASSERT_EQ(job.Send(new GScanLineGraphic(PointsOf(lone), nullptr, 0)), 0);
    EXPECT_EQ(job.Since(), "") << "a row without runs";
    job.Mark();
    EXPECT_EQ(job.driver.VisitSetDrawFlag(nullptr), 0);
    EXPECT_EQ(job.driver.VisitClearDrawFlag(nullptr), 0);
    // The explicit length is needed because a string built from a literal alone would stop at its
    // first NUL; each call writes a NUL and CR LF.
    EXPECT_EQ(job.Since(), std::string("\0\r\n\0\r\n", 6)) << "the block's brackets";
}

TEST(GPostScriptGraphicsTest, AClipPathIsBuiltWithoutPaint) {
    std::vector<GShortPoint> triangle = {{0, 0}, {100, 0}, {50, 80}, {0, 0}};
    PageJob job;
    // A path with no bundle, so the clip text holds only geometry and no pen or brush attributes.
    auto* path = new GPathGraphic(nullptr, 0);
    path->AddChild(new GPolygonGraphic(PointsOf(triangle), nullptr, 0));
    EXPECT_EQ(job.Applied(new GClipToPath(path, 1, 0, 0)),
              "0 U O 0 0 Q 4 c M 0 0 100 0 50 80 0 0 N 1 e AG\r\n");
}

TEST(GPostScriptGraphicsTest, APageOfShapesRunsInGhostscript) {
    std::vector<GShortPoint> star = {
        {1000, 1000}, {1400, 2200}, {600, 1400}, {1600, 1400}, {800, 2200}};
    std::vector<GShortPoint> curve = {{2000, 3000}, {2500, 2000}, {3000, 4000}, {3500, 3000}};
    std::vector<GShortPoint> runs = {{0, 1500}, {2500, 2700}, {2900, 3300}};
    for (bool colour : {false, true}) {
        // Both grey and colour output must run cleanly in Ghostscript. The answers of the
        // individual sends are not checked here; Ghostscript's run is the test.
        PageJob job(colour);
        job.Send(new GRectangleGraphic(
            {200, 200, 2000, 900},
            Bundle(new GPen(8, Colour(255, 0, 0), 0), new GBrush(Colour(0, 0, 255), 0)), 0));
        job.Send(new GPolygonGraphic(PointsOf(star),
                                     Bundle(new GNoPen, new GBrush(Colour(0, 128, 0), 0)), 0));
        job.Send(new GPolyBezierGraphic(PointsOf(curve),
                                        Bundle(new GPen(20, Colour(0, 0, 0), 0), new GNoBrush), 0));
        auto red = [] {
            return Bundle(new GPen(4, Colour(0, 0, 0), 0), new GBrush(Colour(255, 0, 0), 0));
        };
        job.Send(new GEllipseGraphic({2500, 300, 3200, 900}, red(), 0));
        job.Send(
            new GPieGraphic({2500, 1000, 3200, 1400}, {3200, 1200}, {2850, 1000}, 1, red(), 0));
        job.Send(
            new GChordGraphic({2500, 1000, 3200, 1400}, {2500, 1200}, {2850, 1400}, 0, red(), 0));
        job.Send(
            new GArcGraphic({2000, 1000, 2400, 1400}, {2400, 1200}, {2200, 1000}, 1, red(), 0));
        job.Send(new GRoundRectangleGraphic({300, 2500, 1500, 3000}, {200, 100}, red(), 0));
        // The scan line is bracketed by the draw-flag calls, the same brackets the block test
        // checks.
        job.driver.VisitSetDrawFlag(nullptr);
        job.Send(new GScanLineGraphic(PointsOf(runs), red(), 0));
        job.driver.VisitClearDrawFlag(nullptr);
        job.Send(new GPageEnd(nullptr, 0));
        job.Send(new GDocumentEnd(KvWString("Report"), KvWString("LPT1:"), nullptr, 0));
        TempDir dir;
        WriteFile(dir.file("page.ps"), job.channel.bytes);
        const CommandResult run =
            RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + dir.file("page.ps"));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
        // The rectangle and its pen of 8 dots reach (196, 196) dots, 23.52 points from the
        // left and top edges; the curve ends at x = 3,500 dots (420 points) and dips below
        // y = 3,000 dots but not to its control point at 4,000.
        float left = 0, bottom = 0, right = 0, top = 0;
        const size_t at = run.output.find("%%HiResBoundingBox:");
        ASSERT_NE(at, std::string::npos) << run.output;
        // In a scanf format, %%%% matches the literal "%%" that starts Ghostscript's line.
        ASSERT_EQ(std::sscanf(run.output.c_str() + at, "%%%%HiResBoundingBox: %f %f %f %f", &left,
                              &bottom, &right, &top),
                  4);
        EXPECT_NEAR(left, 23.52, 0.1);
        // 842 points is the A4 height, and 0.12 is 72 / 600 points per dot; device rows grow
        // downward, so dot row y lies at 842 − 0.12y points, here 842 − 196 × 0.12.
        EXPECT_NEAR(top, 842 - 23.52, 0.1);
        EXPECT_NEAR(right, 420, 1.5);
        // Bounds the curve's lowest point between its end row at 3,000 dots (482 points) and its
        // control point at 4,000 dots (362 points).
        EXPECT_GT(bottom, 842 - 4000 * 0.12);
        EXPECT_LT(bottom, 842 - 3000 * 0.12);
    }
}

} // namespace
