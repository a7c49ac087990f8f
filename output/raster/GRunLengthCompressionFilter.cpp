#include "output/raster/GRunLengthCompressionFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The encoder finds its blocks in bit masks rather than byte by byte: bit k of the equality
// mask says that the bytes at k and k + 1 agree, bit k of the triple mask that three bytes
// agree from k on. A run's length and a literal's end are then each a count of zero bits,
// with no branch per byte; on a scanned page, where runs and short literals alternate at
// random, the byte loops mispredicted at every block. The masks cover a stretch of block
// starts at a time, and the bits a block may look at beyond it.
constexpr size_t kStretch = 4096;
constexpr size_t kLook = 256;
constexpr size_t kMaskWords = (kStretch + kLook) / 64 + 2;

// Equality bits of the positions from on (bit k: in[from + k] == in[from + k + 1]), for
// positions before n - 1; later bits are 0.
void EqualMask(const BYTE* in, size_t from, size_t n, uint64_t* mask) {
    const size_t limit = std::min(n - 1, from + kStretch + kLook);
    const size_t count = limit > from ? limit - from : 0;
    size_t k = 0;
#if defined(__SSE2__)
    for (; k + 64 <= count; k += 64) {
        const BYTE* p = in + from + k;
        uint64_t word = 0;
        for (int q = 0; q < 4; ++q) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * size_t(q)));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * size_t(q) + 1));
            word |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))) << (16 * q);
        }
        mask[k / 64] = word;
    }
#endif
    for (; k < count; k += 64) {
        uint64_t word = 0;
        const size_t stop = std::min<size_t>(64, count - k);
        const BYTE* p = in + from + k;
        for (size_t b = 0; b < stop; ++b)
            word |= uint64_t(p[b] == p[b + 1]) << b;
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

DWORD GRunLengthCompressionFilter::EncodedBound(DWORD rowBytes, DWORD padding) {
    const uint64_t row = rowBytes;
    const uint64_t padded = row + padding;
    const uint64_t plain = row + (row + 126) / 127 + (padding ? 2 : 0);
    // A literal one byte short of full takes one padding zero and closes; the next zero then
    // opens a block of its own, which the 2 above does not always cover.
    const uint64_t whole = padded + (padded + 126) / 127;
    return DWORD(std::max(plain, whole));
}

DWORD GRunLengthCompressionFilter::Encode(const BYTE* in, DWORD count, BYTE* out) {
    BYTE* o = out;
    const size_t n = count;
    // A literal's bytes are copied sixteen at a time where the input and the output (whose
    // room EncodedBound gives) both reach this far past the block's first byte; literal
    // lengths on a page vary at random, and a copy of exactly their length branches on it.
    constexpr size_t kSlack = 1 + 128 + 16;
    const BYTE* const room = out + EncodedBound(count, 0);
    uint64_t equal[kMaskWords];
    uint64_t triple[kMaskWords];
    size_t i = 0;
    while (i < n) {
        const size_t base = i;
        EqualMask(in, base, n, equal);
        for (size_t w = 0; w + 1 < kMaskWords; ++w)
            triple[w] = equal[w] & ((equal[w] >> 1) | (equal[w + 1] << 63));
        triple[kMaskWords - 1] = 0;
        const size_t stop = std::min(n, base + kStretch);
        while (i < stop) {
            const size_t k = i - base;
            const uint64_t same = BitsFrom(equal, k);
            if (same & 1) {
                // Two equal bytes start a run of at most 128.
                const size_t more =
                    ~same ? size_t(__builtin_ctzll(~same))
                          : 64 + size_t(__builtin_ctzll(~BitsFrom(equal, k + 64) | (1ull << 63)));
                const size_t run = 1 + std::min<size_t>(more, 127);
                o[0] = BYTE(257 - run);
                o[1] = in[i];
                o += 2;
                i += run;
                continue;
            }
            // A literal holds at most 128 bytes and ends where three equal bytes begin, unless
            // the third of them would come after its last byte; two equal bytes stay inside it.
            size_t end;
            const uint64_t near = BitsFrom(triple, k + 1);
            if (near) {
                end = i + 1 + size_t(__builtin_ctzll(near));
            } else {
                const uint64_t far = BitsFrom(triple, k + 65) & ((1ull << 62) - 1);
                end = far ? i + 65 + size_t(__builtin_ctzll(far)) : std::min(i + 128, n);
            }
            const size_t length = end - i;
            *o++ = BYTE(length - 1);
            if (i + kSlack <= n && size_t(room - o) >= kSlack) {
                for (size_t c = 0; c < length; c += 16)
                    std::memcpy(o + c, in + i + c, 16);
            } else {
                std::memcpy(o, in + i, length);
            }
            o += length;
            i = end;
        }
    }
    return DWORD(o - out);
}

BOOL GRunLengthCompressionFilter::Open() {
    if (!source_ || alignment_ == 0)
        return 0;
    rowBytes_ = SourceRowBytes();
    if (rowBytes_ == 0)
        return 0;
    padding_ = PaddingFor(rowBytes_);
    if (!Allocate(rowBuffer_, std::max<size_t>(source_->RowBufferSize(), rowBytes_)))
        return 0;
    if ((option_ || padding_) && !Allocate(input_, size_t(rowBytes_) + padding_))
        return 0;
    rowBufferSize_ = EncodedBound(rowBytes_, padding_);
    ready_ = 1;
    return 1;
}

DWORD GRunLengthCompressionFilter::EncodeRow(const BYTE* row, BYTE* out) {
    if (!option_ && !padding_)
        return Encode(row, rowBytes_, out);
    BYTE* input = input_.data();
    if (option_) {
        for (DWORD i = 0; i < rowBytes_; ++i)
            input[i] = BYTE(~row[i]);
    } else {
        std::memcpy(input, row, rowBytes_);
    }
    // The padding of input_ stays zero from its allocation on.
    return Encode(input, rowBytes_ + padding_, out);
}

DWORD GRunLengthCompressionFilter::ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount,
                                           BYTE* repeat, BYTE* rowsCovered) {
    const DWORD status =
        source_->ReadRow(rowBuffer_.data(), rowIndex, byteCount, repeat, rowsCovered);
    if (*byteCount == 0)
        return status;
    // A source that delivers a short row leaves no bytes of an earlier one behind it.
    if (*byteCount < rowBytes_)
        std::memset(rowBuffer_.data() + *byteCount, 0, rowBytes_ - *byteCount);
    *byteCount = EncodeRow(rowBuffer_.data(), buffer);
    return status;
}
