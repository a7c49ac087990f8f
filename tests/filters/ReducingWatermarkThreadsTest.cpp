// Two jobs on two threads at once, each through its own reducing and watermark filters with
// its own builder: what the filters share (the counted references, the factory, the
// process's commands) must keep each job's pages whole.
#include "filters/GReducingFilter.h"
#include "filters/WGWatermarkFilter.h"
#include "graphics/GBrush.h"
#include "graphics/GControlCommands.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPaint.h"
#include "graphics/GPassThroughCommand.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "model/GAttributeComposite.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "tests/filters/PageFilterTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace pagefilters;

namespace {

// The builder counts the fonts it makes and releases, so the test can check that each job opens
// exactly one watermark font and closes it.
class MarkingBuilder : public TestBuilder {
public:
    DWORD MakeWatermarkFont(const GWatermarkFontDescription&, GShortPair) override {
        // The handle returned is the running count: 1 on the first call.
        return ++fonts;
    }
    void ReleaseWatermarkFont(DWORD) override { ++released; }
    GCommand* MakeWatermarkGraphic(KvWString, DWORD, GShortPair, const GRGBColor&, const GMedia&,
                                   SHORT) override {
        // Every watermark graphic comes out as a pass-through command, so counting that class
        // counts the watermarks.
        return new GPassThroughCommand("WM", 2, 0, 0);
    }
    DWORD fonts = 0;
    int released = 0;
};

// Each rectangle is 10 by 10 at the given left edge, and its red channel tells one thread's
// graphics from the other's.
GRectangleGraphic* Rectangle(SHORT left, BYTE red) {
    auto* bundle = new GGraphicBundle;
    bundle->SetPen(new GNoPen(0));
    bundle->SetBrush(new GBrush(new GColorPaint(new GRGBColor(red, 0, 0, 0)), 0));
    bundle->SetRasterOperation(new GRasterOperation(0xF0, 2, 0));
    return new GRectangleGraphic(GShortRect{left, 0, SHORT(left + 10), 10}, bundle, 0);
}

// Counts what came out by class, composites opened.
void Tally(GCommand* command, std::map<KvClassId, int>& counts) {
    // A null answer adds nothing to the tally.
    if (!command)
        return;
    if (command->classId() == GCommandComposite::kClassId) {
        // Composites are opened recursively, so only leaf commands are counted.
        for (GCommand* member : Members(GCountedPtr(command)))
            Tally(member, counts);
        return;
    }
    ++counts[command->classId()];
}

TEST(ReducingWatermarkThreadsTest, TwoJobsAtOnceKeepTheirPagesWhole) {
    // Each job should end with 40 × 25 = 1000 rectangles.
    constexpr int kPages = 40;
    constexpr int kRectangles = 25;
    // Each thread writes only to its own Job, so the builder counters and the map need no locking.
    struct Job {
        MarkingBuilder builder;
        std::map<KvClassId, int> counts;
    };
    const auto run = [](Job* job, BYTE red) {
        // The filters are built inside the lambda, so each thread has its own instances and shares
        // only what those filters share internally.
        WGWatermarkFilter watermark;
        GReducingFilter reducing;
        GFilter* chain[] = {&watermark, &reducing};
        const auto pass = [&](GCommand* command) {
            GCountedPtr current(command);
            for (GFilter* filter : chain)
                current = filter->Process(AsCommand(current.Get()));
            Tally(AsCommand(current.Get()), job->counts);
        };
        auto* settings = new GAttributeComposite(keys::kWatermarkSelection);
        settings->AddChild(new GValueAttribute(0, 382));
        settings->AddChild(new GValueAttribute(0, 381));
        settings->AddChild(new GValueAttribute(12, 390));
        settings->AddChild(new GStringAttribute("DRAFT", 385));
        pass(MakeDocumentStart(&job->builder, MakeState(246, {}, {settings})));
        for (int page = 0; page < kPages; ++page) {
            pass(MakePageStart(
                MakeState(256, {}, {MakeMedia(1, {5100, 6600}, {4900, 6400}, {100, 100})})));
            for (int i = 0; i < kRectangles; ++i)
                pass(Rectangle(SHORT(20 * i), red));
            pass(new GPageEnd);
        }
        pass(new GDocumentEnd);
    };
    // The threads are joined before any check, so the counts are final when they are read.
    Job a, b;
    std::thread one(run, &a, BYTE(200));
    std::thread two(run, &b, BYTE(100));
    one.join();
    two.join();
    for (Job* job : {&a, &b}) {
        EXPECT_EQ(job->counts[GRectangleGraphic::kClassId], kPages * kRectangles);
        EXPECT_EQ(job->counts[GPassThroughCommand::kClassId], kPages) << "one watermark a page";
        EXPECT_EQ(job->counts[GPageEnd::kClassId], kPages);
        // Across all 40 pages the job made one font and released it once.
        EXPECT_EQ(job->builder.fonts, 1u);
        EXPECT_EQ(job->builder.released, 1);
    }
}

} // namespace
