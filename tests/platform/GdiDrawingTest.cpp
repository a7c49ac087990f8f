/*
 * Tests the platform's GDI drawing against fixed pixel results on MemoryCanvas bitmaps. They cover
 * raster operations, masks, flood fills, shape and pen rules, pattern brushes, palette images,
 * curves, coordinate mapping, clipping, paths and object lifetime. Each test draws with the
 * Windows-style calls and then reads pixels back through the canvas helpers: at for one pixel,
 * picture for an ASCII rendering, and ink for a count of non-white pixels with an optional box
 * around them. The machine state is reset before each test so that screen settings do not carry
 * over.
 */
#include "platform/store/Machine.h"
#include "tests/platform/GdiTestSupport.h"

#include <functional>

namespace {

class GdiDrawingTest : public ::testing::Test {
protected:
    // Reset first, because ScreenDepthIsSettable changes the screen depth for the whole machine.
    void SetUp() override { machine::reset(); }
};

// Each raster operation against a destination, a source and a pattern of known colours.
TEST_F(GdiDrawingTest, RasterOperationsCombinePatternSourceAndDestinationBitByBit) {
    // Each channel pairs different bit patterns, so AND, OR, XOR and NOT give distinct results
    // that reveal a wrong operation.
    const COLORREF d = RGB(0xF0, 0x0F, 0x55), s = RGB(0xCC, 0x33, 0xAA), p = RGB(0x0F, 0xF0, 0x99);
    struct Case {
        const char* name;
        DWORD rop;
        COLORREF expected;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, s},
        {"SRCINVERT", SRCINVERT, s ^ d},
        {"SRCAND", SRCAND, s & d},
        {"SRCPAINT", SRCPAINT, s | d},
        {"NOTSRCCOPY", NOTSRCCOPY, ~s & 0xFFFFFF},
        {"MERGECOPY", MERGECOPY, s & p},
        {"PATINVERT", PATINVERT, p ^ d},
        {"PATCOPY", PATCOPY, p},
        {"DSTINVERT", DSTINVERT, ~d & 0xFFFFFF},
        {"BLACKNESS", BLACKNESS, 0},
        {"WHITENESS", WHITENESS, 0xFFFFFF},
        {"0x00660046 transparent step", 0x00660046, s ^ d},
        {"0x008800C6 transparent step", 0x008800C6, s & d},
    };
    // Each blit covers only the 2×2 square at (1, 1), so the checks on (0, 0) and (3, 3) below
    // show it stays inside its rectangle.
    MemoryCanvas source(4, 4), dest(4, 4);
    HBRUSH sourceFill = CreateSolidBrush(s);
    RECT all{0, 0, 4, 4};
    FillRect(source.dc(), &all, sourceFill);
    HBRUSH pattern = CreateSolidBrush(p);
    HBRUSH destFill = CreateSolidBrush(d);
    // The pattern brush is selected into the destination once. Filling with destFill takes its
    // brush as an argument, so it leaves the selection alone.
    HGDIOBJ old = SelectObject(dest.dc(), pattern);
    for (const Case& c : cases) {
        // The destination is refilled before each case, so every result is computed from d alone.
        FillRect(dest.dc(), &all, destFill);
        // The high byte of a raster code is a truth table over pattern, source and destination.
        // Shifting by 2 and XORing compares the entries with the source bit set against those
        // without it, so a nonzero result means the operation reads the source. SRCCOPY's 0xCC
        // gives 0x33 ^ 0xCC = 0xFF, masked to 0x33, so it takes BitBlt. PATCOPY's 0xF0 gives 0x3C
        // ^ 0xF0 = 0xCC, masked to 0, so it takes PatBlt.
        BOOL done = (((c.rop >> 2) ^ c.rop) & 0x330000u)
                        ? BitBlt(dest.dc(), 1, 1, 2, 2, source.dc(), 0, 0, c.rop)
                        : PatBlt(dest.dc(), 1, 1, 2, 2, c.rop);
        ASSERT_TRUE(done) << c.name;
        EXPECT_EQ(dest.at(1, 1), c.expected) << c.name;
        EXPECT_EQ(dest.at(2, 2), c.expected) << c.name;
        EXPECT_EQ(dest.at(0, 0), d) << c.name << ": outside the rectangle";
        EXPECT_EQ(dest.at(3, 3), d) << c.name << ": outside the rectangle";
    }
    // PatBlt takes no source operation.
    EXPECT_FALSE(PatBlt(dest.dc(), 0, 0, 1, 1, SRCCOPY));
    SelectObject(dest.dc(), old);
    DeleteObject(pattern);
    DeleteObject(destFill);
    DeleteObject(sourceFill);
}

// A colour source becomes a mask by its background colour; a mask lands in the
// destination's text and background colours: the transparent drawing that pictures use.
TEST_F(GdiDrawingTest, TransparentOverlayThroughAMonochromeMask) {
    const COLORREF key = RGB(128, 128, 0), face = RGB(212, 208, 200), mark = RGB(255, 0, 0);
    MemoryCanvas picture(8, 8), overlay(8, 8);
    HBRUSH faceBrush = CreateSolidBrush(face);
    RECT all{0, 0, 8, 8};
    FillRect(picture.dc(), &all, faceBrush);
    HBRUSH keyBrush = CreateSolidBrush(key);
    FillRect(overlay.dc(), &all, keyBrush);
    HBRUSH markBrush = CreateSolidBrush(mark);
    RECT middle{2, 2, 6, 6};
    FillRect(overlay.dc(), &middle, markBrush);

    HDC maskDc = CreateCompatibleDC(nullptr);
    // A compatible bitmap for a memory context with no bitmap selected yet is monochrome.
    HBITMAP mask = CreateCompatibleBitmap(maskDc, 8, 8); // monochrome, as the context is
    BITMAP info{};
    ASSERT_EQ(GetObjectW(mask, sizeof(info), &info), static_cast<int>(sizeof(info)));
    EXPECT_EQ(info.bmBitsPixel, 1);
    // Eight 1-bit pixels need one byte, but monochrome rows are padded to a 16-bit boundary,
    // giving 2 bytes.
    EXPECT_EQ(info.bmWidthBytes, 2);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    // Colour-to-mono blits compare against the source's background colour, so the key colour
    // becomes 1 (white) and every other colour 0.
    SetBkColor(overlay.dc(), key);
    ASSERT_TRUE(BitBlt(maskDc, 0, 0, 8, 8, overlay.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(maskDc, 0, 0), 0xFFFFFFu) << "the background colour is 1 in the mask";
    EXPECT_EQ(GetPixel(maskDc, 3, 3), 0u);

    // Mask bits land in the destination's text colour for 0 and its background colour for 1, here
    // black and white, so the SRCAND keeps the picture where the key was and clears it under the
    // mark.
    SetTextColor(picture.dc(), 0);
    SetBkColor(picture.dc(), 0xFFFFFF);
    // picture ^ overlay, then AND with the mask, then ^ overlay. Where the mask is white, the two
    // XORs cancel and face remains. Where it is black, the AND leaves 0 and the last XOR puts the
    // mark in.
    BitBlt(picture.dc(), 0, 0, 8, 8, overlay.dc(), 0, 0, SRCINVERT);
    BitBlt(picture.dc(), 0, 0, 8, 8, maskDc, 0, 0, SRCAND);
    BitBlt(picture.dc(), 0, 0, 8, 8, overlay.dc(), 0, 0, SRCINVERT);
    EXPECT_EQ(picture.at(0, 0), face);
    EXPECT_EQ(picture.at(7, 7), face);
    EXPECT_EQ(picture.at(2, 2), mark);
    EXPECT_EQ(picture.at(5, 5), mark);

    SelectObject(maskDc, oldMask);
    DeleteObject(mask);
    DeleteDC(maskDc);
    for (HBRUSH b : {faceBrush, keyBrush, markBrush})
        DeleteObject(b);
}

TEST_F(GdiDrawingTest, FloodFillStopsAtTheBoundaryColour) {
    MemoryCanvas canvas(12, 12);
    // The null brush makes Rectangle draw only its pen outline, which is the boundary the fill
    // must stop at.
    HGDIOBJ oldBrush = SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
    Rectangle(canvas.dc(), 2, 2, 10, 10); // a black frame on white
    // The fill is expected to land as RGB(0, 255, 0), so the palette-relative flag of PALETTERGB
    // must not end up in the pixels.
    HBRUSH green = CreateSolidBrush(PALETTERGB(0, 255, 0));
    SelectObject(canvas.dc(), green);
    // FLOODFILLSURFACE spreads over pixels of the given colour, here the white inside the frame,
    // and stops at any other colour.
    ASSERT_TRUE(ExtFloodFill(canvas.dc(), 5, 5, RGB(255, 255, 255), FLOODFILLSURFACE));
    EXPECT_EQ(canvas.at(3, 3), RGB(0, 255, 0));
    EXPECT_EQ(canvas.at(8, 8), RGB(0, 255, 0));
    EXPECT_EQ(canvas.at(2, 2), 0u) << "the boundary stays";
    EXPECT_EQ(canvas.at(9, 5), 0u);
    EXPECT_EQ(canvas.at(0, 0), 0xFFFFFFu) << "outside the boundary stays";
    EXPECT_EQ(canvas.at(11, 11), 0xFFFFFFu);
    // The start must have the colour a surface fill replaces.
    EXPECT_FALSE(ExtFloodFill(canvas.dc(), 2, 2, RGB(255, 255, 255), FLOODFILLSURFACE));
    // A border fill spreads up to the border colour.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(canvas.dc(), red);
    // FLOODFILLBORDER spreads over anything that is not the border colour, starting outside the
    // frame, so it paints the white around it but cannot cross the black.
    ASSERT_TRUE(ExtFloodFill(canvas.dc(), 0, 0, RGB(0, 0, 0), FLOODFILLBORDER));
    EXPECT_EQ(canvas.at(11, 0), RGB(255, 0, 0));
    EXPECT_EQ(canvas.at(5, 5), RGB(0, 255, 0)) << "inside the border is not reached";
    SelectObject(canvas.dc(), oldBrush);
    DeleteObject(green);
    DeleteObject(red);
}

TEST_F(GdiDrawingTest, ShapesKeepTheirPixelConventions) {
    MemoryCanvas canvas(10, 8);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(canvas.dc(), red);
    // The outline covers x 1..6 and y 1..5, so the right and bottom coordinates are exclusive.
    Rectangle(canvas.dc(), 1, 1, 7, 6);
    EXPECT_EQ(canvas.picture(0, 10, 8), "..........\n"
                                        ".######...\n"
                                        ".#....#...\n"
                                        ".#....#...\n"
                                        ".#....#...\n"
                                        ".######...\n"
                                        "..........\n"
                                        "..........\n");
    EXPECT_EQ(canvas.at(2, 2), RGB(255, 0, 0));
    PatBlt(canvas.dc(), 0, 0, 10, 8, WHITENESS);
    // Without a pen the shape is one pixel narrower and lower.
    HGDIOBJ oldPen = SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
    Rectangle(canvas.dc(), 1, 1, 7, 6);
    // Without a pen only the interior is filled, x 1..5 and y 1..4.
    EXPECT_EQ(canvas.picture(RGB(255, 0, 0), 10, 8), "..........\n"
                                                     ".#####....\n"
                                                     ".#####....\n"
                                                     ".#####....\n"
                                                     ".#####....\n"
                                                     "..........\n"
                                                     "..........\n"
                                                     "..........\n");
    // A polygon covers the pixels whose centres lie inside it.
    PatBlt(canvas.dc(), 0, 0, 10, 8, WHITENESS);
    POINT triangle[] = {{0, 0}, {8, 0}, {0, 8}};
    Polygon(canvas.dc(), triangle, 3);
    // Row y tests pixel centres at y + 0.5 against the edge x + y = 8, giving 7, 6, ... 1 pixels
    // and none on the last row.
    EXPECT_EQ(canvas.picture(RGB(255, 0, 0), 10, 8), "#######...\n"
                                                     "######....\n"
                                                     "#####.....\n"
                                                     "####......\n"
                                                     "###.......\n"
                                                     "##........\n"
                                                     "#.........\n"
                                                     "..........\n");
    SelectObject(canvas.dc(), oldPen);
    SelectObject(canvas.dc(), oldBrush);
    DeleteObject(red);
}

TEST_F(GdiDrawingTest, PolygonFillModesDifferOnAStar) {
    MemoryCanvas canvas(21, 21);
    SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
    SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
    // Drawn in this order, the points make a five-pointed star whose edges cross, so the pentagon
    // at its centre is enclosed twice.
    POINT star[] = {{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}};
    Polygon(canvas.dc(), star, 5);
    // The default ALTERNATE mode fills by odd crossing counts, so the doubly enclosed centre stays
    // white while a point of the star is filled.
    EXPECT_EQ(canvas.at(10, 11), 0xFFFFFFu) << "alternate leaves the centre empty";
    EXPECT_EQ(canvas.at(10, 3), 0u);
    SetPolyFillMode(canvas.dc(), WINDING);
    // WINDING fills any nonzero winding number, so the same outline now covers the centre.
    Polygon(canvas.dc(), star, 5);
    EXPECT_EQ(canvas.at(10, 11), 0u) << "winding fills it";
}

TEST_F(GdiDrawingTest, LinesLeaveOutTheirLastPointAndPensDrawTheirStyles) {
    MemoryCanvas canvas(40, 4);
    MoveToEx(canvas.dc(), 0, 0, nullptr);
    LineTo(canvas.dc(), 5, 0);
    // LineTo from x 0 to 5 inks x 0..4, leaving the end point for a following segment.
    EXPECT_EQ(canvas.picture(0, 8, 1), "#####...\n");
    POINT at{};
    GetCurrentPositionEx(canvas.dc(), &at);
    // The current position still moves onto the end point, even though that pixel is not drawn.
    EXPECT_EQ(at.x, 5);

    HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(canvas.dc(), dotted);
    // In transparent mode the gaps of a styled pen leave the background untouched, so only the
    // dots count as blue.
    SetBkMode(canvas.dc(), TRANSPARENT);
    MoveToEx(canvas.dc(), 0, 2, nullptr);
    LineTo(canvas.dc(), 12, 2);
    // Each row of a 12-wide picture is 13 characters with its newline, so offset 26 starts row 2.
    std::string row = canvas.picture(RGB(0, 0, 255), 12, 3).substr(26);
    EXPECT_EQ(row, "###...###...\n");
    HPEN dashed = CreatePen(PS_DASH, 1, RGB(0, 0, 255));
    SelectObject(canvas.dc(), dashed);
    MoveToEx(canvas.dc(), 0, 3, nullptr);
    LineTo(canvas.dc(), 30, 3);
    // A 30-wide row is 31 characters, so offset 93 is row 3; the dash pattern is 18 on and 6 off.
    EXPECT_EQ(canvas.picture(RGB(0, 0, 255), 30, 4).substr(93), "##################......######\n");
    SelectObject(canvas.dc(), old);
    DeleteObject(dotted);
    DeleteObject(dashed);

    // A wide pen covers its width around the line.
    MemoryCanvas wide(20, 9);
    HPEN thick = CreatePen(PS_SOLID, 5, 0);
    SelectObject(wide.dc(), thick);
    MoveToEx(wide.dc(), 5, 4, nullptr);
    LineTo(wide.dc(), 15, 4);
    // A 5-pixel pen centred on y 4 covers y 2..6, two pixels on each side.
    EXPECT_EQ(wide.at(10, 2), 0u);
    EXPECT_EQ(wide.at(10, 6), 0u);
    EXPECT_EQ(wide.at(10, 7), 0xFFFFFFu);
    EXPECT_EQ(wide.at(10, 1), 0xFFFFFFu);
    // Swapping the stock pen back in releases thick, which DeleteObject refuses while it is
    // selected.
    SelectObject(wide.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(thick);
}

// Geometric pens: the caps end a line at its points, half a width beyond them, or rounded;
// the joins meet in a sharp corner, cut it off, or round it.
TEST_F(GdiDrawingTest, GeometricPensEndAndJoinAsTheirStyleSays) {
    // Solid black brush fields: style, colour 0, no hatch.
    const LOGBRUSH black{BS_SOLID, 0, 0};
    struct Cap {
        const char* name;
        DWORD cap;
        std::vector<POINT> inked, clear;
    } caps[] = {
        {"flat", PS_ENDCAP_FLAT, {{8, 6}, {19, 6}, {8, 3}}, {{7, 6}, {20, 6}}},
        {"square", PS_ENDCAP_SQUARE, {{5, 6}, {22, 6}, {5, 3}, {22, 8}}, {{4, 6}, {23, 6}}},
        {"round", PS_ENDCAP_ROUND, {{5, 6}, {22, 6}, {6, 4}}, {{4, 6}, {5, 3}, {22, 3}}},
    };
    for (const Cap& c : caps) {
        MemoryCanvas canvas(30, 14);
        HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | c.cap, 6, &black, 0, nullptr);
        ASSERT_NE(pen, nullptr) << c.name;
        HGDIOBJ old = SelectObject(canvas.dc(), pen);
        MoveToEx(canvas.dc(), 8, 6, nullptr);
        LineTo(canvas.dc(), 20, 6);
        for (POINT p : c.inked)
            EXPECT_EQ(canvas.at(p.x, p.y), 0u) << c.name << " at " << p.x << "," << p.y;
        for (POINT p : c.clear)
            EXPECT_EQ(canvas.at(p.x, p.y), 0xFFFFFFu) << c.name << " at " << p.x << "," << p.y;
        EXPECT_EQ(canvas.at(12, 2), 0xFFFFFFu) << c.name << ": three pixels on each side";
        EXPECT_EQ(canvas.at(12, 9), 0xFFFFFFu) << c.name;
        SelectObject(canvas.dc(), old);
        DeleteObject(pen);
    }
    struct Join {
        const char* name;
        DWORD join;
        bool corner, cutEdge;
    } joins[] = {
        {"miter", PS_JOIN_MITER, true, true},
        {"bevel", PS_JOIN_BEVEL, false, false},
        {"round", PS_JOIN_ROUND, false, true},
    };
    for (const Join& j : joins) {
        MemoryCanvas canvas(30, 30);
        HPEN pen =
            ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | j.join, 8, &black, 0, nullptr);
        HGDIOBJ old = SelectObject(canvas.dc(), pen);
        // An L bent at (6, 6). With width 8 the outer edges lie at x 2 and y 2, so (2, 2) is the
        // miter's sharp corner, and (4, 3) falls where the bevel's diagonal cut has already
        // passed.
        const POINT corner[] = {{6, 25}, {6, 6}, {25, 6}};
        Polyline(canvas.dc(), corner, 3);
        EXPECT_EQ(canvas.at(2, 2) == 0, j.corner) << j.name << ": the outer corner";
        EXPECT_EQ(canvas.at(4, 3) == 0, j.cutEdge) << j.name << ": beside the bevel's cut";
        EXPECT_EQ(canvas.at(6, 2), 0u) << j.name;
        EXPECT_EQ(canvas.at(9, 9), 0u) << j.name << ": the inner corner";
        // The inner edges lie 4 pixels in at 10, and right/bottom are exclusive, so (10, 10) stays
        // white.
        EXPECT_EQ(canvas.at(10, 10), 0xFFFFFFu) << j.name << ": four pixels on each side";
        SelectObject(canvas.dc(), old);
        DeleteObject(pen);
    }
    // Dashes of the caller's own, in pixels for a cosmetic pen and in logical units for a
    // geometric one; a style without entries is refused.
    const DWORD style[] = {4, 2};
    for (DWORD type : {PS_COSMETIC, PS_GEOMETRIC}) {
        MemoryCanvas canvas(30, 3);
        // Two entries of 4 on and 2 off; with width 1 and unit mapping, pixels and logical units
        // coincide, so both pen types give the same row.
        HPEN pen = ExtCreatePen(type | PS_USERSTYLE | PS_ENDCAP_FLAT, 1, &black, 2, style);
        ASSERT_NE(pen, nullptr);
        HGDIOBJ old = SelectObject(canvas.dc(), pen);
        MoveToEx(canvas.dc(), 0, 1, nullptr);
        LineTo(canvas.dc(), 30, 1);
        // Row 1 of a 30-wide picture starts at offset 31 and is 31 characters long with its
        // newline.
        EXPECT_EQ(canvas.picture(0, 30, 3).substr(31, 31), "####..####..####..####..####..\n")
            << (type == PS_GEOMETRIC ? "geometric" : "cosmetic");
        SelectObject(canvas.dc(), old);
        DeleteObject(pen);
    }
    // A user style with zero entries is refused.
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 1, &black, 0, nullptr), nullptr);
}

// A pattern brush repeats its bitmap from the brush origin; a monochrome pattern takes the
// context's text colour for 0 and its background colour for 1.
TEST_F(GdiDrawingTest, PatternBrushesRepeatFromTheBrushOrigin) {
    MemoryCanvas canvas(16, 6);
    // One WORD per row because monochrome rows are padded to 16 bits. On a little-endian machine
    // 0xF0 is the first byte, so the first four pixels are 1 and the last four 0.
    const WORD rows[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};
    HBITMAP tile = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(tile);
    ASSERT_NE(brush, nullptr);
    RECT all{0, 0, 16, 6};
    FillRect(canvas.dc(), &all, brush);
    // 1 bits take the background colour (white, '.') and 0 bits the text colour (black, '#'), so
    // the pattern is white first, then black.
    EXPECT_EQ(canvas.picture(0, 16, 6), "....####....####\n"
                                        "....####....####\n"
                                        "....####....####\n"
                                        "....####....####\n"
                                        "####....####....\n"
                                        "####....####....\n");
    // With origin (2, 1), canvas pixel (x, y) reads pattern pixel ((x - 2) mod 8, (y - 1) mod 8).
    // Row 0 therefore shows pattern row 7 shifted right by two, which gives "..####....####..".
    SetBrushOrgEx(canvas.dc(), 2, 1, nullptr);
    // The text colour is read when the brush is used, so a monochrome pattern brush made earlier
    // takes the new blue.
    SetTextColor(canvas.dc(), RGB(0, 0, 255));
    FillRect(canvas.dc(), &all, brush);
    EXPECT_EQ(canvas.picture(RGB(0, 0, 255), 16, 6), "..####....####..\n"
                                                     "##....####....##\n"
                                                     "##....####....##\n"
                                                     "##....####....##\n"
                                                     "##....####....##\n"
                                                     "..####....####..\n");
    DeleteObject(brush);
    DeleteObject(tile);
}

// Palette images of 1, 4 and 8 bits per pixel take their colours from their colour table.
TEST_F(GdiDrawingTest, PaletteImagesTakeTheirColoursFromTheirTable) {
    struct Image {
        BITMAPINFOHEADER header;
        RGBQUAD colours[16];
    };
    // RGBQUAD stores blue, green, red, reserved, so these braces name their colours in that byte
    // order.
    const RGBQUAD red{0, 0, 255, 0}, blue{255, 0, 0, 0}, green{0, 255, 0, 0};
    auto image = [](WORD bits, DWORD used) {
        Image i{};
        // A 4×2 image with one plane; biClrUsed 0 means a full table for the bit depth, while the
        // 8-bit case says only 4 entries are used.
        i.header = {sizeof(BITMAPINFOHEADER), 4, 2, 1, bits, BI_RGB, 0, 0, 0, used, 0};
        return i;
    };
    struct Case {
        const char* name;
        Image info;
        std::vector<uint8_t> rows; // bottom row first, each padded to four bytes
    } cases[] = {
        {"1 bit", image(1, 0), {0x60, 0, 0, 0, 0x90, 0, 0, 0}},
        {"4 bits", image(4, 0), {0x03, 0x30, 0, 0, 0x30, 0x03, 0, 0}},
        {"8 bits", image(8, 4), {0, 1, 1, 0, 1, 0, 0, 1}},
    };
    cases[0].info.colours[0] = red;
    cases[0].info.colours[1] = blue;
    cases[1].info.colours[0] = red;
    cases[1].info.colours[3] = blue;
    cases[2].info.colours[0] = red;
    cases[2].info.colours[1] = blue;
    cases[2].info.colours[2] = green;
    for (const Case& c : cases) {
        MemoryCanvas canvas(8, 4);
        // Stretching 4×2 onto 8×4 doubles every pixel. The return value is the number of source
        // scan lines used.
        ASSERT_EQ(StretchDIBits(canvas.dc(), 0, 0, 8, 4, 0, 0, 4, 2, c.rows.data(),
                                reinterpret_cast<const BITMAPINFO*>(&c.info), DIB_RGB_COLORS,
                                SRCCOPY),
                  2)
            << c.name;
        // Top row: blue, red, red, blue; bottom row: red, blue, blue, red; each doubled.
        EXPECT_EQ(canvas.at(0, 0), RGB(0, 0, 255)) << c.name;
        EXPECT_EQ(canvas.at(3, 1), RGB(255, 0, 0)) << c.name;
        EXPECT_EQ(canvas.at(7, 0), RGB(0, 0, 255)) << c.name;
        EXPECT_EQ(canvas.at(1, 3), RGB(255, 0, 0)) << c.name;
        EXPECT_EQ(canvas.at(2, 2), RGB(0, 0, 255)) << c.name;
    }
}

// The curved shapes: a pie is the wedge between its radials, a chord the part cut off by
// the line between its points, an arc only the curve; rounded corners stay empty; a Bezier
// curve passes its end points and not its control points.
TEST_F(GdiDrawingTest, CurvesWedgesAndRoundedCorners) {
    struct Case {
        const char* name;
        std::function<void(HDC)> draw;
        std::vector<POINT> inked, clear;
    } cases[] = {
        {"pie of the upper right quarter",
         [](HDC dc) { Pie(dc, 2, 2, 22, 22, 22, 12, 12, 2); },
         {{16, 6}, {12, 3}, {20, 10}},
         {{6, 6}, {16, 16}, {6, 16}}},
        {"chord of the upper half",
         [](HDC dc) { Chord(dc, 2, 2, 22, 22, 22, 12, 2, 12); },
         {{11, 5}, {3, 10}, {20, 10}},
         {{11, 16}, {3, 3}}},
        {"arc of the upper half",
         [](HDC dc) { Arc(dc, 2, 2, 22, 22, 22, 12, 2, 12); },
         {{2, 10}, {21, 10}, {11, 2}},
         {{11, 6}, {11, 21}, {3, 16}}},
        {"rounded rectangle",
         [](HDC dc) { RoundRect(dc, 2, 2, 22, 16, 8, 8); },
         {{11, 2}, {2, 8}, {11, 8}, {21, 8}},
         {{2, 2}, {21, 2}, {2, 15}, {21, 15}}},
        {"Bezier curve",
         [](HDC dc) {
             const POINT points[] = {{2, 20}, {2, 2}, {20, 2}, {20, 20}};
             PolyBezier(dc, points, 4);
         },
         {{2, 20}, {11, 7}, {20, 19}},
         {{2, 2}, {20, 2}, {11, 12}}},
    };
    for (const Case& c : cases) {
        MemoryCanvas canvas(24, 24);
        HGDIOBJ old = SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
        c.draw(canvas.dc());
        for (POINT p : c.inked)
            EXPECT_EQ(canvas.at(p.x, p.y), 0u) << c.name << " at " << p.x << "," << p.y;
        for (POINT p : c.clear)
            EXPECT_EQ(canvas.at(p.x, p.y), 0xFFFFFFu) << c.name << " at " << p.x << "," << p.y;
        SelectObject(canvas.dc(), old);
    }
    MemoryCanvas canvas(8, 8);
    const POINT three[] = {{0, 0}, {1, 1}, {2, 2}};
    EXPECT_FALSE(PolyBezier(canvas.dc(), three, 3)) << "a curve takes 1 + 3n points";
}

TEST_F(GdiDrawingTest, FocusRectangleDrawnTwiceLeavesNoTrace) {
    MemoryCanvas canvas(10, 10);
    RECT r{1, 1, 9, 9};
    DrawFocusRect(canvas.dc(), &r);
    // The frame is drawn with XOR ink, so the second call exactly undoes the first.
    EXPECT_GT(canvas.ink(), 10);
    EXPECT_EQ(canvas.at(1, 1), 0u);
    EXPECT_EQ(canvas.at(2, 1), 0xFFFFFFu) << "every other pixel";
    EXPECT_EQ(canvas.at(5, 5), 0xFFFFFFu);
    DrawFocusRect(canvas.dc(), &r);
    EXPECT_EQ(canvas.ink(), 0);
}

TEST_F(GdiDrawingTest, AnisotropicMappingScalesLogicalUnitsAndSaveDcRestoresIt) {
    MemoryCanvas canvas(120, 120);
    HDC dc = canvas.dc();
    // SaveDC returns a positive level, so RestoreDC(-1) below returns to exactly this state.
    int saved = SaveDC(dc);
    ASSERT_GT(saved, 0);
    SetMapMode(dc, MM_ANISOTROPIC);
    // Window 200 over viewport 100 halves each logical unit, and the viewport origin moves logical
    // (0, 0) to device (10, 10).
    SetWindowExtEx(dc, 200, 200, nullptr);
    SetViewportExtEx(dc, 100, 100, nullptr);
    SetViewportOrgEx(dc, 10, 10, nullptr);
    SetTextColor(dc, RGB(1, 2, 3));
    RECT r{0, 0, 200, 100};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT box;
    canvas.ink(&box);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 110);
    // Logical 200×100 becomes device 100×50 from (10, 10), so the box ends at 110 and 60.
    EXPECT_EQ(box.bottom, 60);
    POINT p[] = {{110, 60}};
    DPtoLP(dc, p, 1);
    // (110 - 10) × 2 = 200 and (60 - 10) × 2 = 100.
    EXPECT_EQ(p[0].x, 200);
    EXPECT_EQ(p[0].y, 100);

    ASSERT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(GetTextColor(dc), 0u);
    POINT origin;
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, 0);
    // Only one state was saved, so a second restore fails.
    EXPECT_FALSE(RestoreDC(dc, -1)) << "nothing left to restore";
    // Isotropic mapping keeps one unit as long on both axes.
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, 100, 100, nullptr);
    SetViewportExtEx(dc, 50, 200, nullptr);
    SIZE extent;
    GetViewportExtEx(dc, &extent);
    EXPECT_EQ(extent.cx, 50);
    // ISOTROPIC takes the smaller ratio, 50/100, for both axes, so the requested 200 shrinks to
    // 50.
    EXPECT_EQ(extent.cy, 50);
}

// The window origin is the logical point that lands on the viewport origin; a negative
// viewport extent turns the y axis up, as a page drawn in printer units does.
TEST_F(GdiDrawingTest, OriginsPlaceLogicalPointsBothWays) {
    MemoryCanvas canvas(100, 100);
    HDC dc = canvas.dc();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 100, 50, nullptr);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SetViewportOrgEx(dc, 10, 90, nullptr);
    // device = (logical - window origin) × viewport extent / window extent + viewport origin. With
    // -100/1000 on y, each logical unit moves a tenth of a pixel upward.
    SetViewportExtEx(dc, 100, -100, nullptr);
    struct Case {
        POINT logical, device;
    } cases[] = {
        {{100, 50}, {10, 90}},
        {{1100, 1050}, {110, -10}},
        {{600, 450}, {60, 50}},
        {{0, 0}, {0, 95}},
    };
    for (const Case& c : cases) {
        POINT p = c.logical;
        ASSERT_TRUE(LPtoDP(dc, &p, 1));
        EXPECT_EQ(p.x, c.device.x) << c.logical.x;
        EXPECT_EQ(p.y, c.device.y) << c.logical.y;
        // The reverse mapping must return exactly the logical point, so no rounding is lost on
        // these values.
        ASSERT_TRUE(DPtoLP(dc, &p, 1));
        EXPECT_EQ(p.x, c.logical.x);
        EXPECT_EQ(p.y, c.logical.y);
    }
    // Drawing follows the same mapping: a logical square above the origin lands below it.
    RECT square{600, 450, 700, 550};
    FillRect(dc, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT box;
    canvas.ink(&box);
    EXPECT_EQ(box.left, 60);
    EXPECT_EQ(box.right, 70);
    EXPECT_EQ(box.top, 40);
    // Logical y 450 maps to 50 and 550 to 40, so the box runs from 40 to 50 and the larger logical
    // y ends up higher.
    EXPECT_EQ(box.bottom, 50);
}

// Single pixels and frames: a frame is one brush-wide line inside its rectangle, and a
// pixel outside the bitmap is refused.
TEST_F(GdiDrawingTest, PixelsAndFrames) {
    MemoryCanvas canvas(8, 6);
    HDC dc = canvas.dc();
    // SetPixel returns the colour it actually set; off the bitmap it returns CLR_INVALID.
    EXPECT_EQ(SetPixel(dc, 0, 0, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(10, 20, 30));
    EXPECT_EQ(SetPixel(dc, 8, 0, RGB(0, 0, 0)), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, -1, 2), CLR_INVALID);

    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT frame{1, 1, 7, 5};
    ASSERT_TRUE(FrameRect(dc, &frame, red));
    EXPECT_EQ(canvas.picture(RGB(255, 0, 0), 8, 6), "........\n"
                                                    ".######.\n"
                                                    ".#....#.\n"
                                                    ".#....#.\n"
                                                    ".######.\n"
                                                    "........\n");
    RECT empty{5, 5, 5, 9};
    FrameRect(dc, &empty, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The 16 pixels of the frame plus the one set at (0, 0) make 17, so the rectangle of zero
    // width added nothing.
    EXPECT_EQ(canvas.ink(), 17) << "an empty rectangle frames nothing";
    DeleteObject(red);
}

TEST_F(GdiDrawingTest, ClipRegionsLimitDrawing) {
    MemoryCanvas canvas(20, 20);
    HDC dc = canvas.dc();
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT all{0, 0, 20, 20};
    // A single rectangle is a simple region; cutting a hole from it makes the region complex.
    EXPECT_EQ(IntersectClipRect(dc, 5, 5, 15, 15), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(dc, 8, 8, 12, 12), COMPLEXREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    // The clip box stays the outer bounds 5..15 despite the hole.
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 15);
    FillRect(dc, &all, black);
    // The 10×10 clip area minus the 4×4 hole leaves 84 pixels.
    EXPECT_EQ(canvas.ink(), 100 - 16);
    EXPECT_EQ(canvas.at(10, 10), 0xFFFFFFu);
    EXPECT_EQ(canvas.at(4, 4), 0xFFFFFFu);

    // A null region removes clipping entirely before the page is whitened.
    SelectClipRgn(dc, nullptr);
    PatBlt(dc, 0, 0, 20, 20, WHITENESS);
    HRGN ellipse = CreateEllipticRgn(0, 0, 20, 20);
    HRGN square = CreateRectRgn(0, 0, 10, 20);
    // ANDing the circle with its left half leaves a half-disc, which holds (5, 10) but not (15,
    // 10) or the corner (0, 0).
    EXPECT_EQ(CombineRgn(ellipse, ellipse, square, RGN_AND), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(ellipse, 5, 10));
    EXPECT_FALSE(PtInRegion(ellipse, 15, 10));
    EXPECT_FALSE(PtInRegion(ellipse, 0, 0));
    SelectClipRgn(dc, ellipse);
    DeleteObject(ellipse); // the context keeps its own copy
    FillRect(dc, &all, black);
    EXPECT_EQ(canvas.at(5, 10), 0u);
    EXPECT_EQ(canvas.at(15, 10), 0xFFFFFFu);
    EXPECT_EQ(canvas.at(0, 0), 0xFFFFFFu);
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 when a clip region exists and copies it into the given region.
    EXPECT_EQ(GetClipRgn(dc, copy), 1);
    EXPECT_TRUE(PtInRegion(copy, 5, 10));
    DeleteObject(copy);
    DeleteObject(square);
    // RGN_AND with no region is not a valid combination and gives ERROR.
    EXPECT_EQ(ExtSelectClipRgn(dc, nullptr, RGN_AND), ERROR);
}

TEST_F(GdiDrawingTest, PathsFillStrokeAndClip) {
    MemoryCanvas canvas(20, 20);
    HDC dc = canvas.dc();
    BeginPath(dc);
    MoveToEx(dc, 2, 2, nullptr);
    LineTo(dc, 12, 2);
    LineTo(dc, 12, 12);
    LineTo(dc, 2, 12);
    CloseFigure(dc);
    // Figures between BeginPath and EndPath are only recorded, not drawn.
    EndPath(dc);
    EXPECT_EQ(canvas.ink(), 0) << "a path draws nothing until used";
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(FillPath(dc));
    // The closed square from 2 to 12 fills 10×10 pixels, with its right and bottom edges
    // exclusive.
    EXPECT_EQ(canvas.ink(), 100);
    // Using a path consumes it, so a second FillPath has nothing to fill.
    EXPECT_FALSE(FillPath(dc)) << "the path is used up";

    PatBlt(dc, 0, 0, 20, 20, WHITENESS);
    BeginPath(dc);
    Ellipse(dc, 0, 0, 20, 20);
    EndPath(dc);
    // RGN_COPY makes the ellipse the whole clip region, so the full-page fill reaches only its
    // inside.
    ASSERT_TRUE(SelectClipPath(dc, RGN_COPY));
    RECT all{0, 0, 20, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(canvas.at(10, 10), 0u);
    EXPECT_EQ(canvas.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(canvas.at(19, 19), 0xFFFFFFu);
}

TEST_F(GdiDrawingTest, ObjectsSelectDescribeAndDelete) {
    MemoryCanvas canvas(4, 4);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(canvas.dc(), pen);
    // A new memory context starts with the stock black pen, which SelectObject hands back.
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
    EXPECT_EQ(GetObjectType(canvas.dc()), static_cast<DWORD>(OBJ_MEMDC));
    LOGPEN log{};
    EXPECT_EQ(GetObjectW(pen, sizeof(log), &log), static_cast<int>(sizeof(log)));
    EXPECT_EQ(log.lopnWidth.x, 3);
    EXPECT_EQ(log.lopnColor, RGB(1, 2, 3));
    // Objects still selected into a context, including the canvas's bitmap, cannot be deleted.
    EXPECT_FALSE(DeleteObject(pen)) << "still selected";
    EXPECT_FALSE(DeleteObject(canvas.bitmap())) << "still selected";
    EXPECT_EQ(SelectObject(canvas.dc(), old), pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen)) << "gone";
    EXPECT_EQ(GetObjectType(pen), 0u);
    // Deleting a stock object reports success, but the object stays valid.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_NE(GetObjectType(GetStockObject(WHITE_BRUSH)), 0u) << "stock objects stay";
    BITMAP bm{};
    GetObjectW(canvas.bitmap(), sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // 4 pixels of 32 bits make 16 bytes per row.
    EXPECT_EQ(bm.bmWidthBytes, 16);
    // Selecting into a null context fails, and an undefined pen style is refused at creation.
    EXPECT_EQ(SelectObject(nullptr, pen), nullptr);
    EXPECT_EQ(CreatePen(42, 1, 0), nullptr);
}

TEST_F(GdiDrawingTest, DeviceIndependentBitmapsStretchFromTheirLowerLeft) {
    MemoryCanvas canvas(8, 8);
    // A bottom-up 2 x 2 image: the first row in memory is the bottom one.
    struct {
        BITMAPINFOHEADER header;
    } info{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0}};
    // 32-bit pixels are stored blue, green, red, unused. Because the image height is positive, the
    // first row in memory is the bottom one.
    const uint8_t bits[] = {0,   0, 255, 0, 0, 255, 0, 0,  // bottom: red, green
                            255, 0, 0,   0, 0, 0,   0, 0}; // top: blue, black
    ASSERT_EQ(StretchDIBits(canvas.dc(), 0, 0, 8, 8, 0, 0, 2, 2, bits,
                            reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
              2);
    EXPECT_EQ(canvas.at(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(canvas.at(7, 0), RGB(0, 0, 0));
    EXPECT_EQ(canvas.at(0, 7), RGB(255, 0, 0));
    EXPECT_EQ(canvas.at(7, 7), RGB(0, 255, 0));
    // Each source pixel covers 4×4 device pixels, so (3, 3) is still the top-left blue and (4, 4)
    // the bottom-right green.
    EXPECT_EQ(canvas.at(3, 3), RGB(0, 0, 255));
    EXPECT_EQ(canvas.at(4, 4), RGB(0, 255, 0));
    // A compression value the code does not accept makes StretchDIBits draw no scan lines.
    info.header.biCompression = 7;
    EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 8, 8, 0, 0, 2, 2, bits,
                            reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
              0);
}

TEST_F(GdiDrawingTest, ScreenDepthIsSettable) {
    HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    // Screen contexts created afterwards take the new depth and size, and so do memory contexts
    // made compatible with them.
    machine::setScreen(800, 600, 8);
    HDC eight = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(eight, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(eight, HORZRES), 800);
    HDC memory = CreateCompatibleDC(eight);
    EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 8);
    DeleteDC(memory);
    DeleteDC(eight);
    DeleteDC(screen);
}

TEST_F(GdiDrawingTest, WindowSurfacesDrawAtTheirOriginInsideTheirVisiblePart) {
    MemoryCanvas dialog(20, 20);
    RECT visible{5, 5, 15, 15};
    // The surface draws into the dialog's bitmap with its device origin at (5, 5) and clipped to
    // the visible rectangle, and it records the window it belongs to.
    HDC child = platform::gdi::createSurfaceDC(dialog.bitmap(), {5, 5}, &visible,
                                               reinterpret_cast<HWND>(0x1234));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(platform::gdi::surfaceWindow(child), reinterpret_cast<HWND>(0x1234));
    RECT r{0, 0, 30, 30};
    FillRect(child, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT box;
    // The 30×30 fill lands only in the 10×10 visible part, 100 pixels from (5, 5) to (15, 15).
    EXPECT_EQ(dialog.ink(&box), 100);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.bottom, 15);
    EXPECT_EQ(GetPixel(child, 0, 0), 0u) << "device (0, 0) is the surface's (5, 5)";
    EXPECT_FALSE(DeleteDC(child)) << "a window's context goes back through the window side";
    // The surface context is released only through releaseSurfaceDC, after which the handle is no
    // longer a valid object.
    EXPECT_TRUE(platform::gdi::releaseSurfaceDC(child));
    EXPECT_EQ(GetObjectType(child), 0u);
}

} // namespace
