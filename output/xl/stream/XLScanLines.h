// Scan lines: operator 0xB9 draws horizontal spans of one or more lines, given as embedded
// data, between 0xB6 and 0xB8. The data block is the byte 3 and one record per line:
// x, y and the pair count n (16-bit little-endian each), the pair type (0: every value one
// byte, 2: every value 16 bits) and the 2n values. Type 0 is chosen when every value is at
// most 255.
//
// A batch collects many lines in a caller's array of 16-bit words and sends them as one
// block:
//   word 0  capacity of the array in words (0: batching off)
//   word 1  index of the next free word
//   word 2  index of the first record (5)
//   word 3  byte size of the data block so far (1 for the leading byte 3)
//   word 4  number of lines collected
//   then the records: x, y, n, type and the 2n values, one word each.
// A batch never uses its last free word, and never collects more data than a 16-bit size
// can say: a line that does not fit goes out after a flush, or alone.
#pragma once

#include "output/xl/stream/GXLStream.h"

#include <cstdint>

constexpr uint16_t kXLScanBatchHeaderWords = 5;
// A smaller capacity turns batching off.
constexpr uint16_t kXLScanBatchSmallestCapacity = 10;

// 0xB9 with a one-line block.
void XLScanLineWrite(GXLStream* stream, uint16_t y, uint16_t x, const uint16_t* values,
                     uint16_t pairCount);
// 0xB9, the data length 4n + 8, the byte 3 and the line's header with pair type 2; the caller
// writes the 2n values as 16-bit little-endian raw values.
void XLScanLineHeaderWrite(GXLStream* stream, uint16_t y, uint16_t x, uint16_t pairCount);
// Prepares the batch (the stream is not used); a capacity below 10 turns batching off and
// leaves the other words as they are.
void XLScanBatchReset(GXLStream* stream, uint16_t* batch, uint16_t capacity);
// 0xB6, the line count (U16, 0x73) when more than one line is collected, 0xB9 with all the
// records, 0xB8; then the batch is empty. Nothing is written for an empty batch or one that
// is off.
void XLScanBatchFlush(GXLStream* stream, uint16_t* batch);
// Collects one line, flushing the batch first when the line does not fit, and sending the
// line alone between 0xB6 and 0xB8 when it still does not.
void XLScanBatchAdd(GXLStream* stream, uint16_t y, uint16_t x, const uint16_t* values,
                    uint16_t pairCount, uint16_t* batch);
