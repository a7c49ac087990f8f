// The XL driver's drawing driven by graphics decoded from the input: point lists, curves,
// arcs, chords, pies, rectangles and clips of any coordinates and counts, inside one page of
// a whole job. Nothing may end the process, and the test reader must accept the job the
// driver writes, from its header to its session end.
//
// Input: actions, each one byte (the kind) followed by its arguments: a count byte and that
// many points for point lists, four coordinates and two points for boxed shapes.
#include "output/xl/GQuillet.h"

#include "graphics/GClipAttribute.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPointListGraphic.h"
#include "model/GConfiguration.h"
#include "model/ModelKeys.h"
#include "output/GShapeGraphics.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/xl/stream/XlReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    int16_t s16() {
        const uint16_t low = u8();
        return static_cast<int16_t>(low | u8() << 8);
    }
    GShortPoint point() {
        const int16_t x = s16();
        return {x, s16()};
    }
    GShortRect rect() {
        const int16_t left = s16();
        const int16_t top = s16();
        const int16_t right = s16();
        return {left, top, right, s16()};
    }
    // A count byte (doubled up to 4,080 points when its top bit is set) and that many points.
    std::vector<GShortPoint> points() {
        const uint8_t count = u8();
        const size_t n = count & 0x80 ? size_t(count & 0x7F) * 32 : count;
        std::vector<GShortPoint> result(n);
        for (GShortPoint& p : result)
            p = point();
        return result;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

GPointArray ArrayOf(std::vector<GShortPoint>& points) {
    return {1, points.data(), points.data(), ULONG(points.size())};
}

void Draw(GQuillet& driver, Input& in, int depth) {
    const uint8_t kind = in.u8();
    switch (kind % 11) {
    case 0: {
        std::vector<GShortPoint> points = in.points();
        GPolygonGraphic graphic(ArrayOf(points), nullptr, 0);
        driver.VisitPolygonGraphic(&graphic);
        break;
    }
    case 1: {
        std::vector<GShortPoint> points = in.points();
        GPolylineGraphic graphic(ArrayOf(points), nullptr, 0);
        driver.VisitPolylineGraphic(&graphic);
        break;
    }
    case 2: {
        std::vector<GShortPoint> points = in.points();
        GPolyBezierGraphic graphic(ArrayOf(points), nullptr, 0);
        driver.VisitPolyBezierGraphic(&graphic);
        break;
    }
    case 3: {
        const GShortRect box = in.rect();
        const GShortPoint first = in.point();
        GArcGraphic graphic(box, first, in.point(), in.u8() & 1, nullptr, 0);
        driver.VisitArcGraphic(&graphic);
        break;
    }
    case 4: {
        const GShortRect box = in.rect();
        const GShortPoint first = in.point();
        GChordGraphic graphic(box, first, in.point(), in.u8() & 1, nullptr, 0);
        driver.VisitChordGraphic(&graphic);
        break;
    }
    case 5: {
        const GShortRect box = in.rect();
        const GShortPoint first = in.point();
        GPieGraphic graphic(box, first, in.point(), in.u8() & 1, nullptr, 0);
        driver.VisitPieGraphic(&graphic);
        break;
    }
    case 6: {
        GRoundRectangleGraphic graphic(in.rect(), {in.s16(), in.s16()}, nullptr, 0);
        driver.VisitRoundRectangleGraphic(&graphic);
        break;
    }
    case 7: {
        GShortRectList list;
        const uint8_t count = in.u8() % 8;
        for (uint8_t i = 0; i < count; ++i)
            list.Append(in.rect());
        GClipToRectangle clip(list, in.u8() % 3, in.u8() % 3, 0);
        driver.VisitClipToRectangle(&clip);
        break;
    }
    case 8: {
        // A path of a few figures, or a clip to such a path.
        const bool asClip = (kind & 0x80) != 0;
        auto* path = new GPathGraphic(nullptr, 0);
        const uint8_t figures = in.u8() % 4;
        for (uint8_t i = 0; i < figures; ++i) {
            std::vector<GShortPoint> points = in.points();
            path->AddChild(new GPolygonGraphic(ArrayOf(points), nullptr, 0));
        }
        if (asClip) {
            GClipToPath clip(path, in.u8() % 3, in.u8() % 3, 0);
            driver.VisitClipToPath(&clip);
        } else {
            driver.VisitPathGraphic(path);
            delete path;
        }
        break;
    }
    case 9: {
        std::vector<GShortPoint> points = in.points();
        GScanLineGraphic line(ArrayOf(points), nullptr, 0);
        driver.VisitSetDrawFlag(nullptr);
        driver.VisitFilledRectangleGraphic(&line);
        driver.VisitClearDrawFlag(nullptr);
        break;
    }
    default:
        if (depth < 2)
            Draw(driver, in, depth + 1);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordingChannel channel;
    channel.Open(KvWString("fuzz"));
    {
        GQuillet driver(101);
        driver.SetConfiguration(new GConfiguration(keys::kConfiguration));
        GDocumentStart start(KvWString("fuzz"), KvWString("LPT1:"), nullptr, nullptr, 0);
        start.SetOutputChannel(&channel);
        driver.VisitDocumentStart(&start);
        GPageStart page(nullptr, 0);
        driver.VisitPageStart(&page);
        Input in(data, size);
        while (!in.done())
            Draw(driver, in, 0);
        GPageEnd end(nullptr, 0);
        driver.VisitPageEnd(&end);
        GDocumentEnd done(KvWString("fuzz"), KvWString("LPT1:"), nullptr, 0);
        driver.VisitDocumentEnd(&done);
    }
    const std::vector<uint8_t> job(channel.bytes.begin(), channel.bytes.end());
    const XlStreamContents read = ReadXlStream(job);
    if (!read.ok) {
        std::fprintf(stderr, "fuzz_xl_driver: the reader refused the job: %s\n",
                     read.error.c_str());
        __builtin_trap();
    }
    return 0;
}
