// Fonts and text: logical fonts, extents and metrics, drawing (aliased glyphs from
// FreeType, turned by the font's escapement), the enumeration of families, glyph outlines
// and font tables.
#include "platform/gdi/FontCatalog.h"
#include "platform/gdi/Raster.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/kernel/WinPath.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

using namespace platform::gdi;

namespace {

// When the DC's font cannot be realized, the last error is ERROR_FILE_NOT_FOUND and callers return
// their own failure value.
bool realize(const DeviceContext& dc, RealizedFont& font) {
    if (realizeFont(dc, font))
        return true;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

// A null text gives an empty view whatever the count.
std::u16string_view textOf(LPCWSTR text, size_t count) {
    return text ? std::u16string_view(text, count) : std::u16string_view();
}

// Advances of the characters in device pixels, with the character extra, or from the
// caller's advances (logical units).
std::vector<double> advancesOf(const DeviceContext& dc, RealizedFont& font,
                               std::u16string_view text, const INT* dx, bool glyphs) {
    std::vector<double> out;
    double extra = dc.state.charExtra * transformOf(dc).sx;
    for (size_t i = 0; i < text.size(); ++i)
        out.push_back(dx ? scaleX(dc, dx[i]) : font.advance(text[i], glyphs) + extra);
    return out;
}

void fillMetrics(const RealizedFont& font, const DeviceContext* dc, TEXTMETRICW& tm) {
    // The realized font's metrics are device pixels; dividing by the absolute scales gives logical
    // units. Without a DC, as for enumeration, the scales are 1 and the resolution 96.
    double sy = dc ? std::fabs(transformOf(*dc).sy) : 1,
           sx = dc ? std::fabs(transformOf(*dc).sx) : 1;
    auto ly = [&](int v) { return static_cast<LONG>(std::lround(v / sy)); };
    auto lx = [&](int v) { return static_cast<LONG>(std::lround(v / sx)); };
    tm.tmHeight = ly(font.ascent + font.descent);
    tm.tmAscent = ly(font.ascent);
    tm.tmDescent = ly(font.descent);
    tm.tmInternalLeading = ly(font.internalLeading);
    tm.tmExternalLeading = ly(font.externalLeading);
    tm.tmAveCharWidth = lx(font.averageWidth);
    tm.tmMaxCharWidth = lx(font.maximumWidth);
    tm.tmWeight = font.log.lfWeight ? font.log.lfWeight : FW_NORMAL;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = dc ? dc->logPixelsX : 96;
    tm.tmDigitizedAspectY = dc ? dc->logPixelsY : 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = font.log.lfItalic ? 1 : 0;
    tm.tmUnderlined = font.log.lfUnderline ? 1 : 0;
    tm.tmStruckOut = font.log.lfStrikeOut ? 1 : 0;
    // The high four bits carry the family; TMPF_FIXED_PITCH is set exactly when the font is not
    // fixed pitch.
    BYTE family = font.log.lfPitchAndFamily & 0xF0;
    tm.tmPitchAndFamily = static_cast<BYTE>(family | TMPF_TRUETYPE | TMPF_VECTOR |
                                            (font.fixedPitch ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = font.log.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : font.log.lfCharSet;
}

// Paints a polygon in the text colour (underline and strike-out bars, turned with the
// text).
void bar(DeviceContext& dc, const Region& clip, PointD origin, PointD dir, PointD down,
         double width, double offset, double thickness, uint32_t pixel) {
    // a is the origin moved down by offset and b is a moved width along dir; c and d drop b and a
    // by thickness, giving a rectangle turned with the text, since placeText gives perpendicular
    // unit vectors.
    PointD a{origin.x + down.x * offset, origin.y + down.y * offset};
    PointD b{a.x + dir.x * width, a.y + dir.y * width};
    PointD c{b.x + down.x * thickness, b.y + down.y * thickness};
    PointD d{a.x + down.x * thickness, a.y + down.y * thickness};
    paintRegion(dc, Region::polygon({{a, b, c, d}}, ALTERNATE), Paint::solid(pixel), R2_COPYPEN,
                clip);
}

// Sets the glyph's pixels that the clip leaves in, a clip span at a time.
void layGlyph(Bitmap& bmp, const Region& clip, const GlyphImage& image, int left, int top,
              uint32_t ink) {
    // Glyph rows hold one bit per pixel, most significant bit first, pitch bytes apart. Only
    // columns inside both a clip span and the glyph are tested, so nothing outside the clip is
    // written.
    for (int row = 0; row < image.rows; ++row) {
        const unsigned char* line = image.bits.data() + static_cast<ptrdiff_t>(row) * image.pitch;
        const int py = top + row;
        const std::vector<int>* spans = clip.row(py);
        if (!spans)
            continue;
        for (size_t s = 0; s < spans->size(); s += 2) {
            const int from = std::max((*spans)[s], left);
            const int to = std::min((*spans)[s + 1], left + image.width);
            for (int px = from; px < to; ++px) {
                const int col = px - left;
                // Column 10, for example, tests byte 1 with mask 0x80 >> 2.
                if (line[col / 8] & (0x80 >> (col % 8)))
                    bmp.at(px, py) = ink;
            }
        }
    }
}

// Where a line of text lies on the surface: its reference point, the direction it runs and
// the one down from it (turned by the escapement), and where its first character's origin
// on the baseline is, as the alignment places it.
struct TextPlacement {
    PointD ref, dir, down, origin;
};

TextPlacement placeText(const DeviceContext& dc, const RealizedFont& font, int x, int y,
                        double width) {
    UINT align = dc.state.textAlign;
    // With TA_UPDATECP the DC's current position replaces x and y.
    POINT logical = (align & TA_UPDATECP) ? dc.state.position : POINT{x, y};
    TextPlacement at;
    at.ref = transformOf(dc).apply(logical.x, logical.y);
    // The baseline direction in device space with y down: a positive angle turns the text
    // counterclockwise on screen, and down is dir turned a quarter clockwise.
    at.dir = {std::cos(font.angle), -std::sin(font.angle)};
    at.down = {std::sin(font.angle), std::cos(font.angle)};
    double shift = 0;
    // TA_CENTER and TA_BASELINE are compared as whole values first because they share bits with
    // TA_RIGHT and TA_BOTTOM.
    if ((align & TA_CENTER) == TA_CENTER)
        shift = -width / 2;
    else if (align & TA_RIGHT)
        shift = -width;
    double drop = 0;
    if ((align & TA_BASELINE) == TA_BASELINE)
        drop = 0;
    else if (align & TA_BOTTOM)
        drop = -font.descent;
    else
        drop = font.ascent;
    at.origin = {at.ref.x + at.dir.x * shift + at.down.x * drop,
                 at.ref.y + at.dir.y * shift + at.down.y * drop};
    // Unrotated text starts on a whole pixel, so its glyphs are rendered with no fraction and the
    // bars line up with them.
    if (font.angle == 0)
        at.origin = {std::round(at.origin.x), std::round(at.origin.y)};
    return at;
}

// The clip text is drawn in, cut to the rectangle when asked (ETO_CLIPPED); the rectangle's
// background is painted first when asked (ETO_OPAQUE).
Region textClip(DeviceContext& dc, UINT options, const RECT* rect) {
    Region clip = effectiveClip(dc);
    if (!rect)
        return clip;
    // Region::rect orders the converted corners, so a mirrored mapping still gives the rectangle.
    POINT a = toSurface(dc, rect->left, rect->top);
    POINT b = toSurface(dc, rect->right, rect->bottom);
    Region box = Region::rect(a.x, a.y, b.x, b.y);
    if (options & ETO_OPAQUE)
        paintRegion(dc, box, Paint::solid(pixelOf(dc, dc.state.bkColour)), R2_COPYPEN, clip);
    if (options & ETO_CLIPPED)
        clip = clip.intersect(box);
    return clip;
}

// Each character's glyph at its pen position, the fraction of a pixel it falls at given to
// the rasteriser.
void layGlyphs(DeviceContext& dc, const Region& clip, RealizedFont& font, const TextPlacement& at,
               std::u16string_view chars, const std::vector<double>& advances, bool glyphs,
               uint32_t ink) {
    Bitmap& bmp = *dc.state.bitmap;
    double along = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        // Pen positions add up the advances along dir from the aligned origin.
        PointD pen{at.origin.x + at.dir.x * along, at.origin.y + at.dir.y * along};
        along += advances[i];
        // The whole pixel places the bitmap and the fraction goes to FreeType in 26.6 units, y
        // negated since its y runs up. Example: pen.x = 10.25 gives fx = 10 and delta.x = 16.
        double fx = std::floor(pen.x), fy = std::floor(pen.y);
        FT_Vector delta{static_cast<FT_Pos>(std::lround((pen.x - fx) * 64)),
                        -static_cast<FT_Pos>(std::lround((pen.y - fy) * 64))};
        // With ETO_GLYPH_INDEX the characters are glyph indices already.
        UINT glyph = glyphs ? chars[i] : font.glyphIndex(chars[i]);
        const GlyphImage* image = font.render(glyph, delta);
        // image->left and image->top are offsets from the pen's pixel, top counted upward, hence
        // subtracted; a glyph with no image is skipped but its advance still counts.
        if (image)
            layGlyph(bmp, clip, *image, static_cast<int>(fx) + image->left,
                     static_cast<int>(fy) - image->top, ink);
    }
}

// The underline and strike-out bars the font asks for, where and as thick as its tables say.
void lineBars(DeviceContext& dc, const Region& clip, const RealizedFont& font,
              const TextPlacement& at, double width, uint32_t ink) {
    if (!font.log.lfUnderline && !font.log.lfStrikeOut)
        return;
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(font.face, FT_SFNT_POST));
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(font.face, FT_SFNT_OS2));
    // unit turns font units into pixels through the em height; where the post or OS/2 table is
    // missing, fixed values in font units stand in. Bars are at least one pixel thick.
    double unit = font.emY / font.face->units_per_EM;
    double thick = std::max(1.0, std::round((post ? post->underlineThickness : 100) * unit));
    if (font.log.lfUnderline)
        bar(dc, clip, at.origin, at.dir, at.down, width,
            std::round(-(post ? post->underlinePosition : -200) * unit), thick, ink);
    if (font.log.lfStrikeOut)
        bar(dc, clip, at.origin, at.dir, at.down, width,
            -std::round((os2 ? os2->yStrikeoutPosition : 500) * unit), thick, ink);
}

BOOL drawText(HDC hdc, const char* function, int x, int y, UINT options, const RECT* rect,
              LPCWSTR text, UINT count, const INT* dx) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, function,
                        args({x, y, static_cast<long long>(options)}) + " " + describe(rect) + " " +
                            describe(text, text ? count : 0));
        // Counts above 2^24 are refused, and a non-zero count needs text.
        if (!dc || (count > 0 && !text) || count > (1u << 24))
            return FALSE;
        // While a path is open the call succeeds without painting anything.
        if (dc->pathOpen)
            return TRUE; // outlines of text do not join a path here
        RealizedFont font;
        if (!realize(*dc, font))
            return FALSE;
        std::u16string_view chars = textOf(text, count);
        bool glyphs = options & ETO_GLYPH_INDEX;
        std::vector<double> advances = advancesOf(*dc, font, chars, dx, glyphs);
        double width = 0;
        for (double a : advances)
            width += a;
        const TextPlacement at = placeText(*dc, font, x, y, width);
        Region clip = textClip(*dc, options, rect);
        // The text cell runs from ascent above the baseline to descent below it over the summed
        // advances, painted before the glyphs and bars so they lie on top.
        if (dc->state.bkMode == OPAQUE && width > 0) {
            PointD top{at.origin.x - at.down.x * font.ascent,
                       at.origin.y - at.down.y * font.ascent};
            bar(*dc, clip, top, at.dir, at.down, width, 0, font.ascent + font.descent,
                pixelOf(*dc, dc->state.bkColour));
        }
        uint32_t ink = pixelOf(*dc, dc->state.textColour);
        layGlyphs(*dc, clip, font, at, chars, advances, glyphs, ink);
        lineBars(*dc, clip, font, at, width, ink);
        // The reference point, not the aligned origin, moves by the width along dir, and is turned
        // back to logical units by undoing the transform's offset and scale.
        if (dc->state.textAlign & TA_UPDATECP) {
            Transform t = transformOf(*dc);
            dc->state.position = {
                static_cast<LONG>(std::lround((at.ref.x + at.dir.x * width - t.ox) / t.sx)),
                static_cast<LONG>(std::lround((at.ref.y + at.dir.y * width - t.oy) / t.sy))};
        }
        return TRUE;
    });
}

LOGFONTW enumLogFont(const RealizedFont& font, const FontFamily& family, bool bold, bool italic) {
    LOGFONTW log{};
    // The height given is the cell height, ascent plus descent; the name is cut to leave its
    // terminator in the zeroed struct.
    log.lfHeight = font.ascent + font.descent;
    log.lfWidth = font.averageWidth;
    log.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    log.lfItalic = italic;
    log.lfCharSet = ANSI_CHARSET;
    log.lfOutPrecision = 3;
    log.lfClipPrecision = 2;
    log.lfQuality = 1;
    log.lfPitchAndFamily = family.pitchAndFamily;
    for (size_t i = 0; i < family.name.size() && i < LF_FACESIZE - 1; ++i)
        log.lfFaceName[i] = family.name[i];
    return log;
}

void copyText(WCHAR* out, size_t capacity, std::u16string_view text) {
    // Copies at most capacity - 1 characters and always writes a terminator, so capacity must be
    // at least 1.
    size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n * sizeof(WCHAR));
    out[n] = 0;
}

struct FixedWriter {
    std::vector<uint8_t> bytes;
    // Turns 26.6 fixed point into 16.16: the whole part is v >> 6 and the six fraction bits move
    // up 10. Example: 96, that is 1.5, gives value 1 and fract 32768.
    static FIXED fixed(FT_Pos v26) {
        FIXED f;
        f.value = static_cast<SHORT>(v26 >> 6);
        f.fract = static_cast<WORD>((v26 & 63) << 10);
        return f;
    }
    void point(FT_Vector p) {
        POINTFX fx{fixed(p.x), fixed(p.y)};
        append(&fx, sizeof(fx));
    }
    void append(const void* data, size_t n) {
        auto* b = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), b, b + n);
    }
    void curve(WORD type, const std::vector<FT_Vector>& points) {
        // A curve record is its type and point count, then the points.
        WORD head[2] = {type, static_cast<WORD>(points.size())};
        append(head, sizeof(head));
        for (const FT_Vector& p : points)
            point(p);
    }
};

FT_Vector mid(FT_Vector a, FT_Vector b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// A quadratic spline from `from` through `controls` (the last of them its end) as cubic
// curves through its implied points.
std::vector<FT_Vector> cubicOfQuadratic(FT_Vector from, const std::vector<FT_Vector>& controls) {
    // Two off-curve controls in a row imply an on-curve point midway between them. Each quadratic
    // piece from, q, to becomes a cubic whose controls lie two thirds of the way from each end
    // toward q. Example: (0,0), (3,3), (6,0) give (2,2) and (4,2).
    std::vector<FT_Vector> out;
    for (size_t k = 0; k + 1 < controls.size(); ++k) {
        FT_Vector q = controls[k];
        FT_Vector to = k + 2 < controls.size() ? mid(q, controls[k + 1]) : controls[k + 1];
        out.push_back({from.x + 2 * (q.x - from.x) / 3, from.y + 2 * (q.y - from.y) / 3});
        out.push_back({to.x + 2 * (q.x - to.x) / 3, to.y + 2 * (q.y - to.y) / 3});
        out.push_back(to);
        from = to;
    }
    return out;
}

// The records of one contour as its points come: runs of lines, and the splines that each
// point on the curve ends.
class ContourWriter {
public:
    // current_ is the last point written, where the next curve begins.
    ContourWriter(FixedWriter& w, FT_Vector start, bool cubic)
        : w_(w), current_(start), cubic_(cubic) {}

    // With no pending controls the point joins the run of lines; otherwise it ends the pending
    // spline, written as one record of all its controls and this point.
    void on(FT_Vector p) {
        if (controls_.empty()) {
            lines_.push_back(p);
        } else {
            controls_.push_back(p);
            if (cubic_)
                w_.curve(TT_PRIM_CSPLINE, cubicOfQuadratic(current_, controls_));
            else
                w_.curve(TT_PRIM_QSPLINE, controls_);
            controls_.clear();
        }
        current_ = p;
    }

    void conic(FT_Vector p) {
        // The run of lines is written first, so records keep the order of the points.
        flushLines();
        controls_.push_back(p);
    }

    // Callers write out the pending lines first.
    void cubicCurve(FT_Vector c1, FT_Vector c2, FT_Vector to) {
        w_.curve(TT_PRIM_CSPLINE, {c1, c2, to});
        current_ = to;
    }

    void flushLines() {
        if (!lines_.empty())
            w_.curve(TT_PRIM_LINE, lines_);
        lines_.clear();
    }

private:
    FixedWriter& w_;
    std::vector<FT_Vector> lines_, controls_;
    FT_Vector current_;
    bool cubic_;
};

// The contour of the n points from `first` on, as a polygon record.
void writeContour(FixedWriter& w, const FT_Outline& outline, int first, int n, bool cubic) {
    // Indices wrap modulo n, negative ones too, so the contour can be walked from any start.
    auto pt = [&](int i) { return outline.points[first + ((i % n) + n) % n]; };
    auto tag = [&](int i) { return FT_CURVE_TAG(outline.tags[first + ((i % n) + n) % n]); };
    int start = -1;
    for (int i = 0; i < n && start < 0; ++i)
        if (tag(i) == FT_CURVE_TAG_ON)
            start = i;
    FT_Vector startPoint = start >= 0 ? pt(start) : mid(pt(n - 1), pt(0));
    if (start < 0)
        start = 0; // every point is a control point: begin between the last and the first
    // The record's size is its first field and is known only once the contour is written, so it is
    // patched at this offset afterwards.
    size_t header = w.bytes.size();
    TTPOLYGONHEADER h{
        0, TT_POLYGON_TYPE, {FixedWriter::fixed(startPoint.x), FixedWriter::fixed(startPoint.y)}};
    w.append(&h, sizeof(h));
    ContourWriter out(w, startPoint, cubic);
    // The walk ends one step past the last point, at end, where the start point is taken again as
    // on-curve to close the contour; an on-curve start is not written twice.
    int end = start + n;
    for (int i = tag(start) == FT_CURVE_TAG_ON ? start + 1 : start; i <= end; ++i) {
        bool closing = i == end;
        FT_Vector p = closing ? startPoint : pt(i);
        int t = closing ? FT_CURVE_TAG_ON : tag(i);
        if (t == FT_CURVE_TAG_ON) {
            out.on(p);
        } else if (t == FT_CURVE_TAG_CONIC) {
            out.conic(p);
        } else { // a cubic control point: two of them and an end point
            out.flushLines();
            // A cubic needs two more points up to the closing one; when the end point is the
            // closing index it is the start point, and both taken points are skipped.
            if (i + 2 <= end) {
                out.cubicCurve(p, pt(i + 1), i + 2 == end ? startPoint : pt(i + 2));
                i += 2;
            }
        }
    }
    out.flushLines();
    DWORD size = static_cast<DWORD>(w.bytes.size() - header);
    std::memcpy(w.bytes.data() + header, &size, sizeof(size));
}

// The outline as TrueType polygons: lines and quadratic splines (or, with `cubic`, lines
// and cubic Bézier curves), points in 16.16 fixed point.
std::vector<uint8_t> outlineRecords(const FT_Outline& outline, bool cubic) {
    FixedWriter w;
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        // contours[c] is the index of the contour's last point; contours of fewer than two points
        // are left out.
        int last = outline.contours[c];
        if (last - first + 1 >= 2)
            writeContour(w, outline, first, last - first + 1, cubic);
        first = last + 1;
    }
    return w.bytes;
}

// What the enumeration of families reports of a face.
struct FamilyEntry {
    ENUMLOGFONTW log;
    NEWTEXTMETRICW metrics;
};

std::u16string styleOf(const FontFace& face) {
    return face.bold ? (face.italic ? u"Bold Italic" : u"Bold")
                     : (face.italic ? u"Italic" : u"Regular");
}

// The face as the enumeration reports it, measured at 16 pixels; none when it cannot be
// opened.
std::optional<FamilyEntry> familyEntry(const FontFamily& f, const FontFace& face) {
    // Measured at 16 pixels without a DC; a face that cannot be realized is not reported.
    RealizedFont font;
    font.log.lfWeight = face.bold ? FW_BOLD : FW_NORMAL;
    font.log.lfItalic = face.italic;
    if (!realizeFace(f, face, 16, false, font))
        return std::nullopt;
    FamilyEntry e{};
    e.log.elfLogFont = enumLogFont(font, f, face.bold, face.italic);
    std::u16string style = styleOf(face);
    // The full name leaves out the style when it is Regular.
    std::u16string full = f.name + (style == u"Regular" ? u"" : u" " + style);
    copyText(e.log.elfFullName, LF_FULLFACESIZE, full);
    copyText(e.log.elfStyle, LF_FACESIZE, style);
    // Metrics are filled from the enumerated LOGFONT so weight, italic, charset and family match
    // what is reported.
    font.log = e.log.elfLogFont;
    TEXTMETRICW tm{};
    fillMetrics(font, nullptr, tm);
    // NEWTEXTMETRICW begins with the members of TEXTMETRICW, so the copy fills that leading part.
    std::memcpy(&e.metrics, &tm, sizeof(tm));
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(font.face, FT_SFNT_OS2));
    e.metrics.ntmFlags = (face.bold ? NTM_BOLD : 0) | (face.italic ? NTM_ITALIC : 0) |
                         (!face.bold && !face.italic ? NTM_REGULAR : 0);
    e.metrics.ntmSizeEM = font.face->units_per_EM;
    // The cell height is the OS/2 win ascent plus descent, and 0 without that table.
    e.metrics.ntmCellHeight = os2 ? os2->usWinAscent + os2->usWinDescent : 0;
    e.metrics.ntmAvgWidth = os2 ? static_cast<UINT>(os2->xAvgCharWidth) : 0;
    return e;
}

} // namespace

extern "C" {

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* log) {
    return guarded<HFONT>(nullptr, [&]() -> HFONT {
        if (!log) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto font = std::make_shared<FontObject>();
        font->log = *log;
        // The log is copied as given and only its last name character is forced to 0.
        font->log.lfFaceName[LF_FACESIZE - 1] = 0; // a name that fills the field is cut
        return addObject(font);
    });
}

HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW log{height,
                 width,
                 escapement,
                 orientation,
                 weight,
                 static_cast<BYTE>(italic),
                 static_cast<BYTE>(underline),
                 static_cast<BYTE>(strikeOut),
                 static_cast<BYTE>(charSet),
                 static_cast<BYTE>(outPrecision),
                 static_cast<BYTE>(clipPrecision),
                 static_cast<BYTE>(quality),
                 static_cast<BYTE>(pitchAndFamily),
                 {}};
    // The name is copied up to its terminator or LF_FACESIZE - 1 characters; the rest stays zero.
    for (size_t i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i)
        log.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&log);
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = findDc(hdc);
        // A missing DC sets ERROR_INVALID_HANDLE, any other bad argument ERROR_INVALID_PARAMETER.
        if (!dc || !size || count < 0 || (count > 0 && !text)) {
            SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
            return FALSE;
        }
        RealizedFont font;
        if (!realize(*dc, font))
            return FALSE;
        double width = 0;
        for (double a : advancesOf(*dc, font, textOf(text, count), nullptr, false))
            width += a;
        Transform t = transformOf(*dc);
        // The width includes the character extra and is turned back to logical units by the
        // absolute x scale; the height is the cell height.
        size->cx = static_cast<LONG>(std::lround(width / std::fabs(t.sx)));
        size->cy = static_cast<LONG>(std::lround((font.ascent + font.descent) / std::fabs(t.sy)));
        return TRUE;
    });
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
    // A negative count is refused before it would become a huge unsigned one.
    if (count < 0)
        return FALSE;
    return drawText(hdc, "TextOutW", x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
                        UINT count, const INT* dx) {
    return drawText(hdc, "ExtTextOutW", x, y, options, rect, text, count, dx);
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = findDc(hdc);
        RealizedFont font;
        if (!dc || !metrics || !realize(*dc, font))
            return FALSE;
        fillMetrics(font, dc.get(), *metrics);
        return TRUE;
    });
}

int WINAPI GetTextFaceW(HDC hdc, int count, LPWSTR face) {
    return guarded<int>(0, [&]() -> int {
        auto dc = findDc(hdc);
        // A buffer with no room fails; a null buffer asks for the length.
        if (!dc || count < 0 || (face && count == 0))
            return 0;
        const LOGFONTW& log = dc->state.font->log;
        std::u16string name;
        for (size_t i = 0; i < LF_FACESIZE && log.lfFaceName[i]; ++i)
            name += log.lfFaceName[i];
        // With no face name in the font, the realized family's name is reported.
        if (name.empty()) {
            RealizedFont font;
            if (realize(*dc, font))
                name = font.family;
        }
        // A null buffer gets the length needed, terminator included; otherwise at most count - 1
        // characters are copied, and the copied count plus one is returned. Example: a
        // 10-character name with count 4 copies 3 and returns 4.
        if (!face)
            return static_cast<int>(name.size() + 1);
        copyText(face, count, name);
        return static_cast<int>(std::min<size_t>(name.size(), count - 1) + 1);
    });
}

BOOL WINAPI GetCharWidth32W(HDC hdc, UINT first, UINT last, INT* widths) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = findDc(hdc);
        RealizedFont font;
        // At most 65536 widths, first to last inclusive; widths must hold last - first + 1
        // entries.
        if (!dc || !widths || last < first || last - first > 0xFFFF || !realize(*dc, font))
            return FALSE;
        double sx = std::fabs(transformOf(*dc).sx);
        for (UINT c = first; c <= last; ++c)
            widths[c - first] = static_cast<INT>(std::lround(font.advance(c) / sx));
        return TRUE;
    });
}

int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW proc, LPARAM data) {
    std::vector<FamilyEntry> entries;
    bool ok = guarded<bool>(false, [&]() -> bool {
        if (!findDc(hdc) || !proc)
            return false;
        for (const FontFamily& f : fontFamilies()) {
            // Family names match regardless of case.
            if (family && !platform::Unicode::equalIgnoreCase(f.name, family))
                continue;
            // Without a family name each family is reported once, by its regular face.
            for (const FontFace& face : f.faces) {
                // A family whose only face is bold or italic is still reported by that face.
                if (!family && (face.bold || face.italic) && f.faces.size() > 1)
                    continue;
                if (std::optional<FamilyEntry> e = familyEntry(f, face))
                    entries.push_back(*e);
            }
        }
        return true;
    });
    if (!ok)
        return 0;
    // The callback runs without the graphics lock: it may draw or ask for more.
    int result = 0;
    // Returns the last callback's result: 0 when a callback stops the enumeration or when nothing
    // matched.
    for (const FamilyEntry& e : entries) {
        result = proc(&e.log.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&e.metrics),
                      TRUETYPE_FONTTYPE, data);
        if (result == 0)
            break;
    }
    return result;
}

DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT character, UINT format, LPGLYPHMETRICS metrics,
                              DWORD size, LPVOID buffer, const MAT2* matrix) {
    return guarded<DWORD>(GDI_ERROR, [&]() -> DWORD {
        auto dc = findDc(hdc);
        // The kind is the format without its flag bits; kinds above GGO_BEZIER are refused.
        UINT kind = format & ~(GGO_GLYPH_INDEX | GGO_UNHINTED);
        RealizedFont font;
        if (!dc || !metrics || !matrix || kind > GGO_BEZIER || !realize(*dc, font))
            return GDI_ERROR;
        // The escapement is dropped, so only the caller's matrix turns the glyph.
        font.angle = 0;
        auto fixed = [](FIXED f) { return (static_cast<FT_Fixed>(f.value) << 16) | f.fract; };
        // MAT2's eM11, eM21, eM12, eM22 fill FreeType's xx, xy, yx, yy.
        FT_Matrix m{fixed(matrix->eM11), fixed(matrix->eM21), fixed(matrix->eM12),
                    fixed(matrix->eM22)};
        UINT glyph = (format & GGO_GLYPH_INDEX) ? character : font.glyphIndex(character);
        FT_Int32 flags = FT_LOAD_DEFAULT | ((format & GGO_UNHINTED) ? FT_LOAD_NO_HINTING : 0);
        // Bitmaps and metrics load for monochrome; outlines skip embedded bitmaps, so the slot
        // holds an outline.
        flags |=
            kind == GGO_BITMAP || kind == GGO_METRICS ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_BITMAP;
        if (!font.load(glyph, flags, &m, nullptr))
            return GDI_ERROR;
        FT_GlyphSlot slot = font.face->glyph;
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // The control box in 26.6 units is widened to whole pixels, floor at the low edges and
        // ceiling at the high ones, and the black box is at least one pixel each way.
        LONG x0 = static_cast<LONG>(box.xMin >> 6), x1 = static_cast<LONG>((box.xMax + 63) >> 6);
        LONG y0 = static_cast<LONG>(box.yMin >> 6), y1 = static_cast<LONG>((box.yMax + 63) >> 6);
        metrics->gmBlackBoxX = static_cast<UINT>(std::max<LONG>(1, x1 - x0));
        metrics->gmBlackBoxY = static_cast<UINT>(std::max<LONG>(1, y1 - y0));
        metrics->gmptGlyphOrigin = {x0, y1};
        metrics->gmCellIncX = static_cast<SHORT>((slot->advance.x + 32) >> 6);
        // FreeType's advance runs with y up, hence the negation.
        metrics->gmCellIncY = static_cast<SHORT>(-((slot->advance.y + 32) >> 6));
        std::vector<uint8_t> data;
        if (kind == GGO_BITMAP) {
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
                return GDI_ERROR;
            const FT_Bitmap& bits = slot->bitmap;
            metrics->gmBlackBoxX = std::max(1u, bits.width);
            metrics->gmBlackBoxY = std::max(1u, bits.rows);
            metrics->gmptGlyphOrigin = {slot->bitmap_left, slot->bitmap_top};
            // Rows are padded to a multiple of four bytes: a width of 33 gives a stride of 8
            // bytes, each row copied up to its own bytes.
            size_t stride = size_t{(metrics->gmBlackBoxX + 31) / 32} * 4;
            data.assign(stride * bits.rows, 0);
            for (unsigned r = 0; r < bits.rows; ++r)
                std::memcpy(data.data() + r * stride,
                            bits.buffer + static_cast<long>(r) * bits.pitch,
                            std::min<size_t>(stride, (bits.width + 7) / 8));
        } else if (kind != GGO_METRICS) {
            data = outlineRecords(slot->outline, kind == GGO_BEZIER);
        }
        // Metrics alone return 0 with nothing copied.
        if (kind == GGO_METRICS)
            return 0;
        // A null buffer or zero size asks for the size needed.
        if (!buffer || size == 0)
            return static_cast<DWORD>(data.size());
        if (size < data.size())
            return GDI_ERROR;
        std::memcpy(buffer, data.data(), data.size());
        return static_cast<DWORD>(data.size());
    });
}

DWORD WINAPI GetFontData(HDC hdc, DWORD table, DWORD offset, LPVOID buffer, DWORD size) {
    return guarded<DWORD>(GDI_ERROR, [&]() -> DWORD {
        auto dc = findDc(hdc);
        RealizedFont font;
        if (!dc || !realize(*dc, font))
            return GDI_ERROR;
        // The tag comes as its four letters in memory order.
        FT_ULong tag = ((table & 0xFF) << 24) | ((table & 0xFF00) << 8) | ((table >> 8) & 0xFF00) |
                       (table >> 24);
        FT_ULong length = 0;
        // The first load only asks the length; an offset past the end fails and one at the end
        // gives 0. A tag of 0 asks FreeType for the whole font file.
        if (FT_Load_Sfnt_Table(font.face, tag, 0, nullptr, &length) != 0 || offset > length)
            return GDI_ERROR;
        FT_ULong left = length - offset;
        if (!buffer || size == 0)
            return static_cast<DWORD>(left);
        FT_ULong n = std::min<FT_ULong>(left, size);
        // The whole table is loaded and the part from offset on is copied, cut to size.
        std::vector<uint8_t> all(length);
        if (FT_Load_Sfnt_Table(font.face, tag, 0, all.data(), &length) != 0)
            return GDI_ERROR;
        std::memcpy(buffer, all.data() + offset, n);
        return static_cast<DWORD>(n);
    });
}

int WINAPI AddFontResourceExW(LPCWSTR file, DWORD, PVOID) {
    return guarded<int>(0, [&]() -> int {
        if (!file)
            return 0;
        // The path is turned into a POSIX one; the result is what addFontFile returns.
        return addFontFile(platform::WinPath::toPosix(file));
    });
}

BOOL WINAPI RemoveFontResourceExW(LPCWSTR file, DWORD, PVOID) {
    // A null file fails.
    return guarded<BOOL>(
        FALSE, [&]() -> BOOL { return file && removeFontFile(platform::WinPath::toPosix(file)); });
}

} // extern "C"
