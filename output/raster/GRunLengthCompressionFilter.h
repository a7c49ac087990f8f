// The final stage that encodes rows in runs (method 2): control bytes 0 to 127 are followed by
// that many plus one literal bytes, 129 to 255 by one byte repeated 257 - control times; 128
// is never written. The input of a row is its bytes (complemented when the invert flag is
// set) followed by the zeros that pad it to a multiple of the alignment.
//
// The encoder is one pass of a small state machine: a literal holds at most 128 bytes and a
// repeat stands for at most 128; two equal bytes inside a literal stay literal unless a third
// follows, and two equal bytes at the start of a block repeat.
#pragma once

#include "output/raster/GScanlineSource.h"

#include <vector>

class GRunLengthCompressionFilter : public GScanlineFilter {
public:
    GRunLengthCompressionFilter(WORD alignment, DWORD option)
        : GScanlineFilter(alignment, option) {}

    // 0 without a source, for an alignment of 0, for rows of no bytes and when memory is short.
    BOOL Open() override;
    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override;
    DWORD RowBufferSize() const override { return rowBufferSize_; }

    // Encodes one row of the source's row bytes (uncomplemented) into out, which holds
    // RowBufferSize bytes; answers the bytes written.
    DWORD EncodeRow(const BYTE* row, BYTE* out);

    // The most bytes a row of rowBytes bytes and padding zeros encodes to: rowBytes +
    // (rowBytes + 126) / 127, plus 2 with padding; where padding zeros can start a further
    // block (alignments that are no power of two), as many as the padded row's own bound.
    static DWORD EncodedBound(DWORD rowBytes, DWORD padding);
    // Encodes count bytes of input into out; answers the bytes written (at most
    // EncodedBound(count, 0)).
    static DWORD Encode(const BYTE* input, DWORD count, BYTE* out);

private:
    std::vector<BYTE> rowBuffer_;
    // The row complemented and padded, when the invert flag or padding asks for it.
    std::vector<BYTE> input_;
    DWORD rowBytes_ = 0;
    DWORD padding_ = 0;
};
