// The PostScript driver on the representative page's vector and raster parts (A4 at 600
// dots an inch: 100 rectangles, 50 polygons, 20 Bezier paths, 10 ellipses, 20 dashed lines
// under a clip, a photograph scaled to 10 cm and a 1-bit scan), a whole one-page job per
// iteration into a channel that counts its bytes, with the image data in hex, ASCII85 and
// binary. Beside it, in the same run, the library a user would pick instead to write
// PostScript, cairo's PostScript surface, draws the same page into a counting stream.
// x_cairo is the ratio of the medians (below 1: the driver is faster); pages_per_second and
// bytes_per_page are the driver's, cairo_bytes_per_page the peer's.
#include "bench/DriverOutput.h"
#include "bench/PeerTimer.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPageCommand.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "output/postscript/GPostScript.h"
#include "tests/output/postscript/RepresentativePage.h"

#include <benchmark/benchmark.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kDpi = 600;

using bench::CountingChannel;

using bench::Send;

struct Encoding {
    SHORT binaryOff; // key 574: 0 turns the binary protocol on
    SHORT ascii85;   // key 580
};
// Indexed by the benchmark's argument 0 to 2: hex (binary off, no ASCII85), ASCII85 (binary off,
// ASCII85 on), binary protocol (binary on, ASCII85 off).
const Encoding kEncodings[] = {{1, 0}, {1, 1}, {0, 0}};

// Runs a whole one-page job (document start, page start, every command of `page`, page end,
// document end) through a new driver and returns the bytes the channel counted.
size_t DriverJob(const Encoding& encoding, const std::vector<GCountedPtr>& page) {
    CountingChannel channel;
    channel.Open(KvWString("Bench"));
    // Declared after the channel, so the driver is destroyed first and never outlives the channel
    // it writes to.
    GPostScript driver(101);
    auto* settings = new GState(246);
    settings->AddChild(new GValueAttribute(0, 296));
    settings->AddChild(new GValueAttribute(encoding.binaryOff, 574));
    settings->AddChild(new GValueAttribute(encoding.ascii85, 580));
    auto* resolution = new GState(249);
    resolution->AddChild(new GValueAttribute(kDpi, 323));
    resolution->AddChild(new GValueAttribute(kDpi, 324));
    settings->AddChild(resolution);
    // The job's settings and output channel travel with the document start, so they must be set
    // before it is sent.
    auto* start = new GDocumentStart(KvWString("Bench"), KvWString("LPT1:"), nullptr, settings, 0);
    start->SetOutputChannel(&channel);
    Send(driver, start);
    auto* state = new GState(256);
    const SHORT w = representative::PageWidth(kDpi), h = representative::PageHeight(kDpi);
    // The printable size is the page's less 200 dots each way.
    state->AddChild(new GMedia("A4", {w, h}, {SHORT(w - 200), SHORT(h - 200)}, {100, 100}, 0, 9,
                               kDpi, kDpi, 259, 0, "", ""));
    Send(driver, new GPageStart(state, 0));
    // The page's commands are built once by the benchmark and handed to each job again; the
    // results of Process are discarded.
    for (const GCountedPtr& command : page) {
        auto* graphic = static_cast<GCommand*>(command.Get());
        (void)driver.Process(graphic);
    }
    Send(driver, new GPageEnd(nullptr, 0));
    Send(driver, new GDocumentEnd(KvWString("Bench"), KvWString("LPT1:"), nullptr, 0));
    return channel.bytes;
}

// --- The peer: the same page drawn with cairo --------------------------------------------------

struct CairoImages {
    cairo_surface_t* photograph;
    cairo_surface_t* scan;
};

// Both images are built on first use and kept for every later job, so pixel conversion is never
// part of a timed page.
const CairoImages& CairoImagesOnce() {
    static const CairoImages images = [] {
        const representative::RasterData& data = representative::Pixels();
        cairo_surface_t* photo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1200, 800);
        // cairo wants a flush before its pixels are written directly and mark_dirty afterwards;
        // without these it may use stale data.
        cairo_surface_flush(photo);
        for (int y = 0; y < 800; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(photo) +
                                                    y * cairo_image_surface_get_stride(photo));
            for (int x = 0; x < 1200; ++x) {
                const BYTE* p = &data.photograph[(size_t(y) * 1200 + size_t(x)) * 3];
                // Three bytes per source pixel; the third byte goes into cairo's red bits and the
                // first into its blue.
                row[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        }
        cairo_surface_mark_dirty(photo);
        cairo_surface_t* scan = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2000, 400);
        cairo_surface_flush(scan);
        for (int y = 0; y < 400; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(scan) +
                                                    y * cairo_image_surface_get_stride(scan));
            // 250 bytes per row, most significant bit first, with a set bit drawn white. For x =
            // 10: byte 1, bit 7 - 2 = 5.
            for (int x = 0; x < 2000; ++x)
                row[x] =
                    (data.scan[size_t(y) * 250 + size_t(x / 8)] >> (7 - x % 8) & 1) ? 0xFFFFFF : 0;
        }
        cairo_surface_mark_dirty(scan);
        return CairoImages{photo, scan};
    }();
    return images;
}

// The same shapes, positions and colours as the commands: drawn from the same numbers.
void CairoPage(cairo_t* cr) {
    const int dpi = kDpi;
    // Every call on `random` happens in a fixed order, so moving one draw, or adding one, changes
    // every shape after it.
    representative::Random random(54);
    const int w = representative::PageWidth(dpi);
    const int h = representative::PageHeight(dpi);
    // Bounds are in thousandths of the page. For a width of 5000 dots, x(50, 900) asks
    // Between(250, 4500).
    auto x = [&](int low, int high) { return random.Between(low * w / 1000, high * w / 1000); };
    auto y = [&](int low, int high) { return random.Between(low * h / 1000, high * h / 1000); };
    auto colour = [&] {
        const double r = random.Between(0, 256) / 255.0, g = random.Between(0, 256) / 255.0,
                     b = random.Between(0, 256) / 255.0;
        return std::array<double, 3>{r, g, b};
    };
    // Six dots at 600 dpi, the step for sizes, widths and dashes below.
    const int unit = dpi / 100;
    // cairo's PostScript units are points, 1/72 inch; this scale makes one user unit one device
    // dot, so 600 units come to 72 points.
    cairo_scale(cr, 72.0 / dpi, 72.0 / dpi);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Fills before stroking so the outline lies on top; both keep the path, and new_path clears it
    // so the next shape starts empty.
    auto paint = [&](bool pen, double width, std::array<double, 3> penColour, bool brush,
                     std::array<double, 3> brushColour) {
        if (brush) {
            cairo_set_source_rgb(cr, brushColour[0], brushColour[1], brushColour[2]);
            cairo_fill_preserve(cr);
        }
        if (pen) {
            cairo_set_line_width(cr, width);
            cairo_set_source_rgb(cr, penColour[0], penColour[1], penColour[2]);
            cairo_stroke_preserve(cr);
        }
        cairo_new_path(cr);
    };
    for (int i = 0; i < 100; ++i) {
        const int left = x(50, 900), top = y(30, 300);
        const int right = left + random.Between(4 * unit, 60 * unit);
        const int bottom = top + random.Between(4 * unit, 40 * unit);
        double width = 0;
        std::array<double, 3> pen{};
        // Only every third rectangle has an outline. Its width and colour are drawn before the
        // fill colour, so this order must stay.
        if (i % 3 == 0) {
            width = random.Between(1, unit + 2);
            pen = colour();
        }
        const auto brush = colour();
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        paint(i % 3 == 0, width, pen, true, brush);
    }
    for (int i = 0; i < 50; ++i) {
        const int cx = x(100, 900), cy = y(320, 520);
        // Twelve vertices at 30-degree steps, each with its own radius, rounded to whole dots.
        // With no current point, the first line_to starts the path.
        for (int k = 0; k < 12; ++k) {
            const double angle = k * 3.14159265358979 / 6;
            const int radius = random.Between(10 * unit, 40 * unit);
            cairo_line_to(cr, double(cx + std::lround(radius * std::cos(angle))),
                          double(cy + std::lround(radius * std::sin(angle))));
        }
        cairo_close_path(cr);
        const double width = random.Between(1, unit + 2);
        const auto pen = colour();
        // The pen colour is drawn into a variable first so that it comes before the fill colour's
        // draw, not in the argument evaluation's unspecified order.
        paint(true, width, pen, true, colour());
    }
    for (int i = 0; i < 20; ++i) {
        const double width = random.Between(1, 2 * unit);
        const auto pen = colour();
        std::array<double, 3> brush{};
        // Only even-numbered paths draw a fill colour and are filled.
        if (i % 2 == 0)
            brush = colour();
        const int cx = x(100, 900), cy = y(540, 700);
        cairo_move_to(cr, cx, cy);
        for (int k = 0; k < 8; ++k) {
            double p[6];
            for (int j = 0; j < 3; ++j) {
                p[j * 2] = cx + random.Between(-50 * unit, 50 * unit);
                p[j * 2 + 1] = cy + random.Between(-30 * unit, 30 * unit);
            }
            cairo_curve_to(cr, p[0], p[1], p[2], p[3], p[4], p[5]);
        }
        // The even-odd rule stays set for every later fill on this context.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        paint(true, width, pen, i % 2 == 0, brush);
    }
    for (int i = 0; i < 10; ++i) {
        const int left = x(50, 850), top = y(700, 760);
        const int right = left + random.Between(20 * unit, 120 * unit);
        const int bottom = top + random.Between(10 * unit, 60 * unit);
        // A unit circle scaled to the box gives the ellipse. Restoring before painting keeps the
        // path while undoing the scale, so the line width is not stretched with it.
        cairo_save(cr);
        cairo_translate(cr, (left + right) / 2.0, (top + bottom) / 2.0);
        cairo_scale(cr, (right - left) / 2.0, (bottom - top) / 2.0);
        cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979);
        cairo_restore(cr);
        const double width = random.Between(1, unit + 2);
        const auto pen = colour();
        paint(true, width, pen, true, colour());
    }
    // Clips to 79 to 84 % of the page height, while the lines are placed from 77 to 86 %, so their
    // ends are cut off.
    cairo_save(cr);
    cairo_rectangle(cr, w / 10, h * 79 / 100, w * 9 / 10 - w / 10, h * 84 / 100 - h * 79 / 100);
    cairo_clip(cr);
    for (int i = 0; i < 20; ++i) {
        const int x0 = x(20, 500), y0 = y(770, 860), x1 = x(500, 980), y1 = y(770, 860);
        const double dashes[2] = {double(random.Between(4 * unit, 20 * unit)),
                                  double(random.Between(3 * unit, 10 * unit))};
        const double width = random.Between(1, unit + 3);
        // The dash pattern stays set until the restore below, which also removes the clip.
        cairo_set_dash(cr, dashes, 2, 0);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        paint(true, width, colour(), false, {});
    }
    cairo_restore(cr);
    const CairoImages& images = CairoImagesOnce();
    // 10 cm in dots: 10 / 2.54 × 600 = 2362.2, rounded to 2362.
    const double width = static_cast<double>(std::lround(10 / 2.54 * dpi));
    const double left = w / 12, top = h * 62 / 100;
    cairo_save(cr);
    cairo_translate(cr, left, top);
    // The same factor on both axes keeps the 1200 × 800 photograph's shape: about 1575 dots tall.
    cairo_scale(cr, width / 1200, width / 1200);
    cairo_set_source_surface(cr, images.photograph, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    // The scan is painted unscaled, one pixel per dot.
    cairo_set_source_surface(cr, images.scan, left, h * 86 / 100);
    cairo_paint(cr);
}

cairo_status_t CountBytes(void* closure, const unsigned char* data, unsigned int length) {
    // Keeps the written data from being treated as unused; the count of bytes is all that is kept.
    benchmark::DoNotOptimize(data);
    *static_cast<size_t*>(closure) += length;
    return CAIRO_STATUS_SUCCESS;
}

size_t CairoJob() {
    size_t bytes = 0;
    // 595 × 842 points is A4.
    cairo_surface_t* surface = cairo_ps_surface_create_for_stream(CountBytes, &bytes, 595, 842);
    cairo_ps_surface_restrict_to_level(surface, CAIRO_PS_LEVEL_2);
    cairo_t* cr = cairo_create(surface);
    CairoPage(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    // finish writes the rest of the document through CountBytes, so `bytes` is complete only after
    // it.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

void BM_PostScriptPage(benchmark::State& state) {
    const Encoding& encoding = kEncodings[state.range(0)];
    // The vector and raster commands are joined into one page, built once before timing.
    std::vector<GCountedPtr> page = representative::VectorPart(kDpi);
    for (GCountedPtr& raster : representative::RasterPart(kDpi))
        page.push_back(std::move(raster));
    PeerTimer timer(state);
    size_t bytes = 0, cairoBytes = 0;
    // Each iteration times the driver and then cairo; `bytes` and `cairoBytes` keep the last
    // iteration's sizes.
    for (auto _ : state) {
        timer.ours([&] { bytes = DriverJob(encoding, page); });
        timer.peer("cairo", [&] { cairoBytes = CairoJob(); });
    }
    timer.report();
    // The number of iterations as a rate, so one page per iteration.
    state.counters["pages_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_per_page"] = double(bytes);
    state.counters["cairo_bytes_per_page"] = double(cairoBytes);
}
BENCHMARK(BM_PostScriptPage)
    ->ArgName("hex_ascii85_binary")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
