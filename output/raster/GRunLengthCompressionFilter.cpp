#include "output/raster/GRunLengthCompressionFilter.h"

#include "output/raster/ByteMatchMasks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
    const size_t words = count / 64;
    ByteMatchMasks(in + from, in + from + 1, words, mask);
    size_t k = 64 * words;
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

// Writes the blocks of one input into its output, a block or a window of blocks at a time.
struct BlockWriter {
    const BYTE* in;
    size_t n;
    BYTE* o;
    const BYTE* room; // the end of the output EncodedBound gives

    // A literal's bytes are copied sixteen at a time where the input and the output both reach
    // this far past the block's first byte; literal lengths on a page vary at random, and a
    // copy of exactly their length branches on it.
    static constexpr size_t kSlack = 1 + 128 + 16;
    // A window of blocks reads up to 128 bytes past its start and writes at most 64 blocks of
    // 64 bytes in all, each copy 16 bytes at a time.
    static constexpr size_t kWindowInput = 128;
    static constexpr size_t kWindowOutput = 64 * 2 + 16;

    bool Roomy(size_t i) const {
        return i + kWindowInput <= n && size_t(room - o) >= kWindowOutput;
    }

    void Literal(size_t at, size_t length, bool wide) {
        *o++ = BYTE(length - 1);
        if (wide) {
            for (size_t c = 0; c < length; c += 16)
                std::memcpy(o + c, in + at + c, 16);
        } else {
            std::memcpy(o, in + at, length);
        }
        o += length;
    }

    // The one block that starts at i (in the stretch's masks at k); answers where it ends.
    size_t Block(size_t i, const uint64_t* equal, const uint64_t* triple, size_t k) {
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
            return i + run;
        }
        // A literal holds at most 128 bytes and ends where three equal bytes begin, unless the
        // third of them would come after its last byte; two equal bytes stay inside it.
        size_t end;
        const uint64_t near = BitsFrom(triple, k + 1);
        if (near) {
            end = i + 1 + size_t(__builtin_ctzll(near));
        } else {
            const uint64_t far = BitsFrom(triple, k + 65) & ((1ull << 62) - 1);
            end = far ? i + 65 + size_t(__builtin_ctzll(far)) : std::min(i + 128, n);
        }
        Literal(i, end - i, i + kSlack <= n && size_t(room - o) >= kSlack);
        return end;
    }

    // The blocks that start and end within the 64 positions from the block start i, given
    // their equality and triple bits; answers how far the last of them ends, 0 where one
    // block covers the window. Every block here is shorter than either limit of 128, so the
    // blocks follow from the stretches of equal bytes alone: a stretch of three or more is a
    // run, a single byte opens or continues a literal, and a pair is a run after a run and
    // stays in a literal after a literal. Which stretches are runs is one carry through the
    // bits, so the blocks of a window do not wait on one another.
    size_t Window(size_t i, uint64_t same, uint64_t three) {
        const uint64_t starts = ~(same << 1);               // where a stretch of equal bytes begins
        const uint64_t set = (starts & three) | (same & 1); // runs whatever came before
        const uint64_t keep = ~(starts & ~same); // all but single bytes, which are literal
        const uint64_t run = ((keep ^ (keep + set)) | set) & keep;
        const uint64_t blocks = (starts & (run | (run << 1))) | 1;
        const BYTE* row = in + i;
        // Each start after the first closes the block before it; the last block may reach
        // past the window and is the next window's first.
        unsigned at = 0;
        for (uint64_t ends = blocks & ~1ull; ends != 0; ends &= ends - 1) {
            const auto next = unsigned(__builtin_ctzll(ends));
            ShortBlock(row + at, next - at, (run >> at) & 1);
            at = next;
        }
        return at;
    }

    // A block shorter than 64 bytes from `from`, which has sixteen bytes past its end to read
    // and room for them. A run and a literal both begin with the block's first byte: the first
    // sixteen are copied for either. (The choice between the two is left a branch: runs and
    // literals mostly alternate, which the processor predicts, and a choice by masks measured
    // slower.)
    [[gnu::always_inline]] void ShortBlock(const BYTE* from, size_t length, bool isRun) {
        o[0] = isRun ? BYTE(257 - length) : BYTE(length - 1);
        std::memcpy(o + 1, from, 16);
        if (!isRun && length > 16) [[unlikely]] {
            for (size_t c = 16; c < length; c += 16)
                std::memcpy(o + 1 + c, from + c, 16);
        }
        o += isRun ? 2 : 1 + length;
    }

    // A span reads sixteen bytes past its last block and writes at most two bytes a position
    // and one copy of sixteen past them.
    static constexpr size_t kSpanWords = 4;
    static constexpr size_t kSpanInput = 64 * kSpanWords + 16;
    static constexpr size_t kSpanOutput = kSpanWords * 64 * 2 + 16;
    static_assert(64 * kSpanWords <= kLook, "a span's bits lie within the stretch's masks");

    bool SpanRoomy(size_t i) const {
        return i + kSpanInput <= n && size_t(room - o) >= kSpanOutput;
    }

    // The blocks of kSpanWords windows from the block start i at once (in the stretch's masks
    // at k), found as in Window with the carry and the shifts taken from word to word, then
    // listed and written in one loop, which ends once per span rather than once per window.
    // The blocks up to the first of 64 bytes or more are written (its length may be cut by
    // the limits of 128, which the bits do not know); answers how far they reach, 0 where
    // none is.
    size_t Span(size_t i, const uint64_t* equal, const uint64_t* triple, size_t k) {
        uint64_t run[kSpanWords];
        uint64_t blocks[kSpanWords];
        uint64_t carry = 0;      // of the sum keep + set, from word to word
        uint64_t sameBefore = 0; // the top bits of the word before
        uint64_t runBefore = 0;
        for (size_t w = 0; w < kSpanWords; ++w) {
            const uint64_t same = BitsFrom(equal, k + 64 * w);
            const uint64_t three = BitsFrom(triple, k + 64 * w);
            const uint64_t starts = ~((same << 1) | sameBefore);
            const uint64_t set = (starts & three) | (w == 0 ? same & 1 : 0);
            const uint64_t keep = ~(starts & ~same);
            const uint64_t partial = keep + set;
            const uint64_t sum = partial + carry;
            carry = uint64_t(partial < keep) | uint64_t(sum < partial);
            run[w] = ((keep ^ sum) | set) & keep;
            blocks[w] = starts & (run[w] | (run[w] << 1) | runBefore);
            sameBefore = same >> 63;
            runBefore = run[w] >> 63;
            // A first block of 64 bytes or more (a long run, or a literal of noise) ends the
            // span before it begins.
            if (w == 0 && (blocks[0] & ~1ull) == 0)
                return 0;
        }
        blocks[0] |= 1;
        uint16_t firsts[64 * kSpanWords + kBitPositionsSlack]; // of the blocks, in the span
        const size_t count = BitPositions(blocks, kSpanWords, firsts);
        const BYTE* row = in + i;
        for (size_t j = 0; j + 1 < count; ++j) {
            const size_t at = firsts[j];
            const size_t length = firsts[j + 1] - at;
            if (length >= 64) [[unlikely]]
                return at;
            ShortBlock(row + at, length, (run[at / 64] >> (at % 64)) & 1);
        }
        return firsts[count - 1];
    }
};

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
    BlockWriter writer{in, count, out, out + EncodedBound(count, 0)};
    uint64_t equal[kMaskWords];
    uint64_t triple[kMaskWords];
    size_t i = 0;
    while (i < writer.n) {
        const size_t base = i;
        EqualMask(in, base, writer.n, equal);
        for (size_t w = 0; w + 1 < kMaskWords; ++w)
            triple[w] = equal[w] & ((equal[w] >> 1) | (equal[w + 1] << 63));
        triple[kMaskWords - 1] = 0;
        const size_t stop = std::min(writer.n, base + kStretch);
        while (i < stop) {
            const size_t k = i - base;
            // Where a span ends before it begins, so does a window: the block at i is long.
            if (writer.SpanRoomy(i)) {
                const size_t advance = writer.Span(i, equal, triple, k);
                i = advance != 0 ? i + advance : writer.Block(i, equal, triple, k);
                continue;
            }
            if (writer.Roomy(i)) {
                const size_t advance = writer.Window(i, BitsFrom(equal, k), BitsFrom(triple, k));
                if (advance != 0) {
                    i += advance;
                    continue;
                }
            }
            i = writer.Block(i, equal, triple, k);
        }
    }
    return DWORD(writer.o - out);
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
