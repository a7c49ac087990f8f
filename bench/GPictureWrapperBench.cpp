// The printer picture of the paper and configuration pages: one call composes the picture
// (the printer recoloured to the dialog's face, the duplex unit and the feeder laid over it
// through their masks) and paints it with the chosen tray filled green, as a page does when
// it opens. The peer is cairo, which a user would pick to composite images: the same pixels
// prepared once as image surfaces with alpha where the background is, painted one over the
// other onto the face colour where the picture stands in the control, the tray's inside
// filled. x_cairo is the ratio of the medians.
//
// Two controls: that of the configuration page (130 x 211), which shows the picture as it is,
// and that of the paper page (110 x 117), which shows it smaller, each pixel the average of
// those it stands for; there cairo scales each layer into the same place with its own
// averaging filter.
#include "bench/PeerTimer.h"
#include "bench/ReferencePrinter.h"

#include "model/GAttributeComposite.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Kernel.h"
#include "platform/store/Machine.h"
#include "platform/ui/Styles.h"
#include "platform/ui/User.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/GUISessionHost.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GPictureWrapper.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A sheet without a printer: the settings the picture reads.
class PictureHost : public GUISessionHost {
public:
    PictureHost() : settings_(new GAttributeComposite(360)) {
        settings_->AddChild(new GStringAttribute("XXXX1", 315));
        settings_->AddChild(new GValueAttribute(1, 308));
        settings_->AddChild(new GValueAttribute(1, 258));
    }
    GUIDriver* DriverObject() override { return nullptr; }
    MPersistentObject* Capabilities() override { return nullptr; }
    MPersistentObject* Settings() override { return settings_.get(); }
    MPersistentObject* ReplaceSettings(MPersistentObject* fresh) override {
        MPersistentObject* old = settings_.release();
        settings_.reset(fresh);
        return old;
    }
    DWORD AccessMode() override { return 0; }
    bool CallHostHook(HWND, UINT, WPARAM, LPARAM, LRESULT&) override { return false; }
    const KvWString& PrinterName() override { return name_; }
    const KvWString& DriverName() override { return name_; }

private:
    std::unique_ptr<MPersistentObject> settings_;
    KvWString name_{u"Office"};
};

// A bitmap of the library as premultiplied ARGB, its background colour made transparent.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

Pixels ReadBitmap(WORD id) {
    Pixels p;
    HBITMAP bitmap = LoadBitmapW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(id));
    if (!bitmap)
        return p;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    p.width = info.bmWidth;
    p.height = info.bmHeight;
    const COLORREF background = GetPixel(dc, 0, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            p.argb.push_back(c == background ? 0u
                                             : 0xFF000000u | (uint32_t(GetRValue(c)) << 16) |
                                                   (uint32_t(GetGValue(c)) << 8) | GetBValue(c));
        }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return p;
}

cairo_surface_t* Surface(Pixels& p) {
    return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(p.argb.data()),
                                               CAIRO_FORMAT_ARGB32, p.width, p.height, p.width * 4);
}

void BM_PrinterPictureComposeAndPaint(benchmark::State& state) {
    machine::reset();
    if (UIHelpers::LoadResourceLibrary(bench::BesideProgram("TARNRES.DLL").c_str()) != 1) {
        state.SkipWithError("the resource library is not beside the program");
        return;
    }
    PictureHost host;
    auto session = std::make_unique<GUISession>(host);
    HWND dialog = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 200, 260, nullptr, nullptr,
                                  nullptr, nullptr);
    const auto width = int(state.range(0)), height = int(state.range(1));
    HWND control =
        CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, width,
                        height, dialog, reinterpret_cast<HMENU>(2021), nullptr, nullptr);
    RECT bounds{0, 0, width, height};
    HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP target = CreateCompatibleBitmap(screen, bounds.right, bounds.bottom);
    HDC targetDC = CreateCompatibleDC(screen);
    HGDIOBJ oldTarget = SelectObject(targetDC, target);
    static constexpr GControlEntry kTable[] = {{2021, 0}, {0, 0}};

    Pixels picture = ReadBitmap(GPictureItem::kPicture);
    Pixels duplex = ReadBitmap(GPictureItem::kDuplexUnit);
    Pixels feeder = ReadBitmap(GPictureItem::kFeederUnderDuplex);
    cairo_surface_t* peerTarget =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, bounds.right, bounds.bottom);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Where the picture stands in the control, and at what scale, as the page places it.
    double scale = 1;
    POINT origin{0, 0};
    {
        GPictureWrapper placed(std::make_unique<GTrayPictureItem>(session.get()), kTable);
        placed.Attach(dialog);
        constexpr LONG kFar = 100000;
        origin = placed.Item().ToControl(POINT{0, 0});
        scale = double(placed.Item().ToControl(POINT{kFar, 0}).x - origin.x) / kFar;
    }
    state.counters["scale"] = scale;

    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            GPictureWrapper group(std::make_unique<GTrayPictureItem>(session.get()), kTable);
            group.Attach(dialog);
            group.Paint(targetDC, bounds);
        });
        benchmark::DoNotOptimize(GetPixel(targetDC, 70, 120));
        timer.peer("cairo", [&] {
            cairo_t* cr = cairo_create(peerTarget);
            cairo_set_source_rgb(cr, GetRValue(face) / 255.0, GetGValue(face) / 255.0,
                                 GetBValue(face) / 255.0);
            cairo_paint(cr);
            cairo_translate(cr, origin.x, origin.y);
            cairo_scale(cr, scale, scale);
            for (Pixels* layer : {&picture, &duplex, &feeder}) {
                cairo_surface_t* s = Surface(*layer);
                cairo_set_source_surface(cr, s, 0, 0);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                cairo_paint(cr);
                cairo_surface_destroy(s);
            }
            cairo_set_source_rgb(cr, 0, 1, 0);
            cairo_rectangle(cr, 29, 113, 83, 19);
            cairo_fill(cr);
            cairo_destroy(cr);
            cairo_surface_flush(peerTarget);
        });
        benchmark::DoNotOptimize(cairo_image_surface_get_data(peerTarget));
    }
    timer.report();
    cairo_surface_destroy(peerTarget);
    SelectObject(targetDC, oldTarget);
    DeleteDC(targetDC);
    DeleteObject(target);
    DeleteDC(screen);
    DestroyWindow(control);
    DestroyWindow(dialog);
    session.reset();
    UIHelpers::FreeResourceLibrary();
    machine::reset();
}
BENCHMARK(BM_PrinterPictureComposeAndPaint)
    ->Args({130, 211})
    ->Args({110, 117})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
