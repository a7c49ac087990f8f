// One function per form of each XL operator's attribute list, so that a caller writes a whole
// operator with one call: the attributes in the order of the form, each a tagged value and
// its id, then the operator byte. Where an operator's geometry comes in several number types
// there is one function per type (suffix S16, U16, S32 or R32, or a number).
//
// Operators that take data (font header and character reads, Bezier and line point lists,
// image and pattern rows, stream reads) leave the data length and the data to the caller,
// who writes them right after the call (XLWriteDataLength and the raw writers).
//
// Text advances of the one-list text forms (1, 2, 4, 5) go out as a U8Array of their low
// bytes when every value lies in 0 to 255 (an empty list too), otherwise as an S16Array; the
// two-list forms always write S16Arrays.
#pragma once

#include "output/xl/stream/GXLStream.h"

#include <cstdint>

// Declares free functions that each write one XL operator into a GXLStream from typed arguments.
// Every declaration returns void, so no call reports a result or a failure to its caller. The
// stream pointer comes first in each call and is the only state the calls share, so operators
// reach the stream in the order the caller makes the calls. Families split two ways: by argument
// type where only the width of the geometry changes, and by form number where the set of
// attributes present changes. Brush and pen form numbers do not line up past form 2.
void XLOpSessionBegin1(GXLStream* stream, uint16_t unitsX, uint16_t unitsY, uint8_t measure);
// Same arguments as form 1 plus an errorReport byte. Both unit counts are uint16_t, so each axis
// takes 0 to 65535.
void XLOpSessionBegin2(GXLStream* stream, uint16_t unitsX, uint16_t unitsY, uint8_t measure,
                       uint8_t errorReport);
// This call and the others down to XLOpPageEnd1 take nothing but the stream, so whatever they
// write cannot change from one call to the next.
void XLOpSessionEnd(GXLStream* stream);
void XLOpDataSourceClose(GXLStream* stream);
void XLOpFontHeaderEnd(GXLStream* stream);
void XLOpCharsEnd(GXLStream* stream);
void XLOpStreamEnd(GXLStream* stream);
void XLOpGraphicsStatePop(GXLStream* stream);
void XLOpGraphicsStatePush(GXLStream* stream);
void XLOpClipToPageSet(GXLStream* stream);
void XLOpPageDefaultTransformSet(GXLStream* stream);
void XLOpPathToClipSet(GXLStream* stream);
void XLOpSubpathClose(GXLStream* stream);
void XLOpPathNew(GXLStream* stream);
void XLOpPathPaint(GXLStream* stream);
void XLOpImageEnd(GXLStream* stream);
void XLOpRasterPatternEnd(GXLStream* stream);
void XLOpScanBegin(GXLStream* stream);
void XLOpScanEnd(GXLStream* stream);
void XLOpPageEnd1(GXLStream* stream);
// Forms 1, 3 and 5 name the page size by a mediaSize byte. Forms 2, 4 and 6 instead give uint16_t
// width and height with a sizeUnit byte. Forms 3 to 6 add mediaSource, and forms 5 and 6 also add
// the mediaType byte array, whose length is typeCount.
void XLOpPageBegin1(GXLStream* stream, uint8_t orientation, uint8_t mediaSize);
void XLOpPageBegin2(GXLStream* stream, uint8_t orientation, uint16_t width, uint16_t height,
                    uint8_t sizeUnit);
void XLOpPageBegin3(GXLStream* stream, uint8_t orientation, uint8_t mediaSize, uint8_t mediaSource);
void XLOpPageBegin4(GXLStream* stream, uint8_t orientation, uint16_t width, uint16_t height,
                    uint8_t sizeUnit, uint8_t mediaSource);
void XLOpPageBegin5(GXLStream* stream, uint8_t orientation, uint8_t mediaSize,
                    const uint8_t* mediaType, int32_t typeCount, uint8_t mediaSource);
void XLOpPageBegin6(GXLStream* stream, uint8_t orientation, uint16_t width, uint16_t height,
                    uint8_t sizeUnit, const uint8_t* mediaType, int32_t typeCount,
                    uint8_t mediaSource);
// The four PageEnd forms differ only in which attributes are present: 1 has none, 2 has copies, 3
// has copies and mediaSource, and 4 has mediaSource alone. Copies is uint16_t, so it is capped at
// 65535.
void XLOpPageEnd2(GXLStream* stream, uint16_t copies);
void XLOpPageEnd3(GXLStream* stream, uint16_t copies, uint8_t mediaSource);
void XLOpPageEnd4(GXLStream* stream, uint8_t mediaSource);
// XLOpCommentWrite and XLOpCommentEcho take identical arguments, so calling the wrong one still
// compiles. Only the name tells them apart.
void XLOpCommentWrite(GXLStream* stream, const uint8_t* comment, int32_t count);
void XLOpCommentEcho(GXLStream* stream, const uint8_t* comment, int32_t count);
// Form 2 has the same sourceType as form 1 and adds an organisation byte.
void XLOpDataSourceOpen1(GXLStream* stream, uint8_t sourceType);
void XLOpDataSourceOpen2(GXLStream* stream, uint8_t sourceType, uint8_t organisation);
// The key is given as a byte pointer with an explicit int32_t count, not as a terminated string.
void XLOpDeviceQuery(GXLStream* stream, const uint8_t* key, int32_t count);
// The font name is a byte array with its own count, followed by a single format byte.
void XLOpFontHeaderBegin(GXLStream* stream, const uint8_t* name, int32_t count, uint8_t format);
// The header block follows as data written by the caller.
void XLOpFontHeaderRead(GXLStream* stream, uint16_t length);
// XLOpCharsBegin and XLOpFontRemove take the same name-and-count pair as XLOpFontHeaderBegin,
// without the format byte.
void XLOpCharsBegin(GXLStream* stream, const uint8_t* name, int32_t count);
void XLOpFontRemove(GXLStream* stream, const uint8_t* name, int32_t count);
// The character data follow as data written by the caller.
void XLOpCharRead(GXLStream* stream, uint16_t code, uint32_t dataSize);
// Takes a single writingMode byte as its attribute.
void XLOpCharAttributesSet(GXLStream* stream, uint8_t writingMode);
// The stream is named by a byte array with a count. The read, execute and remove calls that follow
// take a uint32_t length instead of a name.
void XLOpStreamBegin(GXLStream* stream, const uint8_t* name, int32_t count);
// The stream data follow as data written by the caller.
void XLOpStreamRead(GXLStream* stream, uint32_t length);
// Has the same signature as XLOpStreamRead and XLOpStreamRemove, so only the name tells these
// three apart at a call site.
void XLOpStreamExecute(GXLStream* stream, uint32_t length);
void XLOpStreamRemove(GXLStream* stream, uint32_t length);
// XLOpClipReplace and XLOpClipIntersect share one signature: a single region byte.
void XLOpClipReplace(GXLStream* stream, uint8_t region);
void XLOpClipIntersect(GXLStream* stream, uint8_t region);
// Brush and pen forms 1 and 2 match: form 1 takes a float grey and form 2 a byte grey. Past that
// the numbers shift. The no-source form is brush 3 and pen 4. A pattern id is brush 4 and pen 5. A
// sized pattern is brush 5 and pen 6. Float RGB is brush 6 and pen 7. Byte RGB is brush 7 and pen
// 8. A primaries array is brush 8 and pen 3.
void XLOpBrushSourceSet1(GXLStream* stream, float grey);
void XLOpPenSourceSet1(GXLStream* stream, float grey);
// The byte grey takes 0 to 255, unlike the float of form 1.
void XLOpBrushSourceSet2(GXLStream* stream, uint8_t grey);
void XLOpPenSourceSet2(GXLStream* stream, uint8_t grey);
void XLOpBrushSourceSet4(GXLStream* stream, int16_t pattern);
void XLOpPenSourceSet5(GXLStream* stream, int16_t pattern);
// Width and height are uint16_t, while the pattern id is int16_t and can be negative.
void XLOpBrushSourceSet5(GXLStream* stream, uint16_t width, uint16_t height, int16_t pattern);
void XLOpPenSourceSet6(GXLStream* stream, uint16_t width, uint16_t height, int16_t pattern);
// The three components as one 3-element array, id 0x0B.
void XLOpBrushSourceSet6(GXLStream* stream, float red, float green, float blue);
// Pen counterpart of XLOpBrushSourceSet6, with the same three float components.
void XLOpPenSourceSet7(GXLStream* stream, float red, float green, float blue);
void XLOpBrushSourceSet7(GXLStream* stream, uint8_t red, uint8_t green, uint8_t blue);
void XLOpPenSourceSet8(GXLStream* stream, uint8_t red, uint8_t green, uint8_t blue);
// The primaries array carries its own count, which is separate from the depth byte.
void XLOpBrushSourceSet8(GXLStream* stream, uint8_t depth, const uint8_t* primaries, int32_t count);
void XLOpPenSourceSet3(GXLStream* stream, uint8_t depth, const uint8_t* primaries, int32_t count);
// The constant 0 with id 0x04: no brush.
void XLOpBrushSourceSet3(GXLStream* stream);
// The constant 0 with id 0x05: no pen.
void XLOpPenSourceSet4(GXLStream* stream);
// Form 1 takes a whole-number angle in int16_t, from -32768 to 32767. Form 2 takes a float.
void XLOpCharAngleSet1(GXLStream* stream, int16_t angle);
void XLOpCharAngleSet2(GXLStream* stream, float angle);
// Scale has only a float form here, as XLOpPageScaleSet does.
void XLOpCharScaleSet(GXLStream* stream, float x, float y);
// Shear comes in just two types, S16 and R32; there are no U16 or S32 forms.
void XLOpCharShearSetS16(GXLStream* stream, int16_t x, int16_t y);
void XLOpCharShearSetR32(GXLStream* stream, float x, float y);
// Pick the variant whose type holds every edge. For example, a right edge of 40000 fits U16 but
// not S16 (maximum 32767), a left edge of -5 fits S16 but not U16, and 70000 needs S32 or R32. The
// region byte is the same in all four.
void XLOpClipRectangleSetS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                             int16_t bottom, uint8_t region);
void XLOpClipRectangleSetU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                             uint16_t bottom, uint8_t region);
void XLOpClipRectangleSetS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, uint8_t region);
void XLOpClipRectangleSetR32(GXLStream* stream, float left, float top, float right, float bottom,
                             uint8_t region);
// Form 1 takes the space byte alone.
void XLOpColorSpaceSet1(GXLStream* stream, uint8_t space);
// Form 2 adds a depth byte and a palette byte array whose length is count.
void XLOpColorSpaceSet2(GXLStream* stream, uint8_t space, uint8_t depth, const uint8_t* palette,
                        int32_t count);
// The arrays hold 6, 2, 6 and 6 reals.
void XLOpColorSpaceSet3(GXLStream* stream, uint8_t space, const float* chromaticities,
                        const float* whitePoint, const float* range, const float* gammaGain);
// Takes a selector byte and six floats; the signature does not say which of p1 to p6 the selector
// uses.
void XLOpColorSpaceSet4(GXLStream* stream, uint8_t selector, float p1, float p2, float p3, float p4,
                        float p5, float p6);
// Form 1 pairs a measure byte with float coordinates. Forms 2 to 5 drop the measure and are S16,
// U16, S32 and R32 in that order.
void XLOpCursorSet1(GXLStream* stream, uint8_t measure, float x, float y);
void XLOpCursorSet2(GXLStream* stream, int16_t x, int16_t y);
void XLOpCursorSet3(GXLStream* stream, uint16_t x, uint16_t y);
void XLOpCursorSet4(GXLStream* stream, int32_t x, int32_t y);
void XLOpCursorSet5(GXLStream* stream, float x, float y);
// The U16 variant cannot express a backward move. Converting -3 to uint16_t gives 65533, so a
// negative offset needs the S16, S32 or R32 form.
void XLOpCursorMoveRelativeS16(GXLStream* stream, int16_t dx, int16_t dy);
void XLOpCursorMoveRelativeU16(GXLStream* stream, uint16_t dx, uint16_t dy);
void XLOpCursorMoveRelativeS32(GXLStream* stream, int32_t dx, int32_t dy);
void XLOpCursorMoveRelativeR32(GXLStream* stream, float dx, float dy);
// Form 1 takes a single deviceHalftone byte. Forms 2 and 3 instead describe a width-by-height
// matrix with a depth and a dataType.
void XLOpHalftoneMethodSet1(GXLStream* stream, uint8_t deviceHalftone);
void XLOpHalftoneMethodSet2(GXLStream* stream, uint16_t width, uint16_t height, uint8_t depth,
                            uint8_t dataType);
// The data type is the last argument but goes out before the origin.
void XLOpHalftoneMethodSet3(GXLStream* stream, uint16_t width, uint16_t height, uint8_t depth,
                            uint16_t originX, uint16_t originY, uint8_t dataType);
void XLOpFillModeSet(GXLStream* stream, uint8_t mode);
// Combines the font name bytes and their count with a float size and a uint16_t symbolSet in one
// call.
void XLOpFontSet(GXLStream* stream, const uint8_t* name, int32_t count, float size,
                 uint16_t symbolSet);
// Each dash length is uint16_t, from 0 to 65535, and count gives how many there are. Form 2 adds a
// uint16_t offset.
void XLOpLineDashSet1(GXLStream* stream, const uint16_t* dashes, int32_t count);
void XLOpLineDashSet2(GXLStream* stream, const uint16_t* dashes, int32_t count, uint16_t offset);
// The constant 0 with id 0x4E: a solid line.
void XLOpLineDashSet3(GXLStream* stream);
void XLOpLineCapSet(GXLStream* stream, uint8_t cap);
void XLOpLineJoinSet(GXLStream* stream, uint8_t join);
// Form 1 takes a whole-number limit in uint16_t; form 2 takes a float.
void XLOpMiterLimitSet1(GXLStream* stream, uint16_t limit);
void XLOpMiterLimitSet2(GXLStream* stream, float limit);
// As with clip rectangles, choose the type that holds both values. An origin of (-100, 20) needs
// S16, S32 or R32, because U16 cannot hold -100.
void XLOpPageOriginSetS16(GXLStream* stream, int16_t x, int16_t y);
void XLOpPageOriginSetU16(GXLStream* stream, uint16_t x, uint16_t y);
void XLOpPageOriginSetS32(GXLStream* stream, int32_t x, int32_t y);
void XLOpPageOriginSetR32(GXLStream* stream, float x, float y);
// Form 1 takes a whole-number angle in int16_t; form 2 takes a float.
void XLOpPageRotationSet1(GXLStream* stream, int16_t angle);
void XLOpPageRotationSet2(GXLStream* stream, float angle);
void XLOpPageScaleSet(GXLStream* stream, float x, float y);
// XLOpPaintTransferModeSet and XLOpSourceTransferModeSet share a one-byte signature, so only the
// name separates them.
void XLOpPaintTransferModeSet(GXLStream* stream, uint8_t mode);
void XLOpSourceTransferModeSet(GXLStream* stream, uint8_t mode);
// Form 1 takes a uint16_t width; form 2 takes a float.
void XLOpPenWidthSet1(GXLStream* stream, uint16_t width);
void XLOpPenWidthSet2(GXLStream* stream, float width);
void XLOpRasterOperationSet(GXLStream* stream, uint8_t rop);
void XLOpCharBoldValueSet(GXLStream* stream, float bold);
// Two bare S16 values and the operator byte: no attribute id follows either value.
void XLOpOperator7E(GXLStream* stream, int16_t first, int16_t second);
// Takes one mode byte, like XLOpFillModeSet, but through a separate call.
void XLOpClipModeSet(GXLStream* stream, uint8_t mode);
// The substitution modes are a byte array with a count, not a single byte.
void XLOpCharSubstitutionModeSet(GXLStream* stream, const uint8_t* modes, int32_t count);
// Takes a bounding box, a start point, an end point and a direction byte. The chord and pie
// families below take the same eight coordinates without the direction.
void XLOpArcToPathS16(GXLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      int16_t startX, int16_t startY, int16_t endX, int16_t endY,
                      uint8_t direction);
void XLOpArcToPathU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                      uint16_t bottom, uint16_t startX, uint16_t startY, uint16_t endX,
                      uint16_t endY, uint8_t direction);
void XLOpArcToPathS32(GXLStream* stream, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                      uint8_t direction);
void XLOpArcToPathR32(GXLStream* stream, float left, float top, float right, float bottom,
                      float startX, float startY, float endX, float endY, uint8_t direction);
// The point list follows as data written by the caller.
void XLOpBezierToPath1(GXLStream* stream, uint16_t points, uint8_t pointType);
// The relative counterpart of form 1, taking the same point count and pointType.
void XLOpBezierRelativeToPath1(GXLStream* stream, uint16_t points, uint8_t pointType);
// The single-segment Bezier forms are numbered rather than suffixed: 2 is S16, 3 is U16, 4 is S32
// and 5 is R32. Each takes two control points and an end point.
void XLOpBezierToPath2(GXLStream* stream, int16_t control1X, int16_t control1Y, int16_t control2X,
                       int16_t control2Y, int16_t endX, int16_t endY);
void XLOpBezierToPath3(GXLStream* stream, uint16_t control1X, uint16_t control1Y,
                       uint16_t control2X, uint16_t control2Y, uint16_t endX, uint16_t endY);
void XLOpBezierToPath4(GXLStream* stream, int32_t control1X, int32_t control1Y, int32_t control2X,
                       int32_t control2Y, int32_t endX, int32_t endY);
void XLOpBezierToPath5(GXLStream* stream, float control1X, float control1Y, float control2X,
                       float control2Y, float endX, float endY);
// The relative forms follow the same numbering. Form 3 is uint16_t, so every delta it takes is
// zero or positive.
void XLOpBezierRelativeToPath2(GXLStream* stream, int16_t control1X, int16_t control1Y,
                               int16_t control2X, int16_t control2Y, int16_t endX, int16_t endY);
void XLOpBezierRelativeToPath3(GXLStream* stream, uint16_t control1X, uint16_t control1Y,
                               uint16_t control2X, uint16_t control2Y, uint16_t endX,
                               uint16_t endY);
void XLOpBezierRelativeToPath4(GXLStream* stream, int32_t control1X, int32_t control1Y,
                               int32_t control2X, int32_t control2Y, int32_t endX, int32_t endY);
void XLOpBezierRelativeToPath5(GXLStream* stream, float control1X, float control1Y, float control2X,
                               float control2Y, float endX, float endY);
// Each shape has a Draw family and a ToPath family whose arguments match type for type, so
// switching between them changes only the function name.
void XLOpChordDrawS16(GXLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      int16_t startX, int16_t startY, int16_t endX, int16_t endY);
void XLOpChordDrawU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                      uint16_t bottom, uint16_t startX, uint16_t startY, uint16_t endX,
                      uint16_t endY);
void XLOpChordDrawS32(GXLStream* stream, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      int32_t startX, int32_t startY, int32_t endX, int32_t endY);
void XLOpChordDrawR32(GXLStream* stream, float left, float top, float right, float bottom,
                      float startX, float startY, float endX, float endY);
void XLOpChordToPathS16(GXLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom,
                        int16_t startX, int16_t startY, int16_t endX, int16_t endY);
void XLOpChordToPathU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                        uint16_t bottom, uint16_t startX, uint16_t startY, uint16_t endX,
                        uint16_t endY);
void XLOpChordToPathS32(GXLStream* stream, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t startX, int32_t startY, int32_t endX, int32_t endY);
void XLOpChordToPathR32(GXLStream* stream, float left, float top, float right, float bottom,
                        float startX, float startY, float endX, float endY);
void XLOpPieDrawS16(GXLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom,
                    int16_t startX, int16_t startY, int16_t endX, int16_t endY);
void XLOpPieDrawU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                    uint16_t startX, uint16_t startY, uint16_t endX, uint16_t endY);
void XLOpPieDrawS32(GXLStream* stream, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    int32_t startX, int32_t startY, int32_t endX, int32_t endY);
void XLOpPieDrawR32(GXLStream* stream, float left, float top, float right, float bottom,
                    float startX, float startY, float endX, float endY);
void XLOpPieToPathS16(GXLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      int16_t startX, int16_t startY, int16_t endX, int16_t endY);
void XLOpPieToPathU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                      uint16_t bottom, uint16_t startX, uint16_t startY, uint16_t endX,
                      uint16_t endY);
void XLOpPieToPathS32(GXLStream* stream, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      int32_t startX, int32_t startY, int32_t endX, int32_t endY);
void XLOpPieToPathR32(GXLStream* stream, float left, float top, float right, float bottom,
                      float startX, float startY, float endX, float endY);
// The ellipse, rectangle and round-rectangle families take only the bounding box, with no start or
// end points.
void XLOpEllipseDrawS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                        int16_t bottom);
void XLOpEllipseDrawU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                        uint16_t bottom);
void XLOpEllipseDrawS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                        int32_t bottom);
void XLOpEllipseDrawR32(GXLStream* stream, float left, float top, float right, float bottom);
void XLOpEllipseToPathS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                          int16_t bottom);
void XLOpEllipseToPathU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                          uint16_t bottom);
void XLOpEllipseToPathS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                          int32_t bottom);
void XLOpEllipseToPathR32(GXLStream* stream, float left, float top, float right, float bottom);
void XLOpRectangleDrawS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                          int16_t bottom);
void XLOpRectangleDrawU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                          uint16_t bottom);
void XLOpRectangleDrawS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                          int32_t bottom);
void XLOpRectangleDrawR32(GXLStream* stream, float left, float top, float right, float bottom);
void XLOpRectangleToPathS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                            int16_t bottom);
void XLOpRectangleToPathU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                            uint16_t bottom);
void XLOpRectangleToPathS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                            int32_t bottom);
void XLOpRectangleToPathR32(GXLStream* stream, float left, float top, float right, float bottom);
// The point list follows as data written by the caller.
void XLOpLineToPath1(GXLStream* stream, uint16_t points, uint8_t pointType);
void XLOpLineRelativeToPath1(GXLStream* stream, uint16_t points, uint8_t pointType);
// The single-point forms follow the numbering 2 = S16, 3 = U16, 4 = S32 and 5 = R32.
void XLOpLineToPath2(GXLStream* stream, int16_t x, int16_t y);
void XLOpLineToPath3(GXLStream* stream, uint16_t x, uint16_t y);
void XLOpLineToPath4(GXLStream* stream, int32_t x, int32_t y);
void XLOpLineToPath5(GXLStream* stream, float x, float y);
// Form 3 is uint16_t, so it cannot move back along either axis.
void XLOpLineRelativeToPath2(GXLStream* stream, int16_t x, int16_t y);
void XLOpLineRelativeToPath3(GXLStream* stream, uint16_t x, uint16_t y);
void XLOpLineRelativeToPath4(GXLStream* stream, int32_t x, int32_t y);
void XLOpLineRelativeToPath5(GXLStream* stream, float x, float y);
// The corner size is a U16Pair for the 16-bit boxes, a U32Pair for S32, an R32Pair for R32.
void XLOpRoundRectangleDrawS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                               int16_t bottom, uint16_t cornerWidth, uint16_t cornerHeight);
// The U16 box takes the same uint16_t corner pair as the S16 box.
void XLOpRoundRectangleDrawU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                               uint16_t bottom, uint16_t cornerWidth, uint16_t cornerHeight);
// The corners here are uint32_t, so a negative int passed in wraps to a large value; -1 becomes
// 4294967295.
void XLOpRoundRectangleDrawS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, uint32_t cornerWidth, uint32_t cornerHeight);
void XLOpRoundRectangleDrawR32(GXLStream* stream, float left, float top, float right, float bottom,
                               float cornerWidth, float cornerHeight);
// The corner size is a U16Pair for the 16-bit boxes, an S32Pair for S32, an R32Pair for R32.
void XLOpRoundRectangleToPathS16(GXLStream* stream, int16_t left, int16_t top, int16_t right,
                                 int16_t bottom, uint16_t cornerWidth, uint16_t cornerHeight);
void XLOpRoundRectangleToPathU16(GXLStream* stream, uint16_t left, uint16_t top, uint16_t right,
                                 uint16_t bottom, uint16_t cornerWidth, uint16_t cornerHeight);
// Unlike XLOpRoundRectangleDrawS32, this form takes int32_t corners, so the two S32 calls are not
// interchangeable argument for argument.
void XLOpRoundRectangleToPathS32(GXLStream* stream, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom, int32_t cornerWidth, int32_t cornerHeight);
void XLOpRoundRectangleToPathR32(GXLStream* stream, float left, float top, float right,
                                 float bottom, float cornerWidth, float cornerHeight);
// The advances of forms 1, 2, 4 and 5 take the byte form when they fit it.
void XLOpTextDraw1(GXLStream* stream, const uint8_t* text, int32_t count, const int16_t* xAdvances,
                   int32_t xCount);
// Worked cases for the one-list forms: advances {12, 250} all lie in 0 to 255, so they go out as a
// U8Array of 12 and 250. {12, 256} and {-1} each have a value outside that range, so they go out
// as an S16Array.
void XLOpTextDraw2(GXLStream* stream, const uint8_t* text, int32_t count, const int16_t* yAdvances,
                   int32_t yCount);
// The text count and the two advance counts are separate arguments, and nothing in the signature
// ties them to one another.
void XLOpTextDraw3(GXLStream* stream, const uint8_t* text, int32_t count, const int16_t* xAdvances,
                   int32_t xCount, const int16_t* yAdvances, int32_t yCount);
// Forms 4 to 6 take uint16_t character codes, each up to 65535, where forms 1 to 3 take bytes.
void XLOpTextDraw4(GXLStream* stream, const uint16_t* text, int32_t count, const int16_t* xAdvances,
                   int32_t xCount);
void XLOpTextDraw5(GXLStream* stream, const uint16_t* text, int32_t count, const int16_t* yAdvances,
                   int32_t yCount);
void XLOpTextDraw6(GXLStream* stream, const uint16_t* text, int32_t count, const int16_t* xAdvances,
                   int32_t xCount, const int16_t* yAdvances, int32_t yCount);
// Forms 7 and 8 take text alone, with no advance lists.
void XLOpTextDraw7(GXLStream* stream, const uint8_t* text, int32_t count);
void XLOpTextDraw8(GXLStream* stream, const uint16_t* text, int32_t count);
// The TextToPath forms use the same numbering and arguments as the TextDraw forms with the same
// number.
void XLOpTextToPath1(GXLStream* stream, const uint8_t* text, int32_t count,
                     const int16_t* xAdvances, int32_t xCount);
void XLOpTextToPath2(GXLStream* stream, const uint8_t* text, int32_t count,
                     const int16_t* yAdvances, int32_t yCount);
void XLOpTextToPath3(GXLStream* stream, const uint8_t* text, int32_t count,
                     const int16_t* xAdvances, int32_t xCount, const int16_t* yAdvances,
                     int32_t yCount);
void XLOpTextToPath4(GXLStream* stream, const uint16_t* text, int32_t count,
                     const int16_t* xAdvances, int32_t xCount);
void XLOpTextToPath5(GXLStream* stream, const uint16_t* text, int32_t count,
                     const int16_t* yAdvances, int32_t yCount);
void XLOpTextToPath6(GXLStream* stream, const uint16_t* text, int32_t count,
                     const int16_t* xAdvances, int32_t xCount, const int16_t* yAdvances,
                     int32_t yCount);
void XLOpTextToPath7(GXLStream* stream, const uint8_t* text, int32_t count);
void XLOpTextToPath8(GXLStream* stream, const uint16_t* text, int32_t count);
// Two entry points of one encoding.
void XLOpImageBegin1(GXLStream* stream, uint8_t colorMapping, uint8_t colorDepth,
                     uint16_t sourceWidth, uint16_t sourceHeight, uint16_t destinationWidth,
                     uint16_t destinationHeight);
void XLOpImageBegin2(GXLStream* stream, uint8_t colorMapping, uint8_t colorDepth,
                     uint16_t sourceWidth, uint16_t sourceHeight, uint16_t destinationWidth,
                     uint16_t destinationHeight);
// Form 3 widens only the source size to uint32_t; the destination stays uint16_t. A source width
// of 100000 therefore needs form 3, but a destination wider than 65535 fits no form.
void XLOpImageBegin3(GXLStream* stream, uint8_t colorMapping, uint8_t colorDepth,
                     uint32_t sourceWidth, uint32_t sourceHeight, uint16_t destinationWidth,
                     uint16_t destinationHeight);
// The rows follow as data written by the caller.
void XLOpImageRead1(GXLStream* stream, uint16_t startLine, uint16_t blockHeight,
                    uint8_t compression);
// Form 2 takes uint32_t start line and block height, where form 1 takes uint16_t.
void XLOpImageRead2(GXLStream* stream, uint32_t startLine, uint32_t blockHeight,
                    uint8_t compression);
// The rows follow as data written by the caller.
void XLOpRasterPatternRead1(GXLStream* stream, uint16_t startLine, uint16_t blockHeight,
                            uint8_t compression);
// The uint32_t counterpart of the 16-bit pattern read.
void XLOpRasterPatternRead2(GXLStream* stream, uint32_t startLine, uint32_t blockHeight,
                            uint8_t compression);
// Takes the same arguments as form 2 plus a padding byte.
void XLOpImageRead3(GXLStream* stream, uint32_t startLine, uint32_t blockHeight,
                    uint8_t compression, uint8_t padding);
// The pattern id is int16_t and can be negative. Unlike XLOpImageBegin3, the U32 form widens the
// destination size as well as the source.
void XLOpRasterPatternBeginU16(GXLStream* stream, uint8_t colorMapping, uint8_t colorDepth,
                               uint16_t sourceWidth, uint16_t sourceHeight,
                               uint16_t destinationWidth, uint16_t destinationHeight,
                               int16_t patternId, uint8_t persistence);
// No persistence attribute.
void XLOpRasterPatternBeginU32(GXLStream* stream, uint8_t colorMapping, uint8_t colorDepth,
                               uint32_t sourceWidth, uint32_t sourceHeight,
                               uint32_t destinationWidth, uint32_t destinationHeight,
                               int16_t patternId);
