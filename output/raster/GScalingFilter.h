// The stage that resizes rows to the destination rectangle: rows by repetition (enlarging:
// each source row with the repeat count of the destination rows it covers) or by leaving rows
// out (reducing: the source skips them), pixels by replication and decimation. Rows of 1, 4, 8
// and 24 bits are scaled across; a stage asked to scale other depths across refuses to open.
//
// A repeat count above 255 (an enlargement of more than 255 times) is delivered in reads of
// at most 255, the same row each time. When the source runs dry the last row is delivered
// again, so consumers count destination rows; the stage keeps that row itself, whatever the
// caller's buffer holds.
#pragma once

#include "output/raster/GRectScanlineFilter.h"

#include <vector>

class GScalingFilter : public GRectScanlineFilter {
public:
    explicit GScalingFilter(const GShortRect& destRect) : GRectScanlineFilter(destRect) {}

    // 0 without a source, for a source or destination of no width or height, for horizontal
    // scaling of a depth other than 1, 4, 8 and 24 bits, and when memory is short.
    BOOL Open() override;
    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override;
    void SkipRows(WORD count) override;
    DWORD RowBufferSize() const override { return rowBufferSize_; }

    // Scales one row of srcWidth pixels of bits (1, 4 or 8) per pixel, packed most
    // significant first, to dstWidth pixels; answers the bytes written.
    static DWORD ScalePacked(const BYTE* in, int32_t srcWidth, BYTE* out, int32_t dstWidth,
                             int bits);
    // The same for 24-bit pixels, each 3 bytes copied whole.
    static DWORD Scale24(const BYTE* in, int32_t srcWidth, BYTE* out, int32_t dstWidth);

private:
    // The repeat count of the next source row, skipping the rows that reducing leaves out.
    int64_t VerticalStep();
    // Writes the row held in inputBuffer_ into buffer; answers the bytes written.
    DWORD DeliverRow(BYTE* buffer) const;

    GShortRect sourceRect_;
    int32_t srcWidth_ = 0;
    int32_t dstWidth_ = 0;
    int32_t srcHeight_ = 0;
    int32_t dstHeight_ = 0;
    int64_t accY_ = 0;
    DWORD bitsPerPixel_ = 0;
    DWORD sourceRowSize_ = 0;
    WORD outputRow_ = 0;
    std::vector<BYTE> inputBuffer_;
    DWORD reduceX_ = 0;
    DWORD reduceY_ = 0;
    DWORD scaleX_ = 0;
    DWORD scaleY_ = 0;
    // The bytes of the last row the source delivered (0 before the first).
    DWORD lastCount_ = 0;
    // Destination rows still to be delivered with the row held, beyond a repeat of 255.
    int64_t pendingRepeat_ = 0;
};
