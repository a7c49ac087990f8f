// The final stage that sends rows as they are (method 0): each row read straight into the
// caller's buffer, complemented when the invert flag is set, then padded with zeros (never
// complemented) to a multiple of the alignment.
#pragma once

#include "output/raster/GScanlineSource.h"

class GUncompressedRowFilter : public GScanlineFilter {
public:
    GUncompressedRowFilter(WORD alignment, DWORD option) : GScanlineFilter(alignment, option) {}

    // 0 without a source or with an alignment of 0; the buffer size is the source's plus the
    // alignment.
    BOOL Open() override;
    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override;
    DWORD RowBufferSize() const override { return rowBufferSize_; }
};
