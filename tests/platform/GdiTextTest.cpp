/*
 * Tests of the text side of the graphics layer: how fonts are created and measured, where and how
 * text is drawn, clipping, family enumeration as font files come and go, and raw font tables and
 * glyph outlines. Each test selects a font into a MemoryCanvas context, measures or draws, then
 * checks the bitmap through pixels, at or ink. Before deleting its fonts, each test selects the
 * stock system font or the previous object back, so a deleted font is never left selected.
 */
#include "platform/store/Machine.h"
#include "tests/platform/GdiTestSupport.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

class GdiTextTest : public ::testing::Test {
protected:
    // Runs before every test, so each test starts from machine::reset's state rather than from
    // what an earlier one left, such as the font directories that the enumeration test changes.
    void SetUp() override { machine::reset(); }

    // Escapement and orientation are set together, so the glyphs turn with the baseline. A
    // negative height asks for the em size and a positive one for the cell height, as the first
    // test checks.
    static HFONT font(const char16_t* face, LONG height, LONG escapement = 0,
                      LONG weight = FW_NORMAL) {
        LOGFONTW log{};
        log.lfHeight = height;
        log.lfEscapement = log.lfOrientation = escapement;
        log.lfWeight = weight;
        log.lfCharSet = DEFAULT_CHARSET;
        log.lfOutPrecision = OUT_TT_PRECIS;
        // Copies up to the terminator without a bound, so face must be shorter than LF_FACESIZE;
        // the zeroed LOGFONTW supplies the terminating null.
        for (size_t i = 0; face[i]; ++i)
            log.lfFaceName[i] = face[i];
        return CreateFontIndirectW(&log);
    }
};

TEST_F(GdiTextTest, ExtentsAddUpAndFollowTheCharacterExtra) {
    MemoryCanvas canvas(10, 10);
    HFONT arial = font(u"Arial", -20);
    SelectObject(canvas.dc(), arial);
    SIZE a{}, b{}, ab{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), u"W", 1, &a));
    GetTextExtentPoint32W(canvas.dc(), u"i", 1, &b);
    GetTextExtentPoint32W(canvas.dc(), u"Wi", 2, &ab);
    EXPECT_GT(a.cx, b.cx);
    EXPECT_EQ(ab.cx, a.cx + b.cx);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
    EXPECT_EQ(ab.cy, tm.tmHeight);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20) << "a negative height is the em";
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    // The extra spacing is added after each character, so the two characters of "Wi" gain 2 × 3 =
    // 6 units.
    SetTextCharacterExtra(canvas.dc(), 3);
    SIZE extra{};
    GetTextExtentPoint32W(canvas.dc(), u"Wi", 2, &extra);
    EXPECT_EQ(extra.cx, ab.cx + 6);
    SetTextCharacterExtra(canvas.dc(), 0);
    // A positive height is the cell.
    HFONT cell = font(u"Arial", 20);
    SelectObject(canvas.dc(), cell);
    GetTextMetricsW(canvas.dc(), &tm);
    EXPECT_NEAR(tm.tmHeight, 20, 1);
    // Logical units scale with the mapping: half the pixels are the same font at half size.
    HFONT small = font(u"Arial", -10);
    SelectObject(canvas.dc(), small);
    SIZE device{};
    GetTextExtentPoint32W(canvas.dc(), u"Wi", 2, &device);
    // A 2 by 2 window on a 1 by 1 viewport makes one device pixel per two logical units. The
    // 20-unit Arial is then 10 pixels, the same as small. Extents come back in logical units, so
    // they are twice small's pixel extent.
    SetMapMode(canvas.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(canvas.dc(), 2, 2, nullptr);
    SetViewportExtEx(canvas.dc(), 1, 1, nullptr);
    SelectObject(canvas.dc(), arial);
    SIZE half{};
    GetTextExtentPoint32W(canvas.dc(), u"Wi", 2, &half);
    EXPECT_EQ(half.cx, 2 * device.cx);
    WCHAR face[LF_FACESIZE];
    // The count includes the terminating null: five letters of "Arial" plus one.
    EXPECT_EQ(GetTextFaceW(canvas.dc(), LF_FACESIZE, face), 6);
    EXPECT_EQ(std::u16string(face), u"Arial");
    SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(arial);
    DeleteObject(cell);
    DeleteObject(small);
}

// The dialogs' templates were laid out for the system's 8-point dialog font: 13-pixel cells
// whose average character makes dialog base units of 6 by 13. Its raster sizes are drawn
// from its strikes; bold is overstruck one pixel wider; a size or an angle the strikes do
// not serve is drawn in outlines.
TEST_F(GdiTextTest, TheDialogFontHasTheMetricsTheTemplatesWereLaidOutFor) {
    MemoryCanvas canvas(10, 10);
    const std::u16string word = u"Нестандартное";
    const std::u16string letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    struct Case {
        const char16_t* face;
        LONG height, weight;
        LONG cell, ascent, leading, average, wordWidth;
    };
    // Each row gives the face, height and weight asked for, then the expected cell, ascent,
    // internal leading, average width and width of the 13-letter word. A cell height of 13 gives
    // the same font as an em of -11, because 13 − 2 = 11. Bold adds one pixel to each of the 13
    // letters.
    const Case cases[] = {
        {u"MS Shell Dlg", -11, FW_NORMAL, 13, 11, 2, 5, 78},
        {u"MS Sans Serif", 13, FW_NORMAL, 13, 11, 2, 5, 78},
        {u"Microsoft Sans Serif", -11, FW_BOLD, 13, 11, 2, 6, 78 + 13},
        {u"MS Shell Dlg", -13, FW_NORMAL, 16, 13, 3, 6, 103},
        {u"MS Shell Dlg", -16, FW_NORMAL, 20, 16, 4, 7, 121},
    };
    for (const Case& c : cases) {
        HFONT f = font(c.face, c.height, 0, c.weight);
        HGDIOBJ previous = SelectObject(canvas.dc(), f);
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
        SIZE size{};
        GetTextExtentPoint32W(canvas.dc(), word.data(), int(word.size()), &size);
        const std::string label = std::to_string(c.height) + "/" + std::to_string(c.weight);
        EXPECT_EQ(tm.tmHeight, c.cell) << label;
        EXPECT_EQ(tm.tmAscent, c.ascent) << label;
        EXPECT_EQ(tm.tmInternalLeading, c.leading) << label;
        EXPECT_EQ(tm.tmAveCharWidth, c.average) << label;
        EXPECT_EQ(size.cx, c.wordWidth) << label;
        // Only the normal-weight 8-point case is the font the dialog templates assume.
        if (c.height == -11 && c.weight == FW_NORMAL) {
            // Dialog base units as the system takes them from a dialog's font.
            GetTextExtentPoint32W(canvas.dc(), letters.data(), int(letters.size()), &size);
            // size.cx / 26 is twice the average width of the 52 letters, and adding 1 before
            // halving rounds it. For example, 300 / 26 = 11, then (11 + 1) / 2 = 6.
            EXPECT_EQ((size.cx / 26 + 1) / 2, 6);
            EXPECT_EQ(tm.tmHeight, 13);
        }
        SelectObject(canvas.dc(), previous);
        DeleteObject(f);
    }
    // Two requests the strikes do not serve: a 40-pixel em upright, and the 11-pixel em turned 90
    // degrees. The em still matches, but the word no longer has the strike's width of 78.
    for (LONG escapement : {0, 900}) {
        HFONT large = font(u"MS Shell Dlg", escapement ? -11 : -40, escapement);
        SelectObject(canvas.dc(), large);
        TEXTMETRICW tm{};
        GetTextMetricsW(canvas.dc(), &tm);
        SIZE size{};
        GetTextExtentPoint32W(canvas.dc(), word.data(), int(word.size()), &size);
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, escapement ? 11 : 40);
        EXPECT_NE(size.cx, 78) << "outlines, not the strike";
        SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
        DeleteObject(large);
    }
}

TEST_F(GdiTextTest, TextIsDrawnAtItsAlignmentAndIdenticallyEachTime) {
    MemoryCanvas first(200, 60), second(200, 60);
    HFONT arial = font(u"Arial", -24);
    // The same text is drawn into two fresh canvases. Equal pixels show that drawing gives the
    // same result each time, and every pixel is pure black or white.
    for (MemoryCanvas* c : {&first, &second}) {
        SelectObject(c->dc(), arial);
        SetBkMode(c->dc(), TRANSPARENT);
        ASSERT_TRUE(TextOutW(c->dc(), 10, 10, u"Образец", 7));
    }
    EXPECT_EQ(first.pixels(), second.pixels());
    for (COLORREF pixel : first.pixels())
        ASSERT_TRUE(pixel == RGB(0, 0, 0) || pixel == RGB(255, 255, 255))
            << std::hex << pixel << ": glyph edges are not blended";
    RECT box;
    ASSERT_GT(first.ink(&box), 50);
    SIZE extent;
    GetTextExtentPoint32W(first.dc(), u"Образец", 7, &extent);
    TEXTMETRICW tm;
    GetTextMetricsW(first.dc(), &tm);
    EXPECT_GE(box.left, 10);
    // The one extra column allows for ink one pixel past the advance width.
    EXPECT_LE(box.right, 10 + extent.cx + 1);
    EXPECT_GE(box.top, 10);
    EXPECT_LE(box.bottom, 10 + tm.tmHeight);
    // Right and baseline alignment put the text's end and baseline at the point.
    PatBlt(second.dc(), 0, 0, 200, 60, WHITENESS);
    // With these flags, the point (190, 40) is the end of the text and its baseline. The box's
    // exclusive bottom of 40 puts the lowest ink row at 39, just above the baseline.
    SetTextAlign(second.dc(), TA_RIGHT | TA_BASELINE);
    TextOutW(second.dc(), 190, 40, u"ОБРАЗ", 5);
    RECT right;
    second.ink(&right);
    EXPECT_LE(right.right, 191);
    EXPECT_GE(right.right, 185);
    EXPECT_EQ(right.bottom, 40) << "no descender in the word";
    SelectObject(first.dc(), GetStockObject(SYSTEM_FONT));
    SelectObject(second.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(arial);
}

// The centring that the watermark uses: the top-left point moved back by half the extent
// along the turned baseline and across it.
TEST_F(GdiTextTest, RotatedTextLandsWhereItsExtentSays) {
    const int width = 400, height = 300;
    for (int degrees : {0, 30, 90, 333}) {
        MemoryCanvas page(width, height);
        HFONT turned = font(u"Arial", -40, degrees * 10, FW_BOLD);
        HGDIOBJ old = SelectObject(page.dc(), turned);
        SetBkMode(page.dc(), TRANSPARENT);
        SetTextColor(page.dc(), RGB(200, 0, 0));
        SIZE extent;
        GetTextExtentPoint32W(page.dc(), u"SAMPLE", 6, &extent);
        // Escapement turns counterclockwise on a y-down page. The baseline runs along (cos a, −sin
        // a) and "down" across it runs along (sin a, cos a). Moving the centre back by w along the
        // first and by h along the second gives the start point. At 0 degrees this is (200 − w,
        // 150 − h). At 90 degrees it is (200 − h, 150 + w), and the text runs upward.
        double a = degrees * 3.14159265358979323846 / 180;
        double w = extent.cx / 2.0, h = extent.cy / 2.0;
        int x = static_cast<int>(width / 2 - h * std::sin(a) - w * std::cos(a));
        int y = static_cast<int>(height / 2 + w * std::sin(a) - h * std::cos(a));
        ASSERT_TRUE(ExtTextOutW(page.dc(), x, y, 0, nullptr, u"SAMPLE", 6, nullptr));
        RECT box;
        ASSERT_GT(page.ink(&box), 100) << degrees;
        EXPECT_NEAR((box.left + box.right) / 2.0, width / 2.0, 4) << degrees;
        EXPECT_NEAR((box.top + box.bottom) / 2.0, height / 2.0, 6) << degrees;
        // The ink's extent along each axis is the turned extent's.
        double spanX = std::fabs(extent.cx * std::cos(a)) + std::fabs(extent.cy * std::sin(a));
        EXPECT_LE(box.right - box.left, spanX + 2) << degrees;
        SelectObject(page.dc(), old);
        DeleteObject(turned);
    }
}

TEST_F(GdiTextTest, ClippedTextStaysInsideItsRectangle) {
    MemoryCanvas canvas(200, 60);
    HFONT arial = font(u"Arial", -30);
    SelectObject(canvas.dc(), arial);
    SetBkColor(canvas.dc(), RGB(0, 0, 255));
    RECT clip{20, 10, 60, 40};
    // ETO_OPAQUE fills the clip rectangle with the blue background, and ETO_CLIPPED keeps the
    // glyphs inside it. The ink box therefore equals the rectangle exactly, even though the text
    // starts at x = 10, left of it.
    ASSERT_TRUE(
        ExtTextOutW(canvas.dc(), 10, 5, ETO_CLIPPED | ETO_OPAQUE, &clip, u"Clipped", 7, nullptr));
    RECT box;
    canvas.ink(&box);
    EXPECT_EQ(box.left, 20);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 60);
    EXPECT_EQ(box.bottom, 40);
    EXPECT_EQ(canvas.at(59, 39), RGB(0, 0, 255)) << "the opaque rectangle";
    // Advances of the caller's choosing.
    PatBlt(canvas.dc(), 0, 0, 200, 60, WHITENESS);
    SetBkMode(canvas.dc(), TRANSPARENT);
    // Each character advances 50 units whatever its own width, so the second "l" lands 50 units
    // right of the first.
    const INT dx[] = {50, 50};
    ExtTextOutW(canvas.dc(), 0, 0, 0, nullptr, u"ll", 2, dx);
    canvas.ink(&box);
    EXPECT_GE(box.right - box.left, 50);
    SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(arial);
}

// Stores "face/style" for each TrueType family. The ENUMLOGFONTW and NEWTEXTMETRICW casts rely on
// the entry being TrueType. Returning 0 ends the enumeration, so a non-TrueType entry or one with
// a zero em size stops the listing and makes EnumFontFamiliesW return 0.
int CALLBACK collect(const LOGFONTW* log, const TEXTMETRICW* metrics, DWORD type, LPARAM data) {
    auto* names = reinterpret_cast<std::vector<std::u16string>*>(data);
    auto* full = reinterpret_cast<const ENUMLOGFONTW*>(log);
    auto* ntm = reinterpret_cast<const NEWTEXTMETRICW*>(metrics);
    if (type != TRUETYPE_FONTTYPE || ntm->ntmSizeEM == 0)
        return 0;
    names->push_back(std::u16string(log->lfFaceName) + u"/" + full->elfStyle);
    return 1;
}

// Counts its calls and returns 0, so the enumeration ends after the first family and returns 0.
int CALLBACK stopAtOnce(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) {
    ++*reinterpret_cast<int*>(data);
    return 0;
}

TEST_F(GdiTextTest, EnumerationReportsTheTrueTypeFamiliesAndFontsAddedLater) {
    HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    std::vector<std::u16string> names;
    // A null family lists one entry per family, in this order, and the result 1 is the last
    // callback's value. With a name, all styles of that family are listed, and the name matches
    // regardless of case.
    EXPECT_EQ(EnumFontFamiliesW(screen, nullptr, collect, reinterpret_cast<LPARAM>(&names)), 1);
    EXPECT_EQ(names,
              (std::vector<std::u16string>{u"Arial/Regular", u"Courier New/Regular",
                                           u"DejaVu Sans/Regular", u"DejaVu Sans Mono/Regular",
                                           u"DejaVu Serif/Regular", u"Times New Roman/Regular"}));
    names.clear();
    EnumFontFamiliesW(screen, u"arial", collect, reinterpret_cast<LPARAM>(&names));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Arial/Regular", u"Arial/Bold"}));
    int calls = 0;
    EXPECT_EQ(EnumFontFamiliesW(screen, nullptr, stopAtOnce, reinterpret_cast<LPARAM>(&calls)), 0);
    EXPECT_EQ(calls, 1);

    // With no font directory there are no families, until a font file is added.
    TempDir dir;
    machine::setFontDirectories({dir.path()});
    names.clear();
    // The directory is empty, so the callback never runs and the result is 0.
    EXPECT_EQ(EnumFontFamiliesW(screen, nullptr, collect, reinterpret_cast<LPARAM>(&names)), 0);
    EXPECT_TRUE(names.empty());
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                               dir.file("Added.ttf"));
    std::string file = dir.file("Added.ttf");
    // Widens each byte on its own, which holds only for ASCII paths.
    std::u16string added(file.begin(), file.end());
    EXPECT_EQ(AddFontResourceExW(added.c_str(), FR_PRIVATE, nullptr), 1);
    EnumFontFamiliesW(screen, nullptr, collect, reinterpret_cast<LPARAM>(&names));
    // The family comes from the file's contents, not from its name "Added.ttf".
    EXPECT_EQ(names, std::vector<std::u16string>{u"DejaVu Serif/Regular"});
    // Any face name is drawn with the fonts there are.
    MemoryCanvas canvas(60, 30);
    // The only font available serves a request for Arial. Once it is removed, measuring fails.
    HFONT any = font(u"Arial", -16);
    SelectObject(canvas.dc(), any);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(canvas.dc(), u"x", 1, &size));
    EXPECT_GT(size.cx, 0);
    EXPECT_TRUE(RemoveFontResourceExW(added.c_str(), FR_PRIVATE, nullptr));
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc(), u"x", 1, &size)) << "no font at all";
    SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(any);
    DeleteDC(screen);
}

TEST_F(GdiTextTest, FontTablesAndGlyphOutlinesComeFromTheSelectedFont) {
    MemoryCanvas canvas(10, 10);
    HFONT arial = font(u"Arial", -64);
    SelectObject(canvas.dc(), arial);
    // The first character of a table tag goes in the low byte.
    const DWORD head = 'h' | ('e' << 8) | ('a' << 16) | ('d' << 24);
    DWORD length = GetFontData(canvas.dc(), head, 0, nullptr, 0);
    // The head table has a fixed length of 54 bytes. The check at offset 12 reads its big-endian
    // magic number.
    ASSERT_EQ(length, 54u);
    uint8_t table[54];
    ASSERT_EQ(GetFontData(canvas.dc(), head, 0, table, sizeof(table)), 54u);
    EXPECT_EQ((table[12] << 24) | (table[13] << 16) | (table[14] << 8) | table[15], 0x5F0F3CF5);
    // Table 0 asks for the whole file, so an Arial request here is served from the DejaVu Sans
    // file.
    DWORD whole = GetFontData(canvas.dc(), 0, 0, nullptr, 0);
    EXPECT_EQ(whole, std::filesystem::file_size("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    EXPECT_EQ(GetFontData(canvas.dc(), 'z' | ('z' << 8) | ('z' << 16) | ('z' << 24), 0, nullptr, 0),
              GDI_ERROR);

    // Each FIXED value is {fraction, whole}, so {0, 1} is 1.0 and this matrix is the identity.
    MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    // A zero size with a null buffer returns the number of bytes the outline needs.
    DWORD size = GetGlyphOutlineW(canvas.dc(), u'O', GGO_NATIVE, &gm, 0, nullptr, &identity);
    ASSERT_NE(size, GDI_ERROR);
    ASSERT_GT(size, sizeof(TTPOLYGONHEADER));
    std::vector<uint8_t> outline(size);
    ASSERT_EQ(GetGlyphOutlineW(canvas.dc(), u'O', GGO_NATIVE, &gm, size, outline.data(), &identity),
              size);
    // "O" is two closed contours of quadratic splines, each header counting its bytes.
    int contours = 0;
    bool curves = false;
    // Each header's cb counts the header and its curves. Each curve is a 4-byte wType and cpfx
    // pair followed by cpfx points, which is why only 4 bytes are copied.
    for (size_t at = 0; at < outline.size(); ++contours) {
        TTPOLYGONHEADER h;
        std::memcpy(&h, outline.data() + at, sizeof(h));
        EXPECT_EQ(h.dwType, static_cast<DWORD>(TT_POLYGON_TYPE));
        for (size_t c = at + sizeof(h); c < at + h.cb;) {
            TTPOLYCURVE curve;
            std::memcpy(&curve, outline.data() + c, 4);
            curves |= curve.wType == TT_PRIM_QSPLINE;
            c += 4 + curve.cpfx * sizeof(POINTFX);
        }
        at += h.cb;
    }
    EXPECT_EQ(contours, 2);
    EXPECT_TRUE(curves);
    EXPECT_GT(gm.gmBlackBoxY, 40u);
    EXPECT_GT(gm.gmCellIncX, 30);
    DWORD bitmapSize = GetGlyphOutlineW(canvas.dc(), u'O', GGO_BITMAP, &gm, 0, nullptr, &identity);
    // Bitmap rows are padded to 32 bits. A black box 45 pixels wide, for example, takes (45 + 31)
    // / 32 = 2 words, or 8 bytes per row.
    EXPECT_EQ(bitmapSize, ((gm.gmBlackBoxX + 31) / 32) * 4 * gm.gmBlackBoxY);
    // Without a transform matrix the call fails.
    EXPECT_EQ(GetGlyphOutlineW(canvas.dc(), u'O', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
    SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(arial);
}

} // namespace
