/*
 * Passes each source row into the caller's buffer, complemented when the option is set, then pads
 * it with zeros to the alignment. Open must succeed first, since ReadRow uses the source without
 * checking it.
 */
#include "output/raster/GUncompressedRowFilter.h"

#include <cstring>

BOOL GUncompressedRowFilter::Open() {
    if (!source_ || alignment_ == 0)
        return 0;
    rowBufferSize_ = source_->RowBufferSize() + alignment_;
    ready_ = 1;
    return 1;
}

DWORD GUncompressedRowFilter::ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                                      BYTE* rowsCovered) {
    const DWORD status = source_->ReadRow(buffer, rowIndex, byteCount, repeat, rowsCovered);
    DWORD count = *byteCount;
    // An empty read passes the source's status on untouched, with no padding added.
    if (count == 0)
        return status;
    if (option_) {
        for (DWORD i = 0; i < count; ++i)
            buffer[i] = BYTE(~buffer[i]);
    }
    const DWORD padding = PaddingFor(count);
    std::memset(buffer + count, 0, padding);
    *byteCount = count + padding;
    return status;
}
