#include "output/raster/GDeltaRowCompressionFilter.h"

#include "output/raster/ByteMatchMasks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The encoder finds its runs in bit masks of the changed bytes, 64 positions to a word, rather
// than byte by byte: the first byte of each stretch of changed bytes is a bit of the word
// whose left neighbour is clear, its offset the distance from the end of the run before, its
// length a count of trailing ones; its bytes go out as one word of eight, complemented by one
// exclusive-or. On a scanned page, whose noise changes one byte in a few at random, a byte
// loop mispredicts at every run, and a loop that looks the next run up from the end of the
// last waits on that run at every step; here the starts of one word are independent of one
// another and of the bytes written.

uint64_t Load(const BYTE* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// Change bits of the 64 bytes at a and b (bit k: a[k] != b[k]).
uint64_t ChangeBits64(const BYTE* a, const BYTE* b) {
#if defined(__SSE2__)
    uint64_t equal = 0;
    for (int q = 0; q < 4; ++q) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * size_t(q)));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * size_t(q)));
        equal |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * q);
    }
    return ~equal;
#else
    uint64_t changed = 0;
    for (size_t k = 0; k < 64; ++k)
        changed |= uint64_t(a[k] != b[k]) << k;
    return changed;
#endif
}

// Change bits of the positions from `from` on; positions at n and past it count as unchanged.
inline uint64_t ChangeBits(const BYTE* row, const BYTE* seed, size_t from, size_t n) {
    if (from + 64 <= n)
        return ChangeBits64(row + from, seed + from);
    if (from >= n)
        return 0;
    BYTE a[64] = {};
    BYTE b[64] = {};
    std::memcpy(a, row + from, n - from);
    std::memcpy(b, seed + from, n - from);
    return ChangeBits64(a, b);
}

// The changed bytes that follow one another from `from` on, eight at a time: the first equal
// byte is the first zero byte of the exclusive-or, found without a branch per byte.
[[gnu::noinline]] size_t ChangedFrom(const BYTE* row, const BYTE* seed, size_t from, size_t n) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    size_t i = from;
    for (; i + 8 <= n; i += 8) {
        const uint64_t x = Load(row + i) ^ Load(seed + i);
        const uint64_t zero = (x - kOnes) & ~x & (kOnes << 7);
        if (zero)
            return i + size_t(__builtin_ctzll(zero)) / 8 - from;
    }
    while (i < n && row[i] != seed[i])
        ++i;
    return i - from;
}

// The command byte of a run of count bytes and the offset bytes that follow it.
BYTE* WriteCommand(BYTE* o, size_t count, size_t offset) {
    const auto command = BYTE((count - 1) * 32);
    if (offset < 31) {
        *o = BYTE(command + offset);
        return o + 1;
    }
    *o++ = BYTE(command + 31);
    size_t rest = offset - 31;
    for (; rest >= 255; rest -= 255)
        *o++ = 255;
    *o++ = BYTE(rest);
    return o;
}

// Copies count (1 to 8) row bytes from `at`, complemented by flip. EncodedBound leaves room
// for a whole word wherever eight row bytes remain.
BYTE* WriteBytes(BYTE* o, const BYTE* row, size_t at, size_t count, size_t n, uint64_t flip) {
    if (at + 8 <= n) {
        const uint64_t word = Load(row + at) ^ flip;
        std::memcpy(o, &word, 8);
    } else {
        for (size_t k = 0; k < count; ++k)
            o[k] = BYTE(row[at + k] ^ BYTE(flip));
    }
    return o + count;
}

// The runs of changed bytes from `at` on, length bytes in all, the first behind offset:
// every run but the last holds eight bytes and is followed by the next at offset 0.
[[gnu::noinline]] BYTE* WriteRuns(BYTE* o, const BYTE* row, size_t at, size_t length, size_t offset,
                                  size_t n, uint64_t flip) {
    size_t count = std::min<size_t>(length, 8);
    o = WriteCommand(o, count, offset);
    o = WriteBytes(o, row, at, count, n, flip);
    for (at += count, length -= count; length >= 8; at += 8, length -= 8) {
        *o = 0xE0;
        const uint64_t word = Load(row + at) ^ flip;
        std::memcpy(o + 1, &word, 8);
        o += 9;
    }
    if (length > 0) {
        *o++ = BYTE((length - 1) * 32);
        o = WriteBytes(o, row, at, length, n, flip);
    }
    return o;
}

// One or two runs for length bytes (1 to 16) behind a short offset, with no branch on the
// length, which varies at random along a page's strokes: the second run is written whether
// there is one or not and kept only when there is. Sixteen row bytes from `at` on leave room
// for both words.
BYTE* WriteShortRuns(BYTE* o, const BYTE* row, size_t at, size_t length, size_t offset,
                     uint64_t flip) {
    // A product rather than a minimum, which the compiler would branch on.
    const size_t two = (length - 1) >> 3; // 1 where a second run follows the first
    const size_t second = (length - 8) * two;
    const size_t first = length - second;
    o[0] = BYTE((first - 1) * 32 + offset);
    const uint64_t head = Load(row + at) ^ flip;
    std::memcpy(o + 1, &head, 8);
    o += 1 + first;
    o[0] = BYTE((second - 1) * 32);
    const uint64_t tail = Load(row + at + 8) ^ flip;
    std::memcpy(o + 1, &tail, 8);
    return o + second + two;
}

// The runs that start in one word of change bits (current, followed by next; before: whether
// the byte before the word changed, so that its stretch began earlier). Where roomy, every
// position of the word has sixteen row bytes from it on.
template <uint64_t flip, bool roomy>
[[gnu::always_inline]] inline BYTE* EncodeWord(BYTE* o, const BYTE* row, const BYTE* seed, size_t n,
                                               size_t base, uint64_t current, uint64_t next,
                                               uint64_t before, size_t& done) {
    for (uint64_t starts = current & ~((current << 1) | before); starts != 0;
         starts &= starts - 1) {
        const auto bit = unsigned(__builtin_ctzll(starts));
        const size_t at = base + bit;
        const uint64_t ahead = (current >> bit) | ((next << 1) << (63 - bit));
        const size_t offset = at - done;
        if (ahead == ~uint64_t{0}) [[unlikely]] {
            const size_t length = 64 + ChangedFrom(row, seed, at + 64, n);
            o = WriteRuns(o, row, at, length, offset, n, flip);
            done = at + length;
            continue;
        }
        const auto length = size_t(__builtin_ctzll(~ahead));
        done = at + length;
        // offset below 31 and length 1 to 16, in one test.
        if (roomy && (((offset + 1) >> 5) | ((length - 1) >> 4)) == 0)
            o = WriteShortRuns(o, row, at, length, offset, flip);
        else
            o = WriteRuns(o, row, at, length, offset, n, flip);
    }
    return o;
}

// The flip is a constant of each instance, so that the loop keeps its registers for the runs.
template <uint64_t flip>
size_t EncodeRuns(const BYTE* row, const BYTE* seed, size_t n, BYTE* out) {
    BYTE* o = out;
    constexpr size_t kPartWords = 64;
    uint64_t mask[kPartWords + 1];
    size_t done = 0;     // the end of the last run, where the next offset counts from
    uint64_t before = 0; // whether the byte before the word changed: its run began earlier
    mask[kPartWords] = ChangeBits(row, seed, 0, n);
    for (size_t part = 0; part < n; part += kPartWords * 64) {
        mask[0] = mask[kPartWords];
        const size_t words = std::min(kPartWords, (n - part + 63) / 64);
        // The words that lie whole inside the row, then the one the row ends in.
        const size_t whole =
            std::min(words, (n - part) / 64 - std::min<size_t>(1, (n - part) / 64));
        ByteMatchMasks(row + part + 64, seed + part + 64, whole, mask + 1);
        for (size_t w = 1; w <= whole; ++w)
            mask[w] = ~mask[w];
        for (size_t w = whole + 1; w <= words; ++w)
            mask[w] = ChangeBits(row, seed, part + 64 * w, n);
        for (size_t w = 0; w < words; ++w) {
            const size_t base = part + 64 * w;
            if (base + 80 <= n)
                o = EncodeWord<flip, true>(o, row, seed, n, base, mask[w], mask[w + 1], before,
                                           done);
            else
                o = EncodeWord<flip, false>(o, row, seed, n, base, mask[w], mask[w + 1], before,
                                            done);
            before = mask[w] >> 63;
        }
    }
    return size_t(o - out);
}

} // namespace

DWORD GDeltaRowCompressionFilter::Encode(const BYTE* row, BYTE* seed, DWORD count, bool invert,
                                         BYTE* out) {
    if (count == 0)
        return 0;
    const size_t length = invert ? EncodeRuns<~uint64_t{0}>(row, seed, count, out)
                                 : EncodeRuns<0>(row, seed, count, out);
    // Every byte now agrees with the row: the changed ones went out, the rest were equal.
    std::memcpy(seed, row, count);
    return DWORD(length);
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
