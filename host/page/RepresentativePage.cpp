#include "host/page/RepresentativePage.h"

#include "fonts/GFontWidthSource.h"
#include "fonts/GTextFont.h"
#include "fonts/GTextFontBody.h"
#include "graphics/GBrush.h"
#include "graphics/GByteBlock.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaint.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterGraphic.h"
#include "graphics/GTextString.h"
#include "graphics/text/GTextStringGraphic.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "output/GShapeGraphics.h"
#include "persist/MFieldIO.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// One face realised by the platform's font service at a pixel height, selected into a memory
// device context for as long as this object lives.
class RealisedFace {
public:
    RealisedFace(const std::u16string& face, LONG pixelHeight) {
        dc_ = CreateCompatibleDC(nullptr);
        if (!dc_ || face.empty() || pixelHeight <= 0)
            return;
        font_ = CreateFontW(-int(pixelHeight), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                            0, 0, face.c_str());
        if (font_)
            old_ = SelectObject(dc_, font_);
    }
    ~RealisedFace() {
        if (dc_ && old_)
            SelectObject(dc_, old_);
        if (font_)
            DeleteObject(font_);
        if (dc_)
            DeleteDC(dc_);
    }
    RealisedFace(const RealisedFace&) = delete;
    RealisedFace& operator=(const RealisedFace&) = delete;

    bool Ready() const { return dc_ && font_ && old_; }
    HDC Dc() const { return dc_; }

    // The advances of codes first to last, in pixels.
    bool Widths(WORD first, WORD last, std::vector<INT>& widths) const {
        if (!Ready() || first > last)
            return false;
        widths.assign(size_t(last - first) + 1, 0);
        return GetCharWidth32W(dc_, first, last, widths.data()) != 0;
    }

private:
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

std::u16string Wide(const KvCString& text) {
    return std::u16string(text.data(), text.data() + text.length());
}

// The widths of a page face, asked of the platform's font service by the face's name and
// pixel height, which it stores so that a spooled font answers after its restore too.
class PageWidthSource : public GFontWidthSource {
    M_CLASS(PageWidthSource, GFontWidthSource, 0x7E84, Trusted);
    M_STORED_FORM(PageWidthSource);

public:
    PageWidthSource() = default;
    PageWidthSource(const KvCString& face, LONG pixelHeight)
        : face_(face), pixelHeight_(pixelHeight) {}
    PageWidthSource(const PageWidthSource& other) = default;

    bool IsSameContents(const MPersistentObject* other) const override {
        const auto* source = dynamic_cast<const PageWidthSource*>(other);
        return source && source->face_ == face_ && source->pixelHeight_ == pixelHeight_;
    }

    BOOL Widths(DWORD, WORD first, WORD last, GShortTable& widths) override {
        std::vector<INT> pixels;
        if (!RealisedFace(Wide(face_), pixelHeight_).Widths(first, last, pixels))
            return 0;
        widths = GShortTable(ULONG(pixels.size()));
        for (size_t i = 0; i < pixels.size(); ++i)
            widths.Set(uint32_t(i), SHORT(pixels[i]));
        return 1;
    }
    BOOL Width(DWORD, WORD code, SHORT& width) override {
        std::vector<INT> pixels;
        if (!RealisedFace(Wide(face_), pixelHeight_).Widths(code, code, pixels))
            return 0;
        width = SHORT(pixels[0]);
        return 1;
    }
    DWORD GlyphQuery(DWORD, WORD, DWORD, DWORD) override { return 0; }
    DWORD GlyphDataQuery(DWORD, WORD, DWORD, DWORD) override { return 0; }

private:
    void Save(MFieldWriter out) const {
        out.WriteBase<GFontWidthSource>(*this).Version(1).PutString(face_).PutLong(pixelHeight_);
    }
    void Restore(MFieldReader in) {
        if (in.ReadBase<GFontWidthSource>(*this).Version(1)) {
            in.GetString(face_);
            in.GetLong(pixelHeight_);
        }
    }

    KvCString face_;
    LONG pixelHeight_ = 0;
};

// The shared part of a page face: its metrics, name and width source. Every request is
// granted: the face has every character of its range.
class PageFontBody : public GTextFontBody {
    M_CLASS(PageFontBody, GTextFontBody, 0x7E85, Trusted);

public:
    PageFontBody() = default;
    PageFontBody(const GTextMetrics& metrics, const KvCString& name, const GTextAngleBlock& angles,
                 GFontWidthSource* source)
        : GTextFontBody(metrics, name, 0, 0, angles, source, 0) {}
    PageFontBody(const PageFontBody& other) : GTextFontBody(other) {}
    // The driver's record of the face goes with the face.
    ~PageFontBody() override { delete TakeCacheObject(); }

    BOOL Query(const GTextString*, LONG) override { return 1; }
    BOOL PrepareDownload(LONG, LONG) override { return 1; }
    BOOL PrepareCharacter(WORD) override { return 1; }
};

// A handle on a page face: a font of outline kind whose glyphs the platform rasterises, by
// character code, at the face's pixel height.
class PageTextFont : public GTextFont {
    M_CLASS(PageTextFont, GTextFont, 0x7E86, Trusted);

public:
    PageTextFont() = default;
    PageTextFont(GTextFontBody* body, GJobCommandBuilder* owner) : GTextFont(body, owner) {}
    PageTextFont(const PageTextFont& other) = default;

    LONG Kind() const override { return 2; }
    DWORD GlyphBitmap(WORD code, DWORD, GGlyphCell& cell, GByteBlock*& bitmap) override {
        bitmap = nullptr;
        cell = {};
        const RealisedFace face(Wide(Name()), Height());
        if (!face.Ready())
            return 0;
        const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        GLYPHMETRICS metrics{};
        const DWORD size =
            GetGlyphOutlineW(face.Dc(), code, GGO_BITMAP, &metrics, 0, nullptr, &identity);
        if (size == GDI_ERROR || size == 0)
            return 0;
        auto* bits = new BYTE[size];
        if (GetGlyphOutlineW(face.Dc(), code, GGO_BITMAP, &metrics, size, bits, &identity) !=
            size) {
            delete[] bits;
            return 0;
        }
        cell.xOrigin = metrics.gmptGlyphOrigin.x;
        cell.yOrigin = metrics.gmptGlyphOrigin.y;
        cell.width = LONG(metrics.gmBlackBoxX);
        cell.height = LONG(metrics.gmBlackBoxY);
        bitmap = new GByteBlock(bits, size, 1);
        return size;
    }
};

KV_REGISTER_CLASS(PageWidthSource);
KV_REGISTER_CLASS(PageFontBody);
KV_REGISTER_CLASS(PageTextFont);

GPaint* Colour(BYTE red, BYTE green, BYTE blue) {
    return new GColorPaint(new GRGBColor(red, green, blue, 0));
}

// A small generator, so that the page is the same on every run.
class Sequence {
public:
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    BYTE Byte() { return BYTE(Next() >> 24); }

private:
    uint32_t state_ = 2463534242u;
};

// The points handed to a graphic, which copies them.
GPointArray Copied(std::vector<GShortPoint>& points) {
    GPointArray array;
    array.owned = 1;
    array.data = points.data();
    array.points = points.data();
    array.count = ULONG(points.size());
    return array;
}

// The words the text lines are made of.
constexpr const char* kWords[] = {"printer", "quarterly", "report",  "margin", "revenue", "and",
                                  "the",     "of",        "figures", "colour", "laser",   "toner",
                                  "paper",   "duplex",    "tray",    "page",   "summary", "growth",
                                  "Q3",      "2,450.75",  "net",     "total",  "office",  "draft"};

// Line n of the text: words and blanks, exactly kCharactersPerLine characters.
std::u16string LineText(int n) {
    std::string line;
    size_t word = size_t(n) * 7;
    while (line.size() < size_t(RepresentativePage::kCharactersPerLine)) {
        if (!line.empty())
            line += ' ';
        line += kWords[word++ % (sizeof kWords / sizeof kWords[0])];
    }
    line.resize(size_t(RepresentativePage::kCharactersPerLine));
    return std::u16string(line.begin(), line.end());
}

// The paper the job prints on, as the builder makes it for each page start: the document
// section's paper size at the job's orientation and resolution. Null when the settings name
// none or the printer has no such paper.
std::unique_ptr<GMedia> JobPaper(GJobCommandBuilder& builder) {
    GState* settings = builder.GetJobSettings();
    const GValueAttribute* size = FindValue(
        settings ? settings->FindByKey(keys::kDocumentSection) : nullptr, keys::kPaperSize);
    return std::unique_ptr<GMedia>(size ? builder.MakePaperSizeAttribute(WORD(size->GetValue()))
                                        : nullptr);
}

// Dots of one resolution at another.
SHORT AtResolution(SHORT dots, WORD from, int to) {
    return from > 0 && from != to ? SHORT(std::lround(double(dots) * to / from)) : dots;
}

// The segments of the seven-segment digits 0 to 9, one bit each: top, upper right, lower
// right, bottom, lower left, upper left, middle.
constexpr BYTE kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// The rectangle of one segment of a digit whose top left corner is (x, y), of the height
// given, half as wide, with strokes a fifth of its height.
GShortRect Segment(int segment, LONG x, LONG y, LONG height) {
    const LONG stroke = height / 5;
    const LONG right = x + height / 2;
    const LONG middle = y + height / 2;
    const LONG bottom = y + height;
    auto box = [](LONG left, LONG top, LONG boxRight, LONG boxBottom) {
        return GShortRect{SHORT(left), SHORT(top), SHORT(boxRight), SHORT(boxBottom)};
    };
    switch (segment) {
    case 0:
        return box(x, y, right, y + stroke);
    case 1:
        return box(right - stroke, y, right, middle);
    case 2:
        return box(right - stroke, middle, right, bottom);
    case 3:
        return box(x, bottom - stroke, right, bottom);
    case 4:
        return box(x, middle, x + stroke, bottom);
    case 5:
        return box(x, y, x + stroke, middle);
    default:
        return box(x, middle - stroke / 2, right, middle + stroke / 2);
    }
}

// Sends the lit segments of a digit in black; the first refusal, or 0.
WORD SubmitDigit(GJobCommandBuilder& builder, char digit, LONG x, LONG y, LONG height) {
    const BYTE lit = kSegments[digit - '0'];
    for (int segment = 0; segment < 7; ++segment) {
        if ((lit & (1 << segment)) == 0)
            continue;
        GGraphicBundle* bundle = builder.GetGraphicBundle();
        bundle->SetBrush(new GBrush(Colour(0, 0, 0), 0));
        if (const WORD answer =
                builder.Submit(new GRectangleGraphic(Segment(segment, x, y, height), bundle, 0)))
            return answer;
    }
    return 0;
}

} // namespace

// One face of the text: its pixel height and the advances of characters 32 to 126.
struct RepresentativePage::Face {
    std::u16string name;
    LONG pixelHeight = 0;
    std::vector<INT> advances;

    // A new handle on a new body of this face, owned by the builder's job.
    GTextFont* MakeFont(GJobCommandBuilder& builder) const {
        GTextMetrics metrics;
        metrics.height = SHORT(pixelHeight);
        metrics.firstChar = 32;
        metrics.lastChar = 126;
        metrics.defaultChar = 32;
        metrics.breakChar = 32;
        // Windows Latin 1, the code set of the text.
        metrics.long4 = 3;
        GTextAngleBlock angles;
        // The drivers send the face as a bitmap font (its technology value 1).
        angles.value2 = 1;
        const KvCString narrow(std::string(name.begin(), name.end()).c_str());
        auto* body =
            new PageFontBody(metrics, narrow, angles, new PageWidthSource(narrow, pixelHeight));
        return new PageTextFont(body, &builder);
    }
};

// Where the parts go: the printable area, whose corner is the page's origin, and the scale and
// corner of the A4 layout on it.
struct RepresentativePage::Layout {
    int dpi = 600;
    SHORT width = 0;
    SHORT height = 0;
    double scale = 1.0;
    LONG left = 0;
    LONG top = 0;

    // Millimetres of the A4 layout in dots on the page: a length, a place across, a place
    // down.
    SHORT Size(double millimetres) const {
        return SHORT(std::lround(millimetres * scale * dpi / 25.4));
    }
    SHORT X(double millimetres) const { return SHORT(left + Size(millimetres)); }
    SHORT Y(double millimetres) const { return SHORT(top + Size(millimetres)); }
    // The marks' unit: the shorter side of the printable area; the top left mark's side.
    LONG Shorter() const { return std::min(width, height); }
    LONG Corner() const { return std::max<LONG>(Shorter() / 12, 4); }
};

RepresentativePage::RepresentativePage(int dpi)
    : dpi_(dpi > 0 ? dpi : 600), textHeight_(LONG(std::lround(10.0 * dpi_ / 72.0))) {
    // 10 points at the resolution.
    FacesAt(textHeight_);

    // The photograph: smooth colour gradients with a little noise, 24 bits a pixel.
    Sequence noise;
    const size_t photoRow = size_t(kPhotoWidth) * 3;
    auto* photo = new BYTE[photoRow * size_t(kPhotoHeight)];
    for (size_t y = 0; y < size_t(kPhotoHeight); ++y)
        for (size_t x = 0; x < size_t(kPhotoWidth); ++x) {
            const double wave = 80.0 * std::sin(double(x) / 97.0) * std::cos(double(y) / 61.0);
            BYTE* pixel = photo + y * photoRow + x * 3;
            pixel[0] = BYTE(int(x * 255 / size_t(kPhotoWidth)) ^ int(noise.Byte() & 7));
            pixel[1] = BYTE(int(128.0 + wave) + int(noise.Byte() & 3));
            pixel[2] = BYTE(int(y * 255 / size_t(kPhotoHeight)));
        }
    photo_ = GBitmap(1, photo, DWORD(photoRow * size_t(kPhotoHeight)), 1,
                     GShortRect{0, 0, kPhotoWidth, kPhotoHeight}, 24, 1, 0, 0, nullptr, 0, 0, 0, 0,
                     0, 0, 0, 0);

    // The scan: a page of text as a scanner sees it, lines of dark runs on white, 1 bit a
    // pixel (0 white, 1 black).
    const size_t scanRow = (size_t(kScanWidth) + 7) / 8;
    auto* scan = new BYTE[scanRow * size_t(kScanHeight)];
    std::memset(scan, 0, scanRow * size_t(kScanHeight));
    for (size_t y = 0; y < size_t(kScanHeight); ++y) {
        if (y % 40 >= 28)
            continue; // the gap between two lines of text
        for (size_t x = 0; x < size_t(kScanWidth); ++x)
            if ((noise.Next() & 3) == 0 && (x / 60) % 5 != 4)
                scan[y * scanRow + x / 8] |= BYTE(0x80 >> (x % 8));
    }
    const GRGBColor white(255, 255, 255, 0);
    const GRGBColor black(0, 0, 0, 0);
    const std::vector<const GColor*> entries = {&white, &black};
    scan_ = GBitmap(1, scan, DWORD(scanRow * size_t(kScanHeight)), 1,
                    GShortRect{0, 0, kScanWidth, kScanHeight}, 1, 1, 0, 0,
                    new GPaletteTable(entries), 0, 0, 0, 0, 0, 0, 0, 0);
}

RepresentativePage::~RepresentativePage() = default;

const RepresentativePage::Faces& RepresentativePage::FacesAt(LONG pixelHeight) const {
    auto [at, made] = faces_.try_emplace(pixelHeight);
    if (made && pixelHeight > 0)
        for (int i = 0; i < 2; ++i) {
            auto face = std::make_unique<Face>();
            face->name = kFaces[i];
            face->pixelHeight = pixelHeight;
            if (RealisedFace(face->name, pixelHeight).Widths(32, 126, face->advances))
                at->second[size_t(i)] = std::move(face);
        }
    return at->second;
}

bool RepresentativePage::HasText() const {
    const Faces& faces = FacesAt(textHeight_);
    return faces[0] && faces[1];
}

SHORT RepresentativePage::Dots(double millimetres) const {
    return SHORT(std::lround(millimetres * dpi_ / 25.4));
}

RepresentativePage::Layout RepresentativePage::LayoutFor(GJobCommandBuilder& builder) const {
    Layout layout;
    layout.dpi = dpi_;
    // A job whose paper cannot be had gets an A4 portrait page without margins.
    layout.width = Dots(210.0);
    layout.height = Dots(297.0);
    if (const std::unique_ptr<GMedia> paper = JobPaper(builder)) {
        const GShortPair printable = paper->GetPrintableSize();
        if (printable.x > 0 && printable.y > 0) {
            layout.width = AtResolution(printable.x, paper->GetXResolution(), dpi_);
            layout.height = AtResolution(printable.y, paper->GetYResolution(), dpi_);
        }
    }
    layout.scale = std::min({1.0, double(layout.width) / Dots(kLayoutWidth),
                             double(layout.height) / Dots(kLayoutHeight)});
    if (layout.scale < 1.0) {
        layout.left = std::max<LONG>(0, (layout.width - layout.Size(kLayoutWidth)) / 2);
        layout.top = std::max<LONG>(0, (layout.height - layout.Size(kLayoutHeight)) / 2);
    }
    return layout;
}

WORD RepresentativePage::Submit(GJobCommandBuilder& builder) const {
    const Layout layout = LayoutFor(builder);
    builder.RequestPageStart();
    WORD answer = SubmitShapes(builder, layout);
    if (answer == 0)
        answer = SubmitImages(builder, layout);
    if (answer == 0)
        answer = SubmitText(builder, layout);
    if (answer == 0)
        answer = SubmitMarks(builder, layout);
    if (answer == 0)
        answer = SubmitPageNumber(builder, layout);
    if (answer == 0)
        answer = builder.Submit(builder.MakePageEnd());
    return answer;
}

WORD RepresentativePage::SubmitText(GJobCommandBuilder& builder, const Layout& layout) const {
    // 10 points on the A4 page, smaller on a page the layout is scaled down for.
    const Faces& faces = FacesAt(LONG(std::lround(10.0 * layout.scale * dpi_ / 72.0)));
    if (!faces[0] || !faces[1])
        return 0;
    GGraphicBundle* bundle = builder.GetGraphicBundle();
    bundle->SetBrush(new GBrush(Colour(0, 0, 0), 0));
    bundle->SetPen(new GNoPen(0));
    // Lines 12 points apart from 15 mm down, 15 mm in.
    const double leading = 12.0 * 25.4 / 72.0;
    for (int line = 0; line < kLines; ++line) {
        const Face& face = *faces[size_t(line % 2)];
        const std::u16string text = LineText(line);
        auto* characters =
            static_cast<WCHAR*>(GTextString::AllocateChars(text.size() * sizeof(WCHAR)));
        std::memcpy(characters, text.data(), text.size() * sizeof(WCHAR));
        std::vector<GShortPoint> positions;
        LONG x = layout.X(15.0);
        const SHORT y = layout.Y(15.0 + leading * line);
        for (char16_t c : text) {
            positions.push_back({SHORT(x), y});
            x += face.advances[size_t(c) - 32];
        }
        auto* graphic =
            new GTextStringGraphic(face.MakeFont(builder), characters, 1, 16, positions.data(),
                                   ULONG(text.size()), builder.GetGraphicBundle());
        if (const WORD answer = builder.Submit(graphic))
            return answer;
    }
    return 0;
}

WORD RepresentativePage::SubmitShapes(GJobCommandBuilder& builder, const Layout& layout) const {
    Sequence colours;
    auto submit = [&builder](GCommand* command) { return builder.Submit(command); };
    auto at = [&layout](double x, double y) { return GShortPoint{layout.X(x), layout.Y(y)}; };

    // Rectangles: a 10 x 10 grid of filled cells without an outline.
    GGraphicBundle* bundle = builder.GetGraphicBundle();
    bundle->SetPen(new GNoPen(0));
    for (int i = 0; i < kRectangles; ++i) {
        bundle = builder.GetGraphicBundle();
        bundle->SetBrush(new GBrush(Colour(colours.Byte(), colours.Byte(), colours.Byte()), 0));
        const int row = i / 10;
        const double left = 15.0 + (i % 10) * 18.0;
        const double top = 20.0 + row * 10.0;
        const GShortRect rect{layout.X(left), layout.Y(top), layout.X(left + 15.0),
                              layout.Y(top + 7.0)};
        if (const WORD answer = submit(new GRectangleGraphic(rect, bundle, 0)))
            return answer;
    }

    // Polygons: twelve-pointed stars, outlined and filled.
    bundle = builder.GetGraphicBundle();
    bundle->SetPen(new GPen(WORD(layout.Size(0.3)), Colour(0, 0, 96), 0));
    for (int i = 0; i < kPolygons; ++i) {
        bundle = builder.GetGraphicBundle();
        bundle->SetBrush(new GBrush(Colour(colours.Byte(), 160, colours.Byte()), 0));
        const int row = i / 10;
        const double cx = 22.0 + (i % 10) * 18.0;
        const double cy = 130.0 + row * 12.0;
        std::vector<GShortPoint> points;
        for (int p = 0; p < kPolygonPoints; ++p) {
            const double angle = 2.0 * kPi * p / kPolygonPoints;
            const double radius = p % 2 ? 3.0 : 6.0;
            points.push_back(at(cx + radius * std::cos(angle), cy + radius * std::sin(angle)));
        }
        if (const WORD answer = submit(new GPolygonGraphic(Copied(points), bundle, 0)))
            return answer;
    }

    // Paths: closed loops of eight Bezier curves each, outlined and filled as one.
    for (int i = 0; i < kPaths; ++i) {
        bundle = builder.GetGraphicBundle();
        bundle->SetPen(new GPen(WORD(layout.Size(0.4)), Colour(96, 0, 0), 0));
        bundle->SetBrush(new GBrush(Colour(255, colours.Byte(), 64), 0));
        const int row = i / 10;
        const double cx = 20.0 + (i % 10) * 18.0;
        const double cy = 195.0 + row * 16.0;
        std::vector<GShortPoint> points;
        auto around = [&](double angle, double radius) {
            return at(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
        };
        for (int c = 0; c < kCurvesPerPath; ++c) {
            const double from = 2.0 * kPi * c / kCurvesPerPath;
            const double step = 2.0 * kPi / kCurvesPerPath;
            points.push_back(around(from + step / 3.0, c % 2 ? 9.0 : 5.0));
            points.push_back(around(from + 2.0 * step / 3.0, c % 2 ? 5.0 : 9.0));
            points.push_back(around(from + step, 6.0));
        }
        builder.BeginPath();
        auto* curves = new GPolyBezierGraphic(Copied(points), nullptr, 0);
        curves->SetStartPoint(around(0.0, 6.0));
        builder.GetCurrentPath()->AddChild(curves);
        builder.EndPath(1);
        if (builder.GetJobState() == GJobCommandBuilder::kJobFailed)
            return GJobCommandBuilder::kJobFailed;
    }

    // Ellipses inside one rectangle clip, which cuts the row's right end off.
    bundle = builder.GetGraphicBundle();
    bundle->SetPen(new GPen(WORD(layout.Size(0.5)), Colour(0, 64, 0), 0));
    bundle->SetClip(new GClipToSingleRectangle(
        GShortRect{layout.X(10.0), layout.Y(228.0), layout.X(160.0), layout.Y(245.0)}, 0, 1, 0));
    for (int i = 0; i < kEllipses; ++i) {
        bundle = builder.GetGraphicBundle();
        bundle->SetBrush(new GBrush(Colour(colours.Byte(), colours.Byte(), 255), 0));
        const double left = 15.0 + i * 18.0;
        const GShortRect bounds{layout.X(left), layout.Y(230.0), layout.X(left + 16.0),
                                layout.Y(243.0)};
        if (const WORD answer = submit(new GEllipseGraphic(bounds, bundle, 0)))
            return answer;
    }
    builder.GetGraphicBundle()->SetClip(new GClipToPage(0));

    // Dashed lines: a pattern of dash and gap a line, across the page.
    for (int i = 0; i < kDashedLines; ++i) {
        bundle = builder.GetGraphicBundle();
        auto dashes = std::make_unique<WORD[]>(2);
        dashes[0] = WORD(layout.Size(2.0 + i % 5));
        dashes[1] = WORD(layout.Size(1.0 + i % 3));
        bundle->SetPen(new GDashedPen(std::move(dashes), 2,
                                      WORD(layout.Size(0.25 + 0.05 * (i % 4))),
                                      Colour(BYTE(i * 12), 0, BYTE(255 - i * 12)), 0, 0));
        std::vector<GShortPoint> points = {at(15.0, 248.0 + i * 2.0),
                                           at(195.0, 248.0 + i * 2.0 + (i % 3))};
        if (const WORD answer = submit(new GPolylineGraphic(Copied(points), bundle, 0)))
            return answer;
    }
    return 0;
}

WORD RepresentativePage::SubmitImages(GJobCommandBuilder& builder, const Layout& layout) const {
    // The photograph, 10 cm wide at its own proportions, on the right half.
    const SHORT photoLeft = layout.X(100.0);
    const SHORT photoTop = layout.Y(128.0);
    const SHORT photoWidth = layout.Size(100.0);
    const SHORT photoHeight = SHORT(std::lround(double(photoWidth) * kPhotoHeight / kPhotoWidth));
    const GShortRect photoArea{photoLeft, photoTop, SHORT(photoLeft + photoWidth),
                               SHORT(photoTop + photoHeight)};
    if (const WORD answer = builder.Submit(
            new GRasterGraphic(photo_, builder.GetGraphicBundle(),
                               GShortRect{0, 0, kPhotoWidth, kPhotoHeight}, photoArea, GBitmap())))
        return answer;

    // The scan, 12 mm above the foot of the A4 page the layout is made for: one pixel a dot
    // there, scaled with the rest elsewhere.
    const SHORT scanWidth = SHORT(std::max(1L, std::lround(kScanWidth * layout.scale)));
    const SHORT scanHeight = SHORT(std::max(1L, std::lround(kScanHeight * layout.scale)));
    const SHORT scanLeft = layout.X(10.0);
    const SHORT scanTop = SHORT(layout.Y(297.0) - layout.Size(12.0) - scanHeight);
    const GShortRect scanArea{scanLeft, scanTop, SHORT(scanLeft + scanWidth),
                              SHORT(scanTop + scanHeight)};
    return builder.Submit(new GRasterGraphic(scan_, builder.GetGraphicBundle(),
                                             GShortRect{0, 0, kScanWidth, kScanHeight}, scanArea,
                                             GBitmap()));
}

WORD RepresentativePage::SubmitMarks(GJobCommandBuilder& builder, const Layout& layout) const {
    const LONG corner = layout.Corner();
    const LONG bar = corner / 4;
    const LONG opposite = corner / 2;
    const GShortRect marks[] = {
        {0, 0, SHORT(corner), SHORT(corner)},
        {0, 0, layout.width, SHORT(bar)},
        {SHORT(layout.width - opposite), SHORT(layout.height - opposite), layout.width,
         layout.height},
    };
    GGraphicBundle* bundle = builder.GetGraphicBundle();
    bundle->SetPen(new GNoPen(0));
    for (const GShortRect& mark : marks) {
        bundle = builder.GetGraphicBundle();
        bundle->SetBrush(new GBrush(Colour(255, 0, 255), 0));
        if (const WORD answer = builder.Submit(new GRectangleGraphic(mark, bundle, 0)))
            return answer;
    }
    return 0;
}

WORD RepresentativePage::SubmitPageNumber(GJobCommandBuilder& builder, const Layout& layout) const {
    // The page start went with the page's first graphic, which counted the page.
    const std::string number = std::to_string(builder.GetPageCounter());
    const LONG height = std::max<LONG>(layout.Shorter() / 5, 10);
    const LONG width = height / 2;
    const LONG stroke = height / 5;
    const LONG bar = layout.Corner() / 4;
    const LONG digits = LONG(number.size()) * (width + stroke) - stroke;
    const LONG right = layout.width - stroke;
    const LONG left = right - digits;
    const LONG top = bar + 2 * stroke;

    GGraphicBundle* bundle = builder.GetGraphicBundle();
    bundle->SetPen(new GNoPen(0));
    bundle->SetBrush(new GBrush(Colour(255, 255, 255), 0));
    const GShortRect box{SHORT(left - stroke), SHORT(top - stroke), layout.width,
                         SHORT(top + height + stroke)};
    if (const WORD answer = builder.Submit(new GRectangleGraphic(box, bundle, 0)))
        return answer;
    for (size_t i = 0; i < number.size(); ++i)
        if (const WORD answer =
                SubmitDigit(builder, number[i], left + LONG(i) * (width + stroke), top, height))
            return answer;
    return 0;
}
