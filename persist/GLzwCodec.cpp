#include "persist/GLzwCodec.h"

#include "persist/GBitStream.h"

#include <cstring>
#include <istream>
#include <new>
#include <ostream>

namespace {
constexpr int kEndOfStream = std::char_traits<char>::eof();
} // namespace

struct GLzwCodec::Tables {
    Entry entries[kHashPlaces];
    uint8_t work[kWorkSize];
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
            if (!bits.WriteBits(kWiden, codeWidth_))
                return false;
            Widen();
        }
    }
}

size_t GLzwCodec::ExpandCode(DWORD code, size_t end) const {
    // Every entry's prefix is a smaller code, so the walk ends; the bound on the work
    // buffer holds whatever the entries say.
    const Entry* entries = tables_->entries;
    uint8_t* work = tables_->work;
    while (code > 255) {
        if (end == 0)
            return kNoRoom;
        work[--end] = entries[code].character;
        code = entries[code].prefix;
    }
    if (end == 0)
        return kNoRoom;
    work[--end] = static_cast<uint8_t>(code);
    return end;
}

bool GLzwCodec::Decode(std::istream& input, std::ostream& output) {
    std::streambuf* sink = output.rdbuf();
    if (!sink || output.fail() || !AllocateTables())
        return false;
    GBitStream bits(input);
    Entry* entries = tables_->entries;
    const uint8_t* work = tables_->work;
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
    static_assert(kWorkSize <= kOutSize, "a whole string always fits the output buffer");
    auto writeOut = [&](const uint8_t* bytes, size_t n) {
        if (n > kOutSize - pending && !drain())
            return false;
        // out is an array of the tables, never null (the analyser loses it in the lambda).
        std::memcpy(out + pending, bytes, n); // NOLINT(clang-analyzer-core.NonNullParamChecker)
        pending += n;
        return true;
    };
    // Whatever was decoded reaches the output, whether the input ends well or not.
    auto finish = [&](bool result) { return drain() && result; };

    for (;;) {
        // A fresh dictionary: the first code stands for a byte of its own.
        ResetDictionary(false);
        DWORD code = 0;
        if (!bits.ReadBits(code, codeWidth_))
            return finish(false);
        if (code == kEndOfData)
            return finish(true);
        if (code > 255)
            return finish(false);
        auto first = static_cast<uint8_t>(code);
        if (!writeOut(&first, 1))
            return finish(false);
        DWORD previous = code;
        uint8_t previousFirst = first;

        for (;;) {
            if (!bits.ReadBits(code, codeWidth_))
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
            if (nextCode_ > kLargestCode)
                return finish(false);
            size_t start;
            if (code < nextCode_) {
                start = ExpandCode(code, kWorkSize);
            } else if (code == nextCode_) {
                // The entry the encoder has just made: the previous string followed by its
                // own first character.
                tables_->work[kWorkSize - 1] = previousFirst;
                start = ExpandCode(previous, kWorkSize - 1);
            } else {
                return finish(false);
            }
            if (start == kNoRoom || !writeOut(work + start, kWorkSize - start))
                return finish(false);
            entries[nextCode_] = {nextCode_, previous, work[start]};
            ++nextCode_;
            previous = code;
            previousFirst = work[start];
        }
    }
}
