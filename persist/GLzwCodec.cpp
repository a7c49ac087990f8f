#include "persist/GLzwCodec.h"

#include "persist/GBitStream.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>

namespace {

constexpr int kEndOfStream = std::char_traits<char>::eof();

// The decoder's codes, most significant bit first, as GBitStream reads them, but from a
// block of input at a time through a 64-bit window rather than a byte and a bit at a time:
// the codes were most of a decode's work. A code the input ends inside of is not read, and
// the input then shows end of input and failure, as with GBitStream; the input is read
// ahead, which its callers allow (it is read to its end).
class CodeReader {
public:
    explicit CodeReader(std::istream& input)
        : input_(input), source_(input.rdbuf()), ended_(source_ == nullptr || input.fail()) {}

    // The next code of width bits (at most 32); false, with 0, when the input ends first.
    bool Read(DWORD& code, unsigned width) {
        if (count_ < width && !Refill(width)) {
            code = 0;
            return false;
        }
        count_ -= width;
        code = DWORD(window_ >> count_) & DWORD((uint64_t{1} << width) - 1);
        return true;
    }
    // The input's bytes the codes read so far take, the last of them only in part.
    size_t Consumed() const { return taken_ - count_ / 8; }

private:
    // Fills the window up to at least 57 bits, or as far as the input goes.
    bool Refill(unsigned width) {
        while (count_ <= 56) {
            if (at_ == end_ && !NextBlock())
                break;
            window_ = window_ << 8 | uint8_t(block_[at_++]);
            count_ += 8;
            ++taken_;
        }
        if (count_ >= width)
            return true;
        if (source_)
            input_.setstate(std::ios::eofbit | std::ios::failbit);
        return false;
    }
    bool NextBlock() {
        if (ended_)
            return false;
        const std::streamsize got = source_->sgetn(block_, sizeof block_);
        if (got <= 0) {
            ended_ = true;
            return false;
        }
        at_ = 0;
        end_ = size_t(got);
        return true;
    }

    std::istream& input_;
    std::streambuf* source_;
    bool ended_;
    uint64_t window_ = 0; // the unread bits are its low count_ bits
    unsigned count_ = 0;
    size_t taken_ = 0; // bytes moved into the window
    size_t at_ = 0;
    size_t end_ = 0;
    char block_[4096];
};

} // namespace

struct GLzwCodec::Tables {
    Entry entries[kHashPlaces];
    // The decoder's strings by code, in arrays of their own: a string is read by walking its
    // prefixes one dependent load after another, and small arrays keep that walk in cache.
    uint16_t prefixes[kLargestCode + 1];
    uint16_t lengths[kLargestCode + 1];
    uint8_t characters[kLargestCode + 1];
    // Decoded bytes wait here and go to the output stream in large pieces.
    uint8_t out[kOutSize];
};

GLzwCodec::GLzwCodec() = default;
GLzwCodec::~GLzwCodec() = default;

bool GLzwCodec::AllocateTables() {
    if (!tables_)
        tables_.reset(new (std::nothrow) Tables());
    return tables_ != nullptr;
}

void GLzwCodec::ResetDictionary(bool emptyHashPlaces) {
    if (emptyHashPlaces) {
        for (Entry& entry : tables_->entries)
            entry.code = kEmpty;
    }
    nextCode_ = kFirstFreeCode;
    codeWidth_ = kFirstWidth;
    maxCode_ = (1u << kFirstWidth) - 1;
}

bool GLzwCodec::Widen() {
    if (codeWidth_ >= kLargestWidth)
        return false;
    ++codeWidth_;
    maxCode_ = maxCode_ * 2 + 1;
    return true;
}

size_t GLzwCodec::FindEntry(DWORD prefix, uint8_t character) const {
    static_assert((255u << 7 | kLargestCode) < kHashPlaces, "every start lies in the table");
    size_t place = (static_cast<size_t>(character) << 7) ^ prefix;
    size_t step = place == 0 ? 1 : kHashPlaces - place;
    for (;;) {
        const Entry& entry = tables_->entries[place];
        if (entry.code == kEmpty || (entry.prefix == prefix && entry.character == character))
            return place;
        place = step > place ? place + kHashPlaces - step : place - step;
    }
}

bool GLzwCodec::Encode(std::istream& input, std::ostream& output) {
    std::streambuf* source = input.rdbuf();
    if (!source || input.fail() || !AllocateTables())
        return false;
    ResetDictionary(true);
    GBitStream bits(output);
    int first = source->sbumpc();
    DWORD code = first == kEndOfStream ? kEndOfData : static_cast<uint8_t>(first);
    for (;;) {
        int next = source->sbumpc();
        if (next == kEndOfStream) {
            bool written =
                bits.WriteBits(code, codeWidth_) && bits.WriteBits(kEndOfData, codeWidth_);
            return bits.Flush() && written;
        }
        auto character = static_cast<uint8_t>(next);
        Entry& entry = tables_->entries[FindEntry(code, character)];
        if (entry.code != kEmpty) {
            code = entry.code;
            continue;
        }
        entry = {nextCode_++, code, character};
        if (!bits.WriteBits(code, codeWidth_))
            return false;
        code = character;
        if (nextCode_ > kLargestCode) {
            if (!bits.WriteBits(kClear, codeWidth_))
                return false;
            ResetDictionary(true);
        } else if (nextCode_ > maxCode_) {
            if (!bits.WriteBits(kWiden, codeWidth_) || !Widen())
                return false;
        }
    }
}

uint8_t GLzwCodec::PutString(DWORD code, DWORD previous, uint8_t previousFirst, uint8_t* end) {
    uint16_t* const prefixes = tables_->prefixes;
    uint16_t* const lengths = tables_->lengths;
    uint8_t* const characters = tables_->characters;
    // Written back to front straight into the output: each entry adds one character to a
    // shorter string, so the walk ends exactly at the string's first byte.
    uint8_t* at = end;
    DWORD walk = code;
    if (code == nextCode_) {
        *--at = previousFirst;
        walk = previous;
    }
    while (walk > 255) {
        *--at = characters[walk];
        walk = prefixes[walk];
    }
    *--at = static_cast<uint8_t>(walk);
    const uint8_t first = *at;
    prefixes[nextCode_] = static_cast<uint16_t>(previous);
    characters[nextCode_] = first;
    lengths[nextCode_] = static_cast<uint16_t>((previous > 255 ? lengths[previous] : 1) + 1);
    ++nextCode_;
    return first;
}

bool GLzwCodec::Decode(std::istream& input, std::ostream& output) {
    size_t consumed = 0;
    return Decode(input, output, consumed);
}

bool GLzwCodec::Decode(std::istream& input, std::ostream& output, size_t& consumed) {
    consumed = 0;
    std::streambuf* sink = output.rdbuf();
    if (!sink || output.fail() || !AllocateTables())
        return false;
    CodeReader codes(input);
    const uint16_t* const lengths = tables_->lengths;
    uint8_t* const out = tables_->out;
    size_t pending = 0;
    bool written = true;
    auto drain = [&] {
        const auto n = static_cast<std::streamsize>(pending);
        if (written && sink->sputn(reinterpret_cast<const char*>(out), n) != n) {
            output.setstate(std::ios::badbit);
            written = false;
        }
        pending = 0;
        return written;
    };
    // Whatever was decoded reaches the output, whether the input ends well or not.
    auto finish = [&](bool result) {
        consumed = codes.Consumed();
        return drain() && result;
    };
    // A string is never longer than the codes a dictionary holds, so it always fits.
    static_assert(kLargestCode + 1 <= kOutSize, "a whole string always fits the output buffer");
    auto lengthOf = [&](DWORD code) -> size_t { return code > 255 ? lengths[code] : 1; };

    for (;;) {
        // A fresh dictionary: the first code stands for a byte of its own.
        ResetDictionary(false);
        DWORD code = 0;
        if (!codes.Read(code, codeWidth_))
            return finish(false);
        if (code == kEndOfData)
            return finish(true);
        if (code > 255)
            return finish(false);
        if (pending == kOutSize && !drain())
            return finish(false);
        // The tables were made above, and out is an array of theirs.
        // NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
        out[pending++] = static_cast<uint8_t>(code);
        DWORD previous = code;
        uint8_t previousFirst = static_cast<uint8_t>(code);

        for (;;) {
            if (!codes.Read(code, codeWidth_))
                return finish(false);
            if (code == kEndOfData)
                return finish(true);
            if (code == kClear)
                break;
            if (code == kWiden) {
                if (!Widen())
                    return finish(false);
                continue;
            }
            // An encoder clears once it has made entry 32,767: no code defines more.
            if (nextCode_ > kLargestCode || code > nextCode_)
                return finish(false);
            // The code just being made (code == nextCode_) is the previous string followed by
            // its own first character.
            const bool made = code == nextCode_;
            const size_t length = made ? lengthOf(previous) + 1 : lengthOf(code);
            if (length > kOutSize - pending && !drain())
                return finish(false);
            const uint8_t first = PutString(code, previous, previousFirst, out + pending + length);
            pending += length;
            previous = code;
            previousFirst = first;
        }
    }
}
