/*
 * Writes each XL operator as a fixed sequence of stream items. Every argument value goes first,
 * each followed by the attribute id that labels it, and the operator code closes the sequence.
 * Functions that share a name stem and differ by a number or a width suffix (S16, U16, S32, R32)
 * write the same operator code with other attribute sets or other value widths. None of them
 * checks its values. Every item goes through the XLWriters functions, so on a failed stream each
 * item is dropped, and an array count out of range fails the stream partway through an operator,
 * leaving the items written before it in the buffer.
 */
#include "output/xl/stream/XLOperators.h"

#include "output/xl/stream/XLWriters.h"

namespace {

// Picks the narrower array form for one set of advances, then tags it with `id`. The byte form is
// used when every value lies in 0..255, otherwise signed 16-bit. The scan stops at the first value
// out of range; with count 0 nothing is scanned and the byte form is used. Example: {12, 40, 255}
// goes as three bytes, while {12, 256} and {12, -3} each go as two 16-bit values.
void writeAdvances(GXLStream* stream, const int16_t* advances, int32_t count, uint16_t id) {
    bool bytes = true;
    for (int32_t i = 0; i < count && bytes; ++i)
        bytes = advances[i] >= 0 && advances[i] <= 255;
    if (bytes)
        XLWriteU8ArrayFromWords(stream, reinterpret_cast<const uint16_t*>(advances), count);
    else
        XLWriteS16Array(stream, advances, count);
    XLWriteAttributeId(stream, id);
}

} // namespace

// Opens a session with the units pair under 0x89 and the measure byte under 0x86.
// XLOpSessionBegin2 writes the same two items and adds an error-report byte under 0x8F before the
// same operator code 0x41.
void XLOpSessionBegin1(GXLStream* stream, uint16_t unitsX, uint16_t unitsY, uint8_t measure) {
    XLWriteU16Pair(stream, unitsX, unitsY);
    XLWriteAttributeId(stream, 0x89);
    XLWriteU8(stream, measure);
    XLWriteAttributeId(stream, 0x86);
    XLWriteOperator(stream, 0x41);
}

// Same as variant 1 with the error-report byte added last; e.g. units 600 by 600 go as one U16
// pair, whatever the report value.
void XLOpSessionBegin2(GXLStream* stream, uint16_t unitsX, uint16_t unitsY, uint8_t measure,
                       uint8_t errorReport) {
    XLWriteU16Pair(stream, unitsX, unitsY);
    XLWriteAttributeId(stream, 0x89);
    XLWriteU8(stream, measure);
    XLWriteAttributeId(stream, 0x86);
    XLWriteU8(stream, errorReport);
    XLWriteAttributeId(stream, 0x8F);
    XLWriteOperator(stream, 0x41);
}

// This function and the ones down to XLOpScanEnd write only their operator code: no value or
// attribute id comes before it.
void XLOpSessionEnd(GXLStream* stream) { XLWriteOperator(stream, 0x42); }

void XLOpDataSourceClose(GXLStream* stream) { XLWriteOperator(stream, 0x49); }

// Pairs by name with XLOpFontHeaderBegin (0x4F) and XLOpFontHeaderRead (0x50); it writes operator
// 0x51 alone.
void XLOpFontHeaderEnd(GXLStream* stream) { XLWriteOperator(stream, 0x51); }

void XLOpCharsEnd(GXLStream* stream) { XLWriteOperator(stream, 0x54); }

void XLOpStreamEnd(GXLStream* stream) { XLWriteOperator(stream, 0x5D); }

void XLOpGraphicsStatePop(GXLStream* stream) { XLWriteOperator(stream, 0x60); }

void XLOpGraphicsStatePush(GXLStream* stream) { XLWriteOperator(stream, 0x61); }

void XLOpClipToPageSet(GXLStream* stream) { XLWriteOperator(stream, 0x69); }

void XLOpPageDefaultTransformSet(GXLStream* stream) { XLWriteOperator(stream, 0x74); }

void XLOpPathToClipSet(GXLStream* stream) { XLWriteOperator(stream, 0x80); }

void XLOpSubpathClose(GXLStream* stream) { XLWriteOperator(stream, 0x84); }

void XLOpPathNew(GXLStream* stream) { XLWriteOperator(stream, 0x85); }

void XLOpPathPaint(GXLStream* stream) { XLWriteOperator(stream, 0x86); }

void XLOpImageEnd(GXLStream* stream) { XLWriteOperator(stream, 0xB2); }

void XLOpRasterPatternEnd(GXLStream* stream) { XLWriteOperator(stream, 0xB5); }

void XLOpScanBegin(GXLStream* stream) { XLWriteOperator(stream, 0xB6); }

void XLOpScanEnd(GXLStream* stream) { XLWriteOperator(stream, 0xB8); }

// The bare page end. XLOpPageEnd2 to 4 add copies, a media source or both, and all four close with
// the same code 0x44, so they differ only in the attributes that come before it.
void XLOpPageEnd1(GXLStream* stream) { XLWriteOperator(stream, 0x44); }

// Every page begin puts the orientation first under 0x28 and, when it has one, the media source
// last under 0x26, before operator 0x43. Variant 1 names the media by a size byte under 0x25;
// variants 2, 4 and 6 give a width-height pair under 0x2F with its unit byte under 0x30 instead.
void XLOpPageBegin1(GXLStream* stream, uint8_t orientation, uint8_t mediaSize) {
    XLWriteU8(stream, orientation);
    XLWriteAttributeId(stream, 0x28);
    XLWriteU8(stream, mediaSize);
    XLWriteAttributeId(stream, 0x25);
    XLWriteOperator(stream, 0x43);
}

// The custom size goes as one U16 pair, so each side is limited to 0..65,535 in the chosen unit.
void XLOpPageBegin2(GXLStream* stream, uint8_t orientation, uint16_t width, uint16_t height,
                    uint8_t sizeUnit) {
    XLWriteU8(stream, orientation);
    XLWriteAttributeId(stream, 0x28);
    XLWriteU16Pair(stream, width, height);
    XLWriteAttributeId(stream, 0x2F);
    XLWriteU8(stream, sizeUnit);
    XLWriteAttributeId(stream, 0x30);
    XLWriteOperator(stream, 0x43);
}

// Variant 1 with the media-source byte added after the size.
void XLOpPageBegin3(GXLStream* stream, uint8_t orientation, uint8_t mediaSize,
                    uint8_t mediaSource) {
    XLWriteU8(stream, orientation);
    XLWriteAttributeId(stream, 0x28);
    XLWriteU8(stream, mediaSize);
    XLWriteAttributeId(stream, 0x25);
    XLWriteU8(stream, mediaSource);
    XLWriteAttributeId(stream, 0x26);
    XLWriteOperator(stream, 0x43);
}

// Variant 2 with the media-source byte added after the unit.
void XLOpPageBegin4(GXLStream* stream, uint8_t orientation, uint16_t width, uint16_t height,
                    uint8_t sizeUnit, uint8_t mediaSource) {
    XLWriteU8(stream, orientation);
    XLWriteAttributeId(stream, 0x28);
    XLWriteU16Pair(stream, width, height);
    XLWriteAttributeId(stream, 0x2F);
    XLWriteU8(stream, sizeUnit);
    XLWriteAttributeId(stream, 0x30);
    XLWriteU8(stream, mediaSource);
    XLWriteAttributeId(stream, 0x26);
    XLWriteOperator(stream, 0x43);
}

// Adds a media-type byte array under 0x27 between size and source. If typeCount is negative or
// above 65,535, the array fails the stream: orientation and size with their ids are already
// buffered, and the array, its id, the source and the operator are all dropped.
void XLOpPageBegin5(GXLStream* stream, uint8_t orientation, uint8_t mediaSize,
                    const uint8_t* mediaType, int32_t typeCount, uint8_t mediaSource) {
    XLWriteU8(stream, orientation);
    XLWriteAttributeId(stream, 0x28);
    XLWriteU8(stream, mediaSize);
    XLWriteAttributeId(stream, 0x25);
    XLWriteU8Array(stream, mediaType, typeCount);
    XLWriteAttributeId(stream, 0x27);
    XLWriteU8(stream, mediaSource);
    XLWriteAttributeId(stream, 0x26);
    XLWriteOperator(stream, 0x43);
}

// The widest page begin: custom size, unit, media type and source. typeCount follows the same
// array rule as in variant 5.
void XLOpPageBegin6(GXLStream* stream, uint8_t orientation, uint16_t width, uint16_t height,
                    uint8_t sizeUnit, const uint8_t* mediaType, int32_t typeCount,
                    uint8_t mediaSource) {
    XLWriteU8(stream, orientation);
    XLWriteAttributeId(stream, 0x28);
    XLWriteU16Pair(stream, width, height);
    XLWriteAttributeId(stream, 0x2F);
    XLWriteU8(stream, sizeUnit);
    XLWriteAttributeId(stream, 0x30);
    XLWriteU8Array(stream, mediaType, typeCount);
    XLWriteAttributeId(stream, 0x27);
    XLWriteU8(stream, mediaSource);
    XLWriteAttributeId(stream, 0x26);
    XLWriteOperator(stream, 0x43);
}

// Page end with a 16-bit copy count under 0x31; e.g. 3 copies go as the U16 value 3.
void XLOpPageEnd2(GXLStream* stream, uint16_t copies) {
    XLWriteU16(stream, copies);
    XLWriteAttributeId(stream, 0x31);
    XLWriteOperator(stream, 0x44);
}

// Copies first, then the media source; XLOpPageEnd4 below writes the source alone under the same
// id 0x26.
void XLOpPageEnd3(GXLStream* stream, uint16_t copies, uint8_t mediaSource) {
    XLWriteU16(stream, copies);
    XLWriteAttributeId(stream, 0x31);
    XLWriteU8(stream, mediaSource);
    XLWriteAttributeId(stream, 0x26);
    XLWriteOperator(stream, 0x44);
}

void XLOpPageEnd4(GXLStream* stream, uint8_t mediaSource) {
    XLWriteU8(stream, mediaSource);
    XLWriteAttributeId(stream, 0x26);
    XLWriteOperator(stream, 0x44);
}

// The comment bytes go as one byte array under 0x81. XLOpCommentEcho writes exactly the same items
// and differs only in its operator code (0x4A instead of 0x47). A count out of range drops the
// comment and everything after it in this operator.
void XLOpCommentWrite(GXLStream* stream, const uint8_t* comment, int32_t count) {
    XLWriteU8Array(stream, comment, count);
    XLWriteAttributeId(stream, 0x81);
    XLWriteOperator(stream, 0x47);
}

void XLOpCommentEcho(GXLStream* stream, const uint8_t* comment, int32_t count) {
    XLWriteU8Array(stream, comment, count);
    XLWriteAttributeId(stream, 0x81);
    XLWriteOperator(stream, 0x4A);
}

// Source type under 0x88; variant 2 adds an organisation byte under 0x82. Here 0x82 is an
// attribute id, written by XLWriteAttributeId, not an operator code.
void XLOpDataSourceOpen1(GXLStream* stream, uint8_t sourceType) {
    XLWriteU8(stream, sourceType);
    XLWriteAttributeId(stream, 0x88);
    XLWriteOperator(stream, 0x48);
}

void XLOpDataSourceOpen2(GXLStream* stream, uint8_t sourceType, uint8_t organisation) {
    XLWriteU8(stream, sourceType);
    XLWriteAttributeId(stream, 0x88);
    XLWriteU8(stream, organisation);
    XLWriteAttributeId(stream, 0x82);
    XLWriteOperator(stream, 0x48);
}

// The query key is a caller-sized byte array under 0x8A, subject to the array count rule.
void XLOpDeviceQuery(GXLStream* stream, const uint8_t* key, int32_t count) {
    XLWriteU8Array(stream, key, count);
    XLWriteAttributeId(stream, 0x8A);
    XLWriteOperator(stream, 0x4B);
}

// Font name bytes under 0xA8, then a format byte under 0xA9. XLOpCharsBegin, XLOpFontRemove and
// XLOpFontSet write the name under the same id 0xA8.
void XLOpFontHeaderBegin(GXLStream* stream, const uint8_t* name, int32_t count, uint8_t format) {
    XLWriteU8Array(stream, name, count);
    XLWriteAttributeId(stream, 0xA8);
    XLWriteU8(stream, format);
    XLWriteAttributeId(stream, 0xA9);
    XLWriteOperator(stream, 0x4F);
}

// Writes only the header length under 0xA7; this function puts no header bytes into the stream.
void XLOpFontHeaderRead(GXLStream* stream, uint16_t length) {
    XLWriteU16(stream, length);
    XLWriteAttributeId(stream, 0xA7);
    XLWriteOperator(stream, 0x50);
}

// Takes the font name alone, under the same 0xA8 as the font header begin.
void XLOpCharsBegin(GXLStream* stream, const uint8_t* name, int32_t count) {
    XLWriteU8Array(stream, name, count);
    XLWriteAttributeId(stream, 0xA8);
    XLWriteOperator(stream, 0x52);
}

void XLOpFontRemove(GXLStream* stream, const uint8_t* name, int32_t count) {
    XLWriteU8Array(stream, name, count);
    XLWriteAttributeId(stream, 0xA8);
    XLWriteOperator(stream, 0x55);
}

// Announces one glyph: its 16-bit code under 0xA2 and its data size as a 32-bit value under 0xA3.
// No glyph data is written here.
void XLOpCharRead(GXLStream* stream, uint16_t code, uint32_t dataSize) {
    XLWriteU16(stream, code);
    XLWriteAttributeId(stream, 0xA2);
    XLWriteU32(stream, dataSize);
    XLWriteAttributeId(stream, 0xA3);
    XLWriteOperator(stream, 0x53);
}

// A single writing-mode byte under 0xAD.
void XLOpCharAttributesSet(GXLStream* stream, uint8_t writingMode) {
    XLWriteU8(stream, writingMode);
    XLWriteAttributeId(stream, 0xAD);
    XLWriteOperator(stream, 0x56);
}

// Stream name bytes under 0x8B. The read, execute and remove operators below each take one 32-bit
// value under 0x8C and differ only in operator code (0x5C, 0x5E, 0x5F).
void XLOpStreamBegin(GXLStream* stream, const uint8_t* name, int32_t count) {
    XLWriteU8Array(stream, name, count);
    XLWriteAttributeId(stream, 0x8B);
    XLWriteOperator(stream, 0x5B);
}

// The length is always written as 32 bits, even when it would fit in 16.
void XLOpStreamRead(GXLStream* stream, uint32_t length) {
    XLWriteU32(stream, length);
    XLWriteAttributeId(stream, 0x8C);
    XLWriteOperator(stream, 0x5C);
}

void XLOpStreamExecute(GXLStream* stream, uint32_t length) {
    XLWriteU32(stream, length);
    XLWriteAttributeId(stream, 0x8C);
    XLWriteOperator(stream, 0x5E);
}

void XLOpStreamRemove(GXLStream* stream, uint32_t length) {
    XLWriteU32(stream, length);
    XLWriteAttributeId(stream, 0x8C);
    XLWriteOperator(stream, 0x5F);
}

// Clip replace and clip intersect write the same region byte under 0x53 and differ only in
// operator code (0x62, 0x67). The clip-rectangle operators use 0x53 for their region too.
void XLOpClipReplace(GXLStream* stream, uint8_t region) {
    XLWriteU8(stream, region);
    XLWriteAttributeId(stream, 0x53);
    XLWriteOperator(stream, 0x62);
}

void XLOpClipIntersect(GXLStream* stream, uint8_t region) {
    XLWriteU8(stream, region);
    XLWriteAttributeId(stream, 0x53);
    XLWriteOperator(stream, 0x67);
}

// Most brush and pen setters come in pairs that write identical attributes and differ only in
// operator code, 0x63 for the brush and 0x79 for the pen. Their numbers do not line up: brush 1,
// 2, 4, 5, 6, 7, 8 pair with pen 1, 2, 5, 6, 7, 8, 3. Here the grey level goes as a 32-bit real
// under 0x09.
void XLOpBrushSourceSet1(GXLStream* stream, float grey) {
    XLWriteR32(stream, grey);
    XLWriteAttributeId(stream, 0x09);
    XLWriteOperator(stream, 0x63);
}

void XLOpPenSourceSet1(GXLStream* stream, float grey) {
    XLWriteR32(stream, grey);
    XLWriteAttributeId(stream, 0x09);
    XLWriteOperator(stream, 0x79);
}

// The grey level as a byte, e.g. 128, under the same id 0x09 as the real form of variant 1.
void XLOpBrushSourceSet2(GXLStream* stream, uint8_t grey) {
    XLWriteU8(stream, grey);
    XLWriteAttributeId(stream, 0x09);
    XLWriteOperator(stream, 0x63);
}

void XLOpPenSourceSet2(GXLStream* stream, uint8_t grey) {
    XLWriteU8(stream, grey);
    XLWriteAttributeId(stream, 0x09);
    XLWriteOperator(stream, 0x79);
}

// A signed 16-bit pattern id under 0x08 with no size; variant 5 adds a destination size pair under
// 0x0D before it.
void XLOpBrushSourceSet4(GXLStream* stream, int16_t pattern) {
    XLWriteS16(stream, pattern);
    XLWriteAttributeId(stream, 0x08);
    XLWriteOperator(stream, 0x63);
}

void XLOpPenSourceSet5(GXLStream* stream, int16_t pattern) {
    XLWriteS16(stream, pattern);
    XLWriteAttributeId(stream, 0x08);
    XLWriteOperator(stream, 0x79);
}

// The size pair goes first and the pattern id second, both before the operator; the pen form is
// XLOpPenSourceSet6.
void XLOpBrushSourceSet5(GXLStream* stream, uint16_t width, uint16_t height, int16_t pattern) {
    XLWriteU16Pair(stream, width, height);
    XLWriteAttributeId(stream, 0x0D);
    XLWriteS16(stream, pattern);
    XLWriteAttributeId(stream, 0x08);
    XLWriteOperator(stream, 0x63);
}

void XLOpPenSourceSet6(GXLStream* stream, uint16_t width, uint16_t height, int16_t pattern) {
    XLWriteU16Pair(stream, width, height);
    XLWriteAttributeId(stream, 0x0D);
    XLWriteS16(stream, pattern);
    XLWriteAttributeId(stream, 0x08);
    XLWriteOperator(stream, 0x79);
}

// The three reals go as one 3-element array under 0x0B, in red, green, blue order. The local array
// fixes the count at 3, so this array never fails the count rule.
void XLOpBrushSourceSet6(GXLStream* stream, float red, float green, float blue) {
    const float components[3] = {red, green, blue};
    XLWriteR32Array(stream, components, 3);
    XLWriteAttributeId(stream, 0x0B);
    XLWriteOperator(stream, 0x63);
}

void XLOpPenSourceSet7(GXLStream* stream, float red, float green, float blue) {
    const float components[3] = {red, green, blue};
    XLWriteR32Array(stream, components, 3);
    XLWriteAttributeId(stream, 0x0B);
    XLWriteOperator(stream, 0x79);
}

// The byte form of the same colour: e.g. 255, 0, 0 goes as a 3-byte array under 0x0B.
void XLOpBrushSourceSet7(GXLStream* stream, uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t components[3] = {red, green, blue};
    XLWriteU8Array(stream, components, 3);
    XLWriteAttributeId(stream, 0x0B);
    XLWriteOperator(stream, 0x63);
}

void XLOpPenSourceSet8(GXLStream* stream, uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t components[3] = {red, green, blue};
    XLWriteU8Array(stream, components, 3);
    XLWriteAttributeId(stream, 0x0B);
    XLWriteOperator(stream, 0x79);
}

// A depth byte under 0x0F, then a caller-sized primaries byte array under 0x0E, which follows the
// array count rule. The pen form is XLOpPenSourceSet3.
void XLOpBrushSourceSet8(GXLStream* stream, uint8_t depth, const uint8_t* primaries,
                         int32_t count) {
    XLWriteU8(stream, depth);
    XLWriteAttributeId(stream, 0x0F);
    XLWriteU8Array(stream, primaries, count);
    XLWriteAttributeId(stream, 0x0E);
    XLWriteOperator(stream, 0x63);
}

void XLOpPenSourceSet3(GXLStream* stream, uint8_t depth, const uint8_t* primaries, int32_t count) {
    XLWriteU8(stream, depth);
    XLWriteAttributeId(stream, 0x0F);
    XLWriteU8Array(stream, primaries, count);
    XLWriteAttributeId(stream, 0x0E);
    XLWriteOperator(stream, 0x79);
}

// Writes a fixed byte 0 under 0x04 with no caller value. Its pen counterpart, XLOpPenSourceSet4,
// writes 0 under a different id, 0x05, so these two are not an identical pair.
void XLOpBrushSourceSet3(GXLStream* stream) {
    XLWriteU8(stream, 0);
    XLWriteAttributeId(stream, 0x04);
    XLWriteOperator(stream, 0x63);
}

void XLOpPenSourceSet4(GXLStream* stream) {
    XLWriteU8(stream, 0);
    XLWriteAttributeId(stream, 0x05);
    XLWriteOperator(stream, 0x79);
}

// The angle as a signed 16-bit value under 0xA1; variant 2 writes a real under the same id, e.g.
// for 12.5 degrees, which 16 bits cannot carry.
void XLOpCharAngleSet1(GXLStream* stream, int16_t angle) {
    XLWriteS16(stream, angle);
    XLWriteAttributeId(stream, 0xA1);
    XLWriteOperator(stream, 0x64);
}

void XLOpCharAngleSet2(GXLStream* stream, float angle) {
    XLWriteR32(stream, angle);
    XLWriteAttributeId(stream, 0xA1);
    XLWriteOperator(stream, 0x64);
}

// Scale x and y as one real pair under 0xA4.
void XLOpCharScaleSet(GXLStream* stream, float x, float y) {
    XLWriteR32Pair(stream, x, y);
    XLWriteAttributeId(stream, 0xA4);
    XLWriteOperator(stream, 0x65);
}

// Shear as a signed 16-bit pair or, in the R32 form, a real pair, both under 0xA5.
void XLOpCharShearSetS16(GXLStream* stream, int16_t x, int16_t y) {
    XLWriteS16Pair(stream, x, y);
    XLWriteAttributeId(stream, 0xA5);
    XLWriteOperator(stream, 0x66);
}

void XLOpCharShearSetR32(GXLStream* stream, float x, float y) {
    XLWriteR32Pair(stream, x, y);
    XLWriteAttributeId(stream, 0xA5);
    XLWriteOperator(stream, 0x66);
}

// The box goes under 0x42, then the region byte under 0x53. The suffix decides only how the box's
// four values are written. A box of 0, 0, 600, 800 can go as U16, while a negative left needs the
// S16, S32 or R32 form.
void XLOpClipRectangleSetS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                             int16_t bottom, uint8_t region) {
    XLWriteS16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU8(stream, region);
    XLWriteAttributeId(stream, 0x53);
    XLWriteOperator(stream, 0x68);
}

void XLOpClipRectangleSetU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                             uint16_t bottom, uint8_t region) {
    XLWriteU16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU8(stream, region);
    XLWriteAttributeId(stream, 0x53);
    XLWriteOperator(stream, 0x68);
}

void XLOpClipRectangleSetS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, uint8_t region) {
    XLWriteS32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU8(stream, region);
    XLWriteAttributeId(stream, 0x53);
    XLWriteOperator(stream, 0x68);
}

void XLOpClipRectangleSetR32(GXLStream* stream, float left, float top, float right, float bottom,
                             uint8_t region) {
    XLWriteR32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU8(stream, region);
    XLWriteAttributeId(stream, 0x53);
    XLWriteOperator(stream, 0x68);
}

// The colour space byte under 0x03. Variant 2 adds a depth under 0x02 and a palette byte array
// under 0x06.
void XLOpColorSpaceSet1(GXLStream* stream, uint8_t space) {
    XLWriteU8(stream, space);
    XLWriteAttributeId(stream, 0x03);
    XLWriteOperator(stream, 0x6A);
}

// The palette count is the caller's; if it is out of range, the space and depth items stay
// buffered and the palette and operator are dropped.
void XLOpColorSpaceSet2(GXLStream* stream, uint8_t space, uint8_t depth, const uint8_t* palette,
                        int32_t count) {
    XLWriteU8(stream, space);
    XLWriteAttributeId(stream, 0x03);
    XLWriteU8(stream, depth);
    XLWriteAttributeId(stream, 0x02);
    XLWriteU8Array(stream, palette, count);
    XLWriteAttributeId(stream, 0x06);
    XLWriteOperator(stream, 0x6A);
}

// The space byte goes under 0x11 here, not 0x03 as in variants 1 and 2. Exactly 6, 2, 6 and 6
// reals are read from the four arrays, under 0x12 to 0x15. Each pointer must reach at least that
// many floats. The counts are fixed, so the count rule never fails here.
void XLOpColorSpaceSet3(GXLStream* stream, uint8_t space, const float* chromaticities,
                        const float* whitePoint, const float* range, const float* gammaGain) {
    XLWriteU8(stream, space);
    XLWriteAttributeId(stream, 0x11);
    XLWriteR32Array(stream, chromaticities, 6);
    XLWriteAttributeId(stream, 0x12);
    XLWriteR32Array(stream, whitePoint, 2);
    XLWriteAttributeId(stream, 0x13);
    XLWriteR32Array(stream, range, 6);
    XLWriteAttributeId(stream, 0x14);
    XLWriteR32Array(stream, gammaGain, 6);
    XLWriteAttributeId(stream, 0x15);
    XLWriteOperator(stream, 0x6A);
}

// A selector byte under 0x16, then six separate reals rather than one array, each under its own id
// from 0x17 (p1) to 0x1C (p6).
void XLOpColorSpaceSet4(GXLStream* stream, uint8_t selector, float p1, float p2, float p3, float p4,
                        float p5, float p6) {
    XLWriteU8(stream, selector);
    XLWriteAttributeId(stream, 0x16);
    XLWriteR32(stream, p1);
    XLWriteAttributeId(stream, 0x17);
    XLWriteR32(stream, p2);
    XLWriteAttributeId(stream, 0x18);
    XLWriteR32(stream, p3);
    XLWriteAttributeId(stream, 0x19);
    XLWriteR32(stream, p4);
    XLWriteAttributeId(stream, 0x1A);
    XLWriteR32(stream, p5);
    XLWriteAttributeId(stream, 0x1B);
    XLWriteR32(stream, p6);
    XLWriteAttributeId(stream, 0x1C);
    XLWriteOperator(stream, 0x6A);
}

// Uses the same ids as the session begin: the measure byte under 0x86 and a real pair under 0x89.
// Variants 2 to 5 write only a point under 0x4C.
void XLOpCursorSet1(GXLStream* stream, uint8_t measure, float x, float y) {
    XLWriteU8(stream, measure);
    XLWriteAttributeId(stream, 0x86);
    XLWriteR32Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x89);
    XLWriteOperator(stream, 0x6B);
}

void XLOpCursorSet2(GXLStream* stream, int16_t x, int16_t y) {
    XLWriteS16Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x4C);
    XLWriteOperator(stream, 0x6B);
}

// A U16 point holds only non-negative coordinates; a point left of or above the origin needs
// variant 2, 4 or 5.
void XLOpCursorSet3(GXLStream* stream, uint16_t x, uint16_t y) {
    XLWriteU16Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x4C);
    XLWriteOperator(stream, 0x6B);
}

void XLOpCursorSet4(GXLStream* stream, int32_t x, int32_t y) {
    XLWriteS32Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x4C);
    XLWriteOperator(stream, 0x6B);
}

void XLOpCursorSet5(GXLStream* stream, float x, float y) {
    XLWriteR32Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x4C);
    XLWriteOperator(stream, 0x6B);
}

// Relative moves write the same 0x4C point as the absolute cursor set, with operator 0x6C instead
// of 0x6B, so only the operator code tells a move from a set.
void XLOpCursorMoveRelativeS16(GXLStream* stream, int16_t dx, int16_t dy) {
    XLWriteS16Pair(stream, dx, dy);
    XLWriteAttributeId(stream, 0x4C);
    XLWriteOperator(stream, 0x6C);
}

// Unsigned offsets can only move right and down, e.g. dx 10, dy 20; a move by -10 needs the S16,
// S32 or R32 form.
void XLOpCursorMoveRelativeU16(GXLStream* stream, uint16_t dx, uint16_t dy) {
    XLWriteU16Pair(stream, dx, dy);
    XLWriteAttributeId(stream, 0x4C);
    XLWriteOperator(stream, 0x6C);
}

void XLOpCursorMoveRelativeS32(GXLStream* stream, int32_t dx, int32_t dy) {
    XLWriteS32Pair(stream, dx, dy);
    XLWriteAttributeId(stream, 0x4C);
    XLWriteOperator(stream, 0x6C);
}

void XLOpCursorMoveRelativeR32(GXLStream* stream, float dx, float dy) {
    XLWriteR32Pair(stream, dx, dy);
    XLWriteAttributeId(stream, 0x4C);
    XLWriteOperator(stream, 0x6C);
}

// A device-halftone byte under 0x21. Variant 2 instead gives a size pair (0x32), a depth (0x33)
// and a data type (0x22); variant 3 adds an origin pair under 0x23 after those.
void XLOpHalftoneMethodSet1(GXLStream* stream, uint8_t deviceHalftone) {
    XLWriteU8(stream, deviceHalftone);
    XLWriteAttributeId(stream, 0x21);
    XLWriteOperator(stream, 0x6D);
}

void XLOpHalftoneMethodSet2(GXLStream* stream, uint16_t width, uint16_t height, uint8_t depth,
                            uint8_t dataType) {
    XLWriteU16Pair(stream, width, height);
    XLWriteAttributeId(stream, 0x32);
    XLWriteU8(stream, depth);
    XLWriteAttributeId(stream, 0x33);
    XLWriteU8(stream, dataType);
    XLWriteAttributeId(stream, 0x22);
    XLWriteOperator(stream, 0x6D);
}

void XLOpHalftoneMethodSet3(GXLStream* stream, uint16_t width, uint16_t height, uint8_t depth,
                            uint16_t originX, uint16_t originY, uint8_t dataType) {
    XLWriteU16Pair(stream, width, height);
    XLWriteAttributeId(stream, 0x32);
    XLWriteU8(stream, depth);
    XLWriteAttributeId(stream, 0x33);
    XLWriteU8(stream, dataType);
    XLWriteAttributeId(stream, 0x22);
    XLWriteU16Pair(stream, originX, originY);
    XLWriteAttributeId(stream, 0x23);
    XLWriteOperator(stream, 0x6D);
}

// A single fill-mode byte under 0x46.
void XLOpFillModeSet(GXLStream* stream, uint8_t mode) {
    XLWriteU8(stream, mode);
    XLWriteAttributeId(stream, 0x46);
    XLWriteOperator(stream, 0x6E);
}

// Name bytes under 0xA8, the size as a real under 0xA6, a 16-bit symbol set under 0xAA. A name
// count out of range fails the stream first, so neither the size nor the symbol set reaches the
// buffer.
void XLOpFontSet(GXLStream* stream, const uint8_t* name, int32_t count, float size,
                 uint16_t symbolSet) {
    XLWriteU8Array(stream, name, count);
    XLWriteAttributeId(stream, 0xA8);
    XLWriteR32(stream, size);
    XLWriteAttributeId(stream, 0xA6);
    XLWriteU16(stream, symbolSet);
    XLWriteAttributeId(stream, 0xAA);
    XLWriteOperator(stream, 0x6F);
}

// Dash lengths as a 16-bit array under 0x4A. Variant 2 adds an offset under 0x43; variant 3 writes
// no dashes, only a fixed byte 0 under 0x4E.
void XLOpLineDashSet1(GXLStream* stream, const uint16_t* dashes, int32_t count) {
    XLWriteU16Array(stream, dashes, count);
    XLWriteAttributeId(stream, 0x4A);
    XLWriteOperator(stream, 0x70);
}

void XLOpLineDashSet2(GXLStream* stream, const uint16_t* dashes, int32_t count, uint16_t offset) {
    XLWriteU16Array(stream, dashes, count);
    XLWriteAttributeId(stream, 0x4A);
    XLWriteU16(stream, offset);
    XLWriteAttributeId(stream, 0x43);
    XLWriteOperator(stream, 0x70);
}

void XLOpLineDashSet3(GXLStream* stream) {
    XLWriteU8(stream, 0);
    XLWriteAttributeId(stream, 0x4E);
    XLWriteOperator(stream, 0x70);
}

// Cap and join each write one byte, under 0x47 and 0x48, with operators 0x71 and 0x72.
void XLOpLineCapSet(GXLStream* stream, uint8_t cap) {
    XLWriteU8(stream, cap);
    XLWriteAttributeId(stream, 0x47);
    XLWriteOperator(stream, 0x71);
}

void XLOpLineJoinSet(GXLStream* stream, uint8_t join) {
    XLWriteU8(stream, join);
    XLWriteAttributeId(stream, 0x48);
    XLWriteOperator(stream, 0x72);
}

// The miter limit as a 16-bit integer here, or in variant 2 as a real, under the same id 0x49.
void XLOpMiterLimitSet1(GXLStream* stream, uint16_t limit) {
    XLWriteU16(stream, limit);
    XLWriteAttributeId(stream, 0x49);
    XLWriteOperator(stream, 0x73);
}

void XLOpMiterLimitSet2(GXLStream* stream, float limit) {
    XLWriteR32(stream, limit);
    XLWriteAttributeId(stream, 0x49);
    XLWriteOperator(stream, 0x73);
}

// The page origin under 0x2A in one of four widths; only the S16, S32 and R32 forms can carry a
// negative coordinate.
void XLOpPageOriginSetS16(GXLStream* stream, int16_t x, int16_t y) {
    XLWriteS16Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x2A);
    XLWriteOperator(stream, 0x75);
}

void XLOpPageOriginSetU16(GXLStream* stream, uint16_t x, uint16_t y) {
    XLWriteU16Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x2A);
    XLWriteOperator(stream, 0x75);
}

void XLOpPageOriginSetS32(GXLStream* stream, int32_t x, int32_t y) {
    XLWriteS32Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x2A);
    XLWriteOperator(stream, 0x75);
}

void XLOpPageOriginSetR32(GXLStream* stream, float x, float y) {
    XLWriteR32Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x2A);
    XLWriteOperator(stream, 0x75);
}

// The rotation as a signed 16-bit angle or, in variant 2, as a real, under 0x29.
void XLOpPageRotationSet1(GXLStream* stream, int16_t angle) {
    XLWriteS16(stream, angle);
    XLWriteAttributeId(stream, 0x29);
    XLWriteOperator(stream, 0x76);
}

void XLOpPageRotationSet2(GXLStream* stream, float angle) {
    XLWriteR32(stream, angle);
    XLWriteAttributeId(stream, 0x29);
    XLWriteOperator(stream, 0x76);
}

// The page scale as a real pair under 0x2B.
void XLOpPageScaleSet(GXLStream* stream, float x, float y) {
    XLWriteR32Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x2B);
    XLWriteOperator(stream, 0x77);
}

// Paint and source transfer modes write the same byte under the same id 0x2D and differ only in
// operator code (0x78, 0x7C).
void XLOpPaintTransferModeSet(GXLStream* stream, uint8_t mode) {
    XLWriteU8(stream, mode);
    XLWriteAttributeId(stream, 0x2D);
    XLWriteOperator(stream, 0x78);
}

void XLOpSourceTransferModeSet(GXLStream* stream, uint8_t mode) {
    XLWriteU8(stream, mode);
    XLWriteAttributeId(stream, 0x2D);
    XLWriteOperator(stream, 0x7C);
}

// The pen width as a 16-bit integer here, or in variant 2 as a real, under 0x4B.
void XLOpPenWidthSet1(GXLStream* stream, uint16_t width) {
    XLWriteU16(stream, width);
    XLWriteAttributeId(stream, 0x4B);
    XLWriteOperator(stream, 0x7A);
}

void XLOpPenWidthSet2(GXLStream* stream, float width) {
    XLWriteR32(stream, width);
    XLWriteAttributeId(stream, 0x4B);
    XLWriteOperator(stream, 0x7A);
}

// One raster-operation byte under 0x2C.
void XLOpRasterOperationSet(GXLStream* stream, uint8_t rop) {
    XLWriteU8(stream, rop);
    XLWriteAttributeId(stream, 0x2C);
    XLWriteOperator(stream, 0x7B);
}

// The bold value as a real under 0xB1.
void XLOpCharBoldValueSet(GXLStream* stream, float bold) {
    XLWriteR32(stream, bold);
    XLWriteAttributeId(stream, 0xB1);
    XLWriteOperator(stream, 0x7D);
}

// Writes two signed 16-bit values back to back, with no attribute id after either, then operator
// 0x7E. It is the only function here whose values carry no attribute id.
void XLOpOperator7E(GXLStream* stream, int16_t first, int16_t second) {
    XLWriteS16(stream, first);
    XLWriteS16(stream, second);
    XLWriteOperator(stream, 0x7E);
}

// One clip-mode byte under 0x54.
void XLOpClipModeSet(GXLStream* stream, uint8_t mode) {
    XLWriteU8(stream, mode);
    XLWriteAttributeId(stream, 0x54);
    XLWriteOperator(stream, 0x7F);
}

// A caller-sized byte array of modes under 0xAC, subject to the array count rule.
void XLOpCharSubstitutionModeSet(GXLStream* stream, const uint8_t* modes, int32_t count) {
    XLWriteU8Array(stream, modes, count);
    XLWriteAttributeId(stream, 0xAC);
    XLWriteOperator(stream, 0x81);
}

// Arc to path: a bounding box (0x42), a start point (0x4F), an end point (0x45) and a direction
// byte (0x41). The chord and pie operators below write the same box, start and end, without a
// direction byte.
void XLOpArcToPathS16(GXLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      int16_t startX, int16_t startY, int16_t endX, int16_t endY,
                      uint8_t direction) {
    XLWriteS16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteS16Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteS16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteU8(stream, direction);
    XLWriteAttributeId(stream, 0x41);
    XLWriteOperator(stream, 0x91);
}

void XLOpArcToPathU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                      uint16_t bottom, uint16_t startX, uint16_t startY, uint16_t endX,
                      uint16_t endY, uint8_t direction) {
    XLWriteU16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU16Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteU16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteU8(stream, direction);
    XLWriteAttributeId(stream, 0x41);
    XLWriteOperator(stream, 0x91);
}

// The S32 form for boxes or points beyond the 16-bit ranges, e.g. a right edge of 70,000.
void XLOpArcToPathS32(GXLStream* stream, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                      uint8_t direction) {
    XLWriteS32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteS32Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteS32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteU8(stream, direction);
    XLWriteAttributeId(stream, 0x41);
    XLWriteOperator(stream, 0x91);
}

void XLOpArcToPathR32(GXLStream* stream, float left, float top, float right, float bottom,
                      float startX, float startY, float endX, float endY, uint8_t direction) {
    XLWriteR32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteR32Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteR32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteU8(stream, direction);
    XLWriteAttributeId(stream, 0x41);
    XLWriteOperator(stream, 0x91);
}

// Writes only a point count under 0x4D and a point type under 0x50; this function writes no
// coordinates. Variants 2 to 5 instead give one curve inline: two control points (0x51, 0x52) and
// an end point (0x45).
void XLOpBezierToPath1(GXLStream* stream, uint16_t points, uint8_t pointType) {
    XLWriteU16(stream, points);
    XLWriteAttributeId(stream, 0x4D);
    XLWriteU8(stream, pointType);
    XLWriteAttributeId(stream, 0x50);
    XLWriteOperator(stream, 0x93);
}

// The same count and type items as variant 1, with operator 0x95 instead of 0x93.
void XLOpBezierRelativeToPath1(GXLStream* stream, uint16_t points, uint8_t pointType) {
    XLWriteU16(stream, points);
    XLWriteAttributeId(stream, 0x4D);
    XLWriteU8(stream, pointType);
    XLWriteAttributeId(stream, 0x50);
    XLWriteOperator(stream, 0x95);
}

// One curve inline in S16 form; variants 3, 4 and 5 write the same three points as U16, S32 and
// R32 pairs.
void XLOpBezierToPath2(GXLStream* stream, int16_t control1X, int16_t control1Y, int16_t control2X,
                       int16_t control2Y, int16_t endX, int16_t endY) {
    XLWriteS16Pair(stream, control1X, control1Y);
    XLWriteAttributeId(stream, 0x51);
    XLWriteS16Pair(stream, control2X, control2Y);
    XLWriteAttributeId(stream, 0x52);
    XLWriteS16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x93);
}

void XLOpBezierToPath3(GXLStream* stream, uint16_t control1X, uint16_t control1Y,
                       uint16_t control2X, uint16_t control2Y, uint16_t endX, uint16_t endY) {
    XLWriteU16Pair(stream, control1X, control1Y);
    XLWriteAttributeId(stream, 0x51);
    XLWriteU16Pair(stream, control2X, control2Y);
    XLWriteAttributeId(stream, 0x52);
    XLWriteU16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x93);
}

void XLOpBezierToPath4(GXLStream* stream, int32_t control1X, int32_t control1Y, int32_t control2X,
                       int32_t control2Y, int32_t endX, int32_t endY) {
    XLWriteS32Pair(stream, control1X, control1Y);
    XLWriteAttributeId(stream, 0x51);
    XLWriteS32Pair(stream, control2X, control2Y);
    XLWriteAttributeId(stream, 0x52);
    XLWriteS32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x93);
}

void XLOpBezierToPath5(GXLStream* stream, float control1X, float control1Y, float control2X,
                       float control2Y, float endX, float endY) {
    XLWriteR32Pair(stream, control1X, control1Y);
    XLWriteAttributeId(stream, 0x51);
    XLWriteR32Pair(stream, control2X, control2Y);
    XLWriteAttributeId(stream, 0x52);
    XLWriteR32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x93);
}

// The relative forms write the same three points as the absolute variants 2 to 5, with operator
// 0x95 instead of 0x93.
void XLOpBezierRelativeToPath2(GXLStream* stream, int16_t control1X, int16_t control1Y,
                               int16_t control2X, int16_t control2Y, int16_t endX, int16_t endY) {
    XLWriteS16Pair(stream, control1X, control1Y);
    XLWriteAttributeId(stream, 0x51);
    XLWriteS16Pair(stream, control2X, control2Y);
    XLWriteAttributeId(stream, 0x52);
    XLWriteS16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x95);
}

void XLOpBezierRelativeToPath3(GXLStream* stream, uint16_t control1X, uint16_t control1Y,
                               uint16_t control2X, uint16_t control2Y, uint16_t endX,
                               uint16_t endY) {
    XLWriteU16Pair(stream, control1X, control1Y);
    XLWriteAttributeId(stream, 0x51);
    XLWriteU16Pair(stream, control2X, control2Y);
    XLWriteAttributeId(stream, 0x52);
    XLWriteU16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x95);
}

void XLOpBezierRelativeToPath4(GXLStream* stream, int32_t control1X, int32_t control1Y,
                               int32_t control2X, int32_t control2Y, int32_t endX, int32_t endY) {
    XLWriteS32Pair(stream, control1X, control1Y);
    XLWriteAttributeId(stream, 0x51);
    XLWriteS32Pair(stream, control2X, control2Y);
    XLWriteAttributeId(stream, 0x52);
    XLWriteS32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x95);
}

void XLOpBezierRelativeToPath5(GXLStream* stream, float control1X, float control1Y, float control2X,
                               float control2Y, float endX, float endY) {
    XLWriteR32Pair(stream, control1X, control1Y);
    XLWriteAttributeId(stream, 0x51);
    XLWriteR32Pair(stream, control2X, control2Y);
    XLWriteAttributeId(stream, 0x52);
    XLWriteR32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x95);
}

// Chord draw (0x96) and chord to path (0x97) write identical items: box, start and end.
void XLOpChordDrawS16(GXLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      int16_t startX, int16_t startY, int16_t endX, int16_t endY) {
    XLWriteS16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteS16Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteS16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x96);
}

void XLOpChordDrawU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                      uint16_t bottom, uint16_t startX, uint16_t startY, uint16_t endX,
                      uint16_t endY) {
    XLWriteU16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU16Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteU16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x96);
}

void XLOpChordDrawS32(GXLStream* stream, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      int32_t startX, int32_t startY, int32_t endX, int32_t endY) {
    XLWriteS32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteS32Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteS32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x96);
}

void XLOpChordDrawR32(GXLStream* stream, float left, float top, float right, float bottom,
                      float startX, float startY, float endX, float endY) {
    XLWriteR32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteR32Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteR32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x96);
}

// The path form of the chord, with the same items as XLOpChordDrawS16 and operator 0x97.
void XLOpChordToPathS16(GXLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom,
                        int16_t startX, int16_t startY, int16_t endX, int16_t endY) {
    XLWriteS16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteS16Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteS16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x97);
}

void XLOpChordToPathU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                        uint16_t bottom, uint16_t startX, uint16_t startY, uint16_t endX,
                        uint16_t endY) {
    XLWriteU16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU16Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteU16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x97);
}

void XLOpChordToPathS32(GXLStream* stream, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t startX, int32_t startY, int32_t endX, int32_t endY) {
    XLWriteS32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteS32Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteS32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x97);
}

void XLOpChordToPathR32(GXLStream* stream, float left, float top, float right, float bottom,
                        float startX, float startY, float endX, float endY) {
    XLWriteR32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteR32Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteR32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x97);
}

// Pie draw (0x9E) and pie to path (0x9F) write the same items as the chord operators and differ
// only in operator code.
void XLOpPieDrawS16(GXLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom,
                    int16_t startX, int16_t startY, int16_t endX, int16_t endY) {
    XLWriteS16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteS16Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteS16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9E);
}

void XLOpPieDrawU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                    uint16_t startX, uint16_t startY, uint16_t endX, uint16_t endY) {
    XLWriteU16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU16Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteU16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9E);
}

void XLOpPieDrawS32(GXLStream* stream, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    int32_t startX, int32_t startY, int32_t endX, int32_t endY) {
    XLWriteS32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteS32Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteS32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9E);
}

void XLOpPieDrawR32(GXLStream* stream, float left, float top, float right, float bottom,
                    float startX, float startY, float endX, float endY) {
    XLWriteR32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteR32Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteR32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9E);
}

void XLOpPieToPathS16(GXLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      int16_t startX, int16_t startY, int16_t endX, int16_t endY) {
    XLWriteS16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteS16Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteS16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9F);
}

void XLOpPieToPathU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                      uint16_t bottom, uint16_t startX, uint16_t startY, uint16_t endX,
                      uint16_t endY) {
    XLWriteU16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU16Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteU16Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9F);
}

void XLOpPieToPathS32(GXLStream* stream, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      int32_t startX, int32_t startY, int32_t endX, int32_t endY) {
    XLWriteS32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteS32Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteS32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9F);
}

void XLOpPieToPathR32(GXLStream* stream, float left, float top, float right, float bottom,
                      float startX, float startY, float endX, float endY) {
    XLWriteR32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteR32Pair(stream, startX, startY);
    XLWriteAttributeId(stream, 0x4F);
    XLWriteR32Pair(stream, endX, endY);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9F);
}

// Ellipse draw (0x98) and ellipse to path (0x99) write only the bounding box under 0x42.
void XLOpEllipseDrawS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                        int16_t bottom) {
    XLWriteS16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0x98);
}

void XLOpEllipseDrawU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                        uint16_t bottom) {
    XLWriteU16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0x98);
}

void XLOpEllipseDrawS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                        int32_t bottom) {
    XLWriteS32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0x98);
}

void XLOpEllipseDrawR32(GXLStream* stream, float left, float top, float right, float bottom) {
    XLWriteR32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0x98);
}

void XLOpEllipseToPathS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                          int16_t bottom) {
    XLWriteS16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0x99);
}

void XLOpEllipseToPathU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                          uint16_t bottom) {
    XLWriteU16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0x99);
}

void XLOpEllipseToPathS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) {
    XLWriteS32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0x99);
}

void XLOpEllipseToPathR32(GXLStream* stream, float left, float top, float right, float bottom) {
    XLWriteR32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0x99);
}

// Rectangle draw (0xA0) and rectangle to path (0xA1) write only the box under 0x42.
void XLOpRectangleDrawS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                          int16_t bottom) {
    XLWriteS16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0xA0);
}

void XLOpRectangleDrawU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                          uint16_t bottom) {
    XLWriteU16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0xA0);
}

void XLOpRectangleDrawS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) {
    XLWriteS32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0xA0);
}

void XLOpRectangleDrawR32(GXLStream* stream, float left, float top, float right, float bottom) {
    XLWriteR32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0xA0);
}

void XLOpRectangleToPathS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                            int16_t bottom) {
    XLWriteS16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0xA1);
}

void XLOpRectangleToPathU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                            uint16_t bottom) {
    XLWriteU16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0xA1);
}

void XLOpRectangleToPathS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                            int32_t bottom) {
    XLWriteS32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0xA1);
}

void XLOpRectangleToPathR32(GXLStream* stream, float left, float top, float right, float bottom) {
    XLWriteR32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteOperator(stream, 0xA1);
}

// Line to path with only a point count under 0x4D and a point type under 0x50; this function
// writes no coordinates. Variants 2 to 5 give one end point under 0x45; the relative forms use
// operator 0x9D instead of 0x9B.
void XLOpLineToPath1(GXLStream* stream, uint16_t points, uint8_t pointType) {
    XLWriteU16(stream, points);
    XLWriteAttributeId(stream, 0x4D);
    XLWriteU8(stream, pointType);
    XLWriteAttributeId(stream, 0x50);
    XLWriteOperator(stream, 0x9B);
}

void XLOpLineRelativeToPath1(GXLStream* stream, uint16_t points, uint8_t pointType) {
    XLWriteU16(stream, points);
    XLWriteAttributeId(stream, 0x4D);
    XLWriteU8(stream, pointType);
    XLWriteAttributeId(stream, 0x50);
    XLWriteOperator(stream, 0x9D);
}

// A single end point in S16 form; variants 3, 4 and 5 write it as U16, S32 and R32.
void XLOpLineToPath2(GXLStream* stream, int16_t x, int16_t y) {
    XLWriteS16Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9B);
}

void XLOpLineToPath3(GXLStream* stream, uint16_t x, uint16_t y) {
    XLWriteU16Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9B);
}

void XLOpLineToPath4(GXLStream* stream, int32_t x, int32_t y) {
    XLWriteS32Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9B);
}

void XLOpLineToPath5(GXLStream* stream, float x, float y) {
    XLWriteR32Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9B);
}

// The relative forms write the same end point with operator 0x9D instead of 0x9B.
void XLOpLineRelativeToPath2(GXLStream* stream, int16_t x, int16_t y) {
    XLWriteS16Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9D);
}

void XLOpLineRelativeToPath3(GXLStream* stream, uint16_t x, uint16_t y) {
    XLWriteU16Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9D);
}

void XLOpLineRelativeToPath4(GXLStream* stream, int32_t x, int32_t y) {
    XLWriteS32Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9D);
}

void XLOpLineRelativeToPath5(GXLStream* stream, float x, float y) {
    XLWriteR32Pair(stream, x, y);
    XLWriteAttributeId(stream, 0x45);
    XLWriteOperator(stream, 0x9D);
}

// Round rectangle: the box, then a corner size pair under 0x44. The S16 and U16 forms write the
// corners as U16. Of the S32 forms, this draw writes the corners as an unsigned 32-bit pair and
// XLOpRoundRectangleToPathS32 as a signed one, so those two take different corner types.
void XLOpRoundRectangleDrawS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                               int16_t bottom, uint16_t cornerWidth, uint16_t cornerHeight) {
    XLWriteS16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU16Pair(stream, cornerWidth, cornerHeight);
    XLWriteAttributeId(stream, 0x44);
    XLWriteOperator(stream, 0xA2);
}

void XLOpRoundRectangleDrawU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                               uint16_t bottom, uint16_t cornerWidth, uint16_t cornerHeight) {
    XLWriteU16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU16Pair(stream, cornerWidth, cornerHeight);
    XLWriteAttributeId(stream, 0x44);
    XLWriteOperator(stream, 0xA2);
}

void XLOpRoundRectangleDrawS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, uint32_t cornerWidth, uint32_t cornerHeight) {
    XLWriteS32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU32Pair(stream, cornerWidth, cornerHeight);
    XLWriteAttributeId(stream, 0x44);
    XLWriteOperator(stream, 0xA2);
}

void XLOpRoundRectangleDrawR32(GXLStream* stream, float left, float top, float right, float bottom,
                               float cornerWidth, float cornerHeight) {
    XLWriteR32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteR32Pair(stream, cornerWidth, cornerHeight);
    XLWriteAttributeId(stream, 0x44);
    XLWriteOperator(stream, 0xA2);
}

// The path form, with the same items as the draw form and operator 0xA3 instead of 0xA2.
void XLOpRoundRectangleToPathS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                                 int16_t bottom, uint16_t cornerWidth, uint16_t cornerHeight) {
    XLWriteS16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU16Pair(stream, cornerWidth, cornerHeight);
    XLWriteAttributeId(stream, 0x44);
    XLWriteOperator(stream, 0xA3);
}

void XLOpRoundRectangleToPathU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                                 uint16_t bottom, uint16_t cornerWidth, uint16_t cornerHeight) {
    XLWriteU16Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteU16Pair(stream, cornerWidth, cornerHeight);
    XLWriteAttributeId(stream, 0x44);
    XLWriteOperator(stream, 0xA3);
}

void XLOpRoundRectangleToPathS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom, int32_t cornerWidth, int32_t cornerHeight) {
    XLWriteS32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteS32Pair(stream, cornerWidth, cornerHeight);
    XLWriteAttributeId(stream, 0x44);
    XLWriteOperator(stream, 0xA3);
}

void XLOpRoundRectangleToPathR32(GXLStream* stream, float left, float top, float right,
                                 float bottom, float cornerWidth, float cornerHeight) {
    XLWriteR32Box(stream, left, top, right, bottom);
    XLWriteAttributeId(stream, 0x42);
    XLWriteR32Pair(stream, cornerWidth, cornerHeight);
    XLWriteAttributeId(stream, 0x44);
    XLWriteOperator(stream, 0xA3);
}

// Byte text under 0xAB, then the x advances in writeAdvances' narrower form under 0xAF. Variant 2
// does the same with y advances under 0xB0. If the text count is out of range the stream fails,
// and the advance items, written after it, are dropped too.
void XLOpTextDraw1(GXLStream* stream, const uint8_t* text, int32_t count, const int16_t* xAdvances,
                   int32_t xCount) {
    XLWriteU8Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    writeAdvances(stream, xAdvances, xCount, 0xAF);
    XLWriteOperator(stream, 0xA8);
}

void XLOpTextDraw2(GXLStream* stream, const uint8_t* text, int32_t count, const int16_t* yAdvances,
                   int32_t yCount) {
    XLWriteU8Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    writeAdvances(stream, yAdvances, yCount, 0xB0);
    XLWriteOperator(stream, 0xA8);
}

// When both x and y advances are given, both arrays always go as signed 16-bit, even if every
// value would fit in a byte; only the single-axis forms use writeAdvances' choice. Example: x {5,
// 6} and y {0, 0} give two 2-element 16-bit arrays.
void XLOpTextDraw3(GXLStream* stream, const uint8_t* text, int32_t count, const int16_t* xAdvances,
                   int32_t xCount, const int16_t* yAdvances, int32_t yCount) {
    XLWriteU8Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    XLWriteS16Array(stream, xAdvances, xCount);
    XLWriteAttributeId(stream, 0xAF);
    XLWriteS16Array(stream, yAdvances, yCount);
    XLWriteAttributeId(stream, 0xB0);
    XLWriteOperator(stream, 0xA8);
}

// 16-bit character codes, such as codes of 256 and above, go as a 16-bit text array; the advances
// are chosen as in variant 1.
void XLOpTextDraw4(GXLStream* stream, const uint16_t* text, int32_t count, const int16_t* xAdvances,
                   int32_t xCount) {
    XLWriteU16Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    writeAdvances(stream, xAdvances, xCount, 0xAF);
    XLWriteOperator(stream, 0xA8);
}

void XLOpTextDraw5(GXLStream* stream, const uint16_t* text, int32_t count, const int16_t* yAdvances,
                   int32_t yCount) {
    XLWriteU16Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    writeAdvances(stream, yAdvances, yCount, 0xB0);
    XLWriteOperator(stream, 0xA8);
}

void XLOpTextDraw6(GXLStream* stream, const uint16_t* text, int32_t count, const int16_t* xAdvances,
                   int32_t xCount, const int16_t* yAdvances, int32_t yCount) {
    XLWriteU16Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    XLWriteS16Array(stream, xAdvances, xCount);
    XLWriteAttributeId(stream, 0xAF);
    XLWriteS16Array(stream, yAdvances, yCount);
    XLWriteAttributeId(stream, 0xB0);
    XLWriteOperator(stream, 0xA8);
}

// Text alone, with no advance array; variant 8 does the same for 16-bit codes.
void XLOpTextDraw7(GXLStream* stream, const uint8_t* text, int32_t count) {
    XLWriteU8Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    XLWriteOperator(stream, 0xA8);
}

void XLOpTextDraw8(GXLStream* stream, const uint16_t* text, int32_t count) {
    XLWriteU16Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    XLWriteOperator(stream, 0xA8);
}

// The text-to-path forms match text draw 1 to 8 item for item and differ only in operator code,
// 0xA9 instead of 0xA8.
void XLOpTextToPath1(GXLStream* stream, const uint8_t* text, int32_t count,
                     const int16_t* xAdvances, int32_t xCount) {
    XLWriteU8Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    writeAdvances(stream, xAdvances, xCount, 0xAF);
    XLWriteOperator(stream, 0xA9);
}

void XLOpTextToPath2(GXLStream* stream, const uint8_t* text, int32_t count,
                     const int16_t* yAdvances, int32_t yCount) {
    XLWriteU8Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    writeAdvances(stream, yAdvances, yCount, 0xB0);
    XLWriteOperator(stream, 0xA9);
}

// Like text draw 3, both advance arrays always go as signed 16-bit here.
void XLOpTextToPath3(GXLStream* stream, const uint8_t* text, int32_t count,
                     const int16_t* xAdvances, int32_t xCount, const int16_t* yAdvances,
                     int32_t yCount) {
    XLWriteU8Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    XLWriteS16Array(stream, xAdvances, xCount);
    XLWriteAttributeId(stream, 0xAF);
    XLWriteS16Array(stream, yAdvances, yCount);
    XLWriteAttributeId(stream, 0xB0);
    XLWriteOperator(stream, 0xA9);
}

// 16-bit codes, with the x advances in writeAdvances' narrower form.
void XLOpTextToPath4(GXLStream* stream, const uint16_t* text, int32_t count,
                     const int16_t* xAdvances, int32_t xCount) {
    XLWriteU16Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    writeAdvances(stream, xAdvances, xCount, 0xAF);
    XLWriteOperator(stream, 0xA9);
}

void XLOpTextToPath5(GXLStream* stream, const uint16_t* text, int32_t count,
                     const int16_t* yAdvances, int32_t yCount) {
    XLWriteU16Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    writeAdvances(stream, yAdvances, yCount, 0xB0);
    XLWriteOperator(stream, 0xA9);
}

void XLOpTextToPath6(GXLStream* stream, const uint16_t* text, int32_t count,
                     const int16_t* xAdvances, int32_t xCount, const int16_t* yAdvances,
                     int32_t yCount) {
    XLWriteU16Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    XLWriteS16Array(stream, xAdvances, xCount);
    XLWriteAttributeId(stream, 0xAF);
    XLWriteS16Array(stream, yAdvances, yCount);
    XLWriteAttributeId(stream, 0xB0);
    XLWriteOperator(stream, 0xA9);
}

// Text alone, with no advances; variant 8 is the 16-bit-code form.
void XLOpTextToPath7(GXLStream* stream, const uint8_t* text, int32_t count) {
    XLWriteU8Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    XLWriteOperator(stream, 0xA9);
}

void XLOpTextToPath8(GXLStream* stream, const uint16_t* text, int32_t count) {
    XLWriteU16Array(stream, text, count);
    XLWriteAttributeId(stream, 0xAB);
    XLWriteOperator(stream, 0xA9);
}

// Colour mapping (0x64), depth (0x62), then source width (0x6C) and height (0x6B) as separate
// 16-bit values, then the destination size as one pair (0x67). XLOpImageBegin2 writes exactly the
// same items in the same order.
void XLOpImageBegin1(GXLStream* stream, uint8_t colorMapping, uint8_t colorDepth,
                     uint16_t sourceWidth, uint16_t sourceHeight, uint16_t destinationWidth,
                     uint16_t destinationHeight) {
    XLWriteU8(stream, colorMapping);
    XLWriteAttributeId(stream, 0x64);
    XLWriteU8(stream, colorDepth);
    XLWriteAttributeId(stream, 0x62);
    XLWriteU16(stream, sourceWidth);
    XLWriteAttributeId(stream, 0x6C);
    XLWriteU16(stream, sourceHeight);
    XLWriteAttributeId(stream, 0x6B);
    XLWriteU16Pair(stream, destinationWidth, destinationHeight);
    XLWriteAttributeId(stream, 0x67);
    XLWriteOperator(stream, 0xB0);
}

// Writes byte for byte what XLOpImageBegin1 writes for the same arguments.
void XLOpImageBegin2(GXLStream* stream, uint8_t colorMapping, uint8_t colorDepth,
                     uint16_t sourceWidth, uint16_t sourceHeight, uint16_t destinationWidth,
                     uint16_t destinationHeight) {
    XLWriteU8(stream, colorMapping);
    XLWriteAttributeId(stream, 0x64);
    XLWriteU8(stream, colorDepth);
    XLWriteAttributeId(stream, 0x62);
    XLWriteU16(stream, sourceWidth);
    XLWriteAttributeId(stream, 0x6C);
    XLWriteU16(stream, sourceHeight);
    XLWriteAttributeId(stream, 0x6B);
    XLWriteU16Pair(stream, destinationWidth, destinationHeight);
    XLWriteAttributeId(stream, 0x67);
    XLWriteOperator(stream, 0xB0);
}

// Source width and height go as 32-bit values, e.g. a 70,000-pixel width that 16 bits cannot hold;
// the destination pair stays 16-bit.
void XLOpImageBegin3(GXLStream* stream, uint8_t colorMapping, uint8_t colorDepth,
                     uint32_t sourceWidth, uint32_t sourceHeight, uint16_t destinationWidth,
                     uint16_t destinationHeight) {
    XLWriteU8(stream, colorMapping);
    XLWriteAttributeId(stream, 0x64);
    XLWriteU8(stream, colorDepth);
    XLWriteAttributeId(stream, 0x62);
    XLWriteU32(stream, sourceWidth);
    XLWriteAttributeId(stream, 0x6C);
    XLWriteU32(stream, sourceHeight);
    XLWriteAttributeId(stream, 0x6B);
    XLWriteU16Pair(stream, destinationWidth, destinationHeight);
    XLWriteAttributeId(stream, 0x67);
    XLWriteOperator(stream, 0xB0);
}

// Start line (0x6D), block height (0x63) and compression (0x65) as 16-bit lines; variant 2 uses
// 32-bit lines. Only these header items are written, no pixel data.
void XLOpImageRead1(GXLStream* stream, uint16_t startLine, uint16_t blockHeight,
                    uint8_t compression) {
    XLWriteU16(stream, startLine);
    XLWriteAttributeId(stream, 0x6D);
    XLWriteU16(stream, blockHeight);
    XLWriteAttributeId(stream, 0x63);
    XLWriteU8(stream, compression);
    XLWriteAttributeId(stream, 0x65);
    XLWriteOperator(stream, 0xB1);
}

// 32-bit start line and block height, e.g. for a start line of 70,000; same ids and operator as
// variant 1.
void XLOpImageRead2(GXLStream* stream, uint32_t startLine, uint32_t blockHeight,
                    uint8_t compression) {
    XLWriteU32(stream, startLine);
    XLWriteAttributeId(stream, 0x6D);
    XLWriteU32(stream, blockHeight);
    XLWriteAttributeId(stream, 0x63);
    XLWriteU8(stream, compression);
    XLWriteAttributeId(stream, 0x65);
    XLWriteOperator(stream, 0xB1);
}

// The raster pattern reads write the same items as the image reads, with operator 0xB4 instead of
// 0xB1.
void XLOpRasterPatternRead1(GXLStream* stream, uint16_t startLine, uint16_t blockHeight,
                            uint8_t compression) {
    XLWriteU16(stream, startLine);
    XLWriteAttributeId(stream, 0x6D);
    XLWriteU16(stream, blockHeight);
    XLWriteAttributeId(stream, 0x63);
    XLWriteU8(stream, compression);
    XLWriteAttributeId(stream, 0x65);
    XLWriteOperator(stream, 0xB4);
}

void XLOpRasterPatternRead2(GXLStream* stream, uint32_t startLine, uint32_t blockHeight,
                            uint8_t compression) {
    XLWriteU32(stream, startLine);
    XLWriteAttributeId(stream, 0x6D);
    XLWriteU32(stream, blockHeight);
    XLWriteAttributeId(stream, 0x63);
    XLWriteU8(stream, compression);
    XLWriteAttributeId(stream, 0x65);
    XLWriteOperator(stream, 0xB4);
}

// Variant 2 with a padding byte added under 0x6E before the operator.
void XLOpImageRead3(GXLStream* stream, uint32_t startLine, uint32_t blockHeight,
                    uint8_t compression, uint8_t padding) {
    XLWriteU32(stream, startLine);
    XLWriteAttributeId(stream, 0x6D);
    XLWriteU32(stream, blockHeight);
    XLWriteAttributeId(stream, 0x63);
    XLWriteU8(stream, compression);
    XLWriteAttributeId(stream, 0x65);
    XLWriteU8(stream, padding);
    XLWriteAttributeId(stream, 0x6E);
    XLWriteOperator(stream, 0xB1);
}

// Repeats the image-begin items, then adds a signed pattern id under 0x69 and a persistence byte
// under 0x68.
void XLOpRasterPatternBeginU16(GXLStream* stream, uint8_t colorMapping, uint8_t colorDepth,
                               uint16_t sourceWidth, uint16_t sourceHeight,
                               uint16_t destinationWidth, uint16_t destinationHeight,
                               int16_t patternId, uint8_t persistence) {
    XLWriteU8(stream, colorMapping);
    XLWriteAttributeId(stream, 0x64);
    XLWriteU8(stream, colorDepth);
    XLWriteAttributeId(stream, 0x62);
    XLWriteU16(stream, sourceWidth);
    XLWriteAttributeId(stream, 0x6C);
    XLWriteU16(stream, sourceHeight);
    XLWriteAttributeId(stream, 0x6B);
    XLWriteU16Pair(stream, destinationWidth, destinationHeight);
    XLWriteAttributeId(stream, 0x67);
    XLWriteS16(stream, patternId);
    XLWriteAttributeId(stream, 0x69);
    XLWriteU8(stream, persistence);
    XLWriteAttributeId(stream, 0x68);
    XLWriteOperator(stream, 0xB3);
}

// Source sizes are 32-bit and the destination is a 32-bit pair. It writes no persistence item, so
// it ends with the pattern id before the operator code 0xB3.
void XLOpRasterPatternBeginU32(GXLStream* stream, uint8_t colorMapping, uint8_t colorDepth,
                               uint32_t sourceWidth, uint32_t sourceHeight,
                               uint32_t destinationWidth, uint32_t destinationHeight,
                               int16_t patternId) {
    XLWriteU8(stream, colorMapping);
    XLWriteAttributeId(stream, 0x64);
    XLWriteU8(stream, colorDepth);
    XLWriteAttributeId(stream, 0x62);
    XLWriteU32(stream, sourceWidth);
    XLWriteAttributeId(stream, 0x6C);
    XLWriteU32(stream, sourceHeight);
    XLWriteAttributeId(stream, 0x6B);
    XLWriteU32Pair(stream, destinationWidth, destinationHeight);
    XLWriteAttributeId(stream, 0x67);
    XLWriteS16(stream, patternId);
    XLWriteAttributeId(stream, 0x69);
    XLWriteOperator(stream, 0xB3);
}
