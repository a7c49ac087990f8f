// The PostScript driver's images and patterns: a bitmap runs through a scan-line pipeline
// that converts its depth and colour (and dithers grey images) and, for images, may encode
// its rows in runs; the rows go out behind a header of the standard set's image procedures.
//
// An image is one data block read by one image operator: its rows are gathered in bands of
// whole rows of at most kBandLimit bytes only to hand the writer large pieces. A pattern is
// read band by band into a string, each band with its own header and data block, so that
// the interpreter never holds more than a band of the job's data at once. A row larger than
// a band is a band of its own.
#include "output/postscript/GPostScript.h"

#include "graphics/GBitmap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GDitherMatrix.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GRasterGraphic.h"
#include "model/GConfiguration.h"
#include "model/GState.h"
#include "model/ModelKeys.h"
#include "output/raster/GRunLengthCompressionFilter.h"
#include "output/raster/GScanlinePipeline.h"
#include "output/raster/GUncompressedRowFilter.h"
#include "output/raster/LzwBitmap.h"
#include "persist/MChildIterator.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t Op(const char (&name)[2]) { return GPSWriter::Op(name); }
constexpr uint32_t Op(const char (&name)[3]) { return GPSWriter::Op(name); }

bool IsEmptyRect(const GShortRect& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

GRGBColor EntryOf(const GPaletteTable& palette, uint32_t index) {
    GRGBColor colour;
    if (index < palette.GetCount())
        if (const GColor* entry = palette.GetEntry(index))
            entry->CopyTo(colour);
    return colour;
}

// A row of rowBytes zeros in runs.
std::vector<BYTE> BlankRunLengthRow(DWORD rowBytes) {
    std::vector<BYTE> runs;
    while (rowBytes > 0) {
        const DWORD n = std::min<DWORD>(rowBytes, 128);
        if (n == 1) {
            runs.push_back(0);
        } else {
            runs.push_back(BYTE(257 - n));
        }
        runs.push_back(0);
        rowBytes -= n;
    }
    return runs;
}

} // namespace

bool GPostScript::IsMaskRop(WORD rop) {
    return rop == 34 || rop == 136 || rop == 184 || rop == 186 || rop == 226;
}

void GPostScript::SelectHalftoneMatrix() {
    halftone_.Release();
    GConfiguration* configuration = GetConfiguration();
    MPersistentObject* list =
        configuration ? configuration->FindByKey(keys::kDitherMatrices) : nullptr;
    const std::unique_ptr<MChildIterator> children(list ? list->NewChildIterator() : nullptr);
    GDitherMatrix* first = nullptr;
    GDitherMatrix* found = nullptr;
    while (children && children->Advance() && found == nullptr) {
        auto* matrix = dynamic_cast<GDitherMatrix*>(children->Current());
        if (matrix == nullptr || matrix->GetWidth() <= 0 || matrix->GetHeight() <= 0 ||
            matrix->GetCells() == nullptr)
            continue;
        if (first == nullptr)
            first = matrix;
        if (matrix->GetId() == xResolution_)
            found = matrix;
    }
    if (GDitherMatrix* chosen = found ? found : first)
        halftone_.Assign(chosen);
}

const GDitherMatrix* GPostScript::GetHalftoneMatrix() const {
    return halftone_ ? static_cast<const GDitherMatrix*>(halftone_.Get()) : nullptr;
}

void GPostScript::WriteColourPalette(const GPaletteTable& palette, BYTE bitsPerPixel) {
    const uint32_t entries = 1u << bitsPerPixel;
    std::vector<BYTE> bytes;
    bytes.reserve(size_t(entries) * 3);
    for (uint32_t i = 0; i < entries; ++i) {
        const GRGBColor colour = EntryOf(palette, i);
        bytes.push_back(colour.GetRed());
        bytes.push_back(colour.GetGreen());
        bytes.push_back(colour.GetBlue());
    }
    writer_->PutInt(1);
    writer_->PutInt(8);
    writer_->WriteHexString(bytes.data(), bytes.size());
    writer_->PutOperatorInline(Op("AL"));
}

void GPostScript::WriteGreyPalette(const GPaletteTable& palette, BYTE bitsPerPixel) {
    const uint32_t entries = 1u << bitsPerPixel;
    std::vector<BYTE> bytes;
    bytes.reserve(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        const GRGBColor colour = EntryOf(palette, i);
        bytes.push_back(GrayOf(colour.GetRed(), colour.GetGreen(), colour.GetBlue()));
    }
    writer_->PutInt(0);
    writer_->PutInt(8);
    writer_->WriteHexString(bytes.data(), bytes.size());
    writer_->PutOperatorInline(Op("AL"));
}

void GPostScript::WriteDataOperator() {
    // Under the binary protocol the data follows the line end at once.
    if (writer_->GetBinaryProtocol())
        writer_->PutOperator(Op("l"));
    else
        writer_->PutOperatorInline(Op("l"));
}

namespace {

// Whether a one-bit image under a mask operation has its rows complemented: when the
// palette's first colour is the darker, so that the ink is always the set bits.
template <typename Gray>
DWORD MaskInversion(const GBitmap& bitmap, Gray gray) {
    const GPaletteTable* palette = bitmap.GetPalette();
    if (!palette)
        return 1;
    const GRGBColor zero = EntryOf(*palette, 0);
    const GRGBColor one = EntryOf(*palette, 1);
    return gray(zero.GetRed(), zero.GetGreen(), zero.GetBlue()) <
                   gray(one.GetRed(), one.GetGreen(), one.GetBlue())
               ? 1
               : 0;
}

// The pipeline's rows one at a time, the row buffer replaced when the pipeline asks for a
// larger one.
class PipelineRows {
public:
    explicit PipelineRows(GScanlinePipeline& pipeline)
        : pipeline_(pipeline), row_(std::max<DWORD>(pipeline.RowBufferSize(), 1)) {}

    // The next row; false when the pipeline refuses.
    bool Next() {
        for (int attempt = 0; attempt < 4; ++attempt) {
            repeat_ = 1;
            covered_ = 1;
            count_ = 0;
            const DWORD status =
                pipeline_.ReadRow(row_.data(), &rowIndex_, &count_, &repeat_, &covered_);
            if (status == GScanlineSource::kRowRead) {
                count_ = std::min<DWORD>(count_, DWORD(row_.size()));
                return true;
            }
            if (status != GScanlineSource::kRowReadAgain)
                return false;
            row_.assign(std::max<DWORD>(pipeline_.RowBufferSize(), 1), 0);
        }
        return false;
    }

    const BYTE* Data() const { return row_.data(); }
    DWORD Count() const { return count_; }
    // How many times the row repeats, and how many rows each time covers (at least one).
    int32_t Repeat() const { return std::max<int32_t>(repeat_, 1); }
    int32_t Covered() const { return std::max<int32_t>(covered_, 1); }

private:
    GScanlinePipeline& pipeline_;
    std::vector<BYTE> row_;
    WORD rowIndex_ = 0;
    DWORD count_ = 0;
    BYTE repeat_ = 1;
    BYTE covered_ = 1;
};

// The rows gathered in bands of at most kBandLimit bytes: an image's band is handed to the
// writer inside its one data block; a pattern's goes as a block of its own behind its header.
class ImageBands {
public:
    ImageBands(GPSWriter& writer, bool asPattern, int32_t decoder,
               std::function<void()> dataOperator)
        : writer_(writer), asPattern_(asPattern), decoder_(decoder),
          dataOperator_(std::move(dataOperator)) {
        band_.reserve(GPostScript::kBandLimit);
    }

    // `bytes` bytes of a row of `rows` rows, of which `count` come from `data` and the rest
    // are zeros.
    void Add(const BYTE* data, DWORD bytes, DWORD count, int32_t rows) {
        MakeRoom(bytes);
        const size_t at = band_.size();
        band_.resize(at + bytes, 0);
        std::memcpy(band_.data() + at, data, std::min(bytes, count));
        bandRows_ += rows;
    }

    // What is gathered, sent.
    void Flush() {
        if (asPattern_)
            SendPatternBand();
        else
            SendImageBand();
    }

private:
    void MakeRoom(size_t bytes) {
        if (!band_.empty() && band_.size() + bytes > GPostScript::kBandLimit)
            Flush();
    }

    void SendPatternBand() {
        if (bandRows_ == 0)
            return;
        writer_.SetDataLength(DWORD(band_.size()));
        writer_.PutInt(int32_t(band_.size()));
        writer_.PutInt(bandFirst_);
        writer_.PutInt(bandRows_);
        writer_.PutInt(0);
        writer_.PutIntOp(decoder_, Op("AN"));
        dataOperator_();
        writer_.BeginData(0, 1);
        writer_.PutData(band_.data(), band_.size());
        writer_.EndData(1, 1);
        bandFirst_ += bandRows_;
        bandRows_ = 0;
        band_.clear();
    }

    void SendImageBand() {
        writer_.PutData(band_.data(), band_.size());
        band_.clear();
    }

    GPSWriter& writer_;
    bool asPattern_;
    int32_t decoder_;
    std::function<void()> dataOperator_;
    std::vector<BYTE> band_;
    int32_t bandFirst_ = 0;
    int32_t bandRows_ = 0;
};

// The rows of an image, `height` in all, from the pipeline into the bands; rows the pipeline
// did not deliver still belong to the image the header announced, and go blank. A pattern's
// rows are `patternRowBytes` long (0 for an image). False when the pipeline refused.
bool SendRows(PipelineRows& rows, ImageBands& bands, int32_t height, DWORD patternRowBytes,
              bool runLength, DWORD rowBytes) {
    int32_t sent = 0;
    while (sent < height) {
        if (!rows.Next())
            break;
        // A pattern's rows fill its string exactly: each row cut or padded to its width.
        const DWORD bytes = patternRowBytes ? patternRowBytes : rows.Count();
        for (int32_t r = 0; r < rows.Repeat() && sent < height; ++r) {
            bands.Add(rows.Data(), bytes, rows.Count(), rows.Covered());
            sent += rows.Covered();
        }
    }
    if (sent >= height)
        return true;
    const std::vector<BYTE> blankRow =
        runLength ? BlankRunLengthRow(rowBytes) : std::vector<BYTE>(rowBytes, 0);
    for (; sent < height; ++sent)
        bands.Add(blankRow.data(), DWORD(blankRow.size()), DWORD(blankRow.size()), 1);
    return false;
}

} // namespace

WORD GPostScript::WriteImage(GBitmap bitmap, GShortRect source, GShortRect destination,
                             LONG asPattern, const GShortRect* visible) {
    if (bitmap.IsEmpty() || IsEmptyRect(source) || IsEmptyRect(destination))
        return 0;
    // What of the destination can show; an image of which nothing shows is not sent.
    GShortRect shown = destination;
    if (visible && IsEmptyRect(destination.Intersect(*visible, shown)))
        return 0;
    if (bitmap.IsCompressed()) {
        // Data that does not decode is never drawn as if its code were pixels.
        bitmap = DecodeLzwBitmap(bitmap);
        if (bitmap.IsEmpty())
            return kRasterNotDrawn;
    }
    const bool colour = processColour_ == 1;
    // A one-bit image under a mask operation paints its set bits in the brush colour.
    const bool mask = !asPattern && bitmap.GetBitsPerPixel() == 1 && IsMaskRop(rop_);
    const DWORD invert =
        mask ? MaskInversion(bitmap, [this](BYTE r, BYTE g, BYTE b) { return GrayOf(r, g, b); })
             : 0;
    // Dithered rows are one bit deep, which the image procedure would take for a mask under
    // a mask operation: such images go as grey levels. So do the images of a printer that
    // gives the driver no halftone matrix: it screens grey levels itself, and a dither
    // without a matrix would be a plain threshold, a photograph printed as black and white
    // blots.
    const bool dither = !colour && !noDither_ && !IsMaskRop(rop_) && GetHalftoneMatrix();
    const bool runLength = !asPattern && writer_->GetAscii85();
    std::unique_ptr<GScanlineSource> finalStage;
    if (runLength)
        finalStage = std::make_unique<GRunLengthCompressionFilter>(1, invert);
    else
        finalStage = std::make_unique<GUncompressedRowFilter>(1, invert);
    // A dithered image is scaled to the printer's dots: only the dots that show are made and
    // sent (the dither is tiled from the page's origin, so they are the dots it had anyway).
    // Other images go at their own pixels and leave the cut to the interpreter.
    const GClipToSingleRectangle cut(shown, 0, 0, 0);
    GShortRect placed = destination;
    GScanlinePipeline pipeline(source, &placed, dither && !(shown == destination) ? &cut : nullptr,
                               bitmap, colour ? 3 : 0, dither ? 1 : 0,
                               dither ? GetHalftoneMatrix() : nullptr, std::move(finalStage), 0,
                               [this](BYTE r, BYTE g, BYTE b) { return GrayOf(r, g, b); });
    if (!pipeline.Open())
        return kRasterNotDrawn;
    GShortRect bounds;
    pipeline.GetBounds(bounds);
    const int32_t width = int32_t(bounds.right) - bounds.left;
    const int32_t height = int32_t(bounds.bottom) - bounds.top;
    if (width <= 0 || height <= 0)
        return 0;
    const BYTE depth = pipeline.BitsPerPixel();
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
        return kRasterNotDrawn;
    const int32_t bitsPerComponent = depth == 24 ? 8 : depth;
    const uint32_t components = depth == 24 ? 3 : 1;
    const DWORD rowBytes = DWORD((uint64_t(width) * bitsPerComponent * components + 7) / 8);

    SetCoordinateMode(kDriverSpace);
    const GPaletteTable* palette = pipeline.GetPalette();
    if (palette && depth <= 8 && !mask) {
        if (colour)
            WriteColourPalette(*palette, depth);
        else
            WriteGreyPalette(*palette, depth);
    } else {
        writer_->PutIntOp(components == 3 ? 1 : 0, Op("AK"));
    }
    writer_->PutIntIntOp(placed.left, placed.top, Op("Q"));
    writer_->PutIntOp(colour ? 3 : 0, Op("h"));
    writer_->PutIntOp(bitsPerComponent, Op("i"));
    if (asPattern)
        writer_->PutIntOp(transparent_, Op("m"));
    writer_->PutIntOp(width, Op("j"));
    writer_->PutIntOp(height, Op("k"));
    writer_->PutIntIntOp(int32_t(placed.right) - placed.left, int32_t(placed.bottom) - placed.top,
                         Op("g"));
    writer_->PutOperatorInline(asPattern ? Op("AM") : Op("AP"));
    const int32_t decoder = writer_->GetBinaryProtocol() ? 0 : writer_->GetAscii85() ? 2 : 1;

    PipelineRows rows(pipeline);
    ImageBands bands(*writer_, asPattern != 0, decoder, [this] { WriteDataOperator(); });
    if (!asPattern) {
        writer_->PutInt(0);
        writer_->PutInt(height);
        writer_->PutInt(runLength ? 1 : 0);
        writer_->PutIntOp(decoder, Op("AQ"));
        writer_->SetDataLength(0);
        writer_->PutInt(0);
        WriteDataOperator();
        writer_->BeginData(0, 1);
    }
    const bool delivered =
        SendRows(rows, bands, height, asPattern ? rowBytes : 0, runLength, rowBytes);
    bands.Flush();
    if (asPattern) {
        writer_->PutOperatorInline(Op("AO"));
    } else {
        writer_->EndData(1, 1);
        writer_->PutOperator(Op("AR"));
    }
    return delivered ? 0 : kRasterNotDrawn;
}

WORD GPostScript::VisitRasterGraphic(GRasterGraphic* graphic) {
    if (graphic == nullptr)
        return TakePendingError();
    GState* section = GetStateSection(keys::kGraphicBundle);
    auto* clip = section ? dynamic_cast<GClipAttribute*>(section->FindByKey(keys::kClip)) : nullptr;
    GShortRect source;
    GShortRect destination;
    graphic->MapRectangles(clip, source, destination);
    if (IsEmptyRect(source) || IsEmptyRect(destination))
        return TakePendingError();
    // Where the image can show: on the sheet of the job's media, as the page's set-up takes
    // it (its own width and height in points, whatever the turn; without a media the sheet is
    // the printer's own, of a size the driver does not know), and inside the bounds of a clip
    // that keeps the drawing inside (the exterior of a shape keeps it outside, which its
    // bounds do not tell).
    GShortRect visible{SHRT_MIN, SHRT_MIN, SHRT_MAX, SHRT_MAX};
    if (hasMedia_)
        visible = pageWindow_.Window(writer_->GetPageWidth(), writer_->GetPageHeight());
    GShortRect bounds;
    if (clip && clip->GetClipRegion() != 1 && clip->GetBounds(bounds) &&
        IsEmptyRect(GShortRect(visible).Intersect(bounds, visible)))
        return TakePendingError();
    GBitmap bitmap;
    graphic->GetBitmap(bitmap);
    const WORD answer = WriteImage(bitmap, source, destination, 0, &visible);
    const WORD pending = TakePendingError();
    return answer ? answer : pending;
}

BOOL GPostScript::DownloadPattern(LONG kind) {
    const GBitmap& pattern = kind == 2 ? penPattern_ : brushPattern_;
    GShortRect rect;
    if (pattern.IsEmpty() || IsEmptyRect(pattern.GetRectangle(rect)))
        return 0;
    const GShortRect cell{0, 0, SHORT(rect.right - rect.left), SHORT(rect.bottom - rect.top)};
    return WriteImage(pattern, cell, cell, 1) == 0 ? 1 : 0;
}

WORD GPostScript::SetBrushPattern(const GBitmap& pattern) {
    brushPattern_ = pattern;
    if (DownloadPattern(1))
        writer_->PutOperatorInline(Op("G"));
    else
        writer_->PutOperatorInline(Op("E"));
    return TakePendingError();
}

WORD GPostScript::SetPenPattern(const GBitmap& pattern) {
    penPattern_ = pattern;
    if (DownloadPattern(2))
        writer_->PutIntOp(2, Op("K"));
    else
        writer_->PutOperatorInline(Op("I"));
    return TakePendingError();
}
