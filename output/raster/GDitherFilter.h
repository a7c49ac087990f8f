// The stage that turns 1-, 4- and 8-bit rows into 1-bit rows by ordered dithering: each pixel's
// grey value (through the palette and the job's grey function, or the pixel value itself
// without a palette) is compared with the threshold matrix, tiled over the page from its
// origin; a pixel at or above its threshold gives a 1 (white in the stage's palette: 0 black,
// 1 white). Rows that stand for several destination rows are dithered once for each row of the
// matrix, since the threshold row changes from row to row but comes round again: an image
// enlarged many times costs the rows of its source, not those of the page.
#pragma once

#include "graphics/GBitmapImp.h"
#include "output/raster/GScanlineSource.h"

#include <array>
#include <memory>
#include <vector>

class GDitherMatrix;

// The job's colour-to-grey function: red, green and blue in, one grey byte out.
using GGrayFunction = GBitmapImp::ConversionCallback;

// The base of the dithering stages.
class GDitherFilterBase : public GScanlineSource {
protected:
    GDitherFilterBase() = default;
};

class GDitherFilter : public GDitherFilterBase {
public:
    // The matrix is not owned; without one (or one without cells) a 1 x 1 matrix holding 128
    // stands in, a plain threshold. Without a grey function the luminance stands in.
    GDitherFilter(const GDitherMatrix* matrix, GGrayFunction grayFunction);
    ~GDitherFilter() override;

    // 0 without a source, for sources of other depths than 1, 4 and 8 bits, for bounds of no
    // width and when memory is short.
    BOOL Open() override;
    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override;
    DWORD RowBufferSize() const override { return rowBufferSize_; }
    BYTE BitsPerPixel() const override { return 1; }
    GPaletteTable* GetPalette() const override { return palette_.get(); }

private:
    void Dither(WORD rowIndex, BYTE* out);
    // The source row held against one row of the matrix.
    void DitherAgainst(SHORT matrixRow, BYTE* out);

    std::unique_ptr<GPaletteTable> palette_;
    std::array<BYTE, 256> grayTable_{};
    bool identity_ = false;
    std::vector<BYTE> inputBuffer_;
    DWORD inputBits_ = 0;
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t right_ = 0;
    WORD nextRowIndex_ = 0;
    DWORD pendingRepeats_ = 0;
    const GDitherMatrix* ditherMatrix_;
    std::unique_ptr<GDitherMatrix> plainThreshold_;
    int32_t matrixWidth_ = 0;
    int32_t matrixHeight_ = 0;
    int32_t phaseX_ = 0;
    int32_t phaseY_ = 0;
    GGrayFunction grayFunction_;
    // One row of the matrix from the phase on, and that row tiled over the stage's width.
    std::vector<BYTE> thresholds_;
    std::vector<BYTE> thresholdLine_;
    // The source row held, dithered against each row of the matrix so far (kept while the
    // matrix's rows of output are few enough), and which of them are made.
    std::vector<BYTE> dithered_;
    std::vector<bool> ditheredRows_;
};
