/*
 * Checks every XL operator-writing function against the stream reader the tests use. operatorRows
 * builds one Row per function: a lambda making the call, the operator code, the attributes as
 * "type id" text and the values in writing order. The TYPED, NUMBERED and ROW macros add rows for
 * families that differ only in number type. The table test replays each row into a fresh stream,
 * reads the fragment back and compares it through describe and valuesOf; a second test replays
 * every row on a stream that has already failed. Further tests pin exact bytes for chosen calls,
 * the operator written with bare values, and an advance list whose count cannot be written.
 */
#include "output/xl/stream/XLOperators.h"
#include "output/xl/stream/XLWriters.h"
#include "tests/output/xl/stream/XlReader.h"
#include "tests/output/xl/stream/XlTestStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Write = std::function<void(GXLStream*)>;

// One operator function: its call, the operator byte, the attributes in writing order as
// "type id", and the values written, in writing order (empty: 1, 2, 3, ... one per value
// written, the call passing its arguments 1, 2, 3, ...).
struct Row {
    // Printed with each failure; for ROW rows it is the call's own text.
    std::string name;
    Write call;
    uint8_t code;
    // Comma-separated "type id" entries such as "U8 28, U8 25", in the form describe builds from
    // what the reader returns.
    std::string attributes;
    // Left empty when the call passes 1, 2, 3, ... in the order the values are written; rows whose
    // arrays, fixed values or argument order break that pattern list their values here.
    std::vector<double> values;
};

// Shared argument arrays whose contents break the 1, 2, 3, ... pattern, so every row using them
// lists its values; kSix and kTwo supply six and two reals.
const uint8_t kBytes[] = {10, 11};
const uint16_t kWords[] = {300, 301};
const int16_t kAdvances[] = {5, 6};
const float kSix[] = {2, 3, 4, 5, 6, 7};
const float kTwo[] = {8, 9};
const uint8_t kData[] = {0xA5, 0x5A};

// Wraps the given statements in a Write lambda whose stream parameter is s, the name every row's
// call text uses.
#define CALL(...) [](GXLStream* s) { __VA_ARGS__; }

// Replaces every '$' with the type name, so "$Box 42, $Pair 45" with "S16" becomes "S16Box 42,
// S16Pair 45". Each search restarts from the beginning, which still ends because no type name
// holds a '$'.
std::string withType(std::string pattern, const char* type) {
    for (size_t at = pattern.find('$'); at != std::string::npos; at = pattern.find('$'))
        pattern.replace(at, 1, type);
    return pattern;
}

// The four number types of a family, by suffix.
#define TYPED(family, code, pattern, ...)                                                          \
    rows.push_back({#family "S16",                                                                 \
                    CALL(XLOp##family##S16(s, __VA_ARGS__)),                                       \
                    code,                                                                          \
                    withType(pattern, "S16"),                                                      \
                    {}});                                                                          \
    rows.push_back({#family "U16",                                                                 \
                    CALL(XLOp##family##U16(s, __VA_ARGS__)),                                       \
                    code,                                                                          \
                    withType(pattern, "U16"),                                                      \
                    {}});                                                                          \
    rows.push_back({#family "S32",                                                                 \
                    CALL(XLOp##family##S32(s, __VA_ARGS__)),                                       \
                    code,                                                                          \
                    withType(pattern, "S32"),                                                      \
                    {}});                                                                          \
    rows.push_back({#family "R32",                                                                 \
                    CALL(XLOp##family##R32(s, __VA_ARGS__)),                                       \
                    code,                                                                          \
                    withType(pattern, "R32"),                                                      \
                    {}})

// The four number types of a family numbered 2 to 5 (S16, U16, S32, R32).
#define NUMBERED(family, code, pattern, ...)                                                       \
    rows.push_back(                                                                                \
        {#family "2", CALL(XLOp##family##2(s, __VA_ARGS__)), code, withType(pattern, "S16"), {}}); \
    rows.push_back(                                                                                \
        {#family "3", CALL(XLOp##family##3(s, __VA_ARGS__)), code, withType(pattern, "U16"), {}}); \
    rows.push_back(                                                                                \
        {#family "4", CALL(XLOp##family##4(s, __VA_ARGS__)), code, withType(pattern, "S32"), {}}); \
    rows.push_back(                                                                                \
        {#family "5", CALL(XLOp##family##5(s, __VA_ARGS__)), code, withType(pattern, "R32"), {}})

// The call text doubles as the row's name; the last argument is the expected value list, where {}
// means the default 1, 2, 3, ...
#define ROW(name, code, attributes, ...)                                                           \
    rows.push_back({#name, CALL(name), code, attributes, __VA_ARGS__})

std::vector<Row> operatorRows() {
    std::vector<Row> rows;
    rows.push_back(
        {"XLOpSessionBegin1", CALL(XLOpSessionBegin1(s, 1, 2, 3)), 0x41, "U16Pair 89, U8 86", {}});
    rows.push_back({"XLOpSessionBegin2",
                    CALL(XLOpSessionBegin2(s, 1, 2, 3, 4)),
                    0x41,
                    "U16Pair 89, U8 86, U8 8F",
                    {}});
    // Operators written with no attributes, so the expected text is empty and an empty value list
    // is compared.
    const std::pair<const char*, std::pair<Write, uint8_t>> bare[] = {
        {"XLOpSessionEnd", {CALL(XLOpSessionEnd(s)), 0x42}},
        {"XLOpDataSourceClose", {CALL(XLOpDataSourceClose(s)), 0x49}},
        {"XLOpFontHeaderEnd", {CALL(XLOpFontHeaderEnd(s)), 0x51}},
        {"XLOpCharsEnd", {CALL(XLOpCharsEnd(s)), 0x54}},
        {"XLOpStreamEnd", {CALL(XLOpStreamEnd(s)), 0x5D}},
        {"XLOpGraphicsStatePop", {CALL(XLOpGraphicsStatePop(s)), 0x60}},
        {"XLOpGraphicsStatePush", {CALL(XLOpGraphicsStatePush(s)), 0x61}},
        {"XLOpClipToPageSet", {CALL(XLOpClipToPageSet(s)), 0x69}},
        {"XLOpPageDefaultTransformSet", {CALL(XLOpPageDefaultTransformSet(s)), 0x74}},
        {"XLOpPathToClipSet", {CALL(XLOpPathToClipSet(s)), 0x80}},
        {"XLOpSubpathClose", {CALL(XLOpSubpathClose(s)), 0x84}},
        {"XLOpPathNew", {CALL(XLOpPathNew(s)), 0x85}},
        {"XLOpPathPaint", {CALL(XLOpPathPaint(s)), 0x86}},
        {"XLOpImageEnd", {CALL(XLOpImageEnd(s)), 0xB2}},
        {"XLOpRasterPatternEnd", {CALL(XLOpRasterPatternEnd(s)), 0xB5}},
        {"XLOpScanBegin", {CALL(XLOpScanBegin(s)), 0xB6}},
        {"XLOpScanEnd", {CALL(XLOpScanEnd(s)), 0xB8}},
        {"XLOpPageEnd1", {CALL(XLOpPageEnd1(s)), 0x44}},
    };
    for (const auto& [name, call] : bare)
        rows.push_back({name, call.first, call.second, "", {}});

    ROW(XLOpPageBegin1(s, 1, 2), 0x43, "U8 28, U8 25", {});
    ROW(XLOpPageBegin2(s, 1, 2, 3, 4), 0x43, "U8 28, U16Pair 2F, U8 30", {});
    ROW(XLOpPageBegin3(s, 1, 2, 3), 0x43, "U8 28, U8 25, U8 26", {});
    ROW(XLOpPageBegin4(s, 1, 2, 3, 4, 5), 0x43, "U8 28, U16Pair 2F, U8 30, U8 26", {});
    // The array's 10 and 11 fall between the plain arguments, so the values are spelled out.
    ROW(XLOpPageBegin5(s, 1, 2, kBytes, 2, 5), 0x43, "U8 28, U8 25, U8Array 27, U8 26",
        {1, 2, 10, 11, 5});
    ROW(XLOpPageBegin6(s, 1, 2, 3, 4, kBytes, 2, 7), 0x43,
        "U8 28, U16Pair 2F, U8 30, U8Array 27, U8 26", {1, 2, 3, 4, 10, 11, 7});
    ROW(XLOpPageEnd2(s, 1), 0x44, "U16 31", {});
    ROW(XLOpPageEnd3(s, 1, 2), 0x44, "U16 31, U8 26", {});
    ROW(XLOpPageEnd4(s, 1), 0x44, "U8 26", {});
    ROW(XLOpCommentWrite(s, kBytes, 2), 0x47, "U8Array 81", {10, 11});
    ROW(XLOpCommentEcho(s, kBytes, 2), 0x4A, "U8Array 81", {10, 11});
    ROW(XLOpDataSourceOpen1(s, 1), 0x48, "U8 88", {});
    ROW(XLOpDataSourceOpen2(s, 1, 2), 0x48, "U8 88, U8 82", {});
    ROW(XLOpDeviceQuery(s, kBytes, 2), 0x4B, "U8Array 8A", {10, 11});
    ROW(XLOpFontHeaderBegin(s, kBytes, 2, 3), 0x4F, "U8Array A8, U8 A9", {10, 11, 3});
    ROW(XLOpFontHeaderRead(s, 2), 0x50, "U16 A7", {2});
    // The call is replaced so that a block of embedded bytes follows the operator; the expected
    // values stay just the attribute's 2, since valuesOf reads attributes alone.
    rows.back().call = CALL(XLOpFontHeaderRead(s, 2), XLWriteEmbeddedBytes(s, kData, 2));
    ROW(XLOpCharsBegin(s, kBytes, 2), 0x52, "U8Array A8", {10, 11});
    ROW(XLOpFontRemove(s, kBytes, 2), 0x55, "U8Array A8", {10, 11});
    ROW(XLOpCharRead(s, 1, 2), 0x53, "U16 A2, U32 A3", {});
    rows.back().call = CALL(XLOpCharRead(s, 1, 2), XLWriteEmbeddedBytes(s, kData, 2));
    ROW(XLOpCharAttributesSet(s, 1), 0x56, "U8 AD", {});
    ROW(XLOpStreamBegin(s, kBytes, 2), 0x5B, "U8Array 8B", {10, 11});
    ROW(XLOpStreamRead(s, 1), 0x5C, "U32 8C", {});
    // Here the operator is followed by a data length of 1 and that one raw byte instead of an
    // embedded block.
    rows.back().call = CALL(XLOpStreamRead(s, 1), XLWriteDataLength(s, 1), XLWriteRawByte(s, 0));
    ROW(XLOpStreamExecute(s, 1), 0x5E, "U32 8C", {});
    ROW(XLOpStreamRemove(s, 1), 0x5F, "U32 8C", {});
    ROW(XLOpClipReplace(s, 1), 0x62, "U8 53", {});
    ROW(XLOpClipIntersect(s, 1), 0x67, "U8 53", {});

    ROW(XLOpBrushSourceSet1(s, 1), 0x63, "R32 09", {});
    ROW(XLOpPenSourceSet1(s, 1), 0x79, "R32 09", {});
    ROW(XLOpBrushSourceSet2(s, 1), 0x63, "U8 09", {});
    ROW(XLOpPenSourceSet2(s, 1), 0x79, "U8 09", {});
    // Takes no argument but writes a U8 holding 0, so the default list, which would start at 1, is
    // replaced by {0}.
    ROW(XLOpBrushSourceSet3(s), 0x63, "U8 04", {0});
    ROW(XLOpPenSourceSet4(s), 0x79, "U8 05", {0});
    ROW(XLOpBrushSourceSet4(s, 1), 0x63, "S16 08", {});
    ROW(XLOpPenSourceSet5(s, 1), 0x79, "S16 08", {});
    // Arguments 1 and 2 form the U16Pair and 3 the S16, so the default list fits.
    ROW(XLOpBrushSourceSet5(s, 1, 2, 3), 0x63, "U16Pair 0D, S16 08", {});
    ROW(XLOpPenSourceSet6(s, 1, 2, 3), 0x79, "U16Pair 0D, S16 08", {});
    // The three arguments are written as one three-element array: reals in BrushSourceSet6, bytes
    // in BrushSourceSet7.
    ROW(XLOpBrushSourceSet6(s, 1, 2, 3), 0x63, "R32Array 0B", {});
    ROW(XLOpPenSourceSet7(s, 1, 2, 3), 0x79, "R32Array 0B", {});
    ROW(XLOpBrushSourceSet7(s, 1, 2, 3), 0x63, "U8Array 0B", {});
    ROW(XLOpPenSourceSet8(s, 1, 2, 3), 0x79, "U8Array 0B", {});
    ROW(XLOpBrushSourceSet8(s, 1, kBytes, 2), 0x63, "U8 0F, U8Array 0E", {1, 10, 11});
    ROW(XLOpPenSourceSet3(s, 1, kBytes, 2), 0x79, "U8 0F, U8Array 0E", {1, 10, 11});

    ROW(XLOpCharAngleSet1(s, 1), 0x64, "S16 A1", {});
    ROW(XLOpCharAngleSet2(s, 1), 0x64, "R32 A1", {});
    ROW(XLOpCharScaleSet(s, 1, 2), 0x65, "R32Pair A4", {});
    ROW(XLOpCharShearSetS16(s, 1, 2), 0x66, "S16Pair A5", {});
    ROW(XLOpCharShearSetR32(s, 1, 2), 0x66, "R32Pair A5", {});
    // TYPED expands to four rows, XLOpClipRectangleSetS16 through XLOpClipRectangleSetR32, each
    // with '$' replaced by its own type: four box values, then the U8.
    TYPED(ClipRectangleSet, 0x68, "$Box 42, U8 53", 1, 2, 3, 4, 5);
    ROW(XLOpColorSpaceSet1(s, 1), 0x6A, "U8 03", {});
    ROW(XLOpColorSpaceSet2(s, 1, 2, kBytes, 2), 0x6A, "U8 03, U8 02, U8Array 06", {1, 2, 10, 11});
    // The arrays are read back as 6, 2, 6 and 6 reals, so the list runs 1, then kSix, kTwo, kSix
    // and kSix in turn.
    ROW(XLOpColorSpaceSet3(s, 1, kSix, kTwo, kSix, kSix), 0x6A,
        "U8 11, R32Array 12, R32Array 13, R32Array 14, R32Array 15",
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7});
    ROW(XLOpColorSpaceSet4(s, 1, 2, 3, 4, 5, 6, 7), 0x6A,
        "U8 16, R32 17, R32 18, R32 19, R32 1A, R32 1B, R32 1C", {});
    ROW(XLOpCursorSet1(s, 1, 2, 3), 0x6B, "U8 86, R32Pair 89", {});
    // NUMBERED adds XLOpCursorSet2 to XLOpCursorSet5, expected to write the pair as S16, U16, S32
    // and R32 in that order.
    NUMBERED(CursorSet, 0x6B, "$Pair 4C", 1, 2);
    TYPED(CursorMoveRelative, 0x6C, "$Pair 4C", 1, 2);
    ROW(XLOpHalftoneMethodSet1(s, 1), 0x6D, "U8 21", {});
    ROW(XLOpHalftoneMethodSet2(s, 1, 2, 3, 4), 0x6D, "U16Pair 32, U8 33, U8 22", {});
    // The data type is the last argument but goes before the origin.
    ROW(XLOpHalftoneMethodSet3(s, 1, 2, 3, 4, 5, 6), 0x6D, "U16Pair 32, U8 33, U8 22, U16Pair 23",
        {1, 2, 3, 6, 4, 5});
    ROW(XLOpFillModeSet(s, 1), 0x6E, "U8 46", {});
    ROW(XLOpFontSet(s, kBytes, 2, 3, 4), 0x6F, "U8Array A8, R32 A6, U16 AA", {10, 11, 3, 4});
    ROW(XLOpLineDashSet1(s, kWords, 2), 0x70, "U16Array 4A", {300, 301});
    ROW(XLOpLineDashSet2(s, kWords, 2, 3), 0x70, "U16Array 4A, U16 43", {300, 301, 3});
    ROW(XLOpLineDashSet3(s), 0x70, "U8 4E", {0});
    ROW(XLOpLineCapSet(s, 1), 0x71, "U8 47", {});
    ROW(XLOpLineJoinSet(s, 1), 0x72, "U8 48", {});
    ROW(XLOpMiterLimitSet1(s, 1), 0x73, "U16 49", {});
    ROW(XLOpMiterLimitSet2(s, 1), 0x73, "R32 49", {});
    TYPED(PageOriginSet, 0x75, "$Pair 2A", 1, 2);
    ROW(XLOpPageRotationSet1(s, 1), 0x76, "S16 29", {});
    ROW(XLOpPageRotationSet2(s, 1), 0x76, "R32 29", {});
    ROW(XLOpPageScaleSet(s, 1, 2), 0x77, "R32Pair 2B", {});
    ROW(XLOpPaintTransferModeSet(s, 1), 0x78, "U8 2D", {});
    ROW(XLOpSourceTransferModeSet(s, 1), 0x7C, "U8 2D", {});
    ROW(XLOpPenWidthSet1(s, 1), 0x7A, "U16 4B", {});
    ROW(XLOpPenWidthSet2(s, 1), 0x7A, "R32 4B", {});
    ROW(XLOpRasterOperationSet(s, 1), 0x7B, "U8 2C", {});
    ROW(XLOpCharBoldValueSet(s, 1), 0x7D, "R32 B1", {});
    ROW(XLOpClipModeSet(s, 1), 0x7F, "U8 54", {});
    ROW(XLOpCharSubstitutionModeSet(s, kBytes, 2), 0x81, "U8Array AC", {10, 11});

    // Nine arguments fill a box (1 to 4), two pairs (5 and 6, then 7 and 8) and the closing U8
    // (9), in that order.
    TYPED(ArcToPath, 0x91, "$Box 42, $Pair 4F, $Pair 45, U8 41", 1, 2, 3, 4, 5, 6, 7, 8, 9);
    ROW(XLOpBezierToPath1(s, 1, 2), 0x93, "U16 4D, U8 50", {});
    rows.back().call = CALL(XLOpBezierToPath1(s, 1, 2), XLWriteEmbeddedBytes(s, kData, 2));
    ROW(XLOpBezierRelativeToPath1(s, 1, 2), 0x95, "U16 4D, U8 50", {});
    rows.back().call = CALL(XLOpBezierRelativeToPath1(s, 1, 2), XLWriteEmbeddedBytes(s, kData, 2));
    NUMBERED(BezierToPath, 0x93, "$Pair 51, $Pair 52, $Pair 45", 1, 2, 3, 4, 5, 6);
    NUMBERED(BezierRelativeToPath, 0x95, "$Pair 51, $Pair 52, $Pair 45", 1, 2, 3, 4, 5, 6);
    TYPED(ChordDraw, 0x96, "$Box 42, $Pair 4F, $Pair 45", 1, 2, 3, 4, 5, 6, 7, 8);
    TYPED(ChordToPath, 0x97, "$Box 42, $Pair 4F, $Pair 45", 1, 2, 3, 4, 5, 6, 7, 8);
    TYPED(PieDraw, 0x9E, "$Box 42, $Pair 4F, $Pair 45", 1, 2, 3, 4, 5, 6, 7, 8);
    TYPED(PieToPath, 0x9F, "$Box 42, $Pair 4F, $Pair 45", 1, 2, 3, 4, 5, 6, 7, 8);
    TYPED(EllipseDraw, 0x98, "$Box 42", 1, 2, 3, 4);
    TYPED(EllipseToPath, 0x99, "$Box 42", 1, 2, 3, 4);
    TYPED(RectangleDraw, 0xA0, "$Box 42", 1, 2, 3, 4);
    TYPED(RectangleToPath, 0xA1, "$Box 42", 1, 2, 3, 4);
    // The 3 is written as the U8, so the list is given. The replaced call adds a data length of 4
    // followed by the two 16-bit words of kWords, four raw bytes.
    ROW(XLOpLineToPath1(s, 1, 3), 0x9B, "U16 4D, U8 50", {1, 3});
    rows.back().call =
        CALL(XLOpLineToPath1(s, 1, 3), XLWriteDataLength(s, 4), XLWriteRawU16ArrayLE(s, kWords, 2));
    // Here the data length is 2, followed by the two bytes of kData.
    ROW(XLOpLineRelativeToPath1(s, 1, 1), 0x9D, "U16 4D, U8 50", {1, 1});
    rows.back().call = CALL(XLOpLineRelativeToPath1(s, 1, 1), XLWriteDataLength(s, 2),
                            XLWriteRawBytes(s, kData, 2));
    NUMBERED(LineToPath, 0x9B, "$Pair 45", 1, 2);
    NUMBERED(LineRelativeToPath, 0x9D, "$Pair 45", 1, 2);
    // For attribute 44, the S32 draw row expects U32Pair and the S32 to-path row expects S32Pair.
    ROW(XLOpRoundRectangleDrawS16(s, 1, 2, 3, 4, 5, 6), 0xA2, "S16Box 42, U16Pair 44", {});
    ROW(XLOpRoundRectangleDrawU16(s, 1, 2, 3, 4, 5, 6), 0xA2, "U16Box 42, U16Pair 44", {});
    ROW(XLOpRoundRectangleDrawS32(s, 1, 2, 3, 4, 5, 6), 0xA2, "S32Box 42, U32Pair 44", {});
    ROW(XLOpRoundRectangleDrawR32(s, 1, 2, 3, 4, 5, 6), 0xA2, "R32Box 42, R32Pair 44", {});
    ROW(XLOpRoundRectangleToPathS16(s, 1, 2, 3, 4, 5, 6), 0xA3, "S16Box 42, U16Pair 44", {});
    ROW(XLOpRoundRectangleToPathU16(s, 1, 2, 3, 4, 5, 6), 0xA3, "U16Box 42, U16Pair 44", {});
    ROW(XLOpRoundRectangleToPathS32(s, 1, 2, 3, 4, 5, 6), 0xA3, "S32Box 42, S32Pair 44", {});
    ROW(XLOpRoundRectangleToPathR32(s, 1, 2, 3, 4, 5, 6), 0xA3, "R32Box 42, R32Pair 44", {});

    // The advances 5 and 6 fit a byte, and these forms read back as U8Array (see ExactBytes for
    // the S16Array case). The forms taking two advance lists expect S16Array for both lists.
    ROW(XLOpTextDraw1(s, kBytes, 2, kAdvances, 2), 0xA8, "U8Array AB, U8Array AF", {10, 11, 5, 6});
    ROW(XLOpTextDraw2(s, kBytes, 2, kAdvances, 2), 0xA8, "U8Array AB, U8Array B0", {10, 11, 5, 6});
    ROW(XLOpTextDraw3(s, kBytes, 2, kAdvances, 2, kAdvances, 2), 0xA8,
        "U8Array AB, S16Array AF, S16Array B0", {10, 11, 5, 6, 5, 6});
    ROW(XLOpTextDraw4(s, kWords, 2, kAdvances, 2), 0xA8, "U16Array AB, U8Array AF",
        {300, 301, 5, 6});
    ROW(XLOpTextDraw5(s, kWords, 2, kAdvances, 2), 0xA8, "U16Array AB, U8Array B0",
        {300, 301, 5, 6});
    ROW(XLOpTextDraw6(s, kWords, 2, kAdvances, 2, kAdvances, 2), 0xA8,
        "U16Array AB, S16Array AF, S16Array B0", {300, 301, 5, 6, 5, 6});
    ROW(XLOpTextDraw7(s, kBytes, 2), 0xA8, "U8Array AB", {10, 11});
    ROW(XLOpTextDraw8(s, kWords, 2), 0xA8, "U16Array AB", {300, 301});
    ROW(XLOpTextToPath1(s, kBytes, 2, kAdvances, 2), 0xA9, "U8Array AB, U8Array AF",
        {10, 11, 5, 6});
    ROW(XLOpTextToPath2(s, kBytes, 2, kAdvances, 2), 0xA9, "U8Array AB, U8Array B0",
        {10, 11, 5, 6});
    ROW(XLOpTextToPath3(s, kBytes, 2, kAdvances, 2, kAdvances, 2), 0xA9,
        "U8Array AB, S16Array AF, S16Array B0", {10, 11, 5, 6, 5, 6});
    ROW(XLOpTextToPath4(s, kWords, 2, kAdvances, 2), 0xA9, "U16Array AB, U8Array AF",
        {300, 301, 5, 6});
    ROW(XLOpTextToPath5(s, kWords, 2, kAdvances, 2), 0xA9, "U16Array AB, U8Array B0",
        {300, 301, 5, 6});
    ROW(XLOpTextToPath6(s, kWords, 2, kAdvances, 2, kAdvances, 2), 0xA9,
        "U16Array AB, S16Array AF, S16Array B0", {300, 301, 5, 6, 5, 6});
    ROW(XLOpTextToPath7(s, kBytes, 2), 0xA9, "U8Array AB", {10, 11});
    ROW(XLOpTextToPath8(s, kWords, 2), 0xA9, "U16Array AB", {300, 301});

    // The first two image forms expect identical attributes; the third writes the two sizes as
    // U32.
    ROW(XLOpImageBegin1(s, 1, 2, 3, 4, 5, 6), 0xB0, "U8 64, U8 62, U16 6C, U16 6B, U16Pair 67", {});
    ROW(XLOpImageBegin2(s, 1, 2, 3, 4, 5, 6), 0xB0, "U8 64, U8 62, U16 6C, U16 6B, U16Pair 67", {});
    ROW(XLOpImageBegin3(s, 1, 2, 3, 4, 5, 6), 0xB0, "U8 64, U8 62, U32 6C, U32 6B, U16Pair 67", {});
    ROW(XLOpImageRead1(s, 1, 2, 3), 0xB1, "U16 6D, U16 63, U8 65", {});
    rows.back().call = CALL(XLOpImageRead1(s, 1, 2, 3), XLWriteEmbeddedBytes(s, kData, 2));
    ROW(XLOpImageRead2(s, 1, 2, 3), 0xB1, "U32 6D, U32 63, U8 65", {});
    rows.back().call = CALL(XLOpImageRead2(s, 1, 2, 3), XLWriteEmbeddedBytes(s, kData, 2));
    ROW(XLOpImageRead3(s, 1, 2, 3, 4), 0xB1, "U32 6D, U32 63, U8 65, U8 6E", {});
    rows.back().call = CALL(XLOpImageRead3(s, 1, 2, 3, 4), XLWriteEmbeddedBytes(s, kData, 2));
    // The U16 form ends with an S16 and a U8, so it takes eight arguments; the U32 form ends with
    // the S16 alone and takes seven.
    ROW(XLOpRasterPatternBeginU16(s, 1, 2, 3, 4, 5, 6, 7, 8), 0xB3,
        "U8 64, U8 62, U16 6C, U16 6B, U16Pair 67, S16 69, U8 68", {});
    ROW(XLOpRasterPatternBeginU32(s, 1, 2, 3, 4, 5, 6, 7), 0xB3,
        "U8 64, U8 62, U32 6C, U32 6B, U32Pair 67, S16 69", {});
    ROW(XLOpRasterPatternRead1(s, 1, 2, 3), 0xB4, "U16 6D, U16 63, U8 65", {});
    rows.back().call = CALL(XLOpRasterPatternRead1(s, 1, 2, 3), XLWriteEmbeddedBytes(s, kData, 2));
    ROW(XLOpRasterPatternRead2(s, 1, 2, 3), 0xB4, "U32 6D, U32 63, U8 65", {});
    rows.back().call = CALL(XLOpRasterPatternRead2(s, 1, 2, 3), XLWriteEmbeddedBytes(s, kData, 2));
    return rows;
}

// An unknown tag becomes "?", so an unexpected type makes the description comparison fail rather
// than vanish.
std::string typeName(uint8_t tag) {
    static const std::map<uint8_t, const char*> names = {
        {0xC0, "U8"},       {0xC1, "U16"},      {0xC2, "U32"},      {0xC3, "S16"},
        {0xC4, "S32"},      {0xC5, "R32"},      {0xC8, "U8Array"},  {0xC9, "U16Array"},
        {0xCA, "U32Array"}, {0xCB, "S16Array"}, {0xCC, "S32Array"}, {0xCD, "R32Array"},
        {0xD0, "U8Pair"},   {0xD1, "U16Pair"},  {0xD2, "U32Pair"},  {0xD3, "S16Pair"},
        {0xD4, "S32Pair"},  {0xD5, "R32Pair"},  {0xE0, "U8Box"},    {0xE1, "U16Box"},
        {0xE2, "U32Box"},   {0xE3, "S16Box"},   {0xE4, "S32Box"},   {0xE5, "R32Box"}};
    auto found = names.find(tag);
    return found == names.end() ? "?" : found->second;
}

// Each attribute becomes its type name and its id as two uppercase hex digits, so tag 0xC0 with id
// 0x28 gives "U8 28"; entries are joined by ", ".
std::string describe(const XlOperator& op) {
    std::string text;
    for (const XlAttribute& attribute : op.attributes) {
        char id[4];
        std::snprintf(id, sizeof id, "%02X", attribute.id);
        text += (text.empty() ? "" : ", ") + typeName(attribute.value.tag) + " " + id;
    }
    return text;
}

// An attribute gives its reals when it has any and its numbers otherwise, so R32 and integer
// values share one list in writing order; only attributes are read.
std::vector<double> valuesOf(const XlOperator& op) {
    std::vector<double> values;
    for (const XlAttribute& attribute : op.attributes) {
        if (!attribute.value.reals.empty())
            values.insert(values.end(), attribute.value.reals.begin(), attribute.value.reals.end());
        else
            values.insert(values.end(), attribute.value.numbers.begin(),
                          attribute.value.numbers.end());
    }
    return values;
}

TEST(XLOperatorsTest, EveryFunctionWritesItsAttributesInOrderThenTheOperator) {
    const std::vector<Row> rows = operatorRows();
    for (const Row& row : rows) {
        // A fresh stream for each row keeps one row's error or leftover bytes out of the next.
        XlTestStream test;
        row.call(test.stream);
        EXPECT_EQ(test.stream->errorCount, 0) << row.name;
        // The calls write no header, so the delivered bytes are read as a fragment.
        const XlStreamContents read = ReadXlFragment(test.delivered());
        ASSERT_TRUE(read.ok) << row.name << ": " << read.error;
        ASSERT_EQ(read.operators.size(), 1u) << row.name;
        const XlOperator& op = read.operators[0];
        EXPECT_EQ(op.code, row.code) << row.name;
        EXPECT_EQ(describe(op), row.attributes) << row.name;
        std::vector<double> expected = row.values;
        const std::vector<double> values = valuesOf(op);
        // With, say, three values read back, the default expectation becomes 1, 2, 3.
        if (expected.empty())
            for (size_t i = 0; i < values.size(); ++i)
                expected.push_back(static_cast<double>(i + 1));
        EXPECT_EQ(values, expected) << row.name;
    }
}

TEST(XLOperatorsTest, OnAFailedStreamEveryFunctionWritesNothing) {
    for (const Row& row : operatorRows()) {
        XlTestStream test;
        // 0xB7 is undefined, so the stream fails with one error before the row's call.
        XLWriteOperator(test.stream, 0xB7);
        row.call(test.stream);
        EXPECT_TRUE(test.delivered().empty()) << row.name;
        // The count is still 1, so the row's defined codes add no errors on the failed stream.
        EXPECT_EQ(test.stream->errorCount, 1) << row.name;
    }
    XlTestStream test;
    XLWriteOperator(test.stream, 0xB7);
    // XLOpOperator7E is not in the table, so it gets its own failed-stream check here.
    XLOpOperator7E(test.stream, 1, 2);
    EXPECT_TRUE(test.delivered().empty());
}

TEST(XLOperatorsTest, ExactBytes) {
    static const int16_t wide[] = {10, 300};
    static const int16_t narrow[] = {10, 20};
    static const int16_t negative[] = {10, -1};
    static const uint8_t text[] = {0x41};
    // In the ArcToPathS16 bytes, each value follows its type tag in little-endian order (100 as 64
    // 00), each attribute ends with F8 and its id, and the operator byte comes last.
    const std::pair<Write, const char*> cases[] = {
        {CALL(XLOpArcToPathS16(s, 0, 0, 100, 50, 100, 25, 0, 25, 0)),
         "E3 00 00 00 00 64 00 32 00 F8 42 D3 64 00 19 00 F8 4F D3 00 00 19 00 F8 45 C0 00 F8 "
         "41 91"},
        {CALL(XLOpPathPaint(s)), "86"},
        {CALL(XLOpLineToPath2(s, -1, 2)), "D3 FF FF 02 00 F8 45 9B"},
        {CALL(XLOpTextDraw1(s, text, 1, wide, 2)),
         "C8 C1 01 00 41 F8 AB CB C1 02 00 0A 00 2C 01 F8 AF A8"},
        {CALL(XLOpTextDraw1(s, text, 1, narrow, 2)),
         "C8 C1 01 00 41 F8 AB C8 C1 02 00 0A 14 F8 AF A8"},
        {CALL(XLOpTextDraw2(s, text, 1, negative, 2)),
         "C8 C1 01 00 41 F8 AB CB C1 02 00 0A 00 FF FF F8 B0 A8"},
        {CALL(XLOpTextToPath4(s, nullptr, 0, nullptr, 0)),
         "C9 C1 00 00 F8 AB C8 C1 00 00 F8 AF A9"},
        {CALL(XLOpBrushSourceSet7(s, 255, 0, 128)), "C8 C1 03 00 FF 00 80 F8 0B 63"},
        {CALL(XLOpPenSourceSet8(s, 1, 2, 3)), "C8 C1 03 00 01 02 03 F8 0B 79"},
        {CALL(XLOpBrushSourceSet6(s, 1, 0, 1)),
         "CD C1 03 00 00 00 80 3F 00 00 00 00 00 00 80 3F F8 0B 63"},
        {CALL(XLOpBrushSourceSet3(s)), "C0 00 F8 04 63"},
        {CALL(XLOpPenSourceSet4(s)), "C0 00 F8 05 79"},
        {CALL(XLOpHalftoneMethodSet3(s, 16, 8, 2, 3, 4, 0)),
         "D1 10 00 08 00 F8 32 C0 02 F8 33 C0 00 F8 22 D1 03 00 04 00 F8 23 6D"},
        {CALL(XLOpSessionBegin2(s, 600, 600, 0, 3)),
         "D1 58 02 58 02 F8 89 C0 00 F8 86 C0 03 F8 8F 41"},
        {CALL(XLOpPageEnd2(s, 1)), "C1 01 00 F8 31 44"},
    };
    // Arrays go out as the type tag, C1, a two-byte little-endian count, then the elements.
    // TextDraw1 writes the advances as S16Array (CB) when 300 cannot fit a byte and as U8Array
    // (C8) when both fit; TextDraw2 uses S16Array for -1. The real 1 appears as 00 00 80 3F.
    for (const auto& [call, bytes] : cases)
        EXPECT_EQ(XlHexText(XlWritten(call)), bytes);
}

TEST(XLOperatorsTest, Operator7EWritesTwoBareValues) {
    // -2 and 3 go out as S16 values with no F8 and id after them, so the reader reports them as
    // bare values, not attributes.
    const XlBytes bytes = XlWritten(CALL(XLOpOperator7E(s, -2, 3)));
    EXPECT_EQ(XlHexText(bytes), "C3 FE FF C3 03 00 7E");
    const XlStreamContents read = ReadXlFragment(bytes);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.operators.size(), 1u);
    ASSERT_EQ(read.operators[0].bareValues.size(), 2u);
    EXPECT_EQ(read.operators[0].bareValues[0].number(), -2);
    EXPECT_EQ(read.operators[0].bareValues[1].number(), 3);
}

TEST(XLOperatorsTest, AnAdvanceListTooLongToCountFailsTheStreamBeforeItsId) {
    // 65536 is one more than a two-byte count can hold.
    std::vector<int16_t> advances(65536, 1);
    static const uint8_t text[] = {0x41};
    XlTestStream test;
    // The text array and its id are written before the advance count is checked, so they stay in
    // the output after the failure.
    XLOpTextDraw1(test.stream, text, 1, advances.data(), 65536);
    EXPECT_EQ(test.stream->errorCode, kXLErrorCountOutOfRange);
    // The text went out; nothing of the advances, their id or the operator did.
    EXPECT_EQ(XlHexText(test.delivered()), "C8 C1 01 00 41 F8 AB");
}

} // namespace
