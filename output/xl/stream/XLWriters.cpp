/*
 * Turns values into PCL XL-style stream bytes in the GXLStream buffer, moving writePosition and
 * lowering bytesFree as it goes and adding to totalWritten, which keeps counting across flushes.
 * When the buffer is short, XLStreamFlush empties it. Once errorCode is set, room() returns null
 * and the run loops stop, so later writes add nothing. Four kinds of output share these helpers:
 * tagged values (a tag byte, then items), arrays (a tag, a U16-tagged count, then elements),
 * embedded data (a length tag, then elements) and raw bytes with no tag. Operator codes and
 * attribute ids are checked against two lookup tables before they are written.
 */
#include "output/xl/stream/XLWriters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

using CodeTable = std::array<bool, 256>;

// Marks every code in each inclusive range. A range such as {0x91, 0x91} marks a single code. The
// table is built at compile time.
constexpr CodeTable tableOf(std::initializer_list<std::pair<int, int>> ranges) {
    CodeTable table{};
    for (const auto& [first, last] : ranges)
        for (int code = first; code <= last; ++code)
            table[static_cast<size_t>(code)] = true;
    return table;
}

// The codes XLWriteOperator accepts; any other code records kXLErrorOperatorUndefined.
constexpr CodeTable kOperators = tableOf({{0x41, 0x44},
                                          {0x46, 0x4C},
                                          {0x4F, 0x56},
                                          {0x5B, 0x82},
                                          {0x84, 0x86},
                                          {0x91, 0x91},
                                          {0x93, 0x93},
                                          {0x95, 0x99},
                                          {0x9B, 0x9B},
                                          {0x9D, 0xA3},
                                          {0xA8, 0xAA},
                                          {0xB0, 0xB6},
                                          {0xB8, 0xB9},
                                          {0xBF, 0xBF}});

// The ids XLWriteAttributeId accepts; any other id records kXLErrorAttributeUndefined.
constexpr CodeTable kAttributes = tableOf({{0x01, 0x1C},
                                           {0x21, 0x2D},
                                           {0x2F, 0x36},
                                           {0x41, 0x54},
                                           {0x61, 0x69},
                                           {0x6B, 0x73},
                                           {0x81, 0x82},
                                           {0x86, 0x86},
                                           {0x88, 0x8C},
                                           {0x8F, 0x8F},
                                           {0x91, 0xAD},
                                           {0xAF, 0xB1}});

// Takes n bytes at the write position; the caller has made sure they are free.
inline uint8_t* take(GXLStream* stream, int32_t n) {
    uint8_t* at = stream->writePosition;
    // All three counters move together. totalWritten grows across flushes, while bytesFree only
    // tracks the current buffer.
    stream->writePosition += n;
    stream->bytesFree -= n;
    stream->totalWritten += static_cast<uint32_t>(n);
    return at;
}

// The room for one item of n bytes, or null when the stream has failed. The buffer is
// flushed first when the item does not fit in what is left of it.
inline uint8_t* room(GXLStream* stream, int32_t n) {
    // A failed stream gets no room, so every writer built on room() does nothing after the first
    // error.
    if (stream->errorCode != kXLNoError)
        return nullptr;
    // The flush happens before taking any bytes, so an item is never split across two buffers.
    if (stream->bytesFree < n)
        XLStreamFlush(stream);
    return take(stream, n);
}

// Whether n bytes can be stored now, without a flush.
inline bool fitsNow(const GXLStream* stream, int32_t n) {
    // Checks both conditions without flushing. putValue uses it to choose between one store and
    // the item-by-item path.
    return stream->errorCode == kXLNoError && stream->bytesFree >= n;
}

// Low byte first: 0x1234 is stored as 34 12.
constexpr auto storeLE16 = [](uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
};

// High byte first: 0x1234 is stored as 12 34.
constexpr auto storeBE16 = [](uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
};

constexpr auto storeLE32 = [](uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
};

constexpr auto storeBE32 = [](uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
};

inline void put8(GXLStream* stream, uint8_t value) {
    if (uint8_t* at = room(stream, 1))
        *at = value;
}

inline void putLE16(GXLStream* stream, uint16_t value) {
    if (uint8_t* at = room(stream, 2))
        storeLE16(at, value);
}

inline void putBE16(GXLStream* stream, uint16_t value) {
    if (uint8_t* at = room(stream, 2))
        storeBE16(at, value);
}

inline void putLE32(GXLStream* stream, uint32_t value) {
    if (uint8_t* at = room(stream, 4))
        storeLE32(at, value);
}

inline void putBE32(GXLStream* stream, uint32_t value) {
    if (uint8_t* at = room(stream, 4))
        storeBE32(at, value);
}

constexpr auto store8 = [](uint8_t* at, uint8_t value) { *at = value; };

// A tagged value: the tag and its items of `size` bytes each. When the whole value fits, it is
// stored at once; otherwise item by item, flushing where an item does not fit. Both ways give
// the same bytes and the same sink calls.
template <int32_t size, typename Store, typename... Items>
inline void putValue(GXLStream* stream, uint8_t tag, Store store, Items... items) {
    // The tag byte plus every item. For example, a U16 box is 1 + 2 × 4 = 9 bytes.
    constexpr int32_t total = 1 + size * static_cast<int32_t>(sizeof...(Items));
    if (fitsNow(stream, total)) {
        uint8_t* at = take(stream, total);
        *at++ = tag;
        ((store(at, items), at += size), ...);
        return;
    }
    // The tag and each item get their own room() call, which flushes where needed and stops
    // writing once the stream has failed.
    put8(stream, tag);
    (
        [&](auto item) {
            if (uint8_t* at = room(stream, size))
                store(at, item);
        }(items),
        ...);
}

// Stores a run of elements of `size` bytes each in the largest pieces the buffer takes, so
// that a run of any length never needs more room than the buffer has.
template <int32_t size, typename Element, typename Store>
void putRun(GXLStream* stream, const Element* elements, int32_t count, Store store) {
    while (count > 0 && stream->errorCode == kXLNoError) {
        // An element never straddles a flush. With bytesFree 7 and size 4, one element goes in,
        // and the 3 bytes left are skipped for a flush on the next pass.
        if (stream->bytesFree < size)
            XLStreamFlush(stream);
        // The piece is the number of whole elements that fit in the free bytes, capped by what
        // remains.
        const int32_t piece = std::min(count, stream->bytesFree / size);
        uint8_t* at = stream->writePosition;
        for (int32_t i = 0; i < piece; ++i)
            store(at + std::ptrdiff_t{i} * size, elements[i]);
        stream->writePosition += std::ptrdiff_t{piece} * size;
        stream->bytesFree -= piece * size;
        stream->totalWritten += static_cast<uint32_t>(piece * size);
        elements += piece;
        count -= piece;
    }
}

// Copies in pieces of whatever is free, so any count passes through a buffer of any size. A count
// of zero or less writes nothing.
void putBytes(GXLStream* stream, const uint8_t* bytes, int32_t count) {
    while (count > 0 && stream->errorCode == kXLNoError) {
        if (stream->bytesFree < 1)
            XLStreamFlush(stream);
        const int32_t piece = std::min(count, stream->bytesFree);
        std::memcpy(stream->writePosition, bytes, static_cast<size_t>(piece));
        stream->writePosition += piece;
        stream->bytesFree -= piece;
        stream->totalWritten += static_cast<uint32_t>(piece);
        bytes += piece;
        count -= piece;
    }
}

// Keeps only the low 8 bits of each word: 0x1234 is written as 0x34.
void putLowBytes(GXLStream* stream, const uint16_t* elements, int32_t count) {
    putRun<1>(stream, elements, count,
              [](uint8_t* at, uint16_t value) { *at = static_cast<uint8_t>(value); });
}

void putU16RunLE(GXLStream* stream, const uint16_t* elements, int32_t count) {
    putRun<2>(stream, elements, count, storeLE16);
}

void putU16RunBE(GXLStream* stream, const uint16_t* elements, int32_t count) {
    putRun<2>(stream, elements, count, storeBE16);
}

void putU32RunLE(GXLStream* stream, const uint32_t* elements, int32_t count) {
    putRun<4>(stream, elements, count, storeLE32);
}

void putU32RunBE(GXLStream* stream, const uint32_t* elements, int32_t count) {
    putRun<4>(stream, elements, count, storeBE32);
}

void putR32RunLE(GXLStream* stream, const float* elements, int32_t count) {
    putRun<4>(stream, elements, count,
              [](uint8_t* at, float value) { storeLE32(at, XLFloatBits(value)); });
}

void putR32RunBE(GXLStream* stream, const float* elements, int32_t count) {
    putRun<4>(stream, elements, count,
              [](uint8_t* at, float value) { storeBE32(at, XLFloatBits(value)); });
}

// Signed 16-bit elements go out as their two's-complement bit patterns.
void putS16RunLE(GXLStream* stream, const int16_t* elements, int32_t count) {
    // -2 is written as FE FF.
    putRun<2>(stream, elements, count,
              [](uint8_t* at, int16_t value) { storeLE16(at, static_cast<uint16_t>(value)); });
}

void putS32RunLE(GXLStream* stream, const int32_t* elements, int32_t count) {
    putRun<4>(stream, elements, count,
              [](uint8_t* at, int32_t value) { storeLE32(at, static_cast<uint32_t>(value)); });
}

// The tag and the tagged count of an array; false (with the error recorded) for a count that
// 16 bits cannot hold.
bool arrayHead(GXLStream* stream, uint8_t tag, int32_t count) {
    // Refused before the tag, so nothing of the array is written.
    if (count < 0 || count > kXLLargestArrayCount) {
        XLRecordError(stream, kXLErrorCountOutOfRange);
        return false;
    }
    put8(stream, tag);
    // The count is itself a tagged U16 value: the U16 tag, then two little-endian bytes.
    put8(stream, kXLTagU16);
    putLE16(stream, static_cast<uint16_t>(count));
    return true;
}

// 0xFA and the byte length of `count` elements of `size` bytes; false (with the error
// recorded) when the count is negative or the length passes 32 bits.
bool embeddedHead(GXLStream* stream, int32_t count, uint32_t size) {
    // Multiplied in 64 bits so that the product cannot wrap. Count 0x40000000 with size 4 gives
    // 2^32, which is refused.
    const uint64_t length = static_cast<uint64_t>(count) * size;
    if (count < 0 || length > UINT32_MAX) {
        XLRecordError(stream, kXLErrorCountOutOfRange);
        return false;
    }
    // Always the 32-bit length form, even for short data.
    XLWriteDataLength32(stream, static_cast<uint32_t>(length));
    return true;
}

bool rawCount(GXLStream* stream, int32_t count) {
    // Zero passes and writes nothing; only a negative count records an error.
    if (count < 0) {
        XLRecordError(stream, kXLErrorCountOutOfRange);
        return false;
    }
    return true;
}

} // namespace

// The range test comes first because the tables have only 256 entries.
bool XLOperatorDefined(uint16_t code) { return code < 256 && kOperators[code]; }
bool XLAttributeDefined(uint16_t id) { return id < 256 && kAttributes[id]; }

// The IEEE single-precision bit pattern: 1.0f gives 0x3F800000.
uint32_t XLFloatBits(float value) { return std::bit_cast<uint32_t>(value); }

// Each tagged scalar below is its tag followed by the value in little-endian order.
void XLWriteU8(GXLStream* stream, uint8_t value) { putValue<1>(stream, kXLTagU8, store8, value); }

void XLWriteU16(GXLStream* stream, uint16_t value) {
    putValue<2>(stream, kXLTagU16, storeLE16, value);
}

void XLWriteU32(GXLStream* stream, uint32_t value) {
    putValue<4>(stream, kXLTagU32, storeLE32, value);
}

// Signed values go out as their two's-complement bits: -1 gives FF FF.
void XLWriteS16(GXLStream* stream, int16_t value) {
    putValue<2>(stream, kXLTagS16, storeLE16, static_cast<uint16_t>(value));
}

void XLWriteS32(GXLStream* stream, int32_t value) {
    putValue<4>(stream, kXLTagS32, storeLE32, static_cast<uint32_t>(value));
}

void XLWriteR32(GXLStream* stream, float value) {
    putValue<4>(stream, kXLTagR32, storeLE32, XLFloatBits(value));
}

// Pairs and boxes keep argument order: x before y, and a to d.
void XLWriteU8Pair(GXLStream* stream, uint8_t x, uint8_t y) {
    putValue<1>(stream, kXLTagU8Pair, store8, x, y);
}

void XLWriteU16Pair(GXLStream* stream, uint16_t x, uint16_t y) {
    putValue<2>(stream, kXLTagU16Pair, storeLE16, x, y);
}

void XLWriteU32Pair(GXLStream* stream, uint32_t x, uint32_t y) {
    putValue<4>(stream, kXLTagU32Pair, storeLE32, x, y);
}

void XLWriteS16Pair(GXLStream* stream, int16_t x, int16_t y) {
    putValue<2>(stream, kXLTagS16Pair, storeLE16, static_cast<uint16_t>(x),
                static_cast<uint16_t>(y));
}

void XLWriteS32Pair(GXLStream* stream, int32_t x, int32_t y) {
    putValue<4>(stream, kXLTagS32Pair, storeLE32, static_cast<uint32_t>(x),
                static_cast<uint32_t>(y));
}

void XLWriteR32Pair(GXLStream* stream, float x, float y) {
    putValue<4>(stream, kXLTagR32Pair, storeLE32, XLFloatBits(x), XLFloatBits(y));
}

void XLWriteU8Box(GXLStream* stream, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    putValue<1>(stream, kXLTagU8Box, store8, a, b, c, d);
}

void XLWriteU16Box(GXLStream* stream, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    putValue<2>(stream, kXLTagU16Box, storeLE16, a, b, c, d);
}

void XLWriteU32Box(GXLStream* stream, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    putValue<4>(stream, kXLTagU32Box, storeLE32, a, b, c, d);
}

void XLWriteS16Box(GXLStream* stream, int16_t a, int16_t b, int16_t c, int16_t d) {
    putValue<2>(stream, kXLTagS16Box, storeLE16, static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                static_cast<uint16_t>(c), static_cast<uint16_t>(d));
}

void XLWriteS32Box(GXLStream* stream, int32_t a, int32_t b, int32_t c, int32_t d) {
    putValue<4>(stream, kXLTagS32Box, storeLE32, static_cast<uint32_t>(a), static_cast<uint32_t>(b),
                static_cast<uint32_t>(c), static_cast<uint32_t>(d));
}

void XLWriteR32Box(GXLStream* stream, float a, float b, float c, float d) {
    putValue<4>(stream, kXLTagR32Box, storeLE32, XLFloatBits(a), XLFloatBits(b), XLFloatBits(c),
                XLFloatBits(d));
}

// Bytes are copied whole; the other arrays convert each element through putRun.
void XLWriteU8Array(GXLStream* stream, const uint8_t* elements, int32_t count) {
    if (arrayHead(stream, kXLTagU8Array, count))
        putBytes(stream, elements, count);
}

void XLWriteU16Array(GXLStream* stream, const uint16_t* elements, int32_t count) {
    if (arrayHead(stream, kXLTagU16Array, count))
        putU16RunLE(stream, elements, count);
}

void XLWriteU32Array(GXLStream* stream, const uint32_t* elements, int32_t count) {
    if (arrayHead(stream, kXLTagU32Array, count))
        putU32RunLE(stream, elements, count);
}

void XLWriteS16Array(GXLStream* stream, const int16_t* elements, int32_t count) {
    if (arrayHead(stream, kXLTagS16Array, count))
        putS16RunLE(stream, elements, count);
}

void XLWriteS32Array(GXLStream* stream, const int32_t* elements, int32_t count) {
    if (arrayHead(stream, kXLTagS32Array, count))
        putS32RunLE(stream, elements, count);
}

void XLWriteR32Array(GXLStream* stream, const float* elements, int32_t count) {
    if (arrayHead(stream, kXLTagR32Array, count))
        putR32RunLE(stream, elements, count);
}

// Uses the U8 array tag, but the source is words, and only their low bytes are written.
void XLWriteU8ArrayFromWords(GXLStream* stream, const uint16_t* elements, int32_t count) {
    if (arrayHead(stream, kXLTagU8Array, count))
        putLowBytes(stream, elements, count);
}

void XLWriteAttributeId(GXLStream* stream, uint16_t id) {
    // An undefined id records an error and writes nothing, so the cast below only ever sees ids
    // under 256.
    if (!XLAttributeDefined(id)) {
        XLRecordError(stream, kXLErrorAttributeUndefined);
        return;
    }
    putValue<1>(stream, kXLTagAttributeId, store8, static_cast<uint8_t>(id));
}

void XLWriteOperator(GXLStream* stream, uint16_t code) {
    if (!XLOperatorDefined(code)) {
        XLRecordError(stream, kXLErrorOperatorUndefined);
        return;
    }
    // An operator is a bare byte with no tag, unlike attribute ids.
    put8(stream, static_cast<uint8_t>(code));
}

void XLWriteDataLength(GXLStream* stream, uint32_t byteCount) {
    // Below 256 the short form is used, a tag plus one byte, so 12 takes 2 bytes. From 256 on, 300
    // for example takes 5 bytes in the 32-bit form.
    if (byteCount < 256)
        putValue<1>(stream, kXLTagShortDataLength, store8, static_cast<uint8_t>(byteCount));
    else
        XLWriteDataLength32(stream, byteCount);
}

void XLWriteDataLength32(GXLStream* stream, uint32_t byteCount) {
    putValue<4>(stream, kXLTagDataLength, storeLE32, byteCount);
}

// The embedded writers tag the byte length, not the element count; 10 U16 elements give a length
// of 20.
void XLWriteEmbeddedBytes(GXLStream* stream, const uint8_t* bytes, int32_t count) {
    if (embeddedHead(stream, count, 1))
        putBytes(stream, bytes, count);
}

void XLWriteEmbeddedU16LE(GXLStream* stream, const uint16_t* elements, int32_t count) {
    if (embeddedHead(stream, count, 2))
        putU16RunLE(stream, elements, count);
}

void XLWriteEmbeddedU16BE(GXLStream* stream, const uint16_t* elements, int32_t count) {
    if (embeddedHead(stream, count, 2))
        putU16RunBE(stream, elements, count);
}

void XLWriteEmbeddedU32LE(GXLStream* stream, const uint32_t* elements, int32_t count) {
    if (embeddedHead(stream, count, 4))
        putU32RunLE(stream, elements, count);
}

void XLWriteEmbeddedU32BE(GXLStream* stream, const uint32_t* elements, int32_t count) {
    if (embeddedHead(stream, count, 4))
        putU32RunBE(stream, elements, count);
}

void XLWriteEmbeddedR32LE(GXLStream* stream, const float* elements, int32_t count) {
    if (embeddedHead(stream, count, 4))
        putR32RunLE(stream, elements, count);
}

void XLWriteEmbeddedR32BE(GXLStream* stream, const float* elements, int32_t count) {
    if (embeddedHead(stream, count, 4))
        putR32RunBE(stream, elements, count);
}

// The raw writers add no tag or length; the reader must know the layout from what came earlier.
void XLWriteRawByte(GXLStream* stream, uint8_t value) { put8(stream, value); }
void XLWriteRawU16LE(GXLStream* stream, uint16_t value) { putLE16(stream, value); }
void XLWriteRawU16BE(GXLStream* stream, uint16_t value) { putBE16(stream, value); }
void XLWriteRawU32LE(GXLStream* stream, uint32_t value) { putLE32(stream, value); }
void XLWriteRawU32BE(GXLStream* stream, uint32_t value) { putBE32(stream, value); }
void XLWriteRawR32LE(GXLStream* stream, float value) { putLE32(stream, XLFloatBits(value)); }
void XLWriteRawR32BE(GXLStream* stream, float value) { putBE32(stream, XLFloatBits(value)); }

// A negative count records an error; zero writes nothing.
void XLWriteRawBytes(GXLStream* stream, const uint8_t* bytes, int32_t count) {
    if (rawCount(stream, count))
        putBytes(stream, bytes, count);
}

void XLWriteRawLowBytes(GXLStream* stream, const uint16_t* elements, int32_t count) {
    if (rawCount(stream, count))
        putLowBytes(stream, elements, count);
}

void XLWriteRawU16ArrayLE(GXLStream* stream, const uint16_t* elements, int32_t count) {
    if (rawCount(stream, count))
        putU16RunLE(stream, elements, count);
}

void XLWriteRawU16ArrayBE(GXLStream* stream, const uint16_t* elements, int32_t count) {
    if (rawCount(stream, count))
        putU16RunBE(stream, elements, count);
}

void XLWriteRawU32ArrayLE(GXLStream* stream, const uint32_t* elements, int32_t count) {
    if (rawCount(stream, count))
        putU32RunLE(stream, elements, count);
}

void XLWriteRawU32ArrayBE(GXLStream* stream, const uint32_t* elements, int32_t count) {
    if (rawCount(stream, count))
        putU32RunBE(stream, elements, count);
}

void XLWriteRawR32ArrayLE(GXLStream* stream, const float* elements, int32_t count) {
    if (rawCount(stream, count))
        putR32RunLE(stream, elements, count);
}

void XLWriteRawR32ArrayBE(GXLStream* stream, const float* elements, int32_t count) {
    if (rawCount(stream, count))
        putR32RunBE(stream, elements, count);
}
