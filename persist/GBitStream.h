// A bit-level view of a byte stream: bits go most significant first within each byte, and
// a code of n bits is written and read most significant bit first. The dictionary codec
// (GLzwCodec) reads and writes its variable-width codes through it.
//
// The streams are standard byte streams; the bit stream uses them through their stream
// buffers and never owns them. A stream that reports end of input or a write error
// clears the ok flag for good; so does an operation with no stream of its kind attached.
// Failures also show in the standard stream's state (eof and fail bits on input, bad bit
// on output). Streams with exceptions enabled are not supported: nothing here throws.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <iosfwd>

class GBitStream {
public:
    GBitStream() = default;
    explicit GBitStream(std::istream& input);
    explicit GBitStream(std::ostream& output);
    // Flushes pending bits, as Flush does.
    ~GBitStream();
    GBitStream(const GBitStream&) = delete;
    GBitStream& operator=(const GBitStream&) = delete;

    // Each operation answers the ok flag.
    bool WriteBit(unsigned bit);
    // The low `count` bits of `value` (count at most 32), most significant first.
    bool WriteBits(DWORD value, unsigned count);
    // Reads `count` bits (at most 32) into the low bits of `value`, most significant
    // first. At the end of input `value` is 0 and the answer is false.
    bool ReadBits(DWORD& value, unsigned count);
    // Writes a partly filled byte (its unused low bits 0), flushes the output stream and
    // detaches it; later writes fail.
    bool Flush();

    bool ok() const { return ok_; }

private:
    static constexpr uint8_t kFreshMask = 0x80;

    bool fail();

    std::istream* input_ = nullptr;
    std::ostream* output_ = nullptr;
    uint8_t mask_ = kFreshMask; // the next bit of current_; 0x80: no bit of it used yet
    uint8_t current_ = 0;
    bool ok_ = true;
};
