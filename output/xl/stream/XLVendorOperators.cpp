/*
 * Writes vendor-extension operators. Each is a run of attribute-tagged values, starting with the
 * extension code as attribute 0x91, then operator 0x46; only extension 0x74711003 adds raw data
 * after the operator. XLOpVendorByTable finds a code and form by index and writes more values the
 * lower the form is. XLRunLengthEstimate does not use the stream: it scans a byte row once and
 * adds up the cost of its run and literal segments.
 */
#include "output/xl/stream/XLVendorOperators.h"

#include "output/xl/stream/XLWriters.h"

// Indexed by XLOpVendorByTable. Index 13, for example, has form 2 and so takes e5, e4 to e1, e6
// and e9.
const XLVendorExtension XLVendorExtensionTable[kXLVendorExtensionCount] = {
    {0x7471301B, 5}, {0x7471301C, 5}, {0x7471301D, 5}, {0x7471301E, 5}, {0x74713001, 4},
    {0x74713002, 4}, {0x74713003, 4}, {0x74713004, 4}, {0x74713005, 4}, {0x74713006, 4},
    {0x74713007, 4}, {0x74713008, 4}, {0x74713009, 3}, {0x7471300A, 2}, {0x7471300B, 3},
    {0x7471300C, 1}, {0x7471300D, 2}, {0x7471300E, 1}, {0x7471300F, 1}, {0x74713010, 3},
    {0x74713011, 3}, {0x74713012, 3}, {0x74713013, 3}, {0x74713014, 3}, {0x74713015, 3},
    {0x74713016, 3}, {0x74713017, 3}, {0x74713018, 3}, {0x74713019, 3}, {0x7471301A, 5},
};

namespace {

// Every extension begins with its code as a U32 value tagged with attribute 0x91.
void extension(GXLStream* stream, uint32_t code) {
    XLWriteU32(stream, code);
    XLWriteAttributeId(stream, 0x91);
}

// As with every attribute here, the value is written before its attribute id.
void u8(GXLStream* stream, uint8_t value, uint16_t id) {
    XLWriteU8(stream, value);
    XLWriteAttributeId(stream, id);
}

void u16(GXLStream* stream, uint16_t value, uint16_t id) {
    XLWriteU16(stream, value);
    XLWriteAttributeId(stream, id);
}

} // namespace

void XLOpVendor2002(GXLStream* stream, uint8_t value) {
    extension(stream, 0x74712002);
    u8(stream, value, 0x93);
    XLWriteOperator(stream, kXLVendorOperator);
}

void XLOpVendor2001(GXLStream* stream, uint8_t a, uint8_t b) {
    extension(stream, 0x74712001);
    u8(stream, a, 0x93);
    u8(stream, b, 0x94);
    XLWriteOperator(stream, kXLVendorOperator);
}

void XLOpVendor1001(GXLStream* stream, uint8_t a, uint16_t b) {
    extension(stream, 0x74711001);
    u8(stream, a, 0x93);
    u16(stream, b, 0x94);
    XLWriteOperator(stream, kXLVendorOperator);
}

void XLOpVendor1002(GXLStream* stream, uint8_t a, uint16_t b) {
    extension(stream, 0x74711002);
    u8(stream, a, 0x93);
    u16(stream, b, 0x94);
    XLWriteOperator(stream, kXLVendorOperator);
}

void XLOpVendor1003(GXLStream* stream, uint8_t a, uint16_t b, uint32_t length,
                    const uint8_t* data) {
    // The data's length travels in attribute 0x92, so the data follow without a length tag.
    // A length that the writers' 32-bit signed counts cannot hold is refused whole, before
    // anything of the operator is written.
    if (length > static_cast<uint32_t>(INT32_MAX)) {
        XLRecordError(stream, kXLErrorCountOutOfRange);
        return;
    }
    extension(stream, 0x74711003);
    u8(stream, a, 0x94);
    u16(stream, b, 0x93);
    XLWriteU32(stream, length);
    XLWriteAttributeId(stream, 0x92);
    XLWriteOperator(stream, kXLVendorOperator);
    XLWriteRawBytes(stream, data, static_cast<int32_t>(length));
}

void XLOpVendorByTable(GXLStream* stream, uint8_t index, uint16_t e1, uint16_t e2, uint16_t e3,
                       uint16_t e4, uint32_t e5, uint8_t e6, float e7, float e8, uint16_t e9) {
    // Checked before anything is written, so a bad index leaves no partial operator in the stream.
    if (index >= kXLVendorExtensionCount) {
        XLRecordError(stream, kXLErrorOperatorUndefined);
        return;
    }
    const XLVendorExtension& entry = XLVendorExtensionTable[index];
    extension(stream, entry.code);
    // The tests nest, so a lower form writes everything a higher one does and more. Only form 2
    // adds e9, and only form 1 adds the two floats.
    if (entry.form < 5) {
        XLWriteU32(stream, e5);
        XLWriteAttributeId(stream, 0x97);
    }
    if (entry.form < 4) {
        u16(stream, e4, 0x96);
        u16(stream, e3, 0x95);
        u16(stream, e2, 0x94);
        u16(stream, e1, 0x93);
    }
    if (entry.form < 3)
        u8(stream, e6, 0x98);
    if (entry.form < 2) {
        XLWriteR32(stream, e8);
        XLWriteAttributeId(stream, 0x9A);
        XLWriteR32(stream, e7);
        XLWriteAttributeId(stream, 0x99);
    }
    if (entry.form == 2)
        u16(stream, e9, 0x9B);
    XLWriteOperator(stream, kXLVendorOperator);
}

void XLRunLengthEstimate(const uint8_t* data, int32_t length, uint32_t* outSize) {
    constexpr int32_t kLongestRun = 127;
    const int32_t n = length > 0 ? length : 0;
    // A row whose length is not a multiple of 4 costs 2 more. By the first test below, n = 1 gives
    // 2 + 2 = 4, and an empty row gives 2.
    const uint32_t oddLength = n % 4 != 0 ? 2 : 0;
    uint32_t size = 0;
    int32_t p = 0;
    for (;;) {
        if (n - p < 2) {
            // One byte left (or none): a literal of one byte ends the row.
            *outSize = size + oddLength + 2;
            return;
        }
        // A segment is a run when its first two bytes are equal and a literal otherwise. It grows
        // from those two bytes.
        const bool repeat = data[p] == data[p + 1];
        int32_t last = p + 1;
        int32_t count = 2;
        bool rowEnds = false;
        for (;;) {
            // Example: for bytes {5,5,5,7,8}, the run of three 5s ends at the 7 and costs 2. The
            // literal 7, 8 reaches the last byte and costs 3. With the 2 added for length 5, the
            // total is 7.
            if (last == n - 1) {
                rowEnds = true;
                break;
            }
            const bool nextEqual = data[last + 1] == data[last];
            if (repeat && !nextEqual)
                break;
            if (!repeat && nextEqual) {
                // The pair starts the next segment.
                --last;
                --count;
                break;
            }
            ++last;
            // A segment stops at 127 bytes, and the next one starts right after it.
            if (++count == kLongestRun)
                break;
        }
        // A run costs a count byte plus its value; a literal costs a count byte plus its bytes.
        const uint32_t cost = repeat ? 2 : static_cast<uint32_t>(count) + 1;
        if (rowEnds) {
            *outSize = size + oddLength + cost;
            return;
        }
        size += cost;
        p = last + 1;
        // The segment ended on the last byte, so nothing is left to scan.
        if (p > n - 1) {
            *outSize = size + oddLength;
            return;
        }
    }
}
