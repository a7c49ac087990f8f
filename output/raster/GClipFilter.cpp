/*
 * Open derives, once, the clipped rectangle and the byte and bit offsets of its left edge. ReadRow
 * applies them to each row in place, in the caller's buffer. The skip of the rows above the clip
 * waits for the first ReadRow. Row indexes are rebased so that the first row inside the clip is 0.
 */
#include "output/raster/GClipFilter.h"

#include "graphics/GClipAttribute.h"

#include <cstring>

BOOL GClipFilter::Open() {
    if (!source_ || !clip_ || clip_->GetShapeFlag())
        return 0;
    GShortRect clipBounds;
    if (!clip_->GetBounds(clipBounds))
        return 0;
    GShortRect sourceBounds;
    source_->GetBounds(sourceBounds);
    GShortRect cut;
    sourceBounds.Intersect(clipBounds, cut);
    if (cut.left == cut.right || cut.top == cut.bottom || cut == sourceBounds)
        return 0;
    clipRect_ = cut;
    bitsPerPixel_ = source_->BitsPerPixel();
    topSkip_ = int32_t(cut.top) - sourceBounds.top;
    leftOffset_ = int32_t(cut.left) - sourceBounds.left;
    // With 1 bit per pixel, a left offset of 10 and a width of 13: 1 byte skipped, a bit shift of
    // 2, two row bytes and an end mask of 0xF8.
    const uint64_t widthBits = uint64_t(int32_t(cut.right) - cut.left) * bitsPerPixel_;
    bitShift_ = BYTE((uint64_t(leftOffset_) * bitsPerPixel_) % 8);
    clipRowBytes_ = DWORD((widthBits + 7) >> 3);
    const unsigned tail = unsigned(widthBits % 8);
    endMask_ = tail ? BYTE(0xFF << (8 - tail)) : BYTE(0);
    skipDone_ = 0;
    ready_ = 1;
    return 1;
}

DWORD GClipFilter::RowBufferSize() const { return source_ ? source_->RowBufferSize() + 1 : 0; }

DWORD GClipFilter::ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                           BYTE* rowsCovered) {
    if (!skipDone_) {
        source_->SkipRows(WORD(topSkip_));
        skipDone_ = 1;
    }
    const DWORD status = source_->ReadRow(buffer, rowIndex, byteCount, repeat, rowsCovered);
    *rowIndex = WORD(*rowIndex - topSkip_);
    const int32_t height = int32_t(clipRect_.bottom) - clipRect_.top;
    // A height of 10, row 8 and repeat 5 give repeat 2, so repeats never reach below the clip.
    if (*rowIndex >= height)
        *repeat = 1; // a row below the clip: the consumer has stopped before it
    else if (int32_t(*rowIndex) + *repeat > height)
        *repeat = BYTE(height - *rowIndex);
    const DWORD arrived = *byteCount;
    if (arrived == 0)
        return status;
    const size_t k = size_t((uint64_t(leftOffset_) * bitsPerPixel_) / 8);
    if (leftOffset_ != 0) {
        if (bitShift_ == 0) {
            // memmove, because the source and destination overlap within the buffer.
            std::memmove(buffer, buffer + k, clipRowBytes_);
        } else {
            const unsigned shift = bitShift_;
            for (size_t j = 0; j < clipRowBytes_; ++j) {
                // The byte after a row's last is read only where the row has one.
                const unsigned next = k + j + 1 < arrived ? buffer[k + j + 1] : 0u;
                // Each output byte joins the low bits of one source byte with the high bits of the
                // next.
                buffer[j] = BYTE((unsigned(buffer[k + j]) << shift) | (next >> (8 - shift)));
            }
        }
    }
    if (endMask_)
        buffer[clipRowBytes_ - 1] &= endMask_;
    *byteCount = clipRowBytes_;
    return status;
}
