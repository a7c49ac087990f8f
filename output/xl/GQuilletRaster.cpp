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
    if (setting299_ != 0)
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
    GState* section = GetStateSection(kGraphicSection);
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
    auto* clip = section
                     ? dynamic_cast<GClipAttribute*>(section->FindByKey(GGraphicBundle::kClipKey))
                     : nullptr;
    GShortRect bounds;
    if (clip && clip->GetClipRegion() != 1 && clip->GetBounds(bounds)) {
        GShortRect cut;
        visible.Intersect(bounds, cut);
        if (IsEmptyRect(cut) || cut.right < cut.left || cut.bottom < cut.top)
            return TakePendingError();
        visible = cut;
    }
    const GClipToSingleRectangle window(visible, 0, 0, GGraphicBundle::kClipKey);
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

WORD GQuillet::SendImage(const GBitmap& given, GShortRect source, GShortRect destination,
                         bool pattern, SHORT patternId) {
    if (given.IsEmpty())
        return kRasterNotDrawn;
    GBitmap bitmap = given;
    if (bitmap.IsCompressed()) {
        // Data that do not decode are never drawn as if their code were pixels.
        bitmap = DecodeLzwBitmap(given);
        if (bitmap.IsEmpty())
            return kRasterNotDrawn;
    }
    const bool colour = color_ == 1;
    const LONG colourSpace = colour ? 3 : 0;
    const bool dither = !colour && setting325_ == 0 && xResolution_ != 1200 && yResolution_ != 1200;
    GJobCommandBuilder* builder = GetJobBuilder();
    const GGrayFunction gray = [builder](BYTE r, BYTE g, BYTE b) {
        return builder ? builder->GetGrayConversion().GrayByTables(r, g, b)
                       : GGrayConversion::GrayByLuminance(r, g, b);
    };

    BYTE compression = kNoCompression;
    if (!pattern)
        compression = CompressionFor(rasterMode_, ProtocolAtLeast(2, 1), colour,
                                     rasterMode_ == kModeJpeg && colour &&
                                         JpegTestPasses(bitmap, source, destination));

    GJpegCompressionFilter* jpeg = nullptr;
    GAdaptiveCompressionFilter* adaptive = nullptr;
    auto build = [&](BYTE code) {
        std::unique_ptr<GScanlineSource> last;
        jpeg = nullptr;
        adaptive = nullptr;
        switch (code) {
        case kRunLength:
            last = std::make_unique<GRunLengthCompressionFilter>(kRowAlignment, 0);
            break;
        case kDeltaRow:
            last = std::make_unique<GDeltaRowCompressionFilter>(1, 0, 1);
            break;
        case kAdaptive: {
            auto stage = std::make_unique<GAdaptiveCompressionFilter>(1, 0);
            adaptive = stage.get();
            last = std::move(stage);
            break;
        }
        case kJpeg: {
            auto stage = std::make_unique<GJpegCompressionFilter>(1, 0);
            jpeg = stage.get();
            last = std::move(stage);
            break;
        }
        default:
            last = std::make_unique<GUncompressedRowFilter>(kRowAlignment, 0);
            break;
        }
        GShortRect placed = destination;
        return std::make_unique<GScanlinePipeline>(
            source, &placed, nullptr, bitmap, colourSpace, dither ? 2 : 0,
            dither ? GetDitherMatrix() : nullptr, std::move(last), 0, gray);
    };
    std::unique_ptr<GScanlinePipeline> pipeline = build(compression);
    if (!pipeline->Open() && compression == kJpeg) {
        compression = kDeltaRow;
        pipeline = build(compression);
    }
    if (!pipeline->Open())
        return kRasterNotDrawn;
    GShortRect bounds;
    pipeline->GetBounds(bounds);
    const int32_t width = int32_t(bounds.right) - bounds.left;
    const int32_t height = int32_t(bounds.bottom) - bounds.top;
    if (width <= 0 || height <= 0)
        return 0;
    const BYTE bits = pipeline->BitsPerPixel();
    if (compression == kAdaptive) {
        // A row whose adaptive data could reach a 16-bit length goes delta row instead.
        const uint64_t rowBytes = (uint64_t(width) * bits + 7) / 8;
        if (GRunLengthCompressionFilter::EncodedBound(DWORD(rowBytes), 0) + 8 >=
            kAdaptiveRowLimit) {
            compression = kDeltaRow;
            pipeline = build(compression);
            if (!pipeline->Open())
                return kRasterNotDrawn;
        }
    }

    // A JPEG image is compressed whole before anything is sent: a failure sends it delta row.
    std::vector<BYTE> row(std::max<DWORD>(pipeline->RowBufferSize(), 1));
    WORD rowIndex = 0;
    DWORD count = 0;
    BYTE repeat = 1;
    BYTE covered = 1;
    if (compression == kJpeg) {
        const DWORD status = pipeline->ReadRow(row.data(), &rowIndex, &count, &repeat, &covered);
        if (status != GScanlineSource::kRowRead || count == 0 || jpeg == nullptr ||
            !jpeg->IsComplete()) {
            compression = kDeltaRow;
            pipeline = build(compression);
            if (!pipeline->Open())
                return kRasterNotDrawn;
            row.assign(std::max<DWORD>(pipeline->RowBufferSize(), 1), 0);
        }
    }

    GXLStream* stream = GetStream();
    // The colour space, with the palette when the rows index one.
    BYTE mapping = 0;
    const GPaletteTable* palette = pipeline->GetPalette();
    if (palette && bits < 24 && bits > 0) {
        const uint32_t entries = 1u << bits;
        std::vector<BYTE> bytes;
        bytes.reserve(size_t(entries) * 3);
        for (uint32_t i = 0; i < entries; ++i) {
            GRGBColor entry(0, 0, 0, 255);
            if (i < palette->GetCount())
                if (const GColor* found = palette->GetEntry(i))
                    found->CopyTo(entry);
            if (colour) {
                bytes.push_back(entry.GetRed());
                bytes.push_back(entry.GetGreen());
                bytes.push_back(entry.GetBlue());
            } else {
                bytes.push_back(i < palette->GetCount()
                                    ? gray(entry.GetRed(), entry.GetGreen(), entry.GetBlue())
                                    : 0);
            }
        }
        XLOpColorSpaceSet2(stream, colour ? 2 : 1, 2, bytes.data(), int32_t(bytes.size()));
        mapping = 1;
    } else {
        XLOpColorSpaceSet1(stream, colour ? 2 : 1);
    }
    const BYTE depth = bits == 1 ? 0 : bits == 4 ? 1 : bits == 8 || bits == 24 ? 2 : bits;
    XLOpCursorSet2(stream, destination.left, destination.top);
    const auto destWidth = uint16_t(int32_t(destination.right) - destination.left);
    const auto destHeight = uint16_t(int32_t(destination.bottom) - destination.top);
    if (pattern)
        XLOpRasterPatternBeginU16(stream, mapping, depth, uint16_t(width), uint16_t(height),
                                  destWidth, destHeight, patternId, 0);
    else
        XLOpImageBegin1(stream, mapping, depth, uint16_t(width), uint16_t(height), destWidth,
                        destHeight);

    if (compression == kJpeg) {
        XLOpImageRead1(stream, 0, uint16_t(height), kJpeg);
        XLWriteDataLength(stream, jpeg->GetOutputCount());
        XLWriteRawBytes(stream, jpeg->GetOutput(), int32_t(jpeg->GetOutputCount()));
        XLOpImageEnd(stream);
        return 0;
    }

    DWORD largest = pipeline->RowBufferSize();
    size_t blockSize = kBlockSize;
    while (blockSize <= largest)
        blockSize *= 2;
    std::vector<BYTE> block(blockSize);
    size_t used = 0;
    int32_t firstRow = 0;
    int32_t rowsInBlock = 0;
    auto sendBlock = [&]() {
        if (rowsInBlock == 0)
            return;
        if (pattern)
            XLOpRasterPatternRead1(stream, uint16_t(firstRow), uint16_t(rowsInBlock), compression);
        else
            XLOpImageRead1(stream, uint16_t(firstRow), uint16_t(rowsInBlock), compression);
        XLWriteDataLength(stream, DWORD(used));
        XLWriteRawBytes(stream, block.data(), int32_t(used));
        firstRow += rowsInBlock;
        rowsInBlock = 0;
        used = 0;
    };
    if (adaptive)
        adaptive->ResetSeed();
    int32_t done = 0;
    bool refused = false;
    while (done < height) {
        DWORD status = GScanlineSource::kRowReadAgain;
        for (int attempt = 0; attempt < 4 && status == GScanlineSource::kRowReadAgain; ++attempt) {
            repeat = 1;
            covered = 1;
            count = 0;
            status = pipeline->ReadRow(row.data(), &rowIndex, &count, &repeat, &covered);
            if (status == GScanlineSource::kRowReadAgain) {
                largest = pipeline->RowBufferSize();
                row.assign(std::max<DWORD>(largest, 1), 0);
            }
        }
        if (status != GScanlineSource::kRowRead) {
            refused = true;
            break;
        }
        count = std::min<DWORD>(count, DWORD(row.size()));
        if (largest >= block.size()) {
            sendBlock();
            while (blockSize <= largest)
                blockSize *= 2;
            block.assign(blockSize, 0);
        }
        const int32_t copies = std::max<int32_t>(repeat, 1);
        const int32_t rows = std::max<int32_t>(covered, 1);
        for (int32_t c = 0; c < copies && done < height; ++c) {
            if (used + count > block.size())
                sendBlock();
            std::memcpy(block.data() + used, row.data(), count);
            used += count;
            const int32_t advance = std::min(rows, height - done);
            rowsInBlock += advance;
            done += advance;
            if (used + largest >= block.size())
                sendBlock();
        }
    }
    sendBlock();
    if (pattern)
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
    if (firstFlag || (setting277_ != 0 && !ownFlag))
        factor = BYTE(yResolution_ / 150);
    // Below 150 dots the factor would make an empty pattern.
    factor = std::max(factor, 1);
    const int64_t side =
        std::min<int64_t>(std::min(int64_t(width) * factor, int64_t(height) * factor), 32767);
    return SendImage(bitmap, rect, GShortRect{0, 0, SHORT(side), SHORT(side)}, true, patternId) ==
           0;
}
