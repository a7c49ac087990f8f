/*
 * Writes scan-line blocks for operator 0xB9, either one line at a time or collected in a caller's
 * array of 16-bit words and sent as one block. pairTypeOf, recordBytes, writeRecordHeader and
 * writeValues serve both the one-line path and the batch flush, so a line gives the same record
 * bytes either way. A batch must be reset before its first add. After that, XLScanBatchAdd flushes
 * it by itself when a line does not fit, and lines still held go out only through
 * XLScanBatchFlush.
 */
#include "output/xl/stream/XLScanLines.h"

#include "output/xl/stream/XLOperators.h"
#include "output/xl/stream/XLWriters.h"

#include <algorithm>

namespace {

constexpr uint8_t kBlockStart = 3;
constexpr uint8_t kByteValues = 0;
constexpr uint8_t kWordValues = 2;
constexpr uint16_t kLinesAttribute = 0x73;
constexpr uint16_t kScanLineRelative = 0xB9;
constexpr int32_t kLargestBlockSize = 65535;

enum BatchWord { kCapacity = 0, kNextFree = 1, kFirstRecord = 2, kDataSize = 3, kLines = 4 };

// An empty range counts as all bytes, so a line with no pairs gets type 0. Example: values {10,
// 300} give type 2, because 300 is above 255.
uint8_t pairTypeOf(const uint16_t* values, int32_t count) {
    return std::all_of(values, values + count, [](uint16_t value) { return value <= 255; })
               ? kByteValues
               : kWordValues;
}

// Seven header bytes (x, y and n at two bytes each, plus the type byte), then 2n values of one or
// two bytes. Example: type 2 with one pair gives 7 + 4 = 11.
int32_t recordBytes(uint8_t type, int32_t pairCount) {
    return 7 + (type == kByteValues ? 2 : 4) * pairCount;
}

void writeRecordHeader(GXLStream* stream, uint16_t x, uint16_t y, uint16_t pairCount,
                       uint8_t type) {
    XLWriteRawU16LE(stream, x);
    XLWriteRawU16LE(stream, y);
    XLWriteRawU16LE(stream, pairCount);
    XLWriteRawByte(stream, type);
}

void writeValues(GXLStream* stream, const uint16_t* values, int32_t count, uint8_t type) {
    if (type == kByteValues)
        XLWriteRawLowBytes(stream, values, count);
    else
        XLWriteRawU16ArrayLE(stream, values, count);
}

} // namespace

void XLScanLineWrite(GXLStream* stream, uint16_t y, uint16_t x, const uint16_t* values,
                     uint16_t pairCount) {
    // Counted in 32 bits, so 2 × 65535 pairs does not wrap.
    const int32_t count = 2 * int32_t{pairCount};
    const uint8_t type = pairTypeOf(values, count);
    XLWriteOperator(stream, kScanLineRelative);
    // The length includes the leading byte 3. Values {10, 300} give 1 + 11 = 12, which is written
    // in the short form.
    XLWriteDataLength(stream, static_cast<uint32_t>(1 + recordBytes(type, pairCount)));
    XLWriteRawByte(stream, kBlockStart);
    writeRecordHeader(stream, x, y, pairCount, type);
    writeValues(stream, values, count, type);
}

void XLScanLineHeaderWrite(GXLStream* stream, uint16_t y, uint16_t x, uint16_t pairCount) {
    XLWriteOperator(stream, kScanLineRelative);
    // The length always assumes type 2, so the caller must send every value as two bytes whatever
    // its size.
    XLWriteDataLength(stream, static_cast<uint32_t>(1 + recordBytes(kWordValues, pairCount)));
    XLWriteRawByte(stream, kBlockStart);
    writeRecordHeader(stream, x, y, pairCount, kWordValues);
}

void XLScanBatchReset(GXLStream*, uint16_t* batch, uint16_t capacity) {
    if (capacity < kXLScanBatchSmallestCapacity) {
        batch[kCapacity] = 0;
        return;
    }
    batch[kCapacity] = capacity;
    batch[kNextFree] = kXLScanBatchHeaderWords;
    batch[kFirstRecord] = kXLScanBatchHeaderWords;
    batch[kDataSize] = 1;
    batch[kLines] = 0;
}

void XLScanBatchFlush(GXLStream* stream, uint16_t* batch) {
    const uint16_t capacity = batch[kCapacity];
    if (capacity == 0 || batch[kLines] == 0)
        return;
    XLOpScanBegin(stream);
    // A single line is sent without the line-count attribute.
    if (batch[kLines] > 1) {
        XLWriteU16(stream, batch[kLines]);
        XLWriteAttributeId(stream, kLinesAttribute);
    }
    XLWriteOperator(stream, kScanLineRelative);
    XLWriteDataLength(stream, batch[kDataSize]);
    XLWriteRawByte(stream, kBlockStart);
    // The records end at the next free word; one that would reach past it, or past the
    // array, is not read.
    const int32_t end = std::min<int32_t>(batch[kNextFree], capacity);
    int32_t at = batch[kFirstRecord];
    while (at + 4 <= end) {
        // Each record holds x, y, n and the type, one word each, followed by its 2n values.
        const uint16_t pairCount = batch[at + 2];
        const int32_t count = 2 * int32_t{pairCount};
        if (at + 4 + count > end)
            break;
        const uint8_t type = static_cast<uint8_t>(batch[at + 3]);
        writeRecordHeader(stream, batch[at], batch[at + 1], pairCount, type);
        writeValues(stream, batch + at + 4, count, type);
        at += 4 + count;
    }
    // Resets with the same capacity so the array can take new lines at once. Reset does not touch
    // the stream, so it adds nothing between the records and the end operator.
    XLScanBatchReset(stream, batch, capacity);
    XLOpScanEnd(stream);
}

void XLScanBatchAdd(GXLStream* stream, uint16_t y, uint16_t x, const uint16_t* values,
                    uint16_t pairCount, uint16_t* batch) {
    const int32_t count = 2 * int32_t{pairCount};
    // words is the room the record takes in the array; bytes is what it adds to the data block.
    const int32_t words = count + 4;
    const uint8_t type = pairTypeOf(values, count);
    const int32_t bytes = recordBytes(type, pairCount);
    // A batch that is off keeps whatever its other words held: look at the capacity before
    // anything else, and count in signed arithmetic so that a full batch never looks roomy.
    auto fits = [&] {
        return batch[kCapacity] != 0 &&
               int32_t{batch[kCapacity]} - int32_t{batch[kNextFree]} > words &&
               int32_t{batch[kDataSize]} + bytes <= kLargestBlockSize;
    };
    // A batch that is off is not flushed. Example: with capacity 12, next free 5 and a one-pair
    // line of 6 words, the line fits, since 7 > 6. With capacity 11, even an empty batch leaves
    // only 6, which is not more than 6, so the line goes out alone.
    if (batch[kCapacity] != 0 && !fits())
        XLScanBatchFlush(stream, batch);
    // There is still no room after the flush, or batching is off, so the line is written as its
    // own one-line block between begin and end.
    if (!fits()) {
        XLOpScanBegin(stream);
        XLScanLineWrite(stream, y, x, values, pairCount);
        XLOpScanEnd(stream);
        return;
    }
    uint16_t* record = batch + batch[kNextFree];
    record[0] = x;
    record[1] = y;
    record[2] = pairCount;
    record[3] = type;
    std::copy(values, values + count, record + 4);
    // fits() has kept the data size within 65535 and the next free index below the capacity, so
    // both sums stay within 16 bits.
    batch[kDataSize] = static_cast<uint16_t>(batch[kDataSize] + bytes);
    batch[kNextFree] = static_cast<uint16_t>(batch[kNextFree] + words);
    ++batch[kLines];
}
