// The pixels the rasteriser draws are its contract: blits are held against a bit-by-bit
// reference for every raster operation, and a table of fills, stretches and text through
// clips and mappings keeps the pictures it drew when the table was written.
#include "platform/store/Machine.h"
#include "tests/platform/GdiTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace {

// Every test starts from a reset machine store, so objects and cached state from an earlier test
// cannot change the pixels.
class GdiRasterTableTest : public ::testing::Test {
protected:
    void SetUp() override { machine::reset(); }
};

// Mixes the bits of n with shifts and multiplies. The tests use it as a repeatable pseudo-random
// source, so every run draws the same noise and mazes.
uint32_t Scramble(uint32_t n) {
    n ^= n >> 15;
    n *= 0x2C1B3C6Du;
    n ^= n >> 12;
    n *= 0x297A2D39u;
    return n ^ (n >> 15);
}

// Writes a deterministic mixture of colours (or of black and white) into a canvas.
void Noise(const MemoryCanvas& canvas, int width, int height, bool mono, uint32_t seed) {
    // Pixel i draws on seed + i, so canvases filled with different seeds get different pictures.
    std::vector<uint32_t> bits(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < bits.size(); ++i) {
        uint32_t n = Scramble(seed + static_cast<uint32_t>(i));
        // The 32-bit BI_RGB value is 0x00RRGGBB, the same layout Value() returns. The mono branch
        // picks pure white or pure black.
        bits[i] = mono ? ((n & 1) ? 0xFFFFFFu : 0u) : n & 0xFFFFFF;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so bits[0] lands at the canvas's top-left pixel.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(canvas.dc(), 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0,
                      0, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS);
}

// Bit i of the code is the result for pattern = bit 2 of i, source = bit 1 and destination = bit
// 0. Each set bit ORs in that combination, applied to all 24 bits at once. For example, SRCCOPY's
// 0xCC sets bits 2, 3, 6 and 7, every index with the source bit set, so the result is s.
uint32_t RopOf(uint8_t code, uint32_t p, uint32_t s, uint32_t d, uint32_t mask) {
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (code & (1 << i))
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r & mask;
}

// A COLORREF as the pixel value of a canvas (monochrome: the nearer of black and white).
uint32_t Value(COLORREF c, bool mono) {
    if (!mono)
        return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    // A colour counts as white when its channel sum is at least 383, past half of 765. For
    // example, RGB(0x80,0x80,0x80) sums to 384 and becomes 1.
    return GetRValue(c) + GetGValue(c) + GetBValue(c) >= 383 ? 1u : 0u;
}

// Every ternary operation of a blit, through a clip with a hole and a pattern brush moved
// by its origin, with a source narrower than the blit: each pixel is the operation's bits
// of pattern, source and destination, and nothing outside the clip (or past the source's
// end, when the operation reads it) changes.
TEST_F(GdiRasterTableTest, BlitsCombineBitByBitForEveryOperationInsideTheClip) {
    // The destination is 29 x 21 and the source 22 x 19. The blit at 305 is 27 x 20 from source
    // (2,1), so its right columns and bottom rows reach past the source.
    constexpr int kW = 29, kH = 21, kSrcW = 22, kSrcH = 19;
    struct Form {
        const char* name;
        bool sourceMono, destMono;
    } forms[] = {{"colour to colour", false, false},
                 {"mask to colour", true, false},
                 {"colour to mask", false, true},
                 {"mask to mask", true, true}};
    const COLORREF tile[4] = {RGB(0x12, 0x34, 0x56), RGB(0xF0, 0xE0, 0x0F), RGB(0x80, 0x80, 0x80),
                              RGB(0xFF, 0x01, 0xA5)};
    uint32_t tileBits[8 * 8];
    // Spreads the four colours over the 8 x 8 tile so that neighbouring pixels differ and a wrong
    // brush offset shows.
    for (int i = 0; i < 64; ++i)
        tileBits[i] = Value(tile[(i * 7 + i / 8) % 4], false);
    HBITMAP tileBitmap = CreateBitmap(8, 8, 1, 32, tileBits);
    HBRUSH brush = CreatePatternBrush(tileBitmap);
    // The clip is the rectangle (3,2)-(26,19), minus the hole (9,6)-(17,11), plus the notch
    // (0,15)-(5,21). The notch reaches past the blit's left edge at x = 1, which the expected test
    // bounds.
    HRGN clip = CreateRectRgn(3, 2, 26, 19);
    HRGN hole = CreateRectRgn(9, 6, 17, 11);
    HRGN notch = CreateRectRgn(0, 15, 5, 21);
    CombineRgn(clip, clip, hole, RGN_DIFF);
    CombineRgn(clip, clip, notch, RGN_OR);
    // The destination's text and background colours are what a mask source turns into on a colour
    // destination.
    const COLORREF text = RGB(0x20, 0x90, 0xC0), back = RGB(0xEE, 0x11, 0x77);
    // A colour source converted to a mask gives 1 only where a pixel equals its own background
    // colour, set at 291.
    const COLORREF sourceBack = RGB(0x40, 0x40, 0x40);
    for (const Form& form : forms) {
        MemoryCanvas source(kSrcW, kSrcH, form.sourceMono);
        Noise(source, kSrcW, kSrcH, form.sourceMono, 7);
        if (!form.sourceMono) {
            // Some source pixels are the source's background, so a mask has both values.
            for (int x = 0; x < kSrcW; x += 3)
                SetPixel(source.dc(), x, x % kSrcH, sourceBack);
            SetBkColor(source.dc(), sourceBack);
        }
        // The source is read once per form; every operation draws from the same pixels.
        const std::vector<COLORREF> src = source.pixels();
        // A mono destination holds one bit per pixel, so results are compared in that bit only.
        const uint32_t mask = form.destMono ? 1u : 0xFFFFFFu;
        for (int code = 0; code < 256; ++code) {
            // The operation index goes in bits 16 to 23, where a ternary raster code keeps its
            // truth table.
            const DWORD rop = (DWORD(code) << 16) | 0x20;
            MemoryCanvas dest(kW, kH, form.destMono);
            // The seed changes with the code, so each operation meets a different destination.
            Noise(dest, kW, kH, form.destMono, 1000 + code);
            const std::vector<COLORREF> before = dest.pixels();
            SelectObject(dest.dc(), brush);
            // The brush origin (3,5) shifts the tile. This is what the px and py arithmetic at 326
            // undoes.
            SetBrushOrgEx(dest.dc(), 3, 5, nullptr);
            SelectClipRgn(dest.dc(), clip);
            SetTextColor(dest.dc(), text);
            SetBkColor(dest.dc(), back);
            ASSERT_TRUE(BitBlt(dest.dc(), 1, 1, kW - 2, kH - 1, source.dc(), 2, 1, rop));
            const std::vector<COLORREF> after = dest.pixels();
            int wrong = 0;
            // At most three mismatches are reported per operation, to keep a broken operation from
            // flooding the log.
            for (int y = 0; y < kH && wrong < 3; ++y)
                for (int x = 0; x < kW && wrong < 3; ++x) {
                    const size_t at = static_cast<size_t>(y) * kW + x;
                    // Destination (1,1) maps to source (2,1), so sx = x + 1 and sy = y.
                    const int sx = x - 1 + 2, sy = y - 1 + 1;
                    // An operation that ignores the source paints past its end.
                    const bool usesSource = ((code >> 2) ^ code) & 0x33;
                    bool drawn = x >= 1 && x < kW - 1 && y >= 1 && PtInRegion(clip, x, y) &&
                                 (!usesSource || (sx < kSrcW && sy < kSrcH));
                    // Pixels outside the drawn area must keep their value from before.
                    uint32_t expected = Value(before[at], form.destMono);
                    if (drawn) {
                        COLORREF sc = src[static_cast<size_t>(sy) * kSrcW + sx];
                        uint32_t s = 0;
                        // Same formats compare directly. On a colour destination, a white mask
                        // pixel becomes the background colour and a black one the text colour.
                        if (form.sourceMono == form.destMono)
                            s = Value(sc, form.destMono);
                        else if (form.sourceMono)
                            s = Value(sc ? back : text, false);
                        else
                            s = sc == sourceBack ? 1u : 0u;
                        // Adding 8 before the second modulo keeps the index non-negative left of
                        // and above the origin. For example, x = 1 gives (-2 + 8) % 8 = 6.
                        int px = ((x - 3) % 8 + 8) % 8, py = ((y - 5) % 8 + 8) % 8;
                        const uint32_t t = tileBits[py * 8 + px];
                        // The tile value is unpacked from 0x00RRGGBB back into a COLORREF so a
                        // mono destination can reduce it to one bit.
                        uint32_t p = Value(RGB(t >> 16, t >> 8, t), form.destMono);
                        expected = RopOf(static_cast<uint8_t>(code), p, s, expected, mask);
                    }
                    uint32_t actual = Value(after[static_cast<size_t>(y) * kW + x], form.destMono);
                    if (actual != expected) {
                        ++wrong;
                        ADD_FAILURE()
                            << form.name << ", operation " << code << " at (" << x << ", " << y
                            << "): " << std::hex << actual << " instead of " << expected;
                    }
                }
        }
    }
    DeleteObject(notch);
    DeleteObject(hole);
    DeleteObject(clip);
    DeleteObject(brush);
    DeleteObject(tileBitmap);
}

// Every ternary operation of a blit of whole rows between bitmaps of one width, which is done
// as one long span: the rows drawn take the operation's bits of pattern, source and
// destination from the source rows one higher, over more pixels than one piece of the span,
// and the rows above and below stay as they were.
TEST_F(GdiRasterTableTest, WholeRowBlitsCombineBitByBitForEveryOperation) {
    // Rows 2 through 63 of the 67-wide destination are drawn from source rows 3 through 64, inside
    // the 70-row source.
    constexpr int kW = 67, kH = 66, kSrcH = 70, kTop = 2, kRows = 62;
    // 67 x 62 = 4154 pixels, so the span is longer than 4096.
    static_assert(kW * kRows > 4096);
    struct Form {
        const char* name;
        bool sourceMono, destMono;
    } forms[] = {{"colour to colour", false, false},
                 {"mask to colour", true, false},
                 {"colour to mask", false, true},
                 {"mask to mask", true, true}};
    HBRUSH brush = CreateSolidBrush(RGB(0x35, 0xC2, 0x5E));
    const COLORREF text = RGB(0x20, 0x90, 0xC0), back = RGB(0xEE, 0x11, 0x77);
    const COLORREF sourceBack = RGB(0x40, 0x40, 0x40);
    for (const Form& form : forms) {
        MemoryCanvas source(kW, kSrcH, form.sourceMono);
        Noise(source, kW, kSrcH, form.sourceMono, 11);
        if (!form.sourceMono) {
            for (int x = 0; x < kW; x += 3)
                SetPixel(source.dc(), x, x % kSrcH, sourceBack);
            SetBkColor(source.dc(), sourceBack);
        }
        const std::vector<COLORREF> src = source.pixels();
        const uint32_t mask = form.destMono ? 1u : 0xFFFFFFu;
        // A solid brush gives the same pattern value at every pixel, so no tile offset is needed
        // here.
        const uint32_t p = Value(RGB(0x35, 0xC2, 0x5E), form.destMono);
        for (int code = 0; code < 256; ++code) {
            MemoryCanvas dest(kW, kH, form.destMono);
            Noise(dest, kW, kH, form.destMono, 3000 + code);
            const std::vector<COLORREF> before = dest.pixels();
            SelectObject(dest.dc(), brush);
            SetTextColor(dest.dc(), text);
            SetBkColor(dest.dc(), back);
            ASSERT_TRUE(BitBlt(dest.dc(), 0, kTop, kW, kRows, source.dc(), 0, kTop + 1,
                               (DWORD(code) << 16) | 0x20));
            const std::vector<COLORREF> after = dest.pixels();
            int wrong = 0;
            for (int y = 0; y < kH && wrong < 3; ++y)
                for (int x = 0; x < kW && wrong < 3; ++x) {
                    const size_t at = static_cast<size_t>(y) * kW + x;
                    uint32_t expected = Value(before[at], form.destMono);
                    // Only rows kTop to kTop + kRows - 1 change. Every column changes, because the
                    // blit spans the whole width.
                    if (y >= kTop && y < kTop + kRows) {
                        // y + 1 is the source row one higher, the offset passed to BitBlt at 383.
                        const COLORREF sc = src[static_cast<size_t>(y + 1) * kW + x];
                        uint32_t s = 0;
                        if (form.sourceMono == form.destMono)
                            s = Value(sc, form.destMono);
                        else if (form.sourceMono)
                            s = Value(sc ? back : text, false);
                        else
                            s = sc == sourceBack ? 1u : 0u;
                        expected = RopOf(static_cast<uint8_t>(code), p, s, expected, mask);
                    }
                    const uint32_t actual = Value(after[at], form.destMono);
                    if (actual != expected) {
                        ++wrong;
                        ADD_FAILURE()
                            << form.name << ", operation " << code << " at (" << x << ", " << y
                            << "): " << std::hex << actual << " instead of " << expected;
                    }
                }
        }
    }
    DeleteObject(brush);
}

// A flood fill through a maze of two colours, clipped by a region with a hole, takes
// exactly the pixels a plain search from the seed reaches: every turn back and every leak
// around a corner.
TEST_F(GdiRasterTableTest, FloodFillsTakeExactlyTheConnectedPixelsInsideTheClip) {
    // Each maze is a 57 x 41 canvas where every pixel is wall or floor.
    constexpr int kW = 57, kH = 41;
    const COLORREF wall = RGB(0, 0, 0), floor = RGB(255, 255, 255), paint = RGB(0, 200, 0);
    HRGN clip = CreateRectRgn(2, 1, 55, 40);
    HRGN hole = CreateEllipticRgn(20, 12, 36, 28);
    // The clip is the rectangle (2,1)-(55,40) minus an elliptic hole. The seed (28,5) lies above
    // the hole and inside the rectangle.
    CombineRgn(clip, clip, hole, RGN_DIFF);
    // Sparse mazes through the clip, and open ones with long runs and no clip at all.
    struct Maze {
        uint32_t open;
        bool clipped;
    };
    // Twelve seeds times two maze kinds times two fill types: 48 fills, each checked against its
    // own search.
    for (uint32_t seed = 1; seed <= 12; ++seed)
        for (const Maze maze : {Maze{62, true}, Maze{93, false}})
            for (UINT type : {FLOODFILLSURFACE, FLOODFILLBORDER}) {
                MemoryCanvas canvas(kW, kH);
                std::vector<bool> open(static_cast<size_t>(kW) * kH);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        // A pixel is open when its hash mod 100 is below maze.open. About 62
                        // percent of the sparse mazes are floor and 93 percent of the open ones.
                        open[static_cast<size_t>(y) * kW + x] =
                            Scramble(seed * 7919 + static_cast<uint32_t>(y * kW + x)) % 100 <
                            maze.open;
                        SetPixel(canvas.dc(), x, y,
                                 open[static_cast<size_t>(y) * kW + x] ? floor : wall);
                    }
                const int sx = 28, sy = 5;
                // The seed is forced open, so the fill and the search both start on floor.
                open[static_cast<size_t>(sy) * kW + sx] = true;
                SetPixel(canvas.dc(), sx, sy, floor);
                std::vector<bool> reached(open.size());
                // A depth-first search over four neighbours. It is the reference for what the fill
                // must reach, never diagonals, and, when clipped, only inside the clip.
                std::vector<POINT> todo{{sx, sy}};
                reached[static_cast<size_t>(sy) * kW + sx] = true;
                while (!todo.empty()) {
                    POINT p = todo.back();
                    todo.pop_back();
                    const POINT next[4] = {
                        {p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
                    for (POINT n : next) {
                        if (n.x < 0 || n.y < 0 || n.x >= kW || n.y >= kH)
                            continue;
                        size_t at = static_cast<size_t>(n.y) * kW + n.x;
                        if (reached[at] || !open[at] ||
                            (maze.clipped && !PtInRegion(clip, n.x, n.y)))
                            continue;
                        reached[at] = true;
                        todo.push_back(n);
                    }
                }
                // The open mazes clear the clip, so a fill there may reach any connected floor
                // pixel.
                SelectClipRgn(canvas.dc(), maze.clipped ? clip : nullptr);
                HBRUSH brush = CreateSolidBrush(paint);
                HGDIOBJ old = SelectObject(canvas.dc(), brush);
                // With only two colours on the canvas, filling over floor and filling up to wall
                // bound the same region, so both types expect the same reached set.
                ASSERT_TRUE(ExtFloodFill(canvas.dc(), sx, sy,
                                         type == FLOODFILLSURFACE ? floor : wall, type));
                SelectObject(canvas.dc(), old);
                DeleteObject(brush);
                const std::vector<COLORREF> after = canvas.pixels();
                int wrong = 0, painted = 0;
                for (size_t at = 0; at < after.size(); ++at) {
                    // The paint colour is neither wall nor floor, so a painted pixel is exactly
                    // one the fill took.
                    painted += after[at] == paint;
                    wrong += (after[at] == paint) != reached[at];
                }
                EXPECT_EQ(wrong, 0)
                    << "maze " << seed << " open " << maze.open << ", fill type " << type;
                // Makes sure the fill went past the seed itself.
                EXPECT_GT(painted, 1) << "maze " << seed;
            }
    DeleteObject(hole);
    DeleteObject(clip);
}

// Hashes every byte of every COLORREF, low byte first, with an xor-then-multiply step. A change of
// one pixel changes the result.
uint64_t Fingerprint(const std::vector<COLORREF>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (COLORREF c : pixels)
        for (int i = 0; i < 4; ++i) {
            h ^= (c >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

// A negative height asks for a character height in pixels. The escapement and orientation are set
// together, in tenths of a degree.
HFONT Font(const char16_t* face, LONG height, LONG escapement = 0, LONG weight = FW_NORMAL,
           bool underline = false, bool strike = false) {
    LOGFONTW log{};
    log.lfHeight = height;
    log.lfEscapement = log.lfOrientation = escapement;
    log.lfWeight = weight;
    log.lfUnderline = underline;
    log.lfStrikeOut = strike;
    log.lfCharSet = DEFAULT_CHARSET;
    log.lfOutPrecision = OUT_TT_PRECIS;
    // Copies up to, but not including, the terminator. lfFaceName is already zero from log{}, so a
    // face name shorter than the field stays terminated.
    for (size_t i = 0; face[i]; ++i)
        log.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&log);
}

// Draws with a font selected, then deletes it.
void WithFont(HDC dc, HFONT font, const std::function<void()>& draw) {
    // Restores the old object before DeleteObject, so the DC never holds a deleted font.
    HGDIOBJ old = SelectObject(dc, font);
    draw();
    SelectObject(dc, old);
    DeleteObject(font);
}

void WithBrush(HDC dc, HBRUSH brush, const std::function<void()>& draw) {
    // Same order as WithFont: select back, then delete.
    HGDIOBJ old = SelectObject(dc, brush);
    draw();
    SelectObject(dc, old);
    DeleteObject(brush);
}

// A ring of black with a gap, on white, for flood fills to find their way through.
void Ring(HDC dc) {
    // With the null brush the ellipse and rectangle are outlines only, in the current pen.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, 6, 4, 58, 44);
    Rectangle(dc, 20, 14, 40, 30);
    SelectObject(dc, oldBrush);
    // (31,14) is on the rectangle's top edge. Whitening it opens a gap, so a fill inside the
    // rectangle can leak out to the ring.
    SetPixel(dc, 31, 14, RGB(255, 255, 255));
}

// The caller owns the returned region. The hole is deleted once it has been subtracted.
HRGN ClipWithHole() {
    HRGN clip = CreateRectRgn(4, 3, 60, 45);
    HRGN hole = CreateEllipticRgn(24, 10, 44, 30);
    CombineRgn(clip, clip, hole, RGN_DIFF);
    DeleteObject(hole);
    return clip;
}

// A small source picture: bands of colour with a diagonal, 17 x 13.
void Picture(const MemoryCanvas& canvas) {
    // For example, (2,1) is RGB(30, 19, 40), because (2 + 1) % 3 is 0. The diagonal x == y is
    // black.
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 17; ++x)
            SetPixel(canvas.dc(), x, y,
                     x == y ? RGB(0, 0, 0) : RGB(x * 15, y * 19, (x + y) % 3 ? 200 : 40));
}

// mono selects a monochrome canvas. fingerprint is the expected Fingerprint of the 64 x 48 result.
struct Drawing {
    const char* name;
    bool mono;
    uint64_t fingerprint;
    std::function<void(HDC)> draw;
};

// The pictures the table draws were fingerprinted when it was written; a change of a single
// pixel changes a fingerprint. A failure names the drawing and prints what it now draws;
// TARN_RECORD_FINGERPRINTS=1 prints the fingerprints of a deliberate change instead.
TEST_F(GdiRasterTableTest, FillsStretchesAndTextKeepTheirPictures) {
    const std::vector<Drawing> table = {
        {"flood fill through a gap, clipped by a region with a hole", false, 0xa33e78e8eb6cecf3ull,
         [](HDC dc) {
             Ring(dc);
             HRGN clip = ClipWithHole();
             SelectClipRgn(dc, clip);
             DeleteObject(clip);
             // The fill starts in the ring's outer band at (10,22). The hole in the clip keeps the
             // fill out of part of the canvas.
             WithBrush(dc, CreateSolidBrush(RGB(0, 160, 0)),
                       [&] { ExtFloodFill(dc, 10, 22, RGB(255, 255, 255), FLOODFILLSURFACE); });
         }},
        {"border fill with a hatch, opaque then transparent", false, 0x1f637c4fc0fd0bd3ull,
         [](HDC dc) {
             Ring(dc);
             // An opaque hatch paints its gaps in the background colour. After the switch to
             // TRANSPARENT at 577, the second hatch leaves its gaps as they were.
             SetBkColor(dc, RGB(250, 240, 10));
             WithBrush(dc, CreateHatchBrush(HS_DIAGCROSS, RGB(200, 0, 0)),
                       [&] { ExtFloodFill(dc, 30, 22, RGB(0, 0, 0), FLOODFILLBORDER); });
             SetBkMode(dc, TRANSPARENT);
             WithBrush(dc, CreateHatchBrush(HS_CROSS, RGB(0, 0, 200)),
                       [&] { ExtFloodFill(dc, 1, 1, RGB(255, 255, 255), FLOODFILLSURFACE); });
         }},
        {"flood fill with a pattern brush from a moved origin", false, 0xf8f67b05f860a20dull,
         [](HDC dc) {
             Ring(dc);
             // Each row uses one byte of a WORD, which gives the 2-byte stride a 1-bit-per-pixel
             // bitmap row needs.
             const WORD rows[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
             HBITMAP tile = CreateBitmap(8, 8, 1, 1, rows);
             SetTextColor(dc, RGB(90, 0, 160));
             // A 1-bit pattern brush draws its bits in the text and background colours. The origin
             // (5,3) shifts where the tile lines up.
             SetBrushOrgEx(dc, 5, 3, nullptr);
             WithBrush(dc, CreatePatternBrush(tile),
                       [&] { ExtFloodFill(dc, 10, 22, RGB(255, 255, 255), FLOODFILLSURFACE); });
             DeleteObject(tile);
         }},
        {"flood fill on a monochrome bitmap", true, 0xebf30bba783c511eull,
         [](HDC dc) {
             Ring(dc);
             WithBrush(dc, CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0)),
                       [&] { ExtFloodFill(dc, 2, 2, RGB(255, 255, 255), FLOODFILLSURFACE); });
         }},
        {"rectangles, regions and inversions under a scaled mapping", false, 0xa7b2b1919b82e4c4ull,
         [](HDC dc) {
             // The window extent 10 maps to the viewport 15 x 12, so logical units scale by 1.5
             // across and 1.2 down from (2,1). For example, logical x 30 lands at device x 2 + 45
             // = 47.
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 10, 10, nullptr);
             SetViewportExtEx(dc, 15, 12, nullptr);
             SetViewportOrgEx(dc, 2, 1, nullptr);
             RECT r{1, 1, 30, 20};
             HBRUSH hatch = CreateHatchBrush(HS_FDIAGONAL, RGB(0, 90, 0));
             FillRect(dc, &r, hatch);
             DeleteObject(hatch);
             HRGN a = CreateEllipticRgn(5, 5, 35, 30);
             HRGN b = CreateRectRgn(20, 2, 38, 12);
             // The XOR leaves the part of each region that the other does not cover.
             CombineRgn(a, a, b, RGN_XOR);
             HBRUSH blue = CreateSolidBrush(RGB(30, 30, 220));
             FillRgn(dc, a, blue);
             DeleteObject(blue);
             // R2_XORPEN makes PaintRgn xor the brush into the pixels, and the mix mode is
             // restored right after.
             SetROP2(dc, R2_XORPEN);
             WithBrush(dc, CreateSolidBrush(RGB(0, 255, 255)), [&] { PaintRgn(dc, b); });
             SetROP2(dc, R2_COPYPEN);
             RECT inv{8, 8, 24, 26};
             InvertRect(dc, &inv);
             RECT focus{2, 22, 36, 34};
             DrawFocusRect(dc, &focus);
             RECT frame{0, 0, 40, 36};
             HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
             FrameRect(dc, &frame, red);
             DeleteObject(red);
             DeleteObject(a);
             DeleteObject(b);
         }},
        {"pattern blits of hatches and inversions through a clip", false, 0xef8b4ff26f341892ull,
         [](HDC dc) {
             HRGN clip = ClipWithHole();
             SelectClipRgn(dc, clip);
             DeleteObject(clip);
             // The hatch gaps take this background colour, since the mode is left opaque.
             SetBkColor(dc, RGB(255, 200, 0));
             WithBrush(dc, CreateHatchBrush(HS_VERTICAL, RGB(0, 0, 128)),
                       [&] { PatBlt(dc, 0, 0, 64, 30, PATCOPY); });
             WithBrush(dc, CreateSolidBrush(RGB(0, 255, 0)),
                       [&] { PatBlt(dc, 10, 10, 40, 30, PATINVERT); });
             // BLACKNESS, DSTINVERT and WHITENESS ignore the brush, so no brush is selected for
             // them.
             PatBlt(dc, 50, 0, 14, 48, BLACKNESS);
             PatBlt(dc, 30, 20, 25, 25, DSTINVERT);
             PatBlt(dc, 0, 40, 20, 8, WHITENESS);
         }},
        {"stretches: larger, smaller and mirrored, each operation", false, 0x51d1a3d321c66538ull,
         [](HDC dc) {
             MemoryCanvas source(17, 13);
             Picture(source);
             StretchBlt(dc, 0, 0, 40, 30, source.dc(), 0, 0, 17, 13, SRCCOPY);
             // A negative width mirrors the picture sideways. SRCINVERT xors it into what is
             // already there.
             StretchBlt(dc, 63, 0, -20, 25, source.dc(), 2, 1, 15, 12, SRCINVERT);
             // A negative height mirrors it top to bottom.
             StretchBlt(dc, 10, 47, 30, -15, source.dc(), 0, 0, 17, 13, SRCAND);
             // The negative source extents read backwards from the bottom-right pixel (16,12).
             StretchBlt(dc, 40, 30, 9, 7, source.dc(), 16, 12, -17, -13, SRCPAINT);
             StretchBlt(dc, 0, 30, 12, 12, source.dc(), 0, 0, 17, 13, NOTSRCCOPY);
             WithBrush(dc, CreateSolidBrush(RGB(255, 0, 0)),
                       [&] { StretchBlt(dc, 48, 30, 16, 18, source.dc(), 3, 3, 8, 9, MERGECOPY); });
         }},
        {"blits from masks and to a window's surface, and within one bitmap", false,
         0xd3c597a21d55b0e7ull,
         [](HDC dc) {
             MemoryCanvas mask(20, 16, true);
             Ring(mask.dc());
             SetTextColor(dc, RGB(120, 0, 0));
             SetBkColor(dc, RGB(200, 230, 255));
             // The mask's black and white become the DC's text and background colours on this
             // colour canvas.
             BitBlt(dc, 2, 2, 20, 16, mask.dc(), 0, 0, SRCCOPY);
             BitBlt(dc, 8, 6, 20, 16, mask.dc(), 0, 0, SRCINVERT);
             // Source and destination are the same DC, and the rectangles overlap.
             BitBlt(dc, 10, 10, 30, 20, dc, 0, 0, SRCCOPY);
             // The surface DC is created over the canvas's own bitmap, so what it draws lands on
             // the same picture that is fingerprinted.
             HBITMAP surface = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
             RECT visible{30, 20, 60, 44};
             // Every surface DC made here is released before the lambda returns.
             HDC child = platform::gdi::createSurfaceDC(surface, {26, 18}, &visible, nullptr);
             BitBlt(child, 0, 0, 30, 30, mask.dc(), 0, 0, SRCCOPY);
             RECT r{10, 10, 40, 40};
             FillRect(child, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
             platform::gdi::releaseSurfaceDC(child);
         }},
        {"a palette image stretched from its lower left", false, 0xf511798848231283ull,
         [](HDC dc) {
             struct {
                 BITMAPINFOHEADER header;
                 RGBQUAD colours[4];
             } info{};
             info.header.biSize = sizeof(BITMAPINFOHEADER);
             info.header.biWidth = 6;
             // A positive height makes the DIB bottom-up, so the source rectangle starting at row
             // 0 begins at the image's lower left.
             info.header.biHeight = 5;
             info.header.biPlanes = 1;
             info.header.biBitCount = 8;
             info.header.biCompression = BI_RGB;
             info.header.biClrUsed = 4;
             // RGBQUAD stores blue, green, red and a reserved byte, so index 0 is red and index 2
             // is blue.
             info.colours[0] = {0, 0, 255, 0};
             info.colours[1] = {0, 255, 0, 0};
             info.colours[2] = {255, 0, 0, 0};
             info.colours[3] = {40, 40, 40, 0};
             // 8-bit rows are padded to a multiple of 4 bytes, so each 6-pixel row takes 8 bytes:
             // 40 bytes for 5 rows.
             uint8_t bits[8 * 5];
             for (int i = 0; i < 40; ++i)
                 bits[i] = static_cast<uint8_t>((i * 5 + i / 8) % 4);
             // Stretches the 5 x 4 source at (1,0) to 50 x 35.
             StretchDIBits(dc, 3, 3, 50, 35, 1, 0, 5, 4, bits, reinterpret_cast<BITMAPINFO*>(&info),
                           DIB_RGB_COLORS, SRCCOPY);
         }},
        {"text of several sizes and weights, left, centred and right", false, 0x64364668c6a0ae3bull,
         [](HDC dc) {
             SetBkMode(dc, TRANSPARENT);
             WithFont(dc, Font(u"DejaVu Sans", -11), [&] {
                 TextOutW(dc, 1, 0, u"Quick brown fox", 15);
                 // With TA_CENTER | TA_BASELINE, the point (32,24) is the middle of the baseline.
                 SetTextAlign(dc, TA_CENTER | TA_BASELINE);
                 SetTextColor(dc, RGB(200, 0, 0));
                 TextOutW(dc, 32, 24, u"Jumps", 5);
             });
             WithFont(dc, Font(u"DejaVu Serif", -17, 0, FW_BOLD), [&] {
                 // TA_RIGHT | TA_BOTTOM puts the text's bottom-right corner at (63,47).
                 SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
                 SetTextColor(dc, RGB(0, 0, 160));
                 TextOutW(dc, 63, 47, u"Lazy dog", 8);
             });
             WithFont(dc, Font(u"DejaVu Sans", -11), [&] {
                 SetTextAlign(dc, TA_LEFT | TA_TOP);
                 SetTextColor(dc, RGB(0, 120, 0));
                 TextOutW(dc, 2, 30, u"Fox fox", 7);
             });
         }},
        {"text turned, underlined and struck out, on an opaque background", false,
         0x3b2a213db367340eull,
         [](HDC dc) {
             SetBkColor(dc, RGB(255, 255, 160));
             // An escapement of 300 turns "DRAFT" 30 degrees. The mode is still opaque, so its
             // background box is painted.
             WithFont(dc, Font(u"DejaVu Sans", -14, 300),
                      [&] { TextOutW(dc, 4, 44, u"DRAFT", 5); });
             SetBkMode(dc, TRANSPARENT);
             SetTextColor(dc, RGB(255, 100, 100));
             // 900 stands the text upright.
             WithFont(dc, Font(u"DejaVu Sans", -20, 900, FW_BOLD),
                      [&] { TextOutW(dc, 44, 47, u"Copy", 4); });
             SetTextColor(dc, RGB(0, 0, 0));
             // The last two arguments set underline and strike-out.
             WithFont(dc, Font(u"DejaVu Serif", -12, 0, FW_NORMAL, true, true),
                      [&] { TextOutW(dc, 2, 2, u"Marked", 6); });
         }},
        {"text clipped by its rectangle and by a region, with advances and glyph indices", false,
         0x163d46464a2f8a3eull,
         [](HDC dc) {
             HRGN clip = ClipWithHole();
             SelectClipRgn(dc, clip);
             DeleteObject(clip);
             SetBkColor(dc, RGB(180, 220, 255));
             WithFont(dc, Font(u"DejaVu Sans Mono", -16), [&] {
                 RECT r{6, 8, 50, 22};
                 // ETO_OPAQUE fills r with the background colour. ETO_CLIPPED cuts the text to r
                 // as well as to the clip region.
                 ExtTextOutW(dc, 2, 6, ETO_OPAQUE | ETO_CLIPPED, &r, u"Clipped text", 12, nullptr);
                 const INT dx[6] = {9, 11, 7, 12, 8, 10};
                 SetBkMode(dc, TRANSPARENT);
                 // dx gives each character's advance in place of the font's own.
                 ExtTextOutW(dc, 3, 26, 0, nullptr, u"spaced", 6, dx);
                 const WCHAR glyphs[3] = {36, 37, 38};
                 // ETO_GLYPH_INDEX makes these values glyph indices in the font, not characters.
                 ExtTextOutW(dc, 40, 30, ETO_GLYPH_INDEX, nullptr, glyphs, 3, nullptr);
             });
         }},
        {"text at half a pixel's steps under a scaled mapping, and on a mask", true,
         0xcb1ce5715d4c8f2eull,
         [](HDC dc) {
             // Window 4 to viewport 3 scales logical units by 0.75. Steps of 21 and 15 then land
             // at fractional pixels. For example, i = 1 starts at x = 23 logical, which is 17.25
             // pixels.
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 4, 4, nullptr);
             SetViewportExtEx(dc, 3, 3, nullptr);
             SetBkMode(dc, TRANSPARENT);
             WithFont(dc, Font(u"DejaVu Sans", -16), [&] {
                 for (int i = 0; i < 4; ++i)
                     TextOutW(dc, 2 + i * 21, 2 + i * 15, u"a1", 2);
             });
             // Adds 3 logical units between characters for the following TextOutW.
             SetTextCharacterExtra(dc, 3);
             WithFont(dc, Font(u"DejaVu Sans", -24), [&] { TextOutW(dc, 30, 4, u"ij", 2); });
         }},
    };
    // Any value of the variable, even "0", turns recording on. Recorded drawings print their
    // fingerprint and skip the comparison.
    bool record = std::getenv("TARN_RECORD_FINGERPRINTS") != nullptr;
    for (const Drawing& d : table) {
        MemoryCanvas canvas(64, 48, d.mono);
        d.draw(canvas.dc());
        uint64_t actual = Fingerprint(canvas.pixels());
        if (record) {
            std::printf("%s: 0x%016llxull\n", d.name, static_cast<unsigned long long>(actual));
            continue;
        }
        // On a mismatch, the message prints the drawing as it now is.
        EXPECT_EQ(actual, d.fingerprint)
            << d.name << " now draws:\n"
            << canvas.picture(d.mono ? RGB(0, 0, 0) : RGB(255, 255, 255), 64, 48);
    }
}

// Glyphs drawn again come from memory; what varies the pixels of a glyph (the face, size,
// width, turn, weight, slant, the mapping and where the pen stands within a pixel) must
// keep apart what it draws. Each line is drawn alone on a fresh machine, then all of them
// one after the other, last first, and each must match.
TEST_F(GdiRasterTableTest, TextDrawnAgainMatchesTextDrawnAfresh) {
    struct Variant {
        const char* name;
        LONG height, width, escapement, weight;
        bool italic;
        // The viewport extent over a window of 4. Scale 3 draws x = 3 at 2.25 pixels, where the
        // plain variant draws x = 2 at 2.
        int scale; // logical units per 4 pixels
        int x;
    } variants[] = {
        {"plain", -15, 0, 0, FW_NORMAL, false, 4, 2},
        {"moved by a third of a pixel", -15, 0, 0, FW_NORMAL, false, 3, 3},
        {"one pixel larger", -16, 0, 0, FW_NORMAL, false, 4, 2},
        {"narrowed", -15, 5, 0, FW_NORMAL, false, 4, 2},
        {"turned a little", -15, 0, 50, FW_NORMAL, false, 4, 2},
        {"turned upright", -15, 0, 900, FW_NORMAL, false, 4, 2},
        {"bold", -15, 0, 0, FW_BOLD, false, 4, 2},
        {"slanted", -15, 0, 0, FW_NORMAL, true, 4, 2},
    };
    auto draw = [](const Variant& v) {
        MemoryCanvas canvas(60, 40);
        SetMapMode(canvas.dc(), MM_ANISOTROPIC);
        SetWindowExtEx(canvas.dc(), 4, 4, nullptr);
        SetViewportExtEx(canvas.dc(), v.scale, v.scale, nullptr);
        LOGFONTW log{};
        log.lfHeight = v.height;
        log.lfWidth = v.width;
        log.lfEscapement = log.lfOrientation = v.escapement;
        log.lfWeight = v.weight;
        log.lfItalic = v.italic;
        const char16_t face[] = u"DejaVu Sans";
        std::copy(std::begin(face), std::end(face), log.lfFaceName);
        WithFont(canvas.dc(), CreateFontIndirectW(&log), [&] {
            // Two lines of the same text are drawn, the second one logical unit further right.
            for (int line = 0; line < 2; ++line)
                TextOutW(canvas.dc(), v.x + line, 18 + line * 17, u"Rag", 3);
        });
        return canvas.pixels();
    };
    std::vector<std::vector<COLORREF>> afresh;
    for (const Variant& v : variants) {
        // A reset before each variant means its pixels come from a store with no glyphs drawn
        // before.
        machine::reset();
        afresh.push_back(draw(v));
        // More than 40 pixels must be black. Otherwise a variant that draws nothing would match
        // itself.
        EXPECT_GT(std::count(afresh.back().begin(), afresh.back().end(), COLORREF{0}), 40)
            << v.name << " draws the text";
    }
    // A single reset here, so each draw in the loop below can reuse glyphs stored by the draws
    // before it.
    machine::reset();
    // Goes from the last variant to the first, so the plain text is drawn after every other
    // variant has stored its glyphs.
    for (size_t i = std::size(variants); i-- > 0;)
        EXPECT_TRUE(draw(variants[i]) == afresh[i]) << variants[i].name << " drawn again differs";
    // Each variant must draw pixels that differ from the plain text, or a shared cache entry could
    // go unnoticed.
    for (size_t i = 1; i < afresh.size(); ++i)
        EXPECT_NE(afresh[i], afresh[0]) << variants[i].name << " differs from the plain text";
}

} // namespace
