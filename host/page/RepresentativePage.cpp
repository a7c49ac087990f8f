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
#include "output/GShapeGraphics.h"
#include "persist/MFieldIO.h"
#include "platform/gdi/Gdi.h"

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

RepresentativePage::RepresentativePage(int dpi) : dpi_(dpi > 0 ? dpi : 600) {
    // 10 points at the resolution.
    const LONG pixelHeight = LONG(std::lround(10.0 * dpi_ / 72.0));
    for (int i = 0; i < 2; ++i) {
        auto face = std::make_unique<Face>();
        face->name = kFaces[i];
        face->pixelHeight = pixelHeight;
        if (RealisedFace(face->name, pixelHeight).Widths(32, 126, face->advances))
            faces_[i] = std::move(face);
    }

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

bool RepresentativePage::HasText() const { return faces_[0] && faces_[1]; }

SHORT RepresentativePage::Dots(double millimetres) const {
    return SHORT(std::lround(millimetres * dpi_ / 25.4));
}

WORD RepresentativePage::Submit(GJobCommandBuilder& builder) const {
    builder.RequestPageStart();
    WORD answer = SubmitShapes(builder);
    if (answer == 0)
        answer = SubmitImages(builder);
    if (answer == 0)
        answer = SubmitText(builder);
    if (answer == 0)
        answer = builder.Submit(builder.MakePageEnd());
    return answer;
}

WORD RepresentativePage::SubmitText(GJobCommandBuilder& builder) const {
    if (!HasText())
        return 0;
    GGraphicBundle* bundle = builder.GetGraphicBundle();
    bundle->SetBrush(new GBrush(Colour(0, 0, 0), 0));
    bundle->SetPen(new GNoPen(0));
    // Lines 12 points apart from 15 mm down, 15 mm in.
    const double leading = 12.0 * 25.4 / 72.0;
    for (int line = 0; line < kLines; ++line) {
        const Face& face = *faces_[line % 2];
        const std::u16string text = LineText(line);
        auto* characters =
            static_cast<WCHAR*>(GTextString::AllocateChars(text.size() * sizeof(WCHAR)));
        std::memcpy(characters, text.data(), text.size() * sizeof(WCHAR));
        std::vector<GShortPoint> positions;
        LONG x = Dots(15.0);
        const SHORT y = Dots(15.0 + leading * line);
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

WORD RepresentativePage::SubmitShapes(GJobCommandBuilder& builder) const {
    Sequence colours;
    auto submit = [&builder](GCommand* command) { return builder.Submit(command); };

    // Rectangles: a 10 x 10 grid of filled cells without an outline.
    GGraphicBundle* bundle = builder.GetGraphicBundle();
    bundle->SetPen(new GNoPen(0));
    for (int i = 0; i < kRectangles; ++i) {
        bundle = builder.GetGraphicBundle();
        bundle->SetBrush(new GBrush(Colour(colours.Byte(), colours.Byte(), colours.Byte()), 0));
        const int row = i / 10;
        const double left = 15.0 + (i % 10) * 18.0;
        const double top = 20.0 + row * 10.0;
        const GShortRect rect{Dots(left), Dots(top), Dots(left + 15.0), Dots(top + 7.0)};
        if (const WORD answer = submit(new GRectangleGraphic(rect, bundle, 0)))
            return answer;
    }

    // Polygons: twelve-pointed stars, outlined and filled.
    bundle = builder.GetGraphicBundle();
    bundle->SetPen(new GPen(WORD(Dots(0.3)), Colour(0, 0, 96), 0));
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
            points.push_back(
                {Dots(cx + radius * std::cos(angle)), Dots(cy + radius * std::sin(angle))});
        }
        if (const WORD answer = submit(new GPolygonGraphic(Copied(points), bundle, 0)))
            return answer;
    }

    // Paths: closed loops of eight Bezier curves each, outlined and filled as one.
    for (int i = 0; i < kPaths; ++i) {
        bundle = builder.GetGraphicBundle();
        bundle->SetPen(new GPen(WORD(Dots(0.4)), Colour(96, 0, 0), 0));
        bundle->SetBrush(new GBrush(Colour(255, colours.Byte(), 64), 0));
        const int row = i / 10;
        const double cx = 20.0 + (i % 10) * 18.0;
        const double cy = 195.0 + row * 16.0;
        std::vector<GShortPoint> points;
        auto at = [&](double angle, double radius) {
            return GShortPoint{Dots(cx + radius * std::cos(angle)),
                               Dots(cy + radius * std::sin(angle))};
        };
        for (int c = 0; c < kCurvesPerPath; ++c) {
            const double from = 2.0 * kPi * c / kCurvesPerPath;
            const double step = 2.0 * kPi / kCurvesPerPath;
            points.push_back(at(from + step / 3.0, c % 2 ? 9.0 : 5.0));
            points.push_back(at(from + 2.0 * step / 3.0, c % 2 ? 5.0 : 9.0));
            points.push_back(at(from + step, 6.0));
        }
        builder.BeginPath();
        auto* curves = new GPolyBezierGraphic(Copied(points), nullptr, 0);
        curves->SetStartPoint(at(0.0, 6.0));
        builder.GetCurrentPath()->AddChild(curves);
        builder.EndPath(1);
        if (builder.GetJobState() == GJobCommandBuilder::kJobFailed)
            return GJobCommandBuilder::kJobFailed;
    }

    // Ellipses inside one rectangle clip, which cuts the row's right end off.
    bundle = builder.GetGraphicBundle();
    bundle->SetPen(new GPen(WORD(Dots(0.5)), Colour(0, 64, 0), 0));
    bundle->SetClip(new GClipToSingleRectangle(
        GShortRect{Dots(10.0), Dots(228.0), Dots(160.0), Dots(245.0)}, 0, 1, 0));
    for (int i = 0; i < kEllipses; ++i) {
        bundle = builder.GetGraphicBundle();
        bundle->SetBrush(new GBrush(Colour(colours.Byte(), colours.Byte(), 255), 0));
        const double left = 15.0 + i * 18.0;
        const GShortRect bounds{Dots(left), Dots(230.0), Dots(left + 16.0), Dots(243.0)};
        if (const WORD answer = submit(new GEllipseGraphic(bounds, bundle, 0)))
            return answer;
    }
    builder.GetGraphicBundle()->SetClip(new GClipToPage(0));

    // Dashed lines: a pattern of dash and gap a line, across the page.
    for (int i = 0; i < kDashedLines; ++i) {
        bundle = builder.GetGraphicBundle();
        auto dashes = std::make_unique<WORD[]>(2);
        dashes[0] = WORD(Dots(2.0 + i % 5));
        dashes[1] = WORD(Dots(1.0 + i % 3));
        bundle->SetPen(new GDashedPen(std::move(dashes), 2, WORD(Dots(0.25 + 0.05 * (i % 4))),
                                      Colour(BYTE(i * 12), 0, BYTE(255 - i * 12)), 0, 0));
        std::vector<GShortPoint> points = {{Dots(15.0), Dots(248.0 + i * 2.0)},
                                           {Dots(195.0), Dots(248.0 + i * 2.0 + (i % 3))}};
        if (const WORD answer = submit(new GPolylineGraphic(Copied(points), bundle, 0)))
            return answer;
    }
    return 0;
}

WORD RepresentativePage::SubmitImages(GJobCommandBuilder& builder) const {
    // The photograph, 10 cm wide at its own proportions, on the right half.
    const SHORT photoLeft = Dots(100.0);
    const SHORT photoTop = Dots(128.0);
    const SHORT photoWidth = Dots(100.0);
    const SHORT photoHeight = SHORT(std::lround(double(photoWidth) * kPhotoHeight / kPhotoWidth));
    const GShortRect photoArea{photoLeft, photoTop, SHORT(photoLeft + photoWidth),
                               SHORT(photoTop + photoHeight)};
    if (const WORD answer = builder.Submit(
            new GRasterGraphic(photo_, builder.GetGraphicBundle(),
                               GShortRect{0, 0, kPhotoWidth, kPhotoHeight}, photoArea, GBitmap())))
        return answer;

    // The scan at one pixel a dot, near the foot of the page.
    const SHORT scanLeft = Dots(10.0);
    const SHORT scanTop = SHORT(PageHeight() - Dots(12.0) - kScanHeight);
    const GShortRect scanArea{scanLeft, scanTop, SHORT(scanLeft + kScanWidth),
                              SHORT(scanTop + kScanHeight)};
    return builder.Submit(new GRasterGraphic(scan_, builder.GetGraphicBundle(),
                                             GShortRect{0, 0, kScanWidth, kScanHeight}, scanArea,
                                             GBitmap()));
}
