/*
 * Forwards every read and skip to the source unchanged, once Open has checked that a source is
 * set.
 */
#include "output/raster/GRectScanlineFilter.h"

BOOL GPassThroughFilter::Open() {
    if (!source_)
        return 0;
    ready_ = 1;
    return 1;
}

DWORD GPassThroughFilter::ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                                  BYTE* rowsCovered) {
    return source_->ReadRow(buffer, rowIndex, byteCount, repeat, rowsCovered);
}

void GPassThroughFilter::SkipRows(WORD count) {
    if (source_)
        source_->SkipRows(count);
}
