// Scan-line pipelines built from outside data end in a refused build or in rows that fit:
// nothing is read or written outside a buffer (every row goes into a buffer of exactly the
// RowBufferSize the pipeline promises), and the decoders of the row formats accept every row
// a compressor writes, giving rows of the width the pipeline reports.
//
// Input: a header of 24 bytes, the rest is the pixel data (borrowed by the bitmap, which may
// hold fewer rows than its rectangle).
// Header: bits per sample (index into 1, 4, 8, 16, 24, 32, or the byte as it is), samples per
// pixel (1 or 3), width and height (up to 63), palette entries (0 to 299), component order;
// source rectangle and destination rectangle (signed 8-bit each, the destination's scaled by
// 4, so both can be empty, run backwards or pass the bitmap's edges); clip kind (none, one
// rectangle, its exterior, two rectangles, the page) and its rectangle (signed 8-bit, scaled
// by 4); colour mode (0 to 5), policy (0 to 3), force; final stage (unencoded, run length,
// delta row, delta row with header, adaptive, JPEG), alignment (0 to 7), invert flag; dither
// matrix width and height (0: none), grey function (none or one).
#include "graphics/GBitmap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GDitherMatrix.h"
#include "graphics/GPaletteTable.h"
#include "output/raster/GAdaptiveCompressionFilter.h"
#include "output/raster/GDeltaRowCompressionFilter.h"
#include "output/raster/GJpegCompressionFilter.h"
#include "output/raster/GRunLengthCompressionFilter.h"
#include "output/raster/GScanlinePipeline.h"
#include "output/raster/GUncompressedRowFilter.h"
#include "tests/output/raster/RowDecoders.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 24;

BYTE Gray(BYTE a, BYTE b, BYTE c) { return BYTE((a + b + c) / 3); }

SHORT Signed(uint8_t byte, int scale) { return SHORT(int8_t(byte) * scale); }

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize)
        return 0;
    const uint8_t* h = data;
    static const BYTE kDepths[] = {1, 4, 8, 16, 24, 32};
    const BYTE bits = h[0] < 6 ? kDepths[h[0]] : h[0];
    const BYTE planes = h[1] & 1 ? 3 : 1;
    const SHORT width = SHORT(h[2] & 63);
    const SHORT height = SHORT(h[3] & 63);
    const uint32_t paletteSize = uint32_t(h[4]) * 300 / 256;
    const LONG order = h[5] & 1;
    const GShortRect sourceRect{Signed(h[6], 1), Signed(h[7], 1), Signed(h[8], 1), Signed(h[9], 1)};
    GShortRect dest{Signed(h[10], 4), Signed(h[11], 4), Signed(h[12], 4), Signed(h[13], 4)};
    const int clipKind = h[14] % 5;
    const GShortRect clipRect{Signed(h[15], 4), Signed(h[16], 4), Signed(h[17], 4),
                              Signed(h[18], 4)};
    const LONG mode = h[19] % 6;
    const LONG policy = (h[19] >> 3) & 3;
    const LONG force = (h[19] >> 5) & 1;
    const int finalKind = h[20] % 6;
    const WORD alignment = WORD((h[20] >> 3) & 7);
    const DWORD invert = (h[20] >> 6) & 1;
    const BYTE matrixWidth = h[21];
    const BYTE matrixHeight = h[22];
    const bool grayFunction = h[23] & 1;

    std::vector<BYTE> pixels(data + kHeaderSize, data + size);
    GPaletteTable* palette = nullptr;
    if (paletteSize > 0) {
        std::vector<GRGBColor> colours;
        for (uint32_t i = 0; i < paletteSize; ++i)
            colours.emplace_back(BYTE(i * 7), BYTE(i * 13), BYTE(i * 29), BYTE(255));
        std::vector<const GColor*> entries;
        for (const GRGBColor& colour : colours)
            entries.push_back(&colour);
        palette = new GPaletteTable(entries);
    }
    const GBitmap bitmap(0, pixels.data(), DWORD(pixels.size()), 1, {0, 0, width, height}, bits,
                         planes, order, 0, palette, 0, 0, 0, 0, 0, 0, 0, 0);

    std::unique_ptr<GClipAttribute> clip;
    if (clipKind == 1 || clipKind == 2) {
        clip = std::make_unique<GClipToSingleRectangle>(clipRect, clipKind == 2 ? 1 : 0, 1, 0);
    } else if (clipKind == 3) {
        GShortRectList list;
        list.Append(clipRect);
        list.Append(dest);
        clip = std::make_unique<GClipToRectangle>(list, 0, 1, 0);
    } else if (clipKind == 4) {
        clip = std::make_unique<GClipToPage>();
    }
    std::unique_ptr<GDitherMatrix> matrix;
    if (matrixWidth && matrixHeight) {
        std::vector<BYTE> cells(size_t(matrixWidth) * matrixHeight);
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i] = BYTE(i * 37);
        matrix = std::make_unique<GDitherMatrix>(matrixWidth, matrixHeight, cells.data(), 600, 0);
    }

    std::unique_ptr<GScanlineSource> final;
    switch (finalKind) {
    case 0:
        final = std::make_unique<GUncompressedRowFilter>(alignment, invert);
        break;
    case 1:
        final = std::make_unique<GRunLengthCompressionFilter>(alignment, invert);
        break;
    case 2:
        final = std::make_unique<GDeltaRowCompressionFilter>(alignment, invert, 0);
        break;
    case 3:
        final = std::make_unique<GDeltaRowCompressionFilter>(alignment, invert, 1);
        break;
    case 4:
        final = std::make_unique<GAdaptiveCompressionFilter>(alignment, invert);
        break;
    default:
        final = std::make_unique<GJpegCompressionFilter>(alignment, invert);
        break;
    }
    GScanlinePipeline pipeline(sourceRect, &dest, clip.get(), bitmap, mode, policy, matrix.get(),
                               std::move(final), force,
                               grayFunction ? GGrayFunction(Gray) : GGrayFunction());
    if (!pipeline.IsReady())
        return 0;
    GShortRect bounds;
    pipeline.GetBounds(bounds);
    const int32_t boundsWidth = int32_t(bounds.right) - bounds.left;
    const int32_t boundsHeight = int32_t(bounds.bottom) - bounds.top;
    Check(boundsWidth > 0 && boundsHeight > 0);
    const size_t rowBytes = (size_t(boundsWidth) * pipeline.BitsPerPixel() + 7) / 8;
    const size_t padding = alignment ? (alignment - rowBytes % alignment) % alignment : 0;

    const DWORD bufferSize = pipeline.RowBufferSize();
    raster_test::AdaptiveDecoder adaptive(rowBytes);
    raster_test::Bytes seed(rowBytes, 0);
    std::vector<raster_test::Bytes> decodedRows;
    // Enough reads for every destination row, and a few beyond.
    for (int32_t read = 0; read < boundsHeight + 4; ++read) {
        std::vector<BYTE> buffer(bufferSize);
        BYTE spare = 0;
        BYTE* target = bufferSize ? buffer.data() : &spare;
        WORD index = 0;
        DWORD count = 0;
        BYTE repeat = 0, covered = 0;
        pipeline.ReadRow(target, &index, &count, &repeat, &covered);
        if (count == 0)
            continue;
        raster_test::Bytes decoded;
        switch (finalKind) {
        case 0:
            Check(count <= bufferSize && count % alignment == 0);
            break;
        case 1:
            Check(count <= bufferSize);
            Check(raster_test::DecodeRunLength(target, count, decoded, nullptr));
            Check(decoded.size() == rowBytes + padding);
            break;
        case 2:
            Check(count <= bufferSize);
            Check(raster_test::DecodeDeltaRow(target, count, seed, nullptr));
            break;
        case 3:
            Check(count <= bufferSize && count >= 2);
            Check(size_t(target[0] | target[1] << 8) == count - 2);
            Check(raster_test::DecodeDeltaRow(target + 2, count - 2, seed, nullptr));
            break;
        case 4:
            Check(count <= bufferSize);
            Check(adaptive.Decode(target, count, decodedRows, nullptr));
            break;
        default: {
            auto* jpeg = static_cast<const GJpegCompressionFilter*>(pipeline.GetSource());
            Check(count == jpeg->GetOutputCount() && count >= 4);
            break;
        }
        }
    }
    return 0;
}
