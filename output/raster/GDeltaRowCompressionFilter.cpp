#include "output/raster/GDeltaRowCompressionFilter.h"

#include "output/raster/ByteMatchMasks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The encoder finds its runs in bit masks of the changed bytes, 64 positions to a word, rather
// than byte by byte. A part of the row at a time, the positions where stretches of changed
// bytes begin and where they end (the first unchanged byte after them) are listed first, in
// one list where starts and ends alternate, each word's in one step; the commands are then
// written in one loop over the stretches, with an offset and a length that are each a
// difference of two listed positions and command bytes from a table. On a scanned page, whose
// noise changes one byte in a few at random, a byte loop mispredicts at every run, and a loop
// over each word's stretches at the end of every word; here the loop over the part's
// stretches ends once per part, and its steps do not wait on one another but for the output
// pointer. The bytes of a short run go out as one word of eight, complemented by one
// exclusive-or.

constexpr size_t kPartWords = 64;
// The most edges of stretches in a part (every position), and room for the last word's slack.
constexpr size_t kPartEdges = kPartWords * 64 + kBitPositionsSlack;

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

// How a stretch of 1 to 16 changed bytes splits into one or two runs: the command bytes of
// the two (the first still without its offset) and how far each moves the output on, the
// second run's advance 0 where there is none.
struct ShortSplit {
    BYTE command1;
    BYTE advance1;
    BYTE command2;
    BYTE advance2;
};

constexpr auto kShortSplits = [] {
    std::array<ShortSplit, 17> splits{};
    for (size_t length = 1; length <= 16; ++length) {
        const size_t first = std::min<size_t>(length, 8);
        const size_t second = length - first;
        splits[length] = {BYTE((first - 1) * 32), BYTE(1 + first),
                          BYTE(second ? (second - 1) * 32 : 0), BYTE(second ? 1 + second : 0)};
    }
    return splits;
}();

// One or two runs for length bytes (1 to 16) behind a short offset, with no branch on the
// length, which varies at random along a page's strokes: the second run is written whether
// there is one or not and kept only when there is. Sixteen row bytes from `at` on leave room
// for both words.
BYTE* WriteShortRuns(BYTE* o, const BYTE* row, size_t at, size_t length, size_t offset,
                     uint64_t flip) {
    const ShortSplit& split = kShortSplits[length];
    o[0] = BYTE(split.command1 + offset);
    const uint64_t head = Load(row + at) ^ flip;
    std::memcpy(o + 1, &head, 8);
    o += split.advance1;
    o[0] = split.command2;
    const uint64_t tail = Load(row + at + 8) ^ flip;
    std::memcpy(o + 1, &tail, 8);
    return o + split.advance2;
}

// The stretches of one row, written as they are found, part after part.
template <uint64_t flip>
struct RunWriter {
    const BYTE* row;
    size_t n;
    BYTE* o;
    size_t done = 0; // the end of the last stretch, where the next offset counts from

    // The stretch of changed bytes from `at` to `end`, when sixteen row bytes from `at` on
    // may be read.
    void RoomyStretch(size_t at, size_t end) {
        const size_t length = end - at;
        const size_t offset = at - done;
        done = end;
        // offset below 31 and length 1 to 16 in one test: neither sets a bit from 32 on.
        if (((offset + 1) | ((length - 1) << 1)) < 32)
            o = WriteShortRuns(o, row, at, length, offset, flip);
        else
            o = WriteRuns(o, row, at, length, offset, n, flip);
    }

    // The stretch of changed bytes from `at` to `end` anywhere in the row.
    void Stretch(size_t at, size_t end) {
        if (at + 16 <= n)
            return RoomyStretch(at, end);
        o = WriteRuns(o, row, at, end - at, at - done, n, flip);
        done = end;
    }

    // The stretches that begin at base + edges[2 j] and end at base + edges[2 j + 1]; those
    // near the row's end, which leave no room for the words of a short run, come last.
    void Stretches(size_t base, const uint16_t* edges, size_t count) {
        size_t roomy = count;
        while (roomy > 0 && base + edges[2 * roomy - 2] + 16 > n)
            --roomy;
        for (size_t j = 0; j < roomy; ++j)
            RoomyStretch(base + edges[2 * j], base + edges[2 * j + 1]);
        for (size_t j = roomy; j < count; ++j)
            Stretch(base + edges[2 * j], base + edges[2 * j + 1]);
    }
};

// The flip is a constant of each instance, so that the loop keeps its registers for the runs.
template <uint64_t flip>
size_t EncodeRuns(const BYTE* row, const BYTE* seed, size_t n, BYTE* out) {
    RunWriter<flip> writer{row, n, out};
    uint64_t mask[kPartWords + 1];
    uint64_t edgeBits[kPartWords];
    uint16_t edges[kPartEdges];
    uint64_t before = 0; // whether the byte before the word changed
    size_t open = n;     // where a stretch that began in an earlier part began (n: none)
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
        // An edge is a position whose byte changed and the one before did not (a start), or
        // the other way round (an end). Positions past the row count as unchanged, so a
        // stretch that reaches the row's end ends at n where n lies in a word of the part.
        for (size_t w = 0; w < words; ++w) {
            const uint64_t current = mask[w];
            edgeBits[w] = current ^ ((current << 1) | before);
            before = current >> 63;
        }
        const size_t count = BitPositions(edgeBits, words, edges);
        // Starts and ends alternate: an end before the part's first start closes the open
        // stretch, and a start after the part's last end stays open.
        size_t first = 0;
        if (open != n && count > 0) {
            writer.Stretch(open, part + edges[0]);
            open = n;
            first = 1;
        }
        const size_t closed = (count - first) / 2;
        writer.Stretches(part, edges + first, closed);
        if (first + 2 * closed < count)
            open = part + edges[count - 1];
    }
    if (open != n)
        writer.Stretch(open, n);
    return size_t(writer.o - out);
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
