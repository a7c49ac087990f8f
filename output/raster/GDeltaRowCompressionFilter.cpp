#include "output/raster/GDeltaRowCompressionFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The first position from i on (below n) where row and seed differ, or n.
size_t FirstDifference(const BYTE* row, const BYTE* seed, size_t i, size_t n) {
    // Unchanged stretches go by 32 bytes at a time.
    while (i + 32 <= n) {
        uint64_t a[4], b[4];
        std::memcpy(a, row + i, 32);
        std::memcpy(b, seed + i, 32);
        if (((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) != 0)
            break;
        i += 32;
    }
    while (i + 8 <= n) {
        uint64_t a, b;
        std::memcpy(&a, row + i, 8);
        std::memcpy(&b, seed + i, 8);
        if (a != b)
            return i + size_t(__builtin_ctzll(a ^ b) >> 3);
        i += 8;
    }
    while (i < n && row[i] == seed[i])
        ++i;
    return i;
}

} // namespace

DWORD GDeltaRowCompressionFilter::Encode(const BYTE* row, BYTE* seed, DWORD count, bool invert,
                                         BYTE* out) {
    BYTE* o = out;
    const size_t n = count;
    size_t i = 0;
    size_t offset = 0;
    while (i < n) {
        const size_t changed = FirstDifference(row, seed, i, n);
        offset += changed - i;
        i = changed;
        if (i == n)
            break;
        const size_t start = i;
        const size_t end = std::min(n, start + 8);
        while (i < end && row[i] != seed[i])
            ++i;
        const size_t runLength = i - start;
        const BYTE command = BYTE((runLength - 1) * 32);
        if (offset < 31) {
            *o++ = BYTE(command + offset);
        } else {
            *o++ = BYTE(command + 31);
            size_t rest = offset - 31;
            for (; rest >= 255; rest -= 255)
                *o++ = 255;
            *o++ = BYTE(rest);
        }
        for (size_t k = start; k < i; ++k) {
            seed[k] = row[k];
            *o++ = invert ? BYTE(~row[k]) : row[k];
        }
        offset = 0;
    }
    return DWORD(o - out);
}

BOOL GDeltaRowCompressionFilter::Open() {
    if (!source_ || alignment_ == 0)
        return 0;
    rowBytes_ = SourceRowBytes();
    if (rowBytes_ == 0)
        return 0;
    if (!Allocate(rowBuffer_, std::max<size_t>(source_->RowBufferSize(), rowBytes_)) ||
        !Allocate(seedRow_, rowBytes_))
        return 0;
    ResetSeed();
    rowBufferSize_ = EncodedBound(rowBytes_) + (lengthHeader_ ? 2 : 0);
    ready_ = 1;
    return 1;
}

void GDeltaRowCompressionFilter::ResetSeed() {
    // The printer's seed row starts as zeros of what it receives; under inversion those are
    // the complements of the row bytes 255.
    std::fill(seedRow_.begin(), seedRow_.end(), BYTE(option_ ? 0xFF : 0x00));
}

DWORD GDeltaRowCompressionFilter::EncodeRow(const BYTE* row, BYTE* out) {
    return Encode(row, seedRow_.data(), rowBytes_, option_ != 0, out);
}

DWORD GDeltaRowCompressionFilter::ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount,
                                          BYTE* repeat, BYTE* rowsCovered) {
    const DWORD status =
        source_->ReadRow(rowBuffer_.data(), rowIndex, byteCount, repeat, rowsCovered);
    if (*byteCount == 0)
        return status;
    if (*byteCount < rowBytes_)
        std::memset(rowBuffer_.data() + *byteCount, 0, rowBytes_ - *byteCount);
    if (!lengthHeader_) {
        *byteCount = EncodeRow(rowBuffer_.data(), buffer);
        return status;
    }
    const DWORD length = EncodeRow(rowBuffer_.data(), buffer + 2);
    if (length > 0xFFFF) {
        *byteCount = 0;
        return kRowRefused;
    }
    buffer[0] = BYTE(length);
    buffer[1] = BYTE(length >> 8);
    *byteCount = length + 2;
    return status;
}
