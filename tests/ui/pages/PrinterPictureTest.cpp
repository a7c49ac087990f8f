// The clickable printer pictures: where a click lands, what it chooses, and what the control
// shows, pixel by pixel, for the accessories installed and the tray chosen.
#include "tests/ui/pages/PageFixture.h"

#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "platform/gdi/Gdi.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GPictureWrapper.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace pagetest;

// Setting keys the pictures read or write, plus the interlock key that selects the section.
constexpr uint32_t kSource = 258;
constexpr uint32_t kBin = 248;
constexpr uint32_t kDuplex = 308;
constexpr uint32_t kFeeder = 315;
constexpr uint32_t kBackCoverMode = 920;
constexpr uint32_t kBackCoverSource = 921;
constexpr uint32_t kSection = 0x40000054;
// Colours compared exactly with what GetPixel reads back: the fill of a chosen area, the inside of
// a tray, and the duplex unit.
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kTrayInside = RGB(232, 232, 232);
constexpr COLORREF kDuplexUnit = RGB(96, 96, 96);

// The pixels of a control as its group paints it.
struct Rendering {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    // Pixels are stored row by row, so with width 140, At(3, 2) reads element 2 * 140 + 3 = 283.
    COLORREF At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

class PrinterPictureTest : public PageTest {
protected:
    void OpenPage(WORD templateId) {
        // The page has no help id, and the builder for the template is run at once to add its
        // groups.
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(),
                                                    templateId, &Session(), 1, 0);
        GPageBuild build{*page, Session(), nullptr};
        GPageBuilders::Find(templateId)(build);
        ASSERT_NE(Open(std::move(page)), nullptr);
    }
    void Set(uint32_t key, SHORT value) {
        // SetValue fails when the key is absent; the attribute is then added straight to the
        // host's settings with the value.
        if (!Session().MakeAccessor().SetValue(key, value))
            host_.settings->AddChild(new GValueAttribute(value, key));
    }
    void SetFeeder(const char* name) {
        ASSERT_TRUE(Session().MakeAccessor().SetNarrowString(kFeeder, KvCString(name)));
    }
    void SetSection(SHORT section) {
        // CreateValue and then SetValue leave the key holding the section whether or not it
        // already existed.
        Session().MakeInterlockAccessor().CreateValue(kSection, section);
        Session().MakeInterlockAccessor().SetValue(kSection, section);
    }
    // Paints the picture control off screen. It sends the page the WM_DRAWITEM an owner-drawn
    // static would get, with a memory DC holding a bitmap the size of the client rectangle, then
    // reads every pixel back with GetPixel. The client rectangle starts at 0, 0, so its right and
    // bottom are the width and height.
    Rendering Render() {
        RECT client{};
        GetClientRect(Item(2021), &client);
        HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_STATIC;
        draw.CtlID = 2021;
        draw.itemAction = ODA_DRAWENTIRE;
        draw.hwndItem = Item(2021);
        draw.hDC = dc;
        draw.rcItem = client;
        SendMessageW(window_, WM_DRAWITEM, 2021, LPARAM(&draw));
        Rendering r;
        r.width = client.right;
        r.height = client.bottom;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                r.pixels.push_back(GetPixel(dc, x, y));
        // The original bitmap is selected back before the DC and the bitmap are deleted, because
        // GDI does not delete a bitmap still selected into a DC.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
        DeleteDC(screen);
        return r;
    }
    // The picture point in the control, where the picture stands at its scale.
    POINT InControl(GPictureWrapper& group, int x, int y) {
        // ToControl applies the item's origin and scale, so tests can name points in picture
        // coordinates on any page.
        return group.Item().ToControl(POINT{x, y});
    }
    GPictureWrapper& Picture() {
        auto* page = static_cast<GPropertyPage*>(page_.get());
        // Returns the first group that is a picture wrapper. Throwing when there is none makes the
        // test fail instead of using a missing group.
        for (size_t g = 0; g < page->GroupCount(); ++g)
            if (auto* group = dynamic_cast<GPictureWrapper*>(page->GroupAt(g)))
                return *group;
        throw std::runtime_error("no picture");
    }
    SHORT Lock(uint32_t key) {
        // -999 stays in place when the key cannot be read, which keeps it apart from real values
        // such as -1.
        SHORT value = -999;
        Session().MakeInterlockAccessor().GetValue(key, value);
        return value;
    }
    static int GreenPixels(const Rendering& r) {
        int n = 0;
        for (COLORREF c : r.pixels)
            n += c == kGreen ? 1 : 0;
        return n;
    }
};

TEST_F(PrinterPictureTest, ClicksLandOnTheTraysAndTheBin) {
    struct Case {
        const char* feeder;
        SHORT duplex;
        POINT at;
        int tray;
    };
    // Points are in picture coordinates and -1 means no area. Without a feeder, tray 6 spans
    // (28,62)-(112,86) and tray 1 spans (28,112)-(112,132), and both corners hit, so the edges
    // belong to the area; (27,70) misses just outside. With feeder XXXX1, tray 3 spans
    // (28,133)-(112,161), and adding the duplex moves it down to (28,143)-(112,172), so (60,138)
    // falls in the gap above it.
    const Case cases[] = {
        {"", 0, {28, 62}, 6},        {"", 0, {112, 86}, 6},       {"", 0, {28, 112}, 1},
        {"", 0, {112, 132}, 1},      {"", 0, {27, 70}, -1},       {"", 0, {60, 100}, -1},
        {"", 0, {60, 140}, -1},      {"XXXX1", 0, {28, 133}, 3},  {"XXXX1", 0, {112, 161}, 3},
        {"XXXX1", 0, {60, 165}, -1}, {"XXXX1", 1, {60, 138}, -1}, {"XXXX1", 1, {28, 143}, 3},
        {"XXXX1", 1, {112, 172}, 3}, {"", 1, {60, 150}, -1},
    };
    // A single item serves every case, so HitTest reads the feeder and duplex from the session
    // each time it is called.
    GTrayPictureItem trays(&Session());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feeder) + " duplex " + std::to_string(c.duplex) + " at " +
                     std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        SetFeeder(c.feeder);
        Set(kDuplex, c.duplex);
        EXPECT_EQ(trays.HitTest(c.at.x, c.at.y), c.tray);
    }
    GBinPictureItem bins(&Session());
    // The bin spans (52,8)-(124,26), edges included; (51,8) lies one pixel to the left of it.
    EXPECT_EQ(bins.HitTest(52, 8), 1);
    EXPECT_EQ(bins.HitTest(124, 26), 1);
    EXPECT_EQ(bins.HitTest(51, 8), -1);
    EXPECT_EQ(bins.HitTest(90, 27), -1);
    // Areas move with the origin.
    trays.SetOrigin(10, -20);
    EXPECT_EQ(trays.HitTest(38, 92), 1);
}

TEST_F(PrinterPictureTest, ClickingATrayChoosesItAndPaintsItGreen) {
    // Source 19 is not one of the areas, so the picture opens with nothing filled.
    Set(kSource, 19);
    OpenPage(7000);
    GPictureWrapper& picture = Picture();
    const Rendering before = Render();
    EXPECT_EQ(GreenPixels(before), 0) << "no tray chosen, no area painted";

    desktop::click(Item(2021), InControl(picture, 60, 100));
    EXPECT_EQ(Setting(kSource), 19) << "outside every area nothing changes";
    // (60,100) lies between trays 6 and 1; (70,120) lies inside tray 1.
    desktop::click(Item(2021), InControl(picture, 70, 120));
    EXPECT_EQ(Setting(kSource), 1);
    EXPECT_EQ(picture.SelectedArea(), 1);

    const Rendering after = Render();
    const POINT origin = picture.Item().Origin();
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            const int px = x - origin.x, py = y - origin.y;
            // Only pixels strictly inside tray 1's rectangle turn green; its edge pixels and
            // everything else keep their earlier colour.
            const bool inside = px > 28 && px < 112 && py > 112 && py < 132;
            if (inside)
                ASSERT_EQ(after.At(x, y), kGreen) << x << "," << y;
            else
                ASSERT_EQ(after.At(x, y), before.At(x, y)) << x << "," << y;
        }
    // The point filled green was a tray's inside before the choice.
    EXPECT_EQ(before.At(origin.x + 70, origin.y + 120), kTrayInside);
}

TEST_F(PrinterPictureTest, TheBackCoverPaintsOnlyWithItsOwnSource) {
    Set(kBackCoverSource, 1);
    Set(kBackCoverMode, 1);
    OpenPage(7000);
    // The section is switched after the page opens, and each Render paints from the current
    // settings. Back-cover source 1 shows green with mode 2 but not with mode 1.
    SetSection(2);
    EXPECT_EQ(GreenPixels(Render()), 0);
    Set(kBackCoverMode, 2);
    EXPECT_GT(GreenPixels(Render()), 0);
}

TEST_F(PrinterPictureTest, TheAccessoriesAreDrawnOverThePrinter) {
    // Masked to 24 bits to match the COLORREF values GetPixel returns.
    const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
    struct Case {
        const char* feeder;
        SHORT duplex;
        COLORREF at138; // under tray 1
        COLORREF at150; // the feeder's tray, high
        COLORREF at165; // the feeder's tray, low
    };
    // Sampled at x = 60. The duplex unit covers row 138. The feeder's tray reaches row 150, and
    // with the duplex below it the tray moves down to row 165, matching tray 3's areas in the hit
    // test.
    for (const Case& c : {Case{"", 0, face, face, face}, Case{"", 1, kDuplexUnit, face, face},
                          Case{"XXXX1", 0, kTrayInside, kTrayInside, face},
                          Case{"XXXX1", 1, kDuplexUnit, kTrayInside, kTrayInside}}) {
        SCOPED_TRACE(std::string(c.feeder) + " duplex " + std::to_string(c.duplex));
        Set(kSource, 19);
        SetFeeder(c.feeder);
        Set(kDuplex, c.duplex);
        OpenPage(7000);
        const Rendering r = Render();
        const POINT origin = Picture().Item().Origin();
        EXPECT_EQ(r.At(origin.x + 60, origin.y + 138), c.at138);
        EXPECT_EQ(r.At(origin.x + 60, origin.y + 150), c.at150);
        EXPECT_EQ(r.At(origin.x + 60, origin.y + 165), c.at165);
        EXPECT_EQ(r.At(0, 0), face) << "the background takes the dialog's colour";
        // Each case tears down the windows and the page so the next OpenPage starts on a fresh
        // page.
        DestroyWindow(window_);
        DestroyWindow(frame_);
        window_ = frame_ = nullptr;
        page_.reset();
    }
}

TEST_F(PrinterPictureTest, TheBinPictureChoosesTheStandardBin) {
    // Bin 30 is not an area, so nothing is green until the standard bin at (95,15) is clicked,
    // which writes 1.
    Set(kBin, 30);
    OpenPage(4000);
    GPictureWrapper& picture = Picture();
    EXPECT_EQ(GreenPixels(Render()), 0) << "an accessory bin has no area";
    desktop::click(Item(2021), InControl(picture, 95, 15));
    EXPECT_EQ(Setting(kBin), 1);
    const Rendering r = Render();
    const POINT bin = InControl(picture, 95, 15);
    EXPECT_EQ(r.At(bin.x, bin.y), kGreen);
}

// The whole printer shows in its control on every page, with each accessory it has: a control
// smaller than the picture shows it smaller, never cut, and its trays and bin are still where
// a click chooses them and the fill paints them.
TEST_F(PrinterPictureTest, TheWholePrinterShowsWithinItsControlOnEveryPage) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
    struct Case {
        WORD page;
        const char* feeder;
        SHORT duplex;
        SHORT area;    // the tray or bin a click at its fill point chooses
        uint32_t key;  // where the choice goes
        POINT inside;  // a point of that area, in the picture
        int drawnRows; // at least this many rows of the picture show
    };
    const Case cases[] = {
        {2000, "", 0, 1, kSource, {70, 120}, 100},
        {2000, "XXXX1", 0, 3, kSource, {70, 150}, 100},
        {2000, "XXXX1", 1, 3, kSource, {70, 160}, 100},
        {2000, "", 1, 6, kSource, {70, 75}, 100},
        {4000, "", 0, 1, kBin, {95, 15}, 100},
        {4000, "XXXX1", 1, 1, kBin, {95, 15}, 100},
        {7000, "XXXX1", 1, 3, kSource, {70, 160}, 160},
        {7000, "", 0, 1, kSource, {70, 120}, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + " feeder '" + c.feeder + "' duplex " +
                     std::to_string(c.duplex));
        Set(kSource, 19);
        Set(kBin, 30);
        SetFeeder(c.feeder);
        Set(kDuplex, c.duplex);
        OpenPage(c.page);
        const Rendering r = Render();
        // The box starts inverted, so the first pixel that differs from the dialog colour sets all
        // four sides.
        RECT drawn{r.width, r.height, -1, -1};
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                if (r.At(x, y) != face) {
                    drawn.left = std::min<LONG>(drawn.left, x);
                    drawn.top = std::min<LONG>(drawn.top, y);
                    drawn.right = std::max<LONG>(drawn.right, x);
                    drawn.bottom = std::max<LONG>(drawn.bottom, y);
                }
        // A drawn pixel on the outermost row or column counts as a cut, so at least one pixel of
        // background must show on every side.
        EXPECT_GT(drawn.top, 0) << "cut at the top";
        EXPECT_LT(drawn.bottom, r.height - 1) << "cut at the bottom";
        EXPECT_GT(drawn.left, 0) << "cut at the left";
        EXPECT_LT(drawn.right, r.width - 1) << "cut at the right";
        // drawnRows is the smallest height the scaled picture may shrink to on that page.
        EXPECT_GE(drawn.bottom - drawn.top + 1, c.drawnRows) << "shown too small";

        GPictureWrapper& picture = Picture();
        desktop::click(Item(2021), InControl(picture, c.inside.x, c.inside.y));
        EXPECT_EQ(Setting(c.key), c.area);
        const Rendering chosen = Render();
        const POINT at = InControl(picture, c.inside.x, c.inside.y);
        EXPECT_EQ(chosen.At(at.x, at.y), kGreen);
        int green = 0;
        for (COLORREF pixel : chosen.pixels)
            green += pixel == kGreen ? 1 : 0;
        // The fill must cover less than an eighth of the control, which shows it stays in its area
        // rather than flooding the picture.
        EXPECT_LT(green, r.width * r.height / 8) << "the fill stays within its area";
        DestroyWindow(window_);
        DestroyWindow(frame_);
        window_ = frame_ = nullptr;
        page_.reset();
    }
}

// A control smaller than the picture shows each pixel as the rounded average of the picture's
// pixels it stands for, the picture as the configuration page shows it whole.
TEST_F(PrinterPictureTest, ASmallerPictureIsTheAverageOfTheWholeOne) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
    struct Case {
        const char* feeder;
        SHORT duplex;
        WORD page;
    };
    for (const Case& c : {Case{"", 0, 2000}, Case{"", 1, 2000}, Case{"XXXX1", 0, 2000},
                          Case{"XXXX1", 1, 2000}, Case{"XXXX1", 1, 4000}}) {
        SCOPED_TRACE(std::string(c.feeder) + " duplex " + std::to_string(c.duplex) + " page " +
                     std::to_string(c.page));
        Set(kSource, 19);
        Set(kBin, 30);
        SetFeeder(c.feeder);
        Set(kDuplex, c.duplex);
        const auto close = [&] {
            DestroyWindow(window_);
            DestroyWindow(frame_);
            window_ = frame_ = nullptr;
            page_.reset();
        };
        // Page 7000 shows the picture unscaled, as the assertion checks, so its rendering is the
        // reference. Its origin and the picture size are kept before the page closes.
        OpenPage(7000);
        const Rendering whole = Render();
        const POINT at = Picture().Item().Origin();
        const SIZE size = Picture().PictureSize();
        ASSERT_EQ(Picture().Item().ToControl(POINT{100, 100}).x, at.x + 100) << "not scaled";
        close();
        // Reads the reference at picture coordinates; points beyond the rendered control count as
        // the dialog colour.
        const auto picture = [&](LONG x, LONG y) {
            const LONG cx = at.x + x, cy = at.y + y;
            return cx < 0 || cy < 0 || cx >= whole.width || cy >= whole.height ? face
                                                                               : whole.At(cx, cy);
        };

        OpenPage(c.page);
        const Rendering small = Render();
        GPictureItem& item = Picture().Item();
        // Fewer than 100 control pixels for 100 picture pixels shows this page scales the picture
        // down.
        ASSERT_LT(item.ToControl(POINT{100, 100}).x - item.Origin().x, 100) << "scaled";
        // What shows: what is drawn and the item's areas; the rest is the dialog's colour.
        RECT shown{size.cx, size.cy, 0, 0};
        for (LONG py = 0; py < size.cy; ++py)
            for (LONG px = 0; px < size.cx; ++px)
                if (picture(px, py) != face)
                    shown = RECT{std::min(shown.left, px), std::min(shown.top, py),
                                 std::max(shown.right, px + 1), std::max(shown.bottom, py + 1)};
        shown.right = std::max(shown.right, item.AreasExtent().x + 1);
        shown.bottom = std::max(shown.bottom, item.AreasExtent().y + 1);
        const POINT corner = item.ToControl(POINT{shown.left, shown.top});
        const POINT far = item.ToControl(POINT{shown.right, shown.bottom});
        for (int y = 0; y < small.height; ++y)
            for (int x = 0; x < small.width; ++x) {
                // Outside the shown box, mapped into the control, the small control must be plain
                // dialog colour.
                if (x < corner.x || y < corner.y || x >= far.x || y >= far.y) {
                    ASSERT_EQ(small.At(x, y), face) << x << "," << y;
                    continue;
                }
                // Each control pixel covers the picture from ToPicture(x, y) up to ToPicture(x+1,
                // y+1). The span is at least one pixel and is clipped to 0 and to the picture
                // size. If the pixel maps from 10 to 12, columns 10 and 11 are averaged; if both
                // map to 10, column 10 alone is used.
                const POINT from = item.ToPicture(POINT{x, y});
                const POINT to = item.ToPicture(POINT{x + 1, y + 1});
                const LONG x1 = std::min(std::max(from.x + 1, to.x), size.cx);
                const LONG y1 = std::min(std::max(from.y + 1, to.y), size.cy);
                unsigned sum[3] = {0, 0, 0}, count = 0;
                for (LONG py = std::max(from.y, LONG{0}); py < y1; ++py)
                    for (LONG px = std::max(from.x, LONG{0}); px < x1; ++px) {
                        const COLORREF p = picture(px, py);
                        sum[0] += GetRValue(p);
                        sum[1] += GetGValue(p);
                        sum[2] += GetBValue(p);
                        ++count;
                    }
                ASSERT_GT(count, 0u) << x << "," << y;
                // Rounds to nearest: a channel total of 5 over 2 pixels gives (5 + 1) / 2 = 3.
                const auto mean = [&](unsigned total) { return BYTE((total + count / 2) / count); };
                ASSERT_EQ(small.At(x, y), RGB(mean(sum[0]), mean(sum[1]), mean(sum[2])))
                    << x << "," << y;
            }
        close();
    }
}

TEST_F(PrinterPictureTest, TheHandShowsOverWhatAClickChooses) {
    OpenPage(7000);
    GPictureWrapper& picture = Picture();
    const HCURSOR hand = LoadCursorW(UIHelpers::GetUIResourceHandle(),
                                     MAKEINTRESOURCEW(GPictureWrapper::kHandCursor));
    ASSERT_NE(hand, nullptr);
    // (70,120) is in tray 1, so the hand shows; (60,100) is in no area, so the arrow shows.
    desktop::moveMouse(Item(2021), InControl(picture, 70, 120));
    EXPECT_EQ(GetCursor(), hand);
    desktop::moveMouse(Item(2021), InControl(picture, 60, 100));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(PrinterPictureTest, ReadOnlySheetsTakeNoClicks) {
    // With access mode 1, the hand does not show and a click leaves source 19 unchanged.
    host_.accessMode = 1;
    Set(kSource, 19);
    OpenPage(7000);
    desktop::moveMouse(Item(2021), InControl(Picture(), 70, 120));
    EXPECT_NE(GetCursor(), LoadCursorW(UIHelpers::GetUIResourceHandle(),
                                       MAKEINTRESOURCEW(GPictureWrapper::kHandCursor)));
    desktop::click(Item(2021), InControl(Picture(), 70, 120));
    EXPECT_EQ(Setting(kSource), 19);
}

TEST_F(PrinterPictureTest, ThePicturesOfASheetShareOneSurfaceTheLastFrees) {
    OpenPage(7000);
    auto value = [&](uint32_t key) { return Lock(key); };
    // The interlock values hold the id of the session's shared surface and the count of attached
    // pictures; the surface id must not be 0.
    const WORD id = WORD(value(GPictureItem::kSurfaceId));
    ASSERT_NE(id, 0);
    EXPECT_NE(Session().SharedObject(id), nullptr);
    EXPECT_EQ(value(GPictureItem::kPictureCount), 1);
    // The bitmap value stays 0 and kReserved68 stays -1 while a picture is attached.
    EXPECT_EQ(value(GPictureItem::kPictureBitmapLow), 0) << "no handle is cut into halves";
    EXPECT_EQ(value(GPictureItem::kReserved68), -1);

    static constexpr GControlEntry kTable[] = {{2021, 0}, {0, 0}};
    // A second wrapper is attached to the same control 2021 on this session. The count goes to 2
    // and the surface id does not change.
    auto second =
        std::make_unique<GPictureWrapper>(std::make_unique<GBinPictureItem>(&Session()), kTable);
    second->Attach(window_);
    EXPECT_EQ(value(GPictureItem::kPictureCount), 2);
    EXPECT_EQ(value(GPictureItem::kSurfaceId), SHORT(id)) << "one surface for both";
    // Dropping one of the two pictures lowers the count but keeps the surface alive.
    second.reset();
    EXPECT_EQ(value(GPictureItem::kPictureCount), 1);
    EXPECT_NE(Session().SharedObject(id), nullptr);

    DestroyWindow(window_);
    window_ = nullptr;
    page_.reset();
    // Once the window and the page are gone, the count is 0 and the surface is released.
    EXPECT_EQ(value(GPictureItem::kPictureCount), 0);
    EXPECT_EQ(Session().SharedObject(id), nullptr) << "the last picture frees it";
}

} // namespace
