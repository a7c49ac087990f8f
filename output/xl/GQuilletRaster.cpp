// The XL driver's raster images and patterns. The visible part of a raster graphic goes
// through a scan-line pipeline that ends in the compressor the raster mode asks for, and the
// encoded rows leave as image (or raster-pattern) blocks: each block a read operator with its
// first row, row count and compression, then the rows as embedded data. A JPEG image is one
// block holding the whole stream.
//
// Where a compressor cannot encode an image (a JPEG error, an adaptive row too long for its
// 16-bit length) the image goes with delta-row blocks instead; rows are never sent under a
// compression code they were not encoded with, and an image whose pipeline cannot be built
// sends nothing at all.
#include "output/xl/GQuillet.h"

#include "graphics/GBitmapImp.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GGrayConversion.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GRasterGraphic.h"
#include "graphics/GTransformAttribute.h"
#include "model/GState.h"
#include "model/ModelKeys.h"
#include "output/raster/GAdaptiveCompressionFilter.h"
#include "output/raster/GDeltaRowCompressionFilter.h"
#include "output/raster/GJpegCompressionFilter.h"
#include "output/raster/GRunLengthCompressionFilter.h"
#include "output/raster/GScanlinePipeline.h"
#include "output/raster/GUncompressedRowFilter.h"
#include "output/raster/LzwBitmap.h"
#include "output/xl/stream/XLOperators.h"
#include "output/xl/stream/XLWriters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The raster mode words.
constexpr WORD kModeDeltaRow = 4;
constexpr WORD kModeRuns = 1;
constexpr WORD kModeRuns2 = 2;
constexpr WORD kModeAdaptive = 8;
constexpr WORD kModeAdaptive2 = 16;
constexpr WORD kModeJpeg = 512;
// The JPEG test's limits.
constexpr int32_t kJpegSmallest = 40;
constexpr int32_t kJpegSmallestSum = 100;
constexpr uint32_t kSharpEdgeLimit = 230;
// Uncompressed and run-length rows are padded to whole 32-bit words, as the printer reads
// them; delta rows carry their 16-bit length instead.
constexpr WORD kRowAlignment = 4;
// An adaptive row's data carry a 16-bit length.
constexpr uint64_t kAdaptiveRowLimit = 65536;

bool IsEmptyRect(const GShortRect& rect) {
    return rect.left == rect.right || rect.top == rect.bottom;
}

SHORT VisibleExtent(double value) {
    if (!(value >= 0.0) || value > 32767.0)
        return 32767;
    return SHORT(value);
}

} // namespace

BYTE GQuillet::CompressionFor(WORD rasterMode, bool protocol21, bool colour, bool jpegPasses) {
    WORD method = rasterMode;
    if (method != 0 && method != 1 && !protocol21)
        method = kModeRuns;
    switch (method) {
    case kModeDeltaRow:
        return kDeltaRow;
    case kModeRuns:
    case kModeRuns2:
        return kRunLength;
    case kModeAdaptive:
    case kModeAdaptive2:
        return kAdaptive;
    case kModeJpeg:
        return colour && jpegPasses ? kJpeg : kDeltaRow;
    default:
        return kNoCompression;
    }
}

bool GQuillet::JpegTestPasses(const GBitmap& bitmap, const GShortRect& source,
                              const GShortRect& destination) const {
    const int32_t destWidth = int32_t(destination.right) - destination.left;
    const int32_t destHeight = int32_t(destination.bottom) - destination.top;
    const int32_t width = int32_t(source.right) - source.left;
    const int32_t height = int32_t(source.bottom) - source.top;
    if (destWidth <= kJpegSmallest || destHeight <= kJpegSmallest || width <= kJpegSmallest ||
        height <= kJpegSmallest || width + height <= kJpegSmallestSum ||
        bitmap.GetBitsPerPixel() != 24)
        return false;
    if (compressionChoice_ != 0)
        return true;
    // Sharp edges between neighbours (differences of 224 and more) mark drawn art, which JPEG
    // blurs; a photograph has few.
    std::array<uint32_t, 512> histogram{};
    const DWORD rowBytes = DWORD(width) * 3;
    std::vector<BYTE> row(rowBytes + 16);
    const int32_t step = std::max(height / 16, 1);
    for (int32_t y = 0; y < height; y += step) {
        const DWORD got = bitmap.GetScanLines(row.data(), source.left, source.right,
                                              SHORT(source.top + y), GBitmapImp::kRequestTriplets);
        if (got != rowBytes)
            continue;
        for (DWORD i = 3; i + 2 < got; i += 3)
            for (DWORD c = 0; c < 3; ++c)
                ++histogram[size_t(std::abs(int(row[i + c]) - int(row[i + c - 3])))];
        uint32_t sharp = 0;
        for (size_t d = 224; d <= 255; ++d)
            sharp += histogram[d];
        if (sharp >= kSharpEdgeLimit)
            return false;
    }
    return true;
}

WORD GQuillet::VisitRasterGraphic(GRasterGraphic* graphic) {
    if (graphic == nullptr)
        return TakePendingError();
    GState* section = GetStateSection(keys::kGraphicBundle);
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    if (auto* transform = section ? dynamic_cast<GTransformAttribute*>(
                                        section->FindByClassId(GTransformAttribute::kClassId))
                                  : nullptr) {
        const GScale scale = transform->GetUsableScale();
        scaleX = scale.x;
        scaleY = scale.y;
    }
    // The window is in the page's coordinates, which the page scale maps onto the paper: a
    // page drawn at half size reaches twice as far before it leaves the printable area.
    // Multiplying instead cut the images of every page drawn smaller (n-up) to a sliver.
    GShortRect visible{0, 0, 32767, 32767};
    if (currentMedia_) {
        const GShortPair size = currentMedia_->GetPrintableSize();
        visible.right = VisibleExtent(double(size.x) / scaleX);
        visible.bottom = VisibleExtent(double(size.y) / scaleY);
    }
    auto* clip = section ? dynamic_cast<GClipAttribute*>(section->FindByKey(keys::kClip)) : nullptr;
    GShortRect bounds;
    if (clip && clip->GetClipRegion() != 1 && clip->GetBounds(bounds)) {
        GShortRect cut;
        visible.Intersect(bounds, cut);
        if (IsEmptyRect(cut) || cut.right < cut.left || cut.bottom < cut.top)
            return TakePendingError();
        visible = cut;
    }
    const GClipToSingleRectangle window(visible, 0, 0, keys::kClip);
    GShortRect source;
    GShortRect destination;
    graphic->MapRectangles(&window, source, destination);
    if (IsEmptyRect(source) || IsEmptyRect(destination))
        return TakePendingError();
    GBitmap bitmap;
    graphic->GetBitmap(bitmap);
    const WORD answer = SendImage(bitmap, source, destination, false, 0);
    const WORD pending = TakePendingError();
    return pending ? pending : answer;
}

struct GQuillet::ImageSending {
    GBitmap bitmap;
    GShortRect source;
    GShortRect destination;
    bool pattern = false;
    SHORT patternId = 0;
    // Colour space 3 in colour, 0 (grey) otherwise; grey rows dithered but at 1,200 dots.
    bool colour = false;
    LONG colourSpace = 0;
    bool dither = false;
    GGrayFunction gray;
    BYTE compression = kNoCompression;
    std::unique_ptr<GScanlinePipeline> pipeline;
    GJpegCompressionFilter* jpeg = nullptr;
    GAdaptiveCompressionFilter* adaptive = nullptr;
    // The rows' size and depth as the first pipeline opened gives them.
    int32_t width = 0;
    int32_t height = 0;
    BYTE bits = 0;
    // The row buffer and what the last row read gave.
    std::vector<BYTE> row;
    WORD rowIndex = 0;
    DWORD count = 0;
    BYTE repeat = 1;
    BYTE covered = 1;
};

WORD GQuillet::SendImage(const GBitmap& given, GShortRect source, GShortRect destination,
                         bool pattern, SHORT patternId) {
    if (given.IsEmpty())
        return kRasterNotDrawn;
    ImageSending image;
    image.bitmap = given;
    if (image.bitmap.IsCompressed()) {
        // Data that do not decode are never drawn as if their code were pixels.
        image.bitmap = DecodeLzwBitmap(given);
        if (image.bitmap.IsEmpty())
            return kRasterNotDrawn;
    }
    image.source = source;
    image.destination = destination;
    image.pattern = pattern;
    image.patternId = patternId;
    image.colour = color_ == 1;
    image.colourSpace = image.colour ? 3 : 0;
    image.dither =
        !image.colour && twoBitsPerPixel_ == 0 && xResolution_ != 1200 && yResolution_ != 1200;
    GJobCommandBuilder* builder = GetJobBuilder();
    image.gray = [builder](BYTE r, BYTE g, BYTE b) {
        return builder ? builder->ToGray(r, g, b) : GGrayConversion::GrayByLuminance(r, g, b);
    };
    // Patterns are never compressed.
    if (!pattern)
        image.compression = CompressionFor(rasterMode_, ProtocolAtLeast(2, 1), image.colour,
                                           rasterMode_ == kModeJpeg && image.colour &&
                                               JpegTestPasses(image.bitmap, source, destination));

    if (!OpenImagePipeline(image))
        return kRasterNotDrawn;
    if (image.width <= 0 || image.height <= 0)
        return 0;
    if (!KeepAdaptiveRowsShort(image) || !CompressJpegImage(image))
        return kRasterNotDrawn;
    SendImageBegin(image, SendImageColourSpace(image));
    if (image.compression == kJpeg) {
        SendJpegImage(image);
        return 0;
    }
    return SendImageBlocks(image);
}

// The pipeline from the bitmap's source rectangle onto the destination, ending in the
// compressor of the code.
void GQuillet::BuildImagePipeline(ImageSending& image, BYTE compression) {
    std::unique_ptr<GScanlineSource> last;
    image.compression = compression;
    image.jpeg = nullptr;
    image.adaptive = nullptr;
    switch (compression) {
    case kRunLength:
        last = std::make_unique<GRunLengthCompressionFilter>(kRowAlignment, 0);
        break;
    case kDeltaRow:
        last = std::make_unique<GDeltaRowCompressionFilter>(1, 0, 1);
        break;
    case kAdaptive: {
        auto stage = std::make_unique<GAdaptiveCompressionFilter>(1, 0);
        image.adaptive = stage.get();
        last = std::move(stage);
        break;
    }
    case kJpeg: {
        auto stage = std::make_unique<GJpegCompressionFilter>(1, 0);
        image.jpeg = stage.get();
        last = std::move(stage);
        break;
    }
    default:
        last = std::make_unique<GUncompressedRowFilter>(kRowAlignment, 0);
        break;
    }
    GShortRect placed = image.destination;
    image.pipeline = std::make_unique<GScanlinePipeline>(
        image.source, &placed, nullptr, image.bitmap, image.colourSpace, image.dither ? 2 : 0,
        image.dither ? GetDitherMatrix() : nullptr, std::move(last), 0, image.gray);
}

// A JPEG pipeline that cannot be opened gives way to delta row. The rows' size and depth are
// those of the pipeline opened.
bool GQuillet::OpenImagePipeline(ImageSending& image) {
    BuildImagePipeline(image, image.compression);
    if (!image.pipeline->Open() && image.compression == kJpeg)
        BuildImagePipeline(image, kDeltaRow);
    if (!image.pipeline->Open())
        return false;
    GShortRect bounds;
    image.pipeline->GetBounds(bounds);
    image.width = int32_t(bounds.right) - bounds.left;
    image.height = int32_t(bounds.bottom) - bounds.top;
    image.bits = image.pipeline->BitsPerPixel();
    return true;
}

// A row whose adaptive data could reach a 16-bit length goes delta row instead.
bool GQuillet::KeepAdaptiveRowsShort(ImageSending& image) {
    if (image.compression != kAdaptive)
        return true;
    const uint64_t rowBytes = (uint64_t(image.width) * image.bits + 7) / 8;
    if (GRunLengthCompressionFilter::EncodedBound(DWORD(rowBytes), 0) + 8 < kAdaptiveRowLimit)
        return true;
    BuildImagePipeline(image, kDeltaRow);
    return image.pipeline->Open() != 0;
}

// A JPEG image is compressed whole before anything is sent: a failure sends it delta row.
// The row buffer is made here for the rows that follow.
bool GQuillet::CompressJpegImage(ImageSending& image) {
    image.row.assign(std::max<DWORD>(image.pipeline->RowBufferSize(), 1), 0);
    if (image.compression != kJpeg)
        return true;
    const DWORD status = image.pipeline->ReadRow(image.row.data(), &image.rowIndex, &image.count,
                                                 &image.repeat, &image.covered);
    if (status == GScanlineSource::kRowRead && image.count != 0 && image.jpeg != nullptr &&
        image.jpeg->IsComplete())
        return true;
    BuildImagePipeline(image, kDeltaRow);
    if (!image.pipeline->Open())
        return false;
    image.row.assign(std::max<DWORD>(image.pipeline->RowBufferSize(), 1), 0);
    return true;
}

BYTE GQuillet::SendImageColourSpace(const ImageSending& image) {
    GXLStream* stream = GetStream();
    const GPaletteTable* palette = image.pipeline->GetPalette();
    const BYTE bits = image.bits;
    if (!palette || bits >= 24 || bits == 0) {
        XLOpColorSpaceSet1(stream, image.colour ? 2 : 1);
        return 0;
    }
    // 2^bits entries, missing ones as zeros: red, green and blue, or the grey level.
    const uint32_t entries = 1u << bits;
    std::vector<BYTE> bytes;
    bytes.reserve(size_t(entries) * 3);
    for (uint32_t i = 0; i < entries; ++i) {
        GRGBColor entry(0, 0, 0, 255);
        if (i < palette->GetCount())
            if (const GColor* found = palette->GetEntry(i))
                found->CopyTo(entry);
        if (image.colour) {
            bytes.push_back(entry.GetRed());
            bytes.push_back(entry.GetGreen());
            bytes.push_back(entry.GetBlue());
        } else {
            bytes.push_back(i < palette->GetCount()
                                ? image.gray(entry.GetRed(), entry.GetGreen(), entry.GetBlue())
                                : 0);
        }
    }
    XLOpColorSpaceSet2(stream, image.colour ? 2 : 1, 2, bytes.data(), int32_t(bytes.size()));
    return 1;
}

// The cursor at the destination's corner, then the image's (or the raster pattern's) begin
// with its colour depth, the rows' size and the destination's.
void GQuillet::SendImageBegin(const ImageSending& image, BYTE mapping) {
    GXLStream* stream = GetStream();
    const BYTE bits = image.bits;
    const BYTE depth = bits == 1 ? 0 : bits == 4 ? 1 : bits == 8 || bits == 24 ? 2 : bits;
    const GShortRect& destination = image.destination;
    XLOpCursorSet2(stream, destination.left, destination.top);
    const auto destWidth = uint16_t(int32_t(destination.right) - destination.left);
    const auto destHeight = uint16_t(int32_t(destination.bottom) - destination.top);
    if (image.pattern)
        XLOpRasterPatternBeginU16(stream, mapping, depth, uint16_t(image.width),
                                  uint16_t(image.height), destWidth, destHeight, image.patternId,
                                  0);
    else
        XLOpImageBegin1(stream, mapping, depth, uint16_t(image.width), uint16_t(image.height),
                        destWidth, destHeight);
}

// The whole image as one block of the compressed stream.
void GQuillet::SendJpegImage(const ImageSending& image) {
    GXLStream* stream = GetStream();
    XLOpImageRead1(stream, 0, uint16_t(image.height), kJpeg);
    XLWriteDataLength(stream, image.jpeg->GetOutputCount());
    XLWriteRawBytes(stream, image.jpeg->GetOutput(), int32_t(image.jpeg->GetOutputCount()));
    XLOpImageEnd(stream);
}

namespace {

// The rows of an image on their way into blocks: a block is sent when a further largest row
// might not fit, and grows (doubling) when a row is larger than it.
class ImageBlocks {
public:
    ImageBlocks(GXLStream* stream, bool pattern, BYTE compression, DWORD largest)
        : stream_(stream), pattern_(pattern), compression_(compression), largest_(largest) {
        while (size_ <= largest_)
            size_ *= 2;
        block_.resize(size_);
    }

    // The pipeline's largest row grew: what the block holds goes first when it no longer
    // fits, and the block grows to hold one.
    void Grow(DWORD largest) {
        largest_ = largest;
        if (largest_ < block_.size())
            return;
        Send();
        while (size_ <= largest_)
            size_ *= 2;
        block_.assign(size_, 0);
    }

    // One copy of a row's bytes, standing for `rows` rows.
    void Add(const BYTE* bytes, DWORD count, int32_t rows) {
        if (used_ + count > block_.size())
            Send();
        std::memcpy(block_.data() + used_, bytes, count);
        used_ += count;
        rowsInBlock_ += rows;
        if (used_ + largest_ >= block_.size())
            Send();
    }

    // The block as one read operator with its first row, row count and compression, then its
    // bytes as embedded data.
    void Send() {
        if (rowsInBlock_ == 0)
            return;
        if (pattern_)
            XLOpRasterPatternRead1(stream_, uint16_t(firstRow_), uint16_t(rowsInBlock_),
                                   compression_);
        else
            XLOpImageRead1(stream_, uint16_t(firstRow_), uint16_t(rowsInBlock_), compression_);
        XLWriteDataLength(stream_, DWORD(used_));
        XLWriteRawBytes(stream_, block_.data(), int32_t(used_));
        firstRow_ += rowsInBlock_;
        rowsInBlock_ = 0;
        used_ = 0;
    }

private:
    GXLStream* stream_;
    bool pattern_;
    BYTE compression_;
    DWORD largest_;
    size_t size_ = GQuillet::kBlockSize;
    std::vector<BYTE> block_;
    size_t used_ = 0;
    int32_t firstRow_ = 0;
    int32_t rowsInBlock_ = 0;
};

// The next chunk of encoded rows; a row too large for the buffer makes the pipeline tell its
// new largest row, and the buffer grows to it before the read is tried again (four tries).
DWORD ReadChunk(GScanlinePipeline& pipeline, std::vector<BYTE>& row, WORD& rowIndex, DWORD& count,
                BYTE& repeat, BYTE& covered, DWORD& largest) {
    DWORD status = GScanlineSource::kRowReadAgain;
    for (int attempt = 0; attempt < 4 && status == GScanlineSource::kRowReadAgain; ++attempt) {
        repeat = 1;
        covered = 1;
        count = 0;
        status = pipeline.ReadRow(row.data(), &rowIndex, &count, &repeat, &covered);
        if (status == GScanlineSource::kRowReadAgain) {
            largest = pipeline.RowBufferSize();
            row.assign(std::max<DWORD>(largest, 1), 0);
        }
    }
    return status;
}

} // namespace

// Each chunk's bytes go into the block once per copy, each copy standing for the chunk's
// rows; after the last block the image's (or pattern's) end.
WORD GQuillet::SendImageBlocks(ImageSending& image) {
    GXLStream* stream = GetStream();
    DWORD largest = image.pipeline->RowBufferSize();
    ImageBlocks blocks(stream, image.pattern, image.compression, largest);
    if (image.adaptive)
        image.adaptive->ResetSeed();
    int32_t done = 0;
    bool refused = false;
    while (done < image.height) {
        if (ReadChunk(*image.pipeline, image.row, image.rowIndex, image.count, image.repeat,
                      image.covered, largest) != GScanlineSource::kRowRead) {
            refused = true;
            break;
        }
        const DWORD count = std::min<DWORD>(image.count, DWORD(image.row.size()));
        blocks.Grow(largest);
        const int32_t copies = std::max<int32_t>(image.repeat, 1);
        const int32_t rows = std::max<int32_t>(image.covered, 1);
        for (int32_t c = 0; c < copies && done < image.height; ++c) {
            const int32_t advance = std::min(rows, image.height - done);
            blocks.Add(image.row.data(), count, advance);
            done += advance;
        }
    }
    blocks.Send();
    if (image.pattern)
        XLOpRasterPatternEnd(stream);
    else
        XLOpImageEnd(stream);
    return refused ? kRasterNotDrawn : 0;
}

bool GQuillet::DownloadPattern(const GBitmap& bitmap, bool firstFlag, bool ownFlag,
                               SHORT patternId) {
    GShortRect rect;
    if (bitmap.IsEmpty())
        return false;
    bitmap.GetRectangle(rect);
    const int32_t width = int32_t(rect.right) - rect.left;
    const int32_t height = int32_t(rect.bottom) - rect.top;
    if (width <= 0 || height <= 0)
        return false;
    int32_t factor = 1;
    if (firstFlag || (rasterOption_ != 0 && !ownFlag))
        factor = BYTE(yResolution_ / 150);
    // Below 150 dots the factor would make an empty pattern.
    factor = std::max(factor, 1);
    const int64_t side =
        std::min<int64_t>(std::min(int64_t(width) * factor, int64_t(height) * factor), 32767);
    return SendImage(bitmap, rect, GShortRect{0, 0, SHORT(side), SHORT(side)}, true, patternId) ==
           0;
}
