// The final stage that encodes each row against the one before it (method 3): only the bytes
// that changed go out, in runs of 1 to 8, each behind a command byte (count - 1) x 32 +
// offset, where the offset counts the unchanged bytes since the previous run (an offset of 31
// or more continues in bytes of 255 and a last byte of the rest). Bytes equal to the seed row
// after the last run give nothing, so a row equal to the one before encodes to no bytes: the
// consumer counts rows. Rows are not padded. With the length header the encoding is preceded
// by its length as a 16-bit little-endian number, counted in the byte count; a row whose
// encoding reaches 65,536 bytes cannot be sent so, and is refused (kRowRefused).
#pragma once

#include "output/raster/GScanlineSource.h"

#include <vector>

class GDeltaRowCompressionFilter : public GScanlineFilter {
public:
    GDeltaRowCompressionFilter(WORD alignment, DWORD option, DWORD lengthHeader)
        : GScanlineFilter(alignment, option), lengthHeader_(lengthHeader) {}

    // 0 without a source, for an alignment of 0, for rows of no bytes and when memory is short.
    BOOL Open() override;
    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override;
    DWORD RowBufferSize() const override { return rowBufferSize_; }

    // Encodes one row (uncomplemented) against the seed row, which it updates, into out
    // (without a length header); answers the bytes written.
    DWORD EncodeRow(const BYTE* row, BYTE* out);
    // The row the next one is encoded against, in row bytes as they come (uncomplemented):
    // after Open and ResetSeed the row that the receiver's zero seed stands for, all zero (all
    // 255 under the invert flag, whose complement the receiver holds).
    BYTE* SeedRow() { return seedRow_.data(); }
    void ResetSeed();
    DWORD RowBytes() const { return rowBytes_; }

    // The most bytes a row of rowBytes bytes encodes to: rowBytes + (rowBytes + 7) / 8.
    static DWORD EncodedBound(DWORD rowBytes) { return rowBytes + ((rowBytes + 7) >> 3); }
    // Encodes count bytes of row against seed (updated to row) into out, the changed bytes
    // complemented when invert is set; answers the bytes written.
    static DWORD Encode(const BYTE* row, BYTE* seed, DWORD count, bool invert, BYTE* out);

private:
    std::vector<BYTE> rowBuffer_;
    std::vector<BYTE> seedRow_;
    DWORD rowBytes_ = 0;
    DWORD lengthHeader_;
};
