#include "output/raster/GDeltaRowCompressionFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The encoder finds its runs in a bit mask of the changed bytes rather than byte by byte: a
// run's offset and length are then counts of zero bits, and its bytes go out as one word of
// eight, complemented by one exclusive-or, with no branch per byte. On a scanned page, whose
// noise changes one byte in a few at random, the byte loops mispredicted at every run. The
// mask covers a stretch of positions at a time, and the bits a run may look at beyond it.
constexpr size_t kStretch = 4096;
constexpr size_t kLook = 128;
constexpr size_t kMaskWords = (kStretch + kLook) / 64 + 2;

uint64_t Load(const BYTE* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// Change bits of the positions from on (bit k: row[from + k] != seed[from + k]), for
// positions before n; later bits are 0.
void ChangeMask(const BYTE* row, const BYTE* seed, size_t from, size_t n, uint64_t* mask) {
    const size_t count = std::min(n - from, kStretch + kLook);
    size_t k = 0;
#if defined(__SSE2__)
    for (; k + 64 <= count; k += 64) {
        const BYTE* a = row + from + k;
        const BYTE* b = seed + from + k;
        uint64_t equal = 0;
        for (int q = 0; q < 4; ++q) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * size_t(q)));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * size_t(q)));
            equal |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * q);
        }
        mask[k / 64] = ~equal;
    }
#endif
    for (; k < count; k += 64) {
        uint64_t word = 0;
        const size_t stop = std::min<size_t>(64, count - k);
        for (size_t b = 0; b < stop; ++b)
            word |= uint64_t(row[from + k + b] != seed[from + k + b]) << b;
        mask[k / 64] = word;
    }
    for (size_t w = (count + 63) / 64; w < kMaskWords; ++w)
        mask[w] = 0;
}

// The 64 bits of the mask from bit k on.
inline uint64_t BitsFrom(const uint64_t* mask, size_t k) {
    const size_t w = k / 64, s = k % 64;
    return s ? (mask[w] >> s) | (mask[w + 1] << (64 - s)) : mask[w];
}

} // namespace

DWORD GDeltaRowCompressionFilter::Encode(const BYTE* row, BYTE* seed, DWORD count, bool invert,
                                         BYTE* out) {
    BYTE* o = out;
    const size_t n = count;
    const uint64_t flip = invert ? ~uint64_t{0} : 0;
    uint64_t changed[kMaskWords];
    size_t i = 0;      // the first byte not yet encoded
    size_t offset = 0; // unchanged bytes since the last run
    while (i < n) {
        const size_t base = i;
        ChangeMask(row, seed, base, n, changed);
        const size_t stop = std::min(n, base + kStretch);
        while (i < stop) {
            const uint64_t ahead = BitsFrom(changed, i - base);
            if (ahead == 0) {
                // No change among the next 64 bytes (nor past the row's end).
                const size_t step = std::min<size_t>(64, n - i);
                offset += step;
                i += step;
                continue;
            }
            const auto skip = size_t(__builtin_ctzll(ahead));
            offset += skip;
            i += skip;
            // Up to eight changed bytes from i on: the mask has them, past the stretch too.
            const uint64_t run = ~BitsFrom(changed, i - base);
            const size_t runLength = std::min<size_t>(8, size_t(__builtin_ctzll(run | 0x100)));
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
            // EncodedBound leaves room for a whole word wherever eight row bytes remain.
            if (i + 8 <= n) {
                const uint64_t word = Load(row + i) ^ flip;
                std::memcpy(o, &word, 8);
            } else {
                for (size_t k = 0; k < runLength; ++k)
                    o[k] = invert ? BYTE(~row[i + k]) : row[i + k];
            }
            o += runLength;
            i += runLength;
            offset = 0;
        }
    }
    // Every byte now agrees with the row: the changed ones went out, the rest were equal.
    if (n != 0)
        std::memcpy(seed, row, n);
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
