// The concrete builder's watermark hooks: the font the watermark filter asks for once per
// document, the text graphic it asks for on each page that gets a watermark, and the release
// of the font at the document's end.
#include "winnt40/GDeviceJobBuilderWatermark.h"

#include "graphics/GBrush.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPaint.h"
#include "graphics/text/GTextStringGraphic.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/StringConversions.h"
#include "persist/MFieldIO.h"
#include "winnt40/GDeviceJobBuilder.h"
#include "winnt40/GWatermarkFace.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

KV_REGISTER_CLASS(GWatermarkFontBody);
KV_REGISTER_CLASS(GWatermarkFont);
KV_REGISTER_CLASS(GWatermarkWidthSource);

namespace {

// The text graphic's code set for 16-bit characters.
constexpr LONG kWideCodeSet = 16;
// The character the watermark text breaks and falls back on.
constexpr WORD kSpace = 0x20;
// Angle modes of setting 393.
constexpr LONG kRisingDiagonal = 1;
constexpr LONG kVertical = 2;
constexpr LONG kFallingDiagonal = 3;
constexpr LONG kCustomAngle = 4;

SHORT Clamp16(double value) {
    if (!std::isfinite(value))
        return 0;
    return SHORT(std::clamp(std::lround(value), -32768L, 32767L));
}

// The face a font name stands for, as the platform's font service is asked for it.
std::u16string WideFace(const KvCString& face) {
    KvWString wide;
    if (!WidenString(face, wide))
        return {};
    return std::u16string(wide.data(), wide.data() + wide.length());
}

GWatermarkFace::Request RequestOf(const KvCString& face, LONG height, LONG weight, bool italic) {
    GWatermarkFace::Request request;
    request.name = WideFace(face);
    request.height = height;
    request.weight = weight;
    request.italic = italic;
    return request;
}

} // namespace

// --- The width source ---------------------------------------------------------------------------

GWatermarkWidthSource::GWatermarkWidthSource(const KvCString& face, LONG height, LONG weight,
                                             bool italic)
    : face_(face), height_(height), weight_(weight), italic_(italic ? 1 : 0) {}

bool GWatermarkWidthSource::IsSameContents(const MPersistentObject* other) const {
    const auto* same = dynamic_cast<const GWatermarkWidthSource*>(other);
    return same && same->face_ == face_ && same->height_ == height_ && same->weight_ == weight_ &&
           same->italic_ == italic_;
}

BOOL GWatermarkWidthSource::Widths(DWORD, WORD first, WORD last, GShortTable& widths) {
    std::vector<INT> pixels;
    const GWatermarkFace face(RequestOf(face_, height_, weight_, italic_ != 0));
    if (!face.Widths(first, last, pixels))
        return 0;
    widths = GShortTable(ULONG(pixels.size()));
    for (size_t i = 0; i < pixels.size(); ++i)
        widths.Set(uint32_t(i), Clamp16(pixels[i]));
    return 1;
}

BOOL GWatermarkWidthSource::Width(DWORD, WORD code, SHORT& width) {
    std::vector<INT> pixels;
    const GWatermarkFace face(RequestOf(face_, height_, weight_, italic_ != 0));
    if (!face.Widths(code, code, pixels))
        return 0;
    width = Clamp16(pixels[0]);
    return 1;
}

void GWatermarkWidthSource::Save(MFieldWriter out) const {
    out.WriteBase<GFontWidthSource>(*this).Version(kVersion).PutString(face_).PutLong(height_);
    out.PutLong(weight_).PutLong(italic_);
}

void GWatermarkWidthSource::Restore(MFieldReader in) {
    if (in.ReadBase<GFontWidthSource>(*this).Version(kVersion))
        static_cast<void>(in.GetString(face_) && in.GetLong(height_) && in.GetLong(weight_) &&
                          in.GetLong(italic_));
}

// --- The font -----------------------------------------------------------------------------------

GWatermarkFontBody::GWatermarkFontBody(const GTextMetrics& metrics, const KvCString& face,
                                       LONG charSet, const GTextAngleBlock& angles,
                                       GFontWidthSource* widthSource, DWORD handle)
    : GTextFontBody(metrics, face, charSet, 0, angles, widthSource, handle) {}

float GWatermarkFont::TextAngle() const {
    const float degrees = Body() ? Body()->Angles().escapement.Degrees() : 0.0f;
    return std::isfinite(degrees) ? degrees : 0.0f;
}

DWORD GWatermarkFont::GlyphBitmap(WORD glyph, DWORD, GGlyphCell& cell, GByteBlock*& bitmap) {
    cell = GGlyphCell();
    bitmap = nullptr;
    const GTextMetrics* metrics = Metrics();
    if (!metrics)
        return 0;
    const GWatermarkFace face(
        RequestOf(Name(), metrics->height, metrics->long1, metrics->short4 != 0));
    return face.Glyph(glyph, TextAngle(), cell, bitmap);
}

namespace watermark {

float AngleOf(const GWatermarkFontDescription& description, GShortPair paperSize) {
    const double diagonal =
        paperSize.x > 0 ? std::atan(double(paperSize.y) / paperSize.x) * 180 / std::numbers::pi : 0;
    switch (description.angleMode) {
    case kRisingDiagonal:
        return float(LONG(diagonal));
    case kVertical:
        return 90;
    case kFallingDiagonal:
        return float(LONG(360 - diagonal));
    case kCustomAngle:
        return float(SHORT(description.angle));
    default:
        return 0;
    }
}

void PlaceCentred(const SHORT* advances, size_t count, LONG cellHeight, float degrees,
                  GShortPair paperSize, GShortPoint* positions) {
    double extent = 0;
    for (size_t i = 0; i < count; ++i)
        extent += advances[i];
    const double a = double(degrees) * std::numbers::pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    const double w = extent / 2, h = double(cellHeight) / 2;
    // The text's cell starts where its centre lies at the paper's centre; y grows downwards,
    // so a counter-clockwise run climbs.
    const double x0 = paperSize.x / 2.0 - h * s - w * c;
    const double y0 = paperSize.y / 2.0 + w * s - h * c;
    double run = 0;
    for (size_t i = 0; i < count; ++i) {
        positions[i] = GShortPoint{Clamp16(x0 + run * c), Clamp16(y0 - run * s)};
        run += advances[i];
    }
}

void DropToBaseLine(LONG ascent, float degrees, GShortPoint* positions, size_t count) {
    const double a = double(degrees) * std::numbers::pi / 180;
    // Across the run, towards the foot of its characters (y grows downwards).
    const double dx = ascent * std::sin(a), dy = ascent * std::cos(a);
    for (size_t i = 0; i < count; ++i)
        positions[i] = GShortPoint{Clamp16(positions[i].x + dx), Clamp16(positions[i].y + dy)};
}

} // namespace watermark

// --- The builder's hooks ------------------------------------------------------------------------

DWORD GDeviceJobBuilder::MakeWatermarkFont(const GWatermarkFontDescription& description,
                                           GShortPair paperSize) {
    // A font without a size draws nothing: no font, and the pages keep their page ends.
    const LONG height = description.height < 0 ? -description.height : description.height;
    if (height == 0 || height > 0x7FFF)
        return 0;
    GTextMetrics metrics;
    metrics.height = SHORT(height);
    metrics.firstChar = 0;
    metrics.lastChar = 0xFFFF;
    metrics.defaultChar = kSpace;
    metrics.breakChar = SHORT(kSpace);
    metrics.long1 = description.weight;
    metrics.short4 = SHORT(description.italic ? 1 : 0);
    metrics.short5 = SHORT((description.underline ? 1 : 0) | (description.strikeOut ? 2 : 0));
    metrics.long2 = description.fontWidth;
    GTextAngleBlock angles;
    angles.escapement = GAngle(watermark::AngleOf(description, paperSize));
    angles.orientation = angles.escapement;
    // The glyphs go as bitmaps (technology 1); the text is Unicode.
    angles.value2 = 1;
    metrics.long4 = kWideCodeSet;
    KvCString face;
    if (!NarrowString(description.faceName, face))
        face = KvCString();
    GOSFactory* factory = GOSFactory::Instance();
    GFontWidthSource* widths = factory ? factory->NewFontWidthSource() : nullptr;
    if (!widths)
        widths = new (std::nothrow)
            GWatermarkWidthSource(face, height, description.weight, description.italic != 0);

    DWORD handle = nextWatermarkFont_;
    while (handle == 0 || watermarkFonts_.count(handle))
        ++handle;
    nextWatermarkFont_ = handle + 1;
    auto* body = new (std::nothrow)
        GWatermarkFontBody(metrics, face, description.charSet, angles, widths, handle);
    if (!body) {
        delete widths;
        return 0;
    }
    std::unique_ptr<GWatermarkFont> font(new (std::nothrow) GWatermarkFont(body, this));
    if (!font) {
        delete body;
        return 0;
    }
    watermarkFonts_[handle] = std::move(font);
    return handle;
}

void GDeviceJobBuilder::ReleaseWatermarkFont(DWORD font) { watermarkFonts_.erase(font); }

GCommand* GDeviceJobBuilder::MakeWatermarkGraphic(KvWString text, DWORD font, GShortPair paperSize,
                                                  const GRGBColor& color, const GMedia& /*media*/,
                                                  SHORT /*charSet*/) {
    // The character set rides on the font (its name value); the paper size is the one the
    // font was made for, which is the page media's.
    const auto found = watermarkFonts_.find(font);
    if (found == watermarkFonts_.end() || text.length() == 0)
        return nullptr;
    GWatermarkFont& made = *found->second;
    const size_t count = std::min<size_t>(text.length(), 0xFFFF);

    // Each character's advance: its width, or half the character height without one.
    std::vector<SHORT> advances(count, SHORT(std::max<LONG>(1, made.Height() / 2)));
    for (size_t i = 0; i < count; ++i) {
        SHORT width = 0;
        if (made.Width(WORD(text.data()[i]), width) && width > 0)
            advances[i] = width;
    }
    std::vector<GShortPoint> positions(count);
    const float degrees = made.TextAngle();
    watermark::PlaceCentred(advances.data(), count, made.Height(), degrees, paperSize,
                            positions.data());
    // The glyphs hang from their origins on the base line, the face's ascent below the top of
    // the text's cell.
    const GTextMetrics* metrics = made.Metrics();
    const LONG ascent = metrics ? GWatermarkFace(RequestOf(made.Name(), metrics->height,
                                                           metrics->long1, metrics->short4 != 0))
                                      .Ascent()
                                : 0;
    watermark::DropToBaseLine(ascent, degrees, positions.data(), count);

    auto* characters = static_cast<WCHAR*>(GTextString::AllocateChars(count * sizeof(WCHAR)));
    if (!characters)
        return nullptr;
    std::copy_n(text.data(), count, characters);
    std::unique_ptr<GWatermarkFont> handle(new (std::nothrow) GWatermarkFont(made));
    auto* bundle = new (std::nothrow) GGraphicBundle;
    GCommand* graphic = nullptr;
    if (handle && bundle) {
        bundle->SetBrush(new GBrush(new GColorPaint(new GRGBColor(color)), 0));
        graphic = new (std::nothrow) GTextStringGraphic(
            handle.get(), characters, TRUE, kWideCodeSet, positions.data(), ULONG(count), bundle);
    }
    if (!graphic) {
        GTextString::FreeChars(characters);
        delete bundle;
        return nullptr;
    }
    static_cast<void>(handle.release()); // the graphic holds it now
    return graphic;
}

void GDeviceJobBuilder::ReleaseWatermarkFonts() { watermarkFonts_.clear(); }
