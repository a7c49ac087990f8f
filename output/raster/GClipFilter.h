// The stage that cuts rows to the rectangle of a clip: the rows above it are skipped at the
// first read, each row is shifted left to the clip's left edge (bit by bit where the edge
// does not fall on a byte) and its last byte masked at the right edge. Rows below the clip
// are still delivered; the consumer stops at the height of the clipped destination.
#pragma once

#include "output/raster/GScanlineSource.h"

class GClipAttribute;

class GClipFilter : public GScanlineSource {
public:
    // The clip is not owned.
    explicit GClipFilter(const GClipAttribute* clip) : clip_(clip) {}

    // 0 (the chain goes without the stage) without a source or clip, for a clip that is more
    // than a rectangle (its shape flag), one without bounds, and when the clip's bounds cut
    // nothing off the source's or leave nothing of them.
    BOOL Open() override;
    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override;
    // The source's, plus the byte the bit shift reads beyond a row.
    DWORD RowBufferSize() const override;
    GShortRect& GetBounds(GShortRect& bounds) const override {
        bounds = clipRect_;
        return bounds;
    }

private:
    const GClipAttribute* clip_;
    GShortRect clipRect_;
    DWORD skipDone_ = 0;
    int32_t topSkip_ = 0;
    int32_t leftOffset_ = 0;
    DWORD clipRowBytes_ = 0;
    BYTE bitsPerPixel_ = 0;
    BYTE bitShift_ = 0;
    BYTE endMask_ = 0;
};
