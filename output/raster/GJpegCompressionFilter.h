// The final stage that compresses a whole 24-bit image into one baseline JPEG stream with
// libjpeg (RGB input, the library's defaults, quality 95). A single ReadRow compresses every
// row of the image: it reads rows until the height of the source's bounds is written (a row
// standing for several destination rows is written that many times) and answers the bytes of
// the stream in byteCount, the first row's index advanced by the rows written in rowIndex and
// those rows (at most 255) in rowsCovered. The stream goes into the stage's own output, which
// grows as it is written; the caller's buffer is not written. Later reads deliver nothing.
//
// A libjpeg error, a source that stops before the last row and memory running short end the
// image: the compressor is destroyed at once and the read answers kRowRefused with no bytes,
// so the caller sends the image another way.
#pragma once

#include "output/raster/GScanlineSource.h"

#include <memory>
#include <vector>

class GJpegCompressionFilter : public GScanlineFilter {
public:
    static constexpr int kQuality = 95;

    // Neither the alignment nor the option word takes part in the encoding.
    GJpegCompressionFilter(WORD alignment, DWORD option);
    // Destroys a compressor still alive.
    ~GJpegCompressionFilter() override;

    // 0 without a source, for rows other than 24 bits, for bounds of no width or height and
    // when memory is short.
    BOOL Open() override;
    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override;
    DWORD RowBufferSize() const override { return 0; }
    GPaletteTable* GetPalette() const override { return nullptr; }

    // The stream written so far and its length.
    const BYTE* GetOutput() const { return output_.data(); }
    DWORD GetOutputCount() const { return outputCount_; }
    // True while a compression is under way (between the start of a read and its end).
    bool IsCompressing() const { return compressor_ != nullptr; }
    // True once a whole stream has been written.
    bool IsComplete() const { return complete_; }

    struct Compressor;

private:
    // Ends the image in failure: the compressor destroyed, the output emptied.
    DWORD Fail(WORD* rowIndex, DWORD* byteCount, BYTE* repeat, BYTE* rowsCovered);

    DWORD done_ = 0;
    WORD outputRow_ = 0;
    std::vector<BYTE> rowBuffer_;
    std::unique_ptr<Compressor> compressor_;
    std::vector<BYTE> output_;
    DWORD outputCount_ = 0;
    bool complete_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
