#include "output/raster/GRunLengthCompressionFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// How many of the bytes at p (at most limit) equal value.
size_t EqualBytes(const BYTE* p, size_t limit, BYTE value) {
    size_t k = 0;
    const uint64_t pattern = 0x0101010101010101ull * value;
    while (k + 8 <= limit) {
        uint64_t word;
        std::memcpy(&word, p + k, 8);
        const uint64_t diff = word ^ pattern;
        if (diff)
            return k + size_t(__builtin_ctzll(diff) >> 3);
        k += 8;
    }
    while (k < limit && p[k] == value)
        ++k;
    return k;
}

// The first t in [from, last] where in[t], in[t + 1] and in[t + 2] are equal, or last + 1;
// in must hold bytes up to last + 2.
size_t FirstTriple(const BYTE* in, size_t from, size_t last) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    size_t t = from;
    // Eight starts at a time: a byte of z is zero where three bytes agree, and the lowest
    // byte that the borrow trick flags is always a true zero.
    while (t + 8 <= last + 1) {
        uint64_t a, b, c;
        std::memcpy(&a, in + t, 8);
        std::memcpy(&b, in + t + 1, 8);
        std::memcpy(&c, in + t + 2, 8);
        const uint64_t z = (a ^ b) | (a ^ c);
        const uint64_t zero = (z - kOnes) & ~z & kHighs;
        if (zero)
            return t + size_t(__builtin_ctzll(zero) >> 3);
        t += 8;
    }
    for (; t <= last; ++t)
        if (in[t] == in[t + 1] && in[t] == in[t + 2])
            return t;
    return last + 1;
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
    size_t i = 0;
    while (i < n) {
        const BYTE v = in[i];
        const size_t run = 1 + EqualBytes(in + i + 1, std::min<size_t>(n - i - 1, 127), v);
        if (run >= 2) {
            *o++ = BYTE(257 - run);
            *o++ = v;
            i += run;
            continue;
        }
        // A literal holds at most 128 bytes and ends where three equal bytes begin, unless the
        // third of them would come after its last byte; two equal bytes stay inside it. This
        // gives the blocks a byte-by-byte encoder gives, with literals found a word at a time.
        const size_t full = std::min(i + 127, n - 1);
        size_t end = full + 1;
        if (n >= 3 && i + 1 <= n - 3) {
            const size_t last = std::min(i + 126, n - 3);
            const size_t t = FirstTriple(in, i + 1, last);
            if (t <= last)
                end = t;
        }
        const size_t length = end - i;
        *o++ = BYTE(length - 1);
        std::memcpy(o, in + i, length);
        o += length;
        i = end;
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
