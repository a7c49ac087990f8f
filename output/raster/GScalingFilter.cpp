/*
 * Resizes scan-line rows. The static scalers replicate or drop pixels across one row. The stage
 * reads each source row into its own buffer and decides how many destination rows it stands for,
 * skipping the rows a reduction leaves out, then hands it out through DeliverRow. Open fixes the
 * sizes, directions and vertical accumulator and must run before ReadRow and SkipRows. accY_,
 * pendingRepeat_ and outputRow_ carry the vertical position between calls, so reads and skips
 * share one count of destination rows.
 */
#include "output/raster/GScalingFilter.h"

#include <algorithm>
#include <cstring>

namespace {

template <int Bits>
BYTE PixelAt(const BYTE* row, int64_t x) {
    if constexpr (Bits == 8) {
        return row[x];
    } else {
        constexpr int perByte = 8 / Bits;
        // Pixels are packed most significant first: with 4 bits, pixel 0 sits at shift 4 and pixel
        // 1 at shift 0; with 1 bit, pixel 3 sits at shift 4.
        const int shift = 8 - Bits * (int(x % perByte) + 1);
        return BYTE((row[x / perByte] >> shift) & ((1 << Bits) - 1));
    }
}

template <int Bits>
void PutPixel(BYTE* row, int64_t x, BYTE value) {
    if constexpr (Bits == 8) {
        row[x] = value;
    } else {
        constexpr int perByte = 8 / Bits;
        const int shift = 8 - Bits * (int(x % perByte) + 1);
        // The pixel is ORed in, so the byte must start at zero; ScaleRow clears packed output
        // first for that reason.
        row[x / perByte] = BYTE(row[x / perByte] | (value << shift));
    }
}

// Replication and decimation by a 16.16 step: each source pixel taken is written once and
// again for every further whole output pixel its step covers; source pixels whose step covers
// none are passed by.
template <int Bits>
DWORD ScaleRow(const BYTE* in, int64_t src, BYTE* out, int64_t dst) {
    const DWORD bytes = DWORD((uint64_t(dst) * Bits + 7) / 8);
    if constexpr (Bits != 8)
        std::memset(out, 0, bytes);
    // step is dst/src in 16.16 fixed point, rounded up: 2 pixels to 5 give 2.5 (163840), and 4
    // pixels to 2 give 0.5 (32768).
    const uint64_t step = ((uint64_t(dst) << 16) + uint64_t(src) - 1) / uint64_t(src);
    uint64_t acc = 0;
    int64_t written = 0;
    int64_t p = 0;
    BYTE pixel = 0;
    while (written < dst && p < src) {
        pixel = PixelAt<Bits>(in, p++);
        PutPixel<Bits>(out, written++, pixel);
        const uint64_t before = acc >> 16;
        acc += step;
        const uint64_t after = acc >> 16;
        // When the whole part of acc grows by k, the pixel fills k output pixels in all. At step
        // 2.5, pixel 0 takes acc from 0 to 2.5 and is written twice; pixel 1 takes it to 5.0 and
        // is written three times.
        if (after != before) {
            for (uint64_t more = after - before - 1; more > 0 && written < dst; --more)
                PutPixel<Bits>(out, written++, pixel);
            continue;
        }
        // Reducing: source pixels are passed by until one takes acc over a whole number, and the
        // pixel after it is taken next. At step 0.5, a row of 4 gives pixels 0 and 2.
        while (p < src) {
            const uint64_t was = acc >> 16;
            acc += step;
            ++p;
            if ((acc >> 16) != was)
                break;
        }
    }
    // The step rounds up, so the source covers the output; a short row keeps its last pixel.
    while (written < dst)
        PutPixel<Bits>(out, written++, pixel);
    return bytes;
}

} // namespace

DWORD GScalingFilter::ScalePacked(const BYTE* in, int32_t srcWidth, BYTE* out, int32_t dstWidth,
                                  int bits) {
    if (srcWidth <= 0 || dstWidth <= 0)
        return 0;
    switch (bits) {
    case 1:
        return ScaleRow<1>(in, srcWidth, out, dstWidth);
    case 4:
        return ScaleRow<4>(in, srcWidth, out, dstWidth);
    case 8:
        return ScaleRow<8>(in, srcWidth, out, dstWidth);
    default:
        return 0;
    }
}

DWORD GScalingFilter::Scale24(const BYTE* in, int32_t srcWidth, BYTE* out, int32_t dstWidth) {
    if (srcWidth <= 0 || dstWidth <= 0)
        return 0;
    const int64_t src = srcWidth;
    const int64_t dst = dstWidth;
    // The two directions keep accX differently. Reducing adds dst for each source pixel i passes
    // and takes away src for each pixel written. Enlarging adds src for each output copy and moves
    // i on each time accX reaches dst.
    const bool reduce = src > dst;
    int64_t accX = src;
    int64_t i = 0;
    int64_t p = 0;
    int64_t written = 0;
    const BYTE* pixel = in;
    while (written < dst && p < src) {
        pixel = in + 3 * p++;
        std::memcpy(out + 3 * written++, pixel, 3);
        int64_t count = 1;
        if (reduce) {
            if (accX <= src) {
                do {
                    ++i;
                    accX += dst;
                } while (src >= accX);
            }
            accX -= src;
        } else {
            // Enlarging 2 pixels to 5: pixel 0 loops three times before i moves and pixel 1 twice,
            // giving 0, 0, 0, 1, 1.
            count = 0;
            const int64_t was = i;
            do {
                if (accX >= dst) {
                    ++i;
                    accX -= dst;
                }
                ++count;
                accX += src;
            } while (i == was);
        }
        for (; count > 1 && written < dst; --count)
            std::memcpy(out + 3 * written++, pixel, 3);
        // The next pixel read is at least i, so the pixels i passed while reducing are skipped;
        // min keeps p inside the row.
        p = std::max(p, std::min(i, src));
    }
    while (written < dst)
        std::memcpy(out + 3 * written++, pixel, 3);
    return DWORD(3 * dst);
}

BOOL GScalingFilter::Open() {
    if (!source_)
        return 0;
    source_->GetBounds(sourceRect_);
    srcWidth_ = int32_t(sourceRect_.right) - sourceRect_.left;
    srcHeight_ = int32_t(sourceRect_.bottom) - sourceRect_.top;
    dstWidth_ = int32_t(destRect_.right) - destRect_.left;
    dstHeight_ = int32_t(destRect_.bottom) - destRect_.top;
    // Sizes are taken in 32 bits so 16-bit coordinates cannot wrap; an empty or inverted rectangle
    // on either side refuses.
    if (srcWidth_ <= 0 || srcHeight_ <= 0 || dstWidth_ <= 0 || dstHeight_ <= 0)
        return 0;
    scaleX_ = srcWidth_ != dstWidth_;
    reduceX_ = srcWidth_ > dstWidth_;
    scaleY_ = srcHeight_ != dstHeight_;
    reduceY_ = srcHeight_ > dstHeight_;
    accY_ = reduceY_ ? srcHeight_ : 0;
    bitsPerPixel_ = source_->BitsPerPixel();
    // Depth matters only for horizontal scaling; rows scaled only vertically are copied as bytes.
    if (scaleX_ && bitsPerPixel_ != 1 && bitsPerPixel_ != 4 && bitsPerPixel_ != 8 &&
        bitsPerPixel_ != 24)
        return 0;
    sourceRowSize_ = source_->RowBufferSize();
    const size_t sourceRowBytes = size_t((uint64_t(bitsPerPixel_) * uint64_t(srcWidth_) + 7) / 8);
    // The buffer takes the larger of the source's own buffer size and the bytes of srcWidth_
    // pixels, so the source can fill it and the scalers read within it.
    if (!Allocate(inputBuffer_, std::max<size_t>(sourceRowSize_, sourceRowBytes)))
        return 0;
    rowBufferSize_ = DWORD((uint64_t(bitsPerPixel_) * uint64_t(dstWidth_) + 7) >> 3);
    outputRow_ = 0;
    lastCount_ = 0;
    pendingRepeat_ = 0;
    ready_ = 1;
    return 1;
}

int64_t GScalingFilter::VerticalStep() {
    if (reduceY_) {
        // Reducing: n source rows are used up per destination row, n - 1 of them skipped. With 10
        // rows into 4, the calls skip 0, 1, 2 and 1, reading rows 0, 2, 5 and 7.
        const int64_t n = (srcHeight_ - accY_ + dstHeight_) / dstHeight_;
        accY_ = n * dstHeight_ - srcHeight_ + accY_;
        for (int64_t skip = n - 1; skip > 0; skip -= std::min<int64_t>(skip, 0xFFFF))
            source_->SkipRows(WORD(std::min<int64_t>(skip, 0xFFFF)));
        return 1;
    }
    // Enlarging shares dstHeight_ out among the source rows: 3 rows into 8 get counts of 3, 3 and
    // 2.
    const int64_t t = dstHeight_ - accY_;
    accY_ = 0;
    const int64_t q = t / srcHeight_;
    const int64_t r = t % srcHeight_;
    if (r == 0)
        return q;
    accY_ = srcHeight_ - r;
    return q + 1;
}

DWORD GScalingFilter::DeliverRow(BYTE* buffer) const {
    if (!scaleX_) {
        const DWORD count = std::min(lastCount_, rowBufferSize_);
        std::memcpy(buffer, inputBuffer_.data(), count);
        return count;
    }
    if (bitsPerPixel_ == 24)
        return Scale24(inputBuffer_.data(), srcWidth_, buffer, dstWidth_);
    return ScalePacked(inputBuffer_.data(), srcWidth_, buffer, dstWidth_, int(bitsPerPixel_));
}

DWORD GScalingFilter::ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                              BYTE* rowsCovered) {
    DWORD status = kRowRead;
    int64_t count;
    if (pendingRepeat_ > 0) {
        count = pendingRepeat_;
    } else {
        count = scaleY_ ? VerticalStep() : 1;
        WORD sourceIndex = 0;
        DWORD delivered = 0;
        BYTE sourceRepeat = 1;
        BYTE sourceCovered = 1;
        status = source_->ReadRow(inputBuffer_.data(), &sourceIndex, &delivered, &sourceRepeat,
                                  &sourceCovered);
        if (delivered != 0)
            lastCount_ = delivered;
        if (lastCount_ == 0) {
            // No row has ever arrived: there is none to deliver again.
            *rowIndex = outputRow_;
            *byteCount = 0;
            *repeat = 1;
            *rowsCovered = 1;
            return status;
        }
    }
    // repeat is a BYTE: a count of 600 goes out as 255, 255 and 90 over three reads, with
    // pendingRepeat_ carrying the rest.
    const int64_t now = std::min<int64_t>(count, 255);
    pendingRepeat_ = count - now;
    *repeat = BYTE(now);
    *rowsCovered = 1;
    *rowIndex = outputRow_;
    outputRow_ = WORD(outputRow_ + now);
    *byteCount = DeliverRow(buffer);
    return status;
}

void GScalingFilter::SkipRows(WORD count) {
    int64_t n = count;
    // Destination rows of the row held come first.
    const int64_t held = std::min(n, pendingRepeat_);
    pendingRepeat_ -= held;
    outputRow_ = WORD(outputRow_ + held);
    n -= held;
    if (n == 0)
        return;
    // The remaining n destination rows map to m source rows, and accY_ moves on with them; without
    // vertical scaling m is n.
    outputRow_ = WORD(outputRow_ + n);
    int64_t m = n;
    if (scaleY_) {
        if (reduceY_) {
            m = (int64_t(srcHeight_) * n - accY_ + dstHeight_) / dstHeight_;
            accY_ = m * dstHeight_ - int64_t(srcHeight_) * n + accY_;
        } else {
            m = (int64_t(srcHeight_) * n + accY_) / dstHeight_;
            accY_ = (int64_t(srcHeight_) * n + accY_) % dstHeight_;
        }
    }
    while (m > 0) {
        const int64_t part = std::min<int64_t>(m, 0xFFFF);
        source_->SkipRows(WORD(part));
        m -= part;
    }
}
