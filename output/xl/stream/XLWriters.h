// The encoding of everything after the stream header: tagged values of the twenty-four data
// types, the attribute-id tag, the operator byte, embedded-data lengths and untagged data in
// either byte order.
//
// An attribute is a tagged value followed by 0xF8 and its id; an operator is one byte after
// all its attributes; embedded data follow the operator as a data length and the bytes.
// Tagged values and data lengths are little-endian; R32 values are the IEEE single-precision
// bit pattern. Each writer is made of items (a tag, a value, a piece of a run) that the
// stream stores whole or drops whole, so a value is written entirely or not at all.
#pragma once

#include "output/xl/stream/GXLStream.h"

#include <cstdint>

// Type tags.
constexpr uint8_t kXLTagU8 = 0xC0;
constexpr uint8_t kXLTagU16 = 0xC1;
constexpr uint8_t kXLTagU32 = 0xC2;
constexpr uint8_t kXLTagS16 = 0xC3;
constexpr uint8_t kXLTagS32 = 0xC4;
constexpr uint8_t kXLTagR32 = 0xC5;
constexpr uint8_t kXLTagU8Array = 0xC8;
constexpr uint8_t kXLTagU16Array = 0xC9;
constexpr uint8_t kXLTagU32Array = 0xCA;
constexpr uint8_t kXLTagS16Array = 0xCB;
constexpr uint8_t kXLTagS32Array = 0xCC;
constexpr uint8_t kXLTagR32Array = 0xCD;
constexpr uint8_t kXLTagU8Pair = 0xD0;
constexpr uint8_t kXLTagU16Pair = 0xD1;
constexpr uint8_t kXLTagU32Pair = 0xD2;
constexpr uint8_t kXLTagS16Pair = 0xD3;
constexpr uint8_t kXLTagS32Pair = 0xD4;
constexpr uint8_t kXLTagR32Pair = 0xD5;
constexpr uint8_t kXLTagU8Box = 0xE0;
constexpr uint8_t kXLTagU16Box = 0xE1;
constexpr uint8_t kXLTagU32Box = 0xE2;
constexpr uint8_t kXLTagS16Box = 0xE3;
constexpr uint8_t kXLTagS32Box = 0xE4;
constexpr uint8_t kXLTagR32Box = 0xE5;
constexpr uint8_t kXLTagAttributeId = 0xF8;
constexpr uint8_t kXLTagDataLength = 0xFA;
constexpr uint8_t kXLTagShortDataLength = 0xFB;

// Array counts are tagged 16-bit values.
constexpr int32_t kXLLargestArrayCount = 65535;

// Whether an operator code or an attribute id may be written.
bool XLOperatorDefined(uint16_t code);
bool XLAttributeDefined(uint16_t id);

// The bit pattern of a real, unchanged.
uint32_t XLFloatBits(float value);

// Tagged scalars, pairs and boxes.
void XLWriteU8(GXLStream* stream, uint8_t value);
void XLWriteU16(GXLStream* stream, uint16_t value);
void XLWriteU32(GXLStream* stream, uint32_t value);
void XLWriteS16(GXLStream* stream, int16_t value);
void XLWriteS32(GXLStream* stream, int32_t value);
void XLWriteR32(GXLStream* stream, float value);
void XLWriteU8Pair(GXLStream* stream, uint8_t x, uint8_t y);
void XLWriteU16Pair(GXLStream* stream, uint16_t x, uint16_t y);
void XLWriteU32Pair(GXLStream* stream, uint32_t x, uint32_t y);
void XLWriteS16Pair(GXLStream* stream, int16_t x, int16_t y);
void XLWriteS32Pair(GXLStream* stream, int32_t x, int32_t y);
void XLWriteR32Pair(GXLStream* stream, float x, float y);
void XLWriteU8Box(GXLStream* stream, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
void XLWriteU16Box(GXLStream* stream, uint16_t a, uint16_t b, uint16_t c, uint16_t d);
void XLWriteU32Box(GXLStream* stream, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void XLWriteS16Box(GXLStream* stream, int16_t a, int16_t b, int16_t c, int16_t d);
void XLWriteS32Box(GXLStream* stream, int32_t a, int32_t b, int32_t c, int32_t d);
void XLWriteR32Box(GXLStream* stream, float a, float b, float c, float d);

// Tagged arrays: tag, the count as a tagged U16, the elements. A count above 65,535 or below
// 0 records kXLErrorCountOutOfRange and writes nothing.
void XLWriteU8Array(GXLStream* stream, const uint8_t* elements, int32_t count);
void XLWriteU16Array(GXLStream* stream, const uint16_t* elements, int32_t count);
void XLWriteU32Array(GXLStream* stream, const uint32_t* elements, int32_t count);
void XLWriteS16Array(GXLStream* stream, const int16_t* elements, int32_t count);
void XLWriteS32Array(GXLStream* stream, const int32_t* elements, int32_t count);
void XLWriteR32Array(GXLStream* stream, const float* elements, int32_t count);
// A U8Array of the low byte of each element.
void XLWriteU8ArrayFromWords(GXLStream* stream, const uint16_t* elements, int32_t count);

// 0xF8 and the id; an undefined id records kXLErrorAttributeUndefined (also on a failed
// stream) and writes nothing.
void XLWriteAttributeId(GXLStream* stream, uint16_t id);
// The code byte; an undefined code records kXLErrorOperatorUndefined (also on a failed
// stream) and writes nothing.
void XLWriteOperator(GXLStream* stream, uint16_t code);

// Below 256: 0xFB and one byte; otherwise 0xFA and 4 bytes.
void XLWriteDataLength(GXLStream* stream, uint32_t byteCount);
// Always 0xFA and 4 bytes.
void XLWriteDataLength32(GXLStream* stream, uint32_t byteCount);

// 0xFA, the byte length and the elements. A negative count, or one whose bytes a 32-bit
// length cannot say, records kXLErrorCountOutOfRange and writes nothing.
void XLWriteEmbeddedBytes(GXLStream* stream, const uint8_t* bytes, int32_t count);
void XLWriteEmbeddedU16LE(GXLStream* stream, const uint16_t* elements, int32_t count);
void XLWriteEmbeddedU16BE(GXLStream* stream, const uint16_t* elements, int32_t count);
void XLWriteEmbeddedU32LE(GXLStream* stream, const uint32_t* elements, int32_t count);
void XLWriteEmbeddedU32BE(GXLStream* stream, const uint32_t* elements, int32_t count);
void XLWriteEmbeddedR32LE(GXLStream* stream, const float* elements, int32_t count);
void XLWriteEmbeddedR32BE(GXLStream* stream, const float* elements, int32_t count);

// Untagged values and runs, in the named byte order. A negative count records
// kXLErrorCountOutOfRange.
void XLWriteRawByte(GXLStream* stream, uint8_t value);
void XLWriteRawU16LE(GXLStream* stream, uint16_t value);
void XLWriteRawU16BE(GXLStream* stream, uint16_t value);
void XLWriteRawU32LE(GXLStream* stream, uint32_t value);
void XLWriteRawU32BE(GXLStream* stream, uint32_t value);
void XLWriteRawR32LE(GXLStream* stream, float value);
void XLWriteRawR32BE(GXLStream* stream, float value);
void XLWriteRawBytes(GXLStream* stream, const uint8_t* bytes, int32_t count);
void XLWriteRawLowBytes(GXLStream* stream, const uint16_t* elements, int32_t count);
void XLWriteRawU16ArrayLE(GXLStream* stream, const uint16_t* elements, int32_t count);
void XLWriteRawU16ArrayBE(GXLStream* stream, const uint16_t* elements, int32_t count);
void XLWriteRawU32ArrayLE(GXLStream* stream, const uint32_t* elements, int32_t count);
void XLWriteRawU32ArrayBE(GXLStream* stream, const uint32_t* elements, int32_t count);
void XLWriteRawR32ArrayLE(GXLStream* stream, const float* elements, int32_t count);
void XLWriteRawR32ArrayBE(GXLStream* stream, const float* elements, int32_t count);
