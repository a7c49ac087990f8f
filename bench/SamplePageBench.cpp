// The sample-page preview of the document pages, painted at 16 pages per sheet with a
// watermark and the mirror, per paint: the preview's own drawing on the reference printer's
// settings against cairo drawing the same picture (the paper, sixteen cells of text lines, a
// filled star and three bars, the watermark turned across each cell, the page numbers, the
// mirrored rows) into an image of the same size.
#include "bench/PeerTimer.h"
#include "bench/ReferenceSheet.h"

#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "platform/gdi/Gdi.h"
#include "ui/framework/GUISession.h"
#include "ui/pages/GSamplePage.h"
#include "winnt40/GUIDriver.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

namespace {

// The preview and the cairo image share this 160 x 200 size, so both paint the same number of
// pixels each round.
constexpr LONG kWidth = 160;
constexpr LONG kHeight = 200;

// The reference printer with a document sheet's session over its settings.
struct PreviewMachine : bench::ReferenceSheet {
    // Writes a short setting through a fresh accessor of the session; when the accessor reports
    // that it could not set the key, the value is added instead as a new child at the top of the
    // host's settings tree.
    void Set(uint32_t key, SHORT value) {
        if (!session->MakeAccessor().SetValue(key, value))
            host.settings->AddChild(std::make_unique<GValueAttribute>(value, key));
    }

    // Sixteen pages per sheet, the mirror and a selected watermark.
    void Prepare() {
        // Only the page-layout branch takes the pages per sheet; if the accessor cannot descend
        // into it, the count stays as the settings had it.
        GSettingsAccessor layout = session->MakeAccessor();
        if (layout.Descend(keys::kPageLayout))
            layout.SetValue(keys::kPagesPerSheet, 16);
        Set(575, 1);
        // When the session finds no watermark list, an empty composite is added to the settings
        // and the list is looked up again before the mark goes into it.
        MPersistentObject* list = session->WatermarkList();
        if (!list) {
            host.settings->AddChild(std::make_unique<GAttributeComposite>(378u));
            list = session->WatermarkList();
        }
        // One watermark entry of three text children and seven short values, handed to the list
        // whole once built.
        auto mark = std::make_unique<GAttributeComposite>(380u);
        mark->AddChild(std::make_unique<GStringAttribute>("Bench", 384u));
        mark->AddChild(std::make_unique<GStringAttribute>("DRAFT", 385u));
        mark->AddChild(std::make_unique<GStringAttribute>("DejaVu Sans", 386u));
        for (auto [key, value] : {std::pair<uint32_t, SHORT>{388, 1},
                                  {390, 72},
                                  {393, 1},
                                  {398, 255},
                                  {399, 0},
                                  {400, 0},
                                  {403, 192}})
            mark->AddChild(std::make_unique<GValueAttribute>(value, key));
        list->AddChild(std::move(mark));
        // The selection takes the same text as the mark's first string; as in Set, a failed write
        // through the accessor falls back to adding the string attribute to the settings.
        if (!session->MakeAccessor().SetNarrowString(383, KvCString("Bench")))
            host.settings->AddChild(std::make_unique<GStringAttribute>("Bench", 383u));
        Set(382, 0);
    }
};

// The same picture through cairo, laid out as the preview lays it.
void PaintWithCairo(cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.83, 0.82, 0.78);
    cairo_paint(cr);
    // Paper of 110 x 142 centred in the image: left = (160 - 110) / 2 = 25 and top = (200 - 142) /
    // 2 = 29.
    const double paperW = 110, paperH = 142, left = (kWidth - paperW) / 2,
                 top = (kHeight - paperH) / 2;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, left, top, paperW, paperH);
    // Preserving the path lets the black outline stroke the same rectangle that was just filled
    // white.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The grid takes seven eighths of the paper's height, starting a sixteenth down: layoutTop =
    // 37.875 and layoutH = 124.25; with gap = 2.75 a cell is (110 - 8.25) / 4 = 25.4375 wide and
    // (124.25 - 8.25) / 4 = 29 high.
    const double layoutTop = top + paperH / 16, layoutH = paperH * 7 / 8;
    const double gap = paperW / 40, cellW = (paperW - 3 * gap) / 4, cellH = (layoutH - 3 * gap) / 4;
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const double x = left + column * (cellW + gap), y = layoutTop + row * (cellH + gap);
            // Each cell is clipped to its own rectangle, so nothing drawn for it spills into a
            // neighbour; the matching restore at the end of the cell drops the clip.
            cairo_save(cr);
            cairo_rectangle(cr, x, y, cellW, cellH);
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            // Five grey text lines a fourteenth of the cell apart, starting a tenth down; the last
            // stops at two thirds of the width.
            for (int line = 0; line < 5; ++line) {
                const double ly = y + cellH / 10 + line * cellH / 14;
                cairo_move_to(cr, x + cellW / 10, ly);
                cairo_line_to(cr, x + cellW * (line == 4 ? 2.0 / 3 : 0.9), ly);
            }
            cairo_stroke(cr);
            const double cx = x + cellW * 0.28, cy = y + cellH * 0.72,
                         outer = std::min(cellW, cellH) * 0.18;
            // Twelve points at 30-degree steps, alternating full and half radius, make a
            // six-pointed star; y is subtracted because cairo's y runs downwards. Here outer =
            // 25.4375 * 0.18, about 4.58.
            for (int i = 0; i < 12; ++i) {
                const double a = i * std::numbers::pi / 6, r = (i % 2) ? outer / 2 : outer;
                (i ? cairo_line_to : cairo_move_to)(cr, cx + r * std::cos(a), cy - r * std::sin(a));
            }
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 0, 0, 1);
            cairo_fill(cr);
            const double barW = cellW / 10, base = y + cellH * 0.9;
            const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            // Three bars a tenth of the cell wide and a third of a bar apart stand on the line
            // nine tenths down, with heights of 2, 3 and 4 tenths of the cell: 5.8, 8.7 and 11.6
            // in a 29-high cell.
            for (int i = 0; i < 3; ++i) {
                cairo_set_source_rgb(cr, colours[i][0], colours[i][1], colours[i][2]);
                const double bx = x + cellW * 0.55 + i * barW * 4 / 3;
                cairo_rectangle(cr, bx, base - cellH * (i + 2) / 10, barW, cellH * (i + 2) / 10);
                cairo_fill(cr);
            }
            cairo_save(cr);
            cairo_translate(cr, x + cellW / 2, y + cellH / 2);
            // The watermark is turned against the clock by atan(142 / 110), about 52 degrees, the
            // slope of the paper's diagonal, and is centred on the cell's middle from its measured
            // extents.
            cairo_rotate(cr, -std::atan(paperH / paperW));
            cairo_set_font_size(cr, cellH / 4);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, "DRAFT", &extents);
            cairo_move_to(cr, -extents.width / 2, extents.height / 2);
            cairo_set_source_rgb(cr, 1, 0.75, 0.75);
            cairo_show_text(cr, "DRAFT");
            cairo_restore(cr);
            char number[8];
            // Page numbers run 1 to 16 along each row, then down to the next row.
            std::snprintf(number, sizeof number, "%d", row * 4 + column + 1);
            cairo_set_font_size(cr, cellH / 2);
            cairo_text_extents(cr, number, &extents);
            cairo_move_to(cr, x + (cellW - extents.width) / 2, y + (cellH + extents.height) / 2);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_show_text(cr, number);
            cairo_restore(cr);
        }
    cairo_destroy(cr);
    // The mirror: each row of the paper turned about its middle.
    cairo_surface_flush(surface);
    // Cairo asks for the flush before an image surface's pixels are touched directly, and for the
    // mark_dirty after they change.
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // RGB24 keeps each pixel in 32 bits, so pixels are swapped as uint32_t words: rows 29 to 170,
    // with columns 25 and 134 exchanged first and the pairs moving inwards until they meet.
    for (int y = int(top); y < int(top + paperH); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int a = int(left), b = int(left + paperW) - 1; a < b; ++a, --b)
            std::swap(row[a], row[b]);
    }
    cairo_surface_mark_dirty(surface);
}

void BM_SamplePagePaint(benchmark::State& state) {
    PreviewMachine machine;
    // Without the driver data file the machine makes nothing, so the run is skipped instead of
    // painting.
    if (!machine.ok) {
        state.SkipWithError("the reference printer's driver data file is not there");
        return;
    }
    machine.Prepare();
    static constexpr GControlEntry kTable[] = {{1070, 0}, {0, 0}};
    GSamplePageGroup group(std::make_unique<GSamplePageFeature>(machine.session.get()), kTable);
    // The target is a memory DC holding a bitmap compatible with the screen; the screen DC is
    // needed only to create them and is released at once.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    // Under UseManualTime the reported time is what this timer records; each round times the
    // preview's paint as ours and the cairo paint as the peer.
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] { group.Paint(dc, RECT{0, 0, kWidth, kHeight}); });
        timer.peer("cairo", [&] { PaintWithCairo(surface); });
    }
    timer.report();
    // The cells counter is read from the group after the last paint, beside the sixteen cells
    // cairo draws.
    state.counters["cells"] = double(group.Cells().size());
    cairo_surface_destroy(surface);
    // The old bitmap goes back into the DC before the benchmark's bitmap is deleted, since GDI
    // does not delete a bitmap still selected into a DC.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}
BENCHMARK(BM_SamplePagePaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
