// The VQL 5 driver's images: a bitmap goes through a scan-line pipeline that ends in one of
// the row compressors, and the encoded rows leave in transfer blocks between the raster
// start and end escapes. The same road downloads a bitmap as a user pattern.
//
// Transfer blocks: rows are collected in a buffer of kTransferBufferSize bytes, and a block
// is closed before the row buffer's size plus what the block holds would reach
// kTransferLimit. Under adaptive compression (method 5) a whole block is one transfer whose
// rows are adaptive blocks, and the compressor's seed starts from zeros again with the next
// block, as the printer's does; under run length and delta row each row is a transfer of its
// own. A row whose buffer alone reaches the limit never fits a block: it goes out as a
// transfer of its own straight from the row buffer.
#include "output/vql/GVql5e.h"

#include "graphics/GBitmapImp.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GRasterGraphic.h"
#include "model/GState.h"
#include "model/ModelKeys.h"
#include "output/raster/GAdaptiveCompressionFilter.h"
#include "output/raster/GDeltaRowCompressionFilter.h"
#include "output/raster/GRunLengthCompressionFilter.h"
#include "output/raster/GScanlinePipeline.h"
#include "output/raster/GUncompressedRowFilter.h"
#include "output/raster/LzwBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The raster compression methods as the printer numbers them.
constexpr int kRunLength = 1;
constexpr int kDeltaRow = 3;
constexpr int kAdaptive = 5;

bool IsEmptyRect(const GShortRect& rect) {
    return rect.left == rect.right || rect.top == rect.bottom;
}

SHORT Clamp16(double value) {
    if (!(value == value))
        return 0;
    return SHORT(std::clamp(std::trunc(value), double(std::numeric_limits<SHORT>::min()),
                            double(std::numeric_limits<SHORT>::max())));
}

SHORT Clamp16(int64_t value) {
    return SHORT(std::clamp<int64_t>(value, std::numeric_limits<SHORT>::min(),
                                     std::numeric_limits<SHORT>::max()));
}

GShortRect Ordered(const GShortRect& rect) {
    return {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
            std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
}

// The header of one transfer of count bytes, ESC "*b", the count in decimal and "W", as the
// driver's template "#1B*b%fA%A0W" writes it; made directly, since under run length and
// delta row every row carries one. Answers its length.
uint32_t TransferHeader(uint32_t count, BYTE (&header)[16]) {
    char digits[10];
    uint32_t n = 0;
    do {
        digits[n++] = char('0' + count % 10);
        count /= 10;
    } while (count != 0);
    uint32_t length = 0;
    header[length++] = 0x1B;
    header[length++] = '*';
    header[length++] = 'b';
    while (n > 0)
        header[length++] = BYTE(digits[--n]);
    header[length++] = 'W';
    return length;
}

// Room before a block for the header of its transfer: ESC "*b", at most ten digits and "W".
constexpr DWORD kHeaderRoom = 16;

// The escapes that start a raster graphic, with the compression escape behind them: for a
// monochrome printer; with the force flag; and placed at the destination's size, which the
// printer scales to. By compression: run length (and any other), delta row, adaptive.
const char* StartTemplate(bool monochrome, bool force, int method) {
    static constexpr const char* kStarts[3][3] = {
        {"#1B*r%fB%A0s1A#1B*b2M", "#1B*r%fB%A0s1A#1B*b3M", "#1B*r%fB%A0s1A#1B*b5M"},
        {"#1B*r%fB%A0s%fC%A0t1A#1B*b2M", "#1B*r%fB%A0s%fC%A0t1A#1B*b3M",
         "#1B*r%fB%A0s%fC%A0t1A#1B*b5M"},
        {"#1B*t%f720D*A/%F1h%f720E*A/%F1V#1B*r%fB%A0s%fC%A0t3A#1B*b2M",
         "#1B*t%f720D*A/%F1h%f720E*A/%F1V#1B*r%fB%A0s%fC%A0t3A#1B*b3M",
         "#1B*t%f720D*A/%F1h%f720E*A/%F1V#1B*r%fB%A0s%fC%A0t3A#1B*b5M"}};
    const int kind = monochrome ? 0 : force ? 1 : 2;
    const int compression = method == kDeltaRow ? 1 : method == kAdaptive ? 2 : 0;
    return kStarts[kind][compression];
}

// The rows of one raster on their way into transfer blocks.
//
// A block is made in room that the output record gives behind the bytes it holds, with room
// for the transfer's header before it, and is taken as written where it lies when it closes:
// the record hands its whole buffers to the sink from there and keeps the rest in place as
// the start of its next buffer, so that neither the rows nor what is left of a block is
// copied. A block's header is as long as any block's but a short last one, whose rows move
// up to it. Where the record gives no room (it has failed, or its store cannot grow), the
// block is made in the caller's spare buffer and written from there.
class TransferBlocks {
public:
    TransferBlocks(GOutputRecord* record, int method, GAdaptiveCompressionFilter* adaptive,
                   std::unique_ptr<BYTE[]>& spare)
        : record_(record), method_(method), adaptive_(adaptive),
          lead_(method == kAdaptive ? kBlockHeader : 0), spare_(spare) {}

    // Closes the block when a row of rowBufferSize bytes might not fit behind what it holds.
    void MakeRoom(DWORD rowBufferSize) {
        if (used_ > 0 && used_ + uint64_t(rowBufferSize) >= GVql5e::kTransferLimit)
            Close();
    }

    // One row's encoded bytes: into the block, or, when the row buffer alone reaches the
    // limit, as a transfer of its own.
    void Place(const BYTE* row, DWORD count, DWORD rowBufferSize) {
        if (rowBufferSize >= GVql5e::kTransferLimit) {
            Close();
            BYTE header[kHeaderRoom];
            OutputRecordWrite(record_, header, TransferHeader(count, header));
            OutputRecordWriteThrough(record_, row, count);
            if (adaptive_)
                adaptive_->ResetSeed();
            return;
        }
        MakeRoom(rowBufferSize);
        BYTE* block = Block();
        if (method_ != kAdaptive) {
            BYTE header[kHeaderRoom];
            const uint32_t length = TransferHeader(count, header);
            if (length <= kSize - used_) {
                std::memcpy(block + used_, header, length);
                used_ += length;
            }
        }
        const DWORD part = std::min(count, kSize - used_);
        std::memcpy(block + used_, row, part);
        used_ += part;
    }

    // Where a row of rowBufferSize bytes can be read straight into the block (after MakeRoom),
    // or null when it must go through the caller's row buffer.
    BYTE* Slot(DWORD rowBufferSize) {
        if (method_ != kAdaptive || rowBufferSize >= GVql5e::kTransferLimit ||
            used_ + uint64_t(rowBufferSize) > kSize)
            return nullptr;
        return Block() + used_;
    }

    // Takes the row read into Slot() as if it had been placed.
    void Commit(DWORD count) { used_ += std::min(count, kSize - used_); }

    // Sends what the block holds; under adaptive compression as one transfer, its header
    // before the rows so that both leave in one write, after which the compressor starts
    // from a zero seed again.
    void Close() {
        if (used_ == 0) {
            block_ = nullptr;
            return;
        }
        BYTE* start = block_ - lead_;
        DWORD total = used_;
        if (method_ == kAdaptive) {
            BYTE header[kHeaderRoom];
            const uint32_t length = TransferHeader(used_, header);
            if (length < kBlockHeader)
                std::memmove(start + length, block_, used_);
            std::memcpy(start, header, length);
            total += length;
        }
        if (inRecord_)
            OutputRecordCommitThrough(record_, total);
        else
            OutputRecordWriteThrough(record_, start, total);
        if (method_ == kAdaptive && adaptive_)
            adaptive_->ResetSeed();
        used_ = 0;
        block_ = nullptr;
    }

private:
    static constexpr DWORD kSize = GVql5e::kTransferBufferSize;

    // The header of a block of 10,000 bytes or more: ESC "*b", five digits and "W".
    static constexpr DWORD kBlockHeader = 9;

    // The block, found when its first row comes: nothing may go into the record while it is
    // open.
    BYTE* Block() {
        if (block_ == nullptr) {
            BYTE* room = OutputRecordReserve(record_, kBlockHeader + kSize);
            inRecord_ = room != nullptr;
            if (room == nullptr) {
                if (!spare_)
                    spare_ = std::make_unique_for_overwrite<BYTE[]>(kHeaderRoom + kSize);
                room = spare_.get();
            }
            block_ = room + lead_;
        }
        return block_;
    }

    GOutputRecord* record_;
    int method_;
    GAdaptiveCompressionFilter* adaptive_;
    // Room kept before the block for its header.
    DWORD lead_;
    std::unique_ptr<BYTE[]>& spare_;
    BYTE* block_ = nullptr;
    DWORD used_ = 0;
    bool inRecord_ = false;
};

// The pipeline's mode and policy for the driver's colour mode: colour and gray as they are;
// monochrome as dots, inverted for data that says so, where a 4-bit bitmap takes the other
// policy.
struct PipelineMode {
    LONG mode = 0;
    LONG policy = 0;
};

PipelineMode PipelineModeFor(LONG colourMode, LONG invertData, BYTE bitmapBits) {
    if (colourMode == GVql5e::kColourMode)
        return {3, 0};
    if (colourMode == GVql5e::kGrayMode)
        return {0, 0};
    return {invertData ? 4 : 1, invertData && bitmapBits == 4 ? 0 : 1};
}

// Whether a clip cuts into the destination: a clip of a shape, or bounds that leave part of
// the destination outside.
bool ClipCuts(const GClipAttribute* clip, const GShortRect& destRect) {
    if (clip == nullptr)
        return false;
    GShortRect bounds;
    GShortRect inside;
    return clip->GetShapeFlag() ||
           (clip->GetBounds(bounds) && bounds.Intersect(destRect, inside) != Ordered(destRect));
}

// The last stage of a raster's pipeline and the compression method it stands for (0 for a
// pattern, whose rows go uncompressed).
struct FinalStage {
    std::unique_ptr<GScanlineSource> stage;
    GAdaptiveCompressionFilter* adaptive = nullptr;
    int method = 0;
};

// The order of the tests is the rule: a monochrome raster is run length whatever its rows,
// and only rows short enough, on a job whose output mode allows it, go adaptive.
FinalStage ChooseFinalStage(const GVql5e& driver, bool asPattern, bool monochrome, DWORD bitmapRow,
                            BYTE bitmapBits) {
    if (asPattern)
        return {std::make_unique<GUncompressedRowFilter>(1, 0), nullptr, 0};
    if (monochrome)
        return {std::make_unique<GRunLengthCompressionFilter>(1, 0), nullptr, kRunLength};
    if (bitmapRow < GVql5e::kAdaptiveRowLimit && !driver.OutputModeTest(0)) {
        auto stage = std::make_unique<GAdaptiveCompressionFilter>(1, 0);
        GAdaptiveCompressionFilter* adaptive = stage.get();
        return {std::move(stage), adaptive, kAdaptive};
    }
    if (bitmapBits == 1)
        return {std::make_unique<GRunLengthCompressionFilter>(1, 0), nullptr, kRunLength};
    return {std::make_unique<GDeltaRowCompressionFilter>(1, 0, 0), nullptr, kDeltaRow};
}

// The rows of one raster as its pipeline reads them: the row buffer, replaced by a larger one
// when the pipeline asks for it, and what the last read answered.
struct RasterRows {
    RasterRows(GScanlinePipeline& source, bool pattern)
        : pipeline(source), asPattern(pattern), bufferSize(source.RowBufferSize()),
          row(std::max<DWORD>(bufferSize, 1)) {}

    // One read into target, with the answers of the last read set back first.
    DWORD ReadInto(BYTE* target) {
        repeat = 1;
        covered = 1;
        count = 0;
        return pipeline.ReadRow(target, &index, &count, &repeat, &covered);
    }

    // A row buffer of the size the pipeline asks for now.
    void Grow() {
        bufferSize = pipeline.RowBufferSize() * (asPattern ? 16 : 1);
        row.assign(std::max<DWORD>(bufferSize, 1), 0);
    }

    // Reads the next row into the row buffer, replacing it when the pipeline asks for a larger
    // one (the row then lands in the new one); false when the pipeline refuses. A read may be
    // asked for again a few times; `tried` counts the reads already asked for.
    bool Read(int tried = 0) {
        for (int attempt = tried; attempt < 4; ++attempt) {
            const DWORD status = ReadInto(row.data());
            if (status == GScanlineSource::kRowRead) {
                count = std::min<DWORD>(count, DWORD(row.size()));
                landed = row.data();
                return true;
            }
            if (status != GScanlineSource::kRowReadAgain)
                return false;
            Grow();
        }
        return false;
    }

    // The lines of the page the last row stands for.
    int32_t Covered() const { return std::max<int32_t>(covered, 1); }

    GScanlinePipeline& pipeline;
    bool asPattern;
    DWORD bufferSize;
    std::vector<BYTE> row;
    WORD index = 0;
    DWORD count = 0;
    BYTE repeat = 1;
    BYTE covered = 1;
    // Where the last row is: the row buffer, or a block's slot.
    BYTE* landed = nullptr;
};

// The bytes of a pattern: its rows in order, each as many bytes as its width takes.
std::vector<BYTE> GatherPattern(RasterRows& rows, int32_t width, int32_t height, BYTE bits) {
    const uint32_t rowBytes = (uint32_t(width) * bits + 7) >> 3;
    std::vector<BYTE> pattern(size_t(rowBytes) * uint32_t(height));
    int32_t sent = 0;
    while (sent < height && rows.Read()) {
        for (int32_t r = 0; r < std::max<int32_t>(rows.repeat, 1) && sent < height; ++r) {
            std::memcpy(pattern.data() + size_t(sent) * rowBytes, rows.row.data(),
                        std::min<DWORD>(rows.count, rowBytes));
            sent += rows.Covered();
        }
    }
    return pattern;
}

// What reading the next row for a block came to: the row is in the block already, it waits
// to be placed, or the pipeline refused it.
enum class RowRead { kInBlock, kToPlace, kRefused };

// Reads the next row: under adaptive compression straight into the block's slot, where
// nearly every row is read once and stands for itself alone, and so takes the short road.
RowRead ReadForBlock(RasterRows& rows, TransferBlocks& blocks, BYTE* slot, int32_t& sent) {
    if (slot == nullptr)
        return rows.Read() ? RowRead::kToPlace : RowRead::kRefused;
    const DWORD status = rows.ReadInto(slot);
    if (status == GScanlineSource::kRowRead) {
        rows.count = std::min(rows.count, rows.bufferSize);
        if (rows.repeat <= 1) {
            blocks.Commit(rows.count);
            sent += rows.Covered();
            return RowRead::kInBlock;
        }
        rows.landed = slot;
        return RowRead::kToPlace;
    }
    if (status == GScanlineSource::kRowReadAgain) {
        rows.Grow();
        return rows.Read(1) ? RowRead::kToPlace : RowRead::kRefused;
    }
    return RowRead::kRefused;
}

// Places the row read as often as it repeats, up to the raster's height. A row read into the
// slot is taken there first; its repeats are placed from a copy, since placing may close the
// block first.
void PlaceRepeats(RasterRows& rows, TransferBlocks& blocks, const BYTE* slot, int32_t height,
                  int32_t& sent) {
    const int32_t times = std::max<int32_t>(rows.repeat, 1);
    int32_t r = 0;
    if (slot != nullptr && rows.landed == slot) {
        blocks.Commit(rows.count);
        sent += rows.Covered();
        if (times > 1 && sent < height) {
            if (rows.row.size() < rows.count)
                rows.row.resize(rows.count);
            std::memcpy(rows.row.data(), slot, rows.count);
        }
        r = 1;
        rows.landed = rows.row.data();
    }
    for (; r < times && sent < height; ++r) {
        blocks.Place(rows.landed, rows.count, rows.bufferSize);
        sent += rows.Covered();
    }
}

// Every row of the raster into transfer blocks; false when the pipeline refuses a row.
bool PlaceRows(RasterRows& rows, TransferBlocks& blocks, int32_t height) {
    int32_t sent = 0;
    while (sent < height) {
        // A block is closed before the read, so that an adaptive row read next encodes
        // against the seed of the block it lands in.
        if (rows.bufferSize < GVql5e::kTransferLimit)
            blocks.MakeRoom(rows.bufferSize);
        else
            blocks.Close();
        BYTE* slot = blocks.Slot(rows.bufferSize);
        const RowRead read = ReadForBlock(rows, blocks, slot, sent);
        if (read == RowRead::kRefused)
            return false;
        if (read == RowRead::kToPlace)
            PlaceRepeats(rows, blocks, slot, height, sent);
    }
    return true;
}

} // namespace

BYTE GVql5e::GrayOf(BYTE red, BYTE green, BYTE blue) const {
    const GJobCommandBuilder* builder = GetJobBuilder();
    return builder ? builder->ToGray(red, green, blue)
                   : GGrayConversion::GrayByLuminance(red, green, blue);
}

BOOL GVql5e::OutputModeTest(LONG argument) const {
    const GJobCommandBuilder* builder = GetJobBuilder();
    return builder && builder->IsOutputMode(DWORD(argument)) ? 1 : 0;
}

WORD GVql5e::DrawRaster(GBitmap bitmap, const GClipAttribute* clip, GShortRect sourceRect,
                        GShortRect destRect, LONG asPattern, SHORT patternId, LONG invertData) {
    if (IsEmptyRect(destRect) || bitmap.IsEmpty())
        return 0;
    if (bitmap.IsCompressed()) {
        // Data that does not decode is never drawn as if its code were pixels.
        bitmap = DecodeLzwBitmap(bitmap);
        if (bitmap.IsEmpty())
            return kRasterNotDrawn;
    }
    const bool monochrome = colourMode_ != kGrayMode && colourMode_ != kColourMode;
    const BYTE bitmapBits = bitmap.GetBitsPerPixel();
    const PipelineMode mode = PipelineModeFor(colourMode_, invertData, bitmapBits);
    const LONG force = monochrome || asPattern || ClipCuts(clip, destRect) ? 1 : 0;

    GShortRect bitmapRect;
    bitmap.GetRectangle(bitmapRect);
    const DWORD bitmapRow = bitmap.GetRowBytes(bitmapRect.left, bitmapRect.right);
    FinalStage last = ChooseFinalStage(*this, asPattern != 0, monochrome, bitmapRow, bitmapBits);

    GScanlinePipeline pipeline(sourceRect, &destRect, clip, bitmap, mode.mode, mode.policy,
                               GetDitherMatrix(), std::move(last.stage), force,
                               [this](BYTE r, BYTE g, BYTE b) { return GrayOf(r, g, b); });
    // Rows that no compressor encoded would not match the compression escape.
    if (!pipeline.Open())
        return kRasterNotDrawn;
    GShortRect bounds;
    pipeline.GetBounds(bounds);
    const int32_t width = int32_t(bounds.right) - bounds.left;
    const int32_t height = int32_t(bounds.bottom) - bounds.top;
    if (width <= 0 || height <= 0)
        return 0;
    const BYTE bits = pipeline.BitsPerPixel();

    if (!monochrome)
        SelectRasterPalette(pipeline.GetPalette(), bits, asPattern);

    RasterRows rows(pipeline, asPattern != 0);
    if (asPattern) {
        const std::vector<BYTE> pattern = GatherPattern(rows, width, height, bits);
        LeaveVector(0, false);
        Send(monochrome ? "#1b*c%fA%A0G#1b*c%fB7+8/iC*12+%A0W#14#00#01#00%fC%I2%fB%I2%fD%I2%fD%I2"
                        : "#1b*c%fA%A0G#1b*c%fBE*7+8/iC*8+%A0W#01#00%fE%H1#00%fC%I2%fB%I2",
             int32_t(patternId), width, height, int32_t(xResolution_), int32_t(bits));
        OutputRecordWrite(record_, pattern.data(), DWORD(pattern.size()));
        Send("#1B*rC");
        cursorUnknownX_ = cursorUnknownY_ = 1;
        return 0;
    }

    const int32_t x = int32_t(destRect.left) - (edgeToEdge_ == 1 ? 0 : OriginX());
    MoveTo(Clamp16(int64_t(x)), destRect.top, true, true);
    if (rasterPresentationPending_ != 0) {
        Send("#1B*r0F");
        rasterPresentationPending_ = 0;
    }
    Send(StartTemplate(monochrome, force != 0, last.method), int32_t(xResolution_), width, height,
         int32_t(destRect.right) - destRect.left, int32_t(destRect.bottom) - destRect.top);

    TransferBlocks blocks(record_, last.method, last.adaptive, transferBuffer_);
    const bool placed = PlaceRows(rows, blocks, height);
    blocks.Close();
    Send("#1B*rC");
    cursorUnknownX_ = cursorUnknownY_ = 1;
    return placed ? 0 : kRasterNotDrawn;
}

BOOL GVql5e::SelectRasterPalette(const GPaletteTable* palette, BYTE bitsPerPixel, LONG asPattern) {
    std::unique_ptr<GPaletteTable> ramp;
    if (bitsPerPixel == 8 && palette == nullptr) {
        std::vector<GRGBColor> steps;
        steps.reserve(256);
        for (int i = 0; i < 256; ++i)
            steps.emplace_back(BYTE(i), BYTE(i), BYTE(i), 255);
        std::vector<const GColor*> entries;
        for (const GRGBColor& step : steps)
            entries.push_back(&step);
        ramp = std::make_unique<GPaletteTable>(entries);
        palette = ramp.get();
    }
    const bool grayOrColour = colourMode_ == kGrayMode || colourMode_ == kColourMode;
    if (palette && (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8)) {
        if (grayOrColour)
            LeaveVector(0, false);
        const BYTE base = asPattern ? 7 : 4;
        const BYTE model = BYTE(base + (bitsPerPixel == 1 ? 0 : bitsPerPixel == 4 ? 1 : 2));
        SendPalette(bitsPerPixel, model, *palette);
        return 1;
    }
    if (grayOrColour) {
        LeaveVector(0, false);
        SetPrintModel(asPattern ? 2 : 3);
    }
    return 0;
}

void GVql5e::SendPalette(BYTE bitsPerPixel, BYTE model, const GPaletteTable& palette) {
    if (printModel_ != model)
        SetPrintModel(model);
    if (currentPalette_.IsSameContents(&palette) && paletteModel_ == printModel_)
        return;
    paletteModel_ = printModel_;
    LeaveVector(0, false);
    currentPalette_ = palette;
    const uint32_t entries = 1u << bitsPerPixel;
    for (uint32_t i = 0; i < entries; ++i) {
        BYTE red = 0;
        BYTE green = 0;
        BYTE blue = 0;
        if (i < palette.GetCount()) {
            GRGBColor colour;
            if (const GColor* entry = palette.GetEntry(i))
                entry->CopyTo(colour);
            red = colour.GetRed();
            green = colour.GetGreen();
            blue = colour.GetBlue();
            if (colourMode_ == kGrayMode)
                red = green = blue = GrayOf(red, green, blue);
        }
        Send("#1B*v%fA%A0a%fB%A0b%fC%A0c%fD%A0I", red, green, blue, int32_t(i));
    }
}

BOOL GVql5e::DownloadPatternBitmap(const GBitmap& paintBitmap, bool firstTest, bool secondTest,
                                   WORD number, BYTE* model) {
    GShortRect rect;
    if (paintBitmap.IsEmpty() || IsEmptyRect(paintBitmap.GetRectangle(rect)))
        return 0;
    const bool monochrome = colourMode_ != kGrayMode && colourMode_ != kColourMode;
    int32_t factor = 1;
    if (!firstTest && !(rasterFlag_ && secondTest))
        factor = BYTE(yResolution_ / (monochrome ? 150 : 300));
    // Below 300 (or 150) dots the factor would be 0 and nothing sent for a cached pattern.
    factor = std::max(factor, 1);
    GBitmap bitmap = paintBitmap;
    if (colourMode_ == kColourMode && bitmap.GetBitsPerPixel() >= 8) {
        GBitmap indexed;
        bitmap.MakeIndexedCopy(indexed);
        if (!indexed.IsEmpty())
            bitmap = indexed;
    }
    bitmap.GetRectangle(rect);
    const int32_t width = int32_t(rect.right) - rect.left;
    const int32_t height = int32_t(rect.bottom) - rect.top;
    const uint32_t bits = monochrome ? 1 : bitmap.GetBitsPerPixel();
    auto patternBytes = [&](int32_t f) {
        const uint64_t side = uint64_t(std::min(width * int64_t(f), height * int64_t(f)));
        return ((side * bits + 7) / 8) * side + (monochrome ? 12 : 8);
    };
    while (factor > 1 && patternBytes(factor) > kTransferLimit)
        --factor;
    const SHORT side = Clamp16(std::min(width * int64_t(factor), height * int64_t(factor)));
    if (patternBytes(factor) > kTransferLimit || side <= 0) {
        // Too large at its own size: the dither pattern of its average colour stands in.
        std::vector<BYTE> row(size_t(width) * 3 + 16);
        uint64_t sums[3] = {};
        uint64_t pixels = 0;
        for (int32_t y = 0; y < height; ++y) {
            const DWORD got = bitmap.GetScanLines(row.data(), rect.left, rect.right, SHORT(y),
                                                  GBitmapImp::kRequestTriplets);
            for (DWORD i = 0; i + 2 < got && i + 2 < row.size(); i += 3, ++pixels)
                for (int c = 0; c < 3; ++c)
                    sums[c] += row[i + DWORD(c)];
        }
        // Triplets come blue first.
        const BYTE blue = BYTE(pixels ? sums[0] / pixels : 0);
        const BYTE green = BYTE(pixels ? sums[1] / pixels : 0);
        const BYTE red = BYTE(pixels ? sums[2] / pixels : 0);
        BYTE low = 0;
        BYTE high = 0;
        patternCache_.SendDither(number, GrayOf(red, green, blue), low, high);
        if (model)
            *model = printModel_;
        return 1;
    }
    DrawRaster(bitmap, nullptr, rect, GShortRect{0, 0, side, side}, 1, SHORT(number), 0);
    if (model)
        *model = printModel_;
    return 1;
}

WORD GVql5e::VisitRasterGraphic(GRasterGraphic* graphic) {
    if (graphic == nullptr)
        return TakePendingError();
    LeaveVector(kSourceTransparency | kPatternTransparency | kRasterOperation, false);
    GState* section = GetStateSection(keys::kGraphicBundle);
    auto* clip = section ? dynamic_cast<GClipAttribute*>(section->FindByKey(keys::kClip)) : nullptr;
    const BOOL preScaled = graphic->IsPreScaled();
    GBitmap bitmap;
    graphic->GetBitmap(bitmap);
    GBitmap second;
    graphic->GetSecondBitmap(second);
    GShortRect bitmapArea;
    graphic->GetBitmapArea(bitmapArea);
    GShortRect pageArea;
    graphic->GetPageArea(pageArea);

    // The page area on the page: scaled through the transform, or only shifted.
    const PageTransform transform = GetTransform();
    GShortRect mapped;
    if (preScaled) {
        mapped = {Clamp16(int64_t(pageArea.left) + transform.offsetX),
                  Clamp16(int64_t(pageArea.top) + transform.offsetY),
                  Clamp16(int64_t(pageArea.right) + transform.offsetX),
                  Clamp16(int64_t(pageArea.bottom) + transform.offsetY)};
    } else {
        const auto scaleX = double(transform.scale.x);
        const auto scaleY = double(transform.scale.y);
        mapped = {Clamp16(pageArea.left * scaleX + transform.offsetX),
                  Clamp16(pageArea.top * scaleY + transform.offsetY),
                  Clamp16(pageArea.right * scaleX + transform.offsetX),
                  Clamp16(pageArea.bottom * scaleY + transform.offsetY)};
    }
    mapped = Ordered(mapped);
    // The printable area, where a media gives one.
    GShortRect printable{std::numeric_limits<SHORT>::min(), std::numeric_limits<SHORT>::min(),
                         std::numeric_limits<SHORT>::max(), std::numeric_limits<SHORT>::max()};
    if (hasMedia_)
        printable = {printableOrigin_.x, printableOrigin_.y,
                     Clamp16(int64_t(printableOrigin_.x) + printableSize_.x),
                     Clamp16(int64_t(printableOrigin_.y) + printableSize_.y)};

    auto drawInside = [&](const GShortRect* clipRect) -> WORD {
        GShortRect window = printable;
        if (clipRect) {
            GShortRect cut;
            Ordered(*clipRect).Intersect(window, cut);
            window = cut;
        }
        GShortRect cutPage;
        window.Intersect(mapped, cutPage);
        if (IsEmptyRect(cutPage) || cutPage.right < cutPage.left || cutPage.bottom < cutPage.top)
            return 0;
        const GRasterGraphic placed(bitmap, bitmapArea, mapped, second, nullptr, 0);
        const GClipToSingleRectangle cutClip(window, 0, 0, 0);
        GShortRect source;
        GShortRect destination;
        const BOOL exact = placed.MapRectangles(&cutClip, source, destination);
        if (IsEmptyRect(destination) || IsEmptyRect(source))
            return 0;
        // The mapping widens the cut to whole source pixels; where that reaches past the cut,
        // the pipeline cuts the rows, so that nothing lands outside the clip or the page. A
        // clip makes the pipeline scale the image to the printer's dots itself, many times
        // the source's pixels for an enlarged image; where the widening reaches only past
        // the right or bottom edge of the printable area, where the printer draws nothing,
        // the image goes at its own pixels instead. Past the left or top edge it would move
        // the cursor before the page's origin, so those cuts stay exact. A monochrome image
        // is scaled to the dots and dithered whatever its clip: its rows are always cut,
        // since dots past the edge would cost as much as those on the page.
        const bool pastPrintableOnly =
            !exact && destination.left >= window.left && destination.top >= window.top &&
            (destination.right <= window.right || window.right == printable.right) &&
            (destination.bottom <= window.bottom || window.bottom == printable.bottom);
        const bool dithered = colourMode_ != kGrayMode && colourMode_ != kColourMode;
        return DrawRaster(bitmap, exact || (pastPrintableOnly && !dithered) ? nullptr : &cutClip,
                          source, destination, 0, 0, preScaled);
    };

    WORD answer = 0;
    const auto* list = dynamic_cast<const GClipToRectangle*>(clip);
    if (list && list->GetCount() > 1) {
        for (uint32_t i = 0; i < list->GetCount() && answer == 0; ++i) {
            GShortRect rect;
            list->GetRectangle(rect, i);
            answer = drawInside(&rect);
        }
    } else {
        GShortRect bounds;
        answer = clip && clip->GetClipRegion() == 0 && clip->GetBounds(bounds)
                     ? drawInside(&bounds)
                     : drawInside(nullptr);
    }
    const WORD pending = TakePendingError();
    return pending ? pending : answer;
}
