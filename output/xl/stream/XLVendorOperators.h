// The printer maker's extensions, carried by the vendor operator 0x46: its first attribute,
// 0x91, is the 32-bit extension code (top bytes 0x74 0x71, then a group and the extension);
// 0x92 is the byte length of raw data after the operator and 0x93 to 0x9B the extension's
// values. Also the size estimate of a byte row in run-length form.
#pragma once

#include "output/xl/stream/GXLStream.h"

#include <cstdint>

constexpr uint8_t kXLVendorOperator = 0x46;

// One entry of the table of extensions that XLOpVendorByTable writes: the code and the form
// (1 to 5) that says which values the extension takes.
struct XLVendorExtension {
    uint32_t code;
    uint8_t form;
};
constexpr int kXLVendorExtensionCount = 30;
extern const XLVendorExtension XLVendorExtensionTable[kXLVendorExtensionCount];

// U32 0x74712002 0x91, U8 value 0x93, 0x46.
void XLOpVendor2002(GXLStream* stream, uint8_t value);
// U32 0x74712001 0x91, U8 a 0x93, U8 b 0x94, 0x46.
void XLOpVendor2001(GXLStream* stream, uint8_t a, uint8_t b);
// U32 0x74711001 0x91, U8 a 0x93, U16 b 0x94, 0x46.
void XLOpVendor1001(GXLStream* stream, uint8_t a, uint16_t b);
// U32 0x74711002 0x91, U8 a 0x93, U16 b 0x94, 0x46.
void XLOpVendor1002(GXLStream* stream, uint8_t a, uint16_t b);
// U32 0x74711003 0x91, U8 a 0x94, U16 b 0x93, U32 length 0x92, 0x46, then the data bytes with
// no length tag: attribute 0x92 says how many follow.
void XLOpVendor1003(GXLStream* stream, uint8_t a, uint16_t b, uint32_t length, const uint8_t* data);
// The extension of the table entry `index` with the values its form takes: form 5 the code
// alone; below 5 e5 (0x97); below 4 e4, e3, e2, e1 (0x96 down to 0x93); below 3 e6 (0x98);
// below 2 e8 (0x9A) and e7 (0x99); form 2 e9 (0x9B). An index past the table records
// kXLErrorOperatorUndefined and writes nothing.
void XLOpVendorByTable(GXLStream* stream, uint8_t index, uint16_t e1, uint16_t e2, uint16_t e3,
                       uint16_t e4, uint32_t e5, uint8_t e6, float e7, float e8, uint16_t e9);

// The size of the row in a run-length form in which a run of 2 to 127 equal bytes costs 2
// bytes and a literal of 1 to 127 bytes its length plus 1, with 2 more for a row whose length
// is not a multiple of 4. A negative length counts as an empty row.
void XLRunLengthEstimate(const uint8_t* data, int32_t length, uint32_t* outSize);
