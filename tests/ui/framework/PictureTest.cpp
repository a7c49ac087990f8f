// Pictures of the resource library in a window: their sizes, and the three ways of drawing
// them, checked pixel by pixel.
#include "tests/ui/framework/SessionFixture.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMachine.h"
#include "platform/ui/PaintServices.h"
#include "platform/ui/User.h"
#include "ui/framework/UIHelpers.h"

namespace {

using namespace uisessiontest;

// The picture's resource number in UIPICT.DLL; the size test expects it to measure 8 by 6 pixels,
// and the drawing test expects red pixels inside it and background pixels at its corners.
constexpr UINT kPicture = 300;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGreen = RGB(0, 128, 0);

// The window's pixels, kept between its device contexts (the platform's own start blank).
HBITMAP g_screen = nullptr;

// Installed as the window-DC service, so every GetDC on the window draws into g_screen at its
// origin. A fill made through one DC is then still there when a later DC reads it back.
HDC KeptWindowDC(HWND window) {
    return platform::gdi::createSurfaceDC(g_screen, POINT{0, 0}, nullptr, window);
}
// Answers 1 when the surface DC is released and 0 when not, the same convention ReleaseDC uses.
int ReleaseKeptDC(HWND, HDC dc) { return platform::gdi::releaseSurfaceDC(dc) ? 1 : 0; }

class PictureTest : public ::testing::Test {
protected:
    // The order matters: the machine is reset first, then the kept bitmap is made and the paint
    // services are installed, and only then is any window DC taken. Otherwise the green fill would
    // go to a DC that starts blank.
    void SetUp() override {
        machine::reset();
        HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
        // 20 by 16 matches the client area asserted below, so every client pixel the tests read
        // has a place in the bitmap.
        g_screen = CreateCompatibleBitmap(display, 20, 16);
        DeleteDC(display);
        platform::ui::PaintServices services = platform::ui::gdiPaintServices();
        services.windowDC = KeptWindowDC;
        services.releaseDC = ReleaseKeptDC;
        platform::ui::setPaintServices(services);
        // LoadResourceLibrary answers 1 when the library is found next to the test program; the
        // pictures are drawn from it.
        ASSERT_EQ(UIHelpers::LoadResourceLibrary(BesideProgram("UIPICT.DLL").c_str()), 1);
        window_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 16, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        RECT client{};
        GetClientRect(window_, &client);
        // The expected positions in the drawing test are computed for exactly this 20 by 16 client
        // area.
        ASSERT_EQ(client.right, 20);
        ASSERT_EQ(client.bottom, 16);
        // What the window shows before the picture.
        HDC dc = GetDC(window_);
        ASSERT_NE(dc, nullptr);
        // The whole client area is filled green first, so a transparent drawing lets green show
        // through and a green pixel outside the picture shows it was left alone.
        HBRUSH green = CreateSolidBrush(kGreen);
        FillRect(dc, &client, green);
        DeleteObject(green);
        ReleaseDC(window_, dc);
    }
    void TearDown() override {
        DestroyWindow(window_);
        UIHelpers::FreeResourceLibrary();
        // The platform's own paint services are restored before the kept bitmap is deleted, so no
        // window DC made afterwards still points at it.
        platform::ui::setPaintServices(platform::ui::gdiPaintServices());
        DeleteObject(g_screen);
        g_screen = nullptr;
        machine::reset();
    }
    // Reads through a fresh window DC, which the kept-DC service aims at g_screen, so it sees what
    // earlier DCs drew.
    COLORREF Pixel(int x, int y) {
        HDC dc = GetDC(window_);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(window_, dc);
        return colour;
    }
    HWND window_ = nullptr;
};

TEST_F(PictureTest, BitmapSizesComeFromTheLibrary) {
    // The rectangle starts at 1,1,1,1 so the checks show that BitmapSize overwrote every field.
    RECT rect{1, 1, 1, 1};
    UIHelpers::BitmapSize(kPicture, rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 8);
    EXPECT_EQ(rect.bottom, 6);
    // 999 is not in the library, and its size comes back with zero width.
    UIHelpers::BitmapSize(999, rect);
    EXPECT_EQ(rect.right - rect.left, 0);
}

TEST_F(PictureTest, TheThreeModesAtTheAlignedPosition) {
    // Keeps only the low three bytes of the system colour, the red, green and blue that GetPixel
    // returns, so the two values compare equal.
    const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
    struct Case {
        int align;
        int mode;
        POINT origin;
        COLORREF background; // the picture's own background pixels
        COLORREF outside;    // the window outside the picture
    } cases[] = {
        {0, 2, {6, 5}, kGreen, kGreen}, // transparent: the window shows through
        {1, 2, {0, 5}, kGreen, kGreen}, {2, 2, {6, 0}, kGreen, kGreen},
        {0, 1, {6, 5}, face, face}, // on the button face, the whole client area
        {0, 0, {6, 5}, kWhite, kGreen},
    };
    // Each case calls SetUp again to get a fresh green window before it draws, and calls TearDown
    // afterwards.
    for (const Case& c : cases) {
        SetUp();
        UIHelpers::DrawBitmapInWindow(window_, kPicture, 0, c.align, c.mode);
        const int x = c.origin.x, y = c.origin.y;
        // Offsets (3, 2) and (4, 3) from the origin lie in the picture's red part, whatever the
        // mode.
        EXPECT_EQ(Pixel(x + 3, y + 2), kRed) << "align " << c.align << " mode " << c.mode;
        EXPECT_EQ(Pixel(x + 4, y + 3), kRed);
        // The picture's corners, (0, 0) and (7, 5) from its origin, show its background as the
        // mode paints it.
        EXPECT_EQ(Pixel(x, y), c.background) << "align " << c.align << " mode " << c.mode;
        EXPECT_EQ(Pixel(x + 7, y + 5), c.background);
        // This picks a corner the picture cannot cover. With x at 0 the picture spans x 0 to 7, so
        // (19, 15) lies outside it. Otherwise it starts at x 6, so (0, 15) lies outside.
        const POINT away = c.origin.x == 0 ? POINT{19, 15} : POINT{0, 15};
        EXPECT_EQ(Pixel(away.x, away.y), c.outside);
        TearDown();
    }
    // Leaves the fixture set up again, so the TearDown that gtest runs after the test has a
    // window, a library and a bitmap to free.
    SetUp();
}

} // namespace
