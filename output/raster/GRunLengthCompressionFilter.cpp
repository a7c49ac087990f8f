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

enum class State { Start, One, Literal, Pair, Run };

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
    BYTE* control = nullptr;
    BYTE last = 0;
    State state = State::Start;
    size_t i = 0;
    const size_t n = count;
    while (i < n) {
        const BYTE b = in[i];
        switch (state) {
        case State::Start:
            control = o;
            *o++ = 0;
            *o++ = b;
            last = b;
            state = State::One;
            ++i;
            break;
        case State::One:
            if (b == last) {
                *control = 255;
                state = State::Run;
            } else {
                *o++ = b;
                *control = 1;
                last = b;
                state = State::Literal;
            }
            ++i;
            break;
        case State::Literal:
            if (b == last) {
                *o++ = b;
                ++*control;
                state = State::Pair;
                ++i;
            } else {
                // Every byte that differs from the one before it joins the literal, up to
                // its 128 bytes.
                const size_t room = size_t(127 - *control);
                const size_t end = std::min(n, i + room);
                size_t j = i + 1;
                while (j < end && in[j] != in[j - 1])
                    ++j;
                std::memcpy(o, in + i, j - i);
                o += j - i;
                *control = BYTE(*control + (j - i));
                last = in[j - 1];
                i = j;
                if (*control == 127)
                    state = State::Start;
            }
            break;
        case State::Pair:
            if (b == last) {
                // The pair leaves the literal and repeats three times.
                *control = BYTE(*control - 2);
                o -= 2;
                control = o;
                *o++ = 254;
                *o++ = b;
                state = State::Run;
            } else if (*control == 127) {
                control = o;
                *o++ = 0;
                *o++ = b;
                last = b;
                state = State::One;
            } else {
                *o++ = b;
                ++*control;
                last = b;
                state = *control == 127 ? State::Start : State::Literal;
            }
            ++i;
            break;
        case State::Run:
            if (b == last) {
                const size_t room = size_t(*control - 129);
                const size_t k = EqualBytes(in + i, std::min(room, n - i), last);
                *control = BYTE(*control - k);
                i += k;
                if (*control == 129)
                    state = State::Start;
            } else {
                control = o;
                *o++ = 0;
                *o++ = b;
                last = b;
                state = State::One;
                ++i;
            }
            break;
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
