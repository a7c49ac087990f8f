// An LZW dictionary codec with explicit width and clear codes over an MSB-first bit
// stream. Codes 0 to 255 are the bytes themselves, 256 ends the data, 257 widens the
// codes by one bit from the next code on and 258 clears the dictionary; new strings get
// 259 upwards, codes start 9 bits wide and grow to at most 15 bits (32,767). The encoder
// defines the format: it widens after making the entry that no longer fits the current
// width and clears after making entry 32,767.
//
// Streams: Encode and Decode read their input from a standard input stream to its end and
// append to a standard output stream; neither needs to seek. Both use the streams through
// their stream buffers, never own them and do not throw.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

class GLzwCodec {
public:
    static constexpr DWORD kEndOfData = 256;
    static constexpr DWORD kWiden = 257;
    static constexpr DWORD kClear = 258;
    static constexpr DWORD kFirstFreeCode = 259;
    static constexpr DWORD kLargestCode = 32767;
    static constexpr unsigned kFirstWidth = 9;
    static constexpr unsigned kLargestWidth = 15;

    GLzwCodec();
    virtual ~GLzwCodec();
    GLzwCodec(const GLzwCodec&) = delete;
    GLzwCodec& operator=(const GLzwCodec&) = delete;

    // Whole streams; true on success. False when the tables cannot be allocated or the
    // output stream fails; Decode also fails on input that ends before code 256 or that
    // no encoder makes (a first code that is not a byte, a code beyond the next free one,
    // a width above 15 bits, more than 32,767 codes without a clear). After a failure the
    // output holds whatever was written up to it.
    [[nodiscard]] bool Encode(std::istream& input, std::ostream& output);
    [[nodiscard]] bool Decode(std::istream& input, std::ostream& output);
    // Decode, also telling how many bytes of the input the codes read take, up to the one
    // that holds the last bit of code 256 when it succeeds: the codec reads its input ahead,
    // so the input stream's position does not tell where the data ended.
    [[nodiscard]] bool Decode(std::istream& input, std::ostream& output, size_t& consumed);

private:
    // The encoder probes an open-addressed hash table of this many places (a prime) keyed
    // by (prefix code, character); the decoder keeps its strings by code in arrays of its
    // own.
    static constexpr size_t kHashPlaces = 35023;
    // Decoded output is handed to the stream in pieces of up to this many bytes.
    static constexpr size_t kOutSize = size_t{64} * 1024;
    static constexpr DWORD kEmpty = 0xFFFFFFFF;

    struct Entry {
        DWORD code;   // kEmpty: an unused hash place
        DWORD prefix; // the code of the string without its last character
        uint8_t character;
    };
    struct Tables;

    [[nodiscard]] bool AllocateTables();
    // Back to 9-bit codes with no strings defined. Only the encoder looks entries up by
    // content, so only it needs the hash places emptied.
    void ResetDictionary(bool emptyHashPlaces);
    // Raises the code width by one bit; false when that would pass 15 bits.
    [[nodiscard]] bool Widen();
    size_t FindEntry(DWORD prefix, uint8_t character) const;
    // Decoding: writes the string of code so that it ends just before end (the code being
    // made, nextCode_, is previous's string and previousFirst), enters previous followed by
    // the string's first byte as the next code, and answers that byte.
    uint8_t PutString(DWORD code, DWORD previous, uint8_t previousFirst, uint8_t* end);

    std::unique_ptr<Tables> tables_;
    DWORD nextCode_ = kFirstFreeCode;
    DWORD codeWidth_ = kFirstWidth;
    DWORD maxCode_ = (1u << kFirstWidth) - 1;
};
