// The XL stream library driven by a sequence of writer and operator calls decoded from the
// input, into a stream of any buffer size: the buffer is never overrun (it is allocated to its
// size, so any write past it stops the fuzzer), every sink call holds at most the buffer's
// size and exactly the bytes the stream says it used, a failed stream writes nothing more, and
// the test reader accepts every whole job a clean stream wrote. The reader itself also reads
// the raw input, which must end in an answer, never in a read outside it.
//
// Input: one byte for the buffer size (below 200: 4 to 67 bytes; otherwise two more bytes, up
// to 9,003), then actions, each one byte followed by its arguments.
#include "output/xl/stream/GXLStream.h"
#include "output/xl/stream/XLOperators.h"
#include "output/xl/stream/XLScanLines.h"
#include "output/xl/stream/XLVendorOperators.h"
#include "output/xl/stream/XLWriters.h"
#include "tests/output/xl/stream/XlReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() {
        const uint16_t low = u8();
        return static_cast<uint16_t>(low | u8() << 8);
    }
    uint32_t u32() {
        const uint32_t low = u16();
        return low | static_cast<uint32_t>(u16()) << 16;
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    int32_t s32() { return static_cast<int32_t>(u32()); }
    float r32() {
        const uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // `count` bytes of the input, filled up with 0x5A where the input ends.
    std::vector<uint8_t> bytes(size_t count) {
        const size_t taken = std::min(count, size_ - std::min(at_, size_));
        std::vector<uint8_t> result(data_ + at_, data_ + at_ + taken);
        at_ += taken;
        result.resize(count, 0x5A);
        return result;
    }
    template <typename T>
    std::vector<T> words(size_t count) {
        std::vector<T> result(count);
        for (T& word : result)
            word = static_cast<T>(u16());
        return result;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_xl_stream: %s\n", what);
        __builtin_trap();
    }
}

class CheckingSink final : public GXLStreamSink {
public:
    void Write(GXLStream* stream, uint32_t, const uint8_t* buffer, int32_t byteCount) override {
        check(buffer == stream->buffer, "the sink got another buffer");
        check(byteCount >= 0 && byteCount <= stream->size, "a sink call larger than the buffer");
        check(byteCount == stream->size - stream->bytesFree, "a sink call of other bytes");
        bytes.insert(bytes.end(), buffer, buffer + byteCount);
    }
    std::vector<uint8_t> bytes;
};

// The brackets a job may open, by their begin operator.
enum Bracket : uint8_t {
    kSession = 0x41,
    kDataSource = 0x48,
    kPage = 0x43,
    kImage = 0xB0,
    kPattern = 0xB3,
    kScan = 0xB6,
    kFontHeader = 0x4F,
    kCharacters = 0x52,
    kStream = 0x5B,
};

class Job {
public:
    Job(GXLStream* stream, CheckingSink& sink, Input& in) : s_(stream), sink_(sink), in_(in) {}

    void run() {
        // The header takes two 16-bit values from the input and a level byte reduced modulo 17 to
        // 0 to 16, before any action is decoded.
        XLWriteStreamHeader(s_, in_.u16(), in_.u16(), "Tarn Version 1.0", in_.u8() % 17);
        // Checking after the header as well as after each action means a fault in the header alone
        // is caught before any action can hide it.
        afterAction();
        while (!in_.done()) {
            action(in_.u8());
            afterAction();
        }
        // Closing every still-open bracket, innermost first, balances the job before the reader
        // sees it; each end still reads one selector byte, which is zero once the input is used
        // up.
        while (!open_.empty())
            end();
        // One more check covers the closing operators, which can also fill the buffer and call the
        // sink.
        afterAction();
    }

    // Stays true unless a loose write put bytes on the stream that the reader does not take as a
    // job.
    bool readable() const { return readable_; }

private:
    // A bracket counts as open here wherever it sits in the stack, so begin never opens the same
    // kind twice and open_ holds at most nine entries.
    bool isOpen(uint8_t bracket) const {
        return std::find(open_.begin(), open_.end(), bracket) != open_.end();
    }
    // Only the innermost bracket counts, which is the test the read operators use to decide
    // whether they may be written.
    bool inside(uint8_t bracket) const { return !open_.empty() && open_.back() == bracket; }

    void afterAction() {
        // These invariants must hold after every action, whatever the buffer size.
        check(s_->bytesFree >= 0 && s_->bytesFree <= s_->size, "bytes free outside the buffer");
        check(s_->writePosition == s_->buffer + (s_->size - s_->bytesFree),
              "write position and bytes free disagree");
        // Every byte written is either delivered or still pending. For example, with a 64-byte
        // buffer, 20 bytes free and 100 bytes delivered, totalWritten must be 144.
        check(s_->totalWritten ==
                  sink_.bytes.size() + static_cast<size_t>(s_->size - s_->bytesFree),
              "total written and the bytes delivered disagree");
        // The first check that sees an error code records totalWritten. Every later check requires
        // the same total, so a failed stream may neither buffer nor deliver another byte.
        if (s_->errorCode != 0) {
            if (failedAt_ < 0)
                failedAt_ = s_->totalWritten;
            check(s_->totalWritten == static_cast<uint32_t>(failedAt_),
                  "a failed stream went on writing");
        }
    }

    // Data after an operator that takes some, in one of the ways a caller writes it.
    void data(const std::vector<uint8_t>& bytes) {
        // One more input byte, taken modulo 3, picks which of three writer paths carries the
        // block: embedded bytes, a 16-bit length and raw bytes, or a 32-bit length and raw bytes.
        const auto count = static_cast<int32_t>(bytes.size());
        switch (in_.u8() % 3) {
        case 0:
            XLWriteEmbeddedBytes(s_, bytes.data(), count);
            break;
        case 1:
            XLWriteDataLength(s_, static_cast<uint32_t>(count));
            XLWriteRawBytes(s_, bytes.data(), count);
            break;
        default:
            XLWriteDataLength32(s_, static_cast<uint32_t>(count));
            XLWriteRawBytes(s_, bytes.data(), count);
            break;
        }
    }

    // A byte from 0 to 254 is the size itself. Only 255 reads a 16-bit size, up to 65535, which
    // exceeds even the largest buffer of 9,003 bytes.
    size_t dataSize() {
        const uint8_t kind = in_.u8();
        return kind < 255 ? kind : in_.u16(); // now and then a run longer than the buffer
    }

    void begin() {
        // a and b serve both as selector bits and as argument values. The name is 0 to 7 bytes
        // long and is read whether or not the chosen case uses it.
        const uint8_t a = in_.u8(), b = in_.u8();
        const std::vector<uint8_t> name = in_.bytes(in_.u8() % 8);
        const auto count = static_cast<int32_t>(name.size());
        // The selector byte picks one of nine bracket kinds. A kind already open writes nothing,
        // yet its a, b and name bytes have already been taken from the input.
        switch (in_.u8() % 9) {
        case 0:
            if (isOpen(kSession))
                return;
            if (a & 1)
                XLOpSessionBegin1(s_, in_.u16(), in_.u16(), b);
            else
                XLOpSessionBegin2(s_, in_.u16(), in_.u16(), b, a);
            open_.push_back(kSession);
            return;
        case 1:
            if (isOpen(kDataSource))
                return;
            if (a & 1)
                XLOpDataSourceOpen1(s_, b);
            else
                XLOpDataSourceOpen2(s_, b, a);
            open_.push_back(kDataSource);
            return;
        case 2:
            if (isOpen(kPage))
                return;
            // a modulo 7 picks one of seven page openings; the last writes the operator's
            // attributes one by one.
            switch (a % 7) {
            case 0:
                XLOpPageBegin1(s_, b, a);
                break;
            case 1:
                XLOpPageBegin2(s_, b, in_.u16(), in_.u16(), a);
                break;
            case 2:
                XLOpPageBegin3(s_, b, a, b);
                break;
            case 3:
                XLOpPageBegin4(s_, b, in_.u16(), in_.u16(), a, b);
                break;
            case 4:
                XLOpPageBegin5(s_, b, a, name.data(), count, b);
                break;
            case 5:
                XLOpPageBegin6(s_, b, in_.u16(), in_.u16(), a, name.data(), count, b);
                break;
            default:
                // As the driver writes it: the size as a name or in inches.
                XLWriteU8(s_, b);
                XLWriteAttributeId(s_, 0x28);
                // Bit 3 of a picks between the name bytes and two reals, so both sizes of the last
                // page form get driven.
                if (a & 8) {
                    XLWriteU8Array(s_, name.data(), count);
                    XLWriteAttributeId(s_, 0x25);
                } else {
                    XLWriteR32Pair(s_, in_.r32(), in_.r32());
                    XLWriteAttributeId(s_, 0x2F);
                    XLWriteU8(s_, 0);
                    XLWriteAttributeId(s_, 0x30);
                }
                XLWriteOperator(s_, 0x43);
            }
            open_.push_back(kPage);
            return;
        case 3:
            if (isOpen(kImage))
                return;
            // a modulo 3 picks the image variant. The third variant takes 32-bit values where the
            // other two take 16-bit ones.
            if (a % 3 == 0)
                XLOpImageBegin1(s_, a, b, in_.u16(), in_.u16(), in_.u16(), in_.u16());
            else if (a % 3 == 1)
                XLOpImageBegin2(s_, a, b, in_.u16(), in_.u16(), in_.u16(), in_.u16());
            else
                XLOpImageBegin3(s_, a, b, in_.u32(), in_.u32(), in_.u16(), in_.u16());
            open_.push_back(kImage);
            return;
        case 4:
            if (isOpen(kPattern))
                return;
            // a's low bit picks the 16-bit or the 32-bit pattern form.
            if (a & 1)
                XLOpRasterPatternBeginU16(s_, a, b, in_.u16(), in_.u16(), in_.u16(), in_.u16(),
                                          in_.s16(), b);
            else
                XLOpRasterPatternBeginU32(s_, a, b, in_.u32(), in_.u32(), in_.u32(), in_.u32(),
                                          in_.s16());
            open_.push_back(kPattern);
            return;
        case 5:
            if (isOpen(kScan))
                return;
            XLOpScanBegin(s_);
            open_.push_back(kScan);
            return;
        case 6:
            if (isOpen(kFontHeader))
                return;
            XLOpFontHeaderBegin(s_, name.data(), count, a);
            open_.push_back(kFontHeader);
            return;
        case 7:
            if (isOpen(kCharacters))
                return;
            XLOpCharsBegin(s_, name.data(), count);
            open_.push_back(kCharacters);
            return;
        default:
            if (isOpen(kStream))
                return;
            XLOpStreamBegin(s_, name.data(), count);
            open_.push_back(kStream);
            return;
        }
    }

    // With nothing open this returns before reading any input. Otherwise it reads one byte even
    // for brackets that ignore it, and a page end uses it both to choose a form and as an
    // argument.
    void end() {
        if (open_.empty())
            return;
        const uint8_t a = in_.u8();
        switch (open_.back()) {
        case kSession:
            XLOpSessionEnd(s_);
            break;
        case kDataSource:
            XLOpDataSourceClose(s_);
            break;
        case kPage:
            switch (a % 4) {
            case 0:
                XLOpPageEnd1(s_);
                break;
            case 1:
                XLOpPageEnd2(s_, in_.u16());
                break;
            case 2:
                XLOpPageEnd3(s_, in_.u16(), a);
                break;
            default:
                XLOpPageEnd4(s_, a);
            }
            break;
        case kImage:
            XLOpImageEnd(s_);
            break;
        case kPattern:
            XLOpRasterPatternEnd(s_);
            break;
        case kScan:
            XLOpScanEnd(s_);
            break;
        case kFontHeader:
            XLOpFontHeaderEnd(s_);
            break;
        case kCharacters:
            XLOpCharsEnd(s_);
            break;
        default:
            XLOpStreamEnd(s_);
        }
        // Popping only after the closing operator is written keeps open_ in step with the nesting
        // on the stream.
        open_.pop_back();
    }

    // Operators that read data, each where its bracket lets it stand.
    void read() {
        // a picks the variant and is also passed on as an argument; the next byte, modulo 6, picks
        // the group.
        const uint8_t a = in_.u8();
        switch (in_.u8() % 6) {
        case 0:
            // Each group writes only while its bracket is innermost. Otherwise it reads nothing
            // further and writes nothing.
            if (inside(kFontHeader)) {
                // a is both the length of the block and the count given to the header read, so the
                // data that follows matches it: 0 to 255 bytes.
                const std::vector<uint8_t> block = in_.bytes(a);
                XLOpFontHeaderRead(s_, a);
                data(block);
            }
            return;
        case 1:
            if (inside(kCharacters)) {
                // The block is taken from the input before the operator's other arguments, and its
                // actual size, zero-filled at the end of input, is the length passed on.
                const std::vector<uint8_t> block = in_.bytes(dataSize());
                XLOpCharRead(s_, in_.u16(), static_cast<uint32_t>(block.size()));
                data(block);
            }
            return;
        case 2:
            if (inside(kImage) || inside(kPattern)) {
                const std::vector<uint8_t> block = in_.bytes(dataSize());
                // Image and pattern cannot both be innermost, so this picks the pattern reads
                // exactly when a pattern is on top.
                if (inside(kPattern))
                    (a & 1) ? XLOpRasterPatternRead1(s_, in_.u16(), in_.u16(), a)
                            : XLOpRasterPatternRead2(s_, in_.u32(), in_.u32(), a);
                else if (a % 3 == 0)
                    XLOpImageRead1(s_, in_.u16(), in_.u16(), a);
                else if (a % 3 == 1)
                    XLOpImageRead2(s_, in_.u32(), in_.u32(), a);
                else
                    XLOpImageRead3(s_, in_.u32(), in_.u32(), a, in_.u8());
                data(block);
            }
            return;
        case 3:
            if (inside(kStream)) {
                const std::vector<uint8_t> block = in_.bytes(dataSize());
                XLOpStreamRead(s_, in_.u32());
                data(block);
            }
            return;
        case 4:
            if (inside(kScan)) {
                // One line with its values, or the header and the caller's own values.
                const uint16_t pairs = in_.u8() % 40;
                const std::vector<uint16_t> values = in_.words<uint16_t>(2u * pairs);
                // Bit 0 of a writes the whole line in one call; otherwise the header goes first
                // and the values follow raw, in the byte order bit 1 picks.
                if (a & 1) {
                    XLScanLineWrite(s_, in_.u16(), in_.u16(), values.data(), pairs);
                } else {
                    XLScanLineHeaderWrite(s_, in_.u16(), in_.u16(), pairs);
                    if (a & 2)
                        XLWriteRawU16ArrayLE(s_, values.data(), 2 * pairs);
                    else
                        XLWriteRawU16ArrayBE(s_, values.data(), 2 * pairs);
                }
            }
            return;
        default: {
            // Point lists: small points of 2 bytes, wide points of 4.
            const uint16_t points = in_.u8();
            const bool wide = a & 1;
            const std::vector<uint16_t> words = in_.words<uint16_t>(points * (wide ? 2u : 1u));
            // The type passed with the count goes with the width chosen above, so the count and
            // the words written after it agree.
            const uint8_t type = wide ? 3 : 1;
            // Bits 1 and 2 of a pick the path operator, and bit 4 picks the byte order of the
            // embedded points.
            switch (a >> 1 & 3) {
            case 0:
                XLOpLineRelativeToPath1(s_, points, type);
                break;
            case 1:
                XLOpLineToPath1(s_, points, type);
                break;
            case 2:
                XLOpBezierRelativeToPath1(s_, points, type);
                break;
            default:
                XLOpBezierToPath1(s_, points, type);
            }
            if (a & 16)
                XLWriteEmbeddedU16LE(s_, words.data(), static_cast<int32_t>(words.size()));
            else
                XLWriteEmbeddedU16BE(s_, words.data(), static_cast<int32_t>(words.size()));
            return;
        }
        }
    }

    void geometry() {
        const uint8_t a = in_.u8();
        // a modulo 12 picks the operator. All arguments come straight from the input, so reals may
        // be NaN or infinite and signed values may be negative.
        switch (a % 12) {
        case 0:
            XLOpArcToPathS16(s_, in_.s16(), in_.s16(), in_.s16(), in_.s16(), in_.s16(), in_.s16(),
                             in_.s16(), in_.s16(), in_.u8());
            break;
        case 1:
            XLOpArcToPathU16(s_, in_.u16(), in_.u16(), in_.u16(), in_.u16(), in_.u16(), in_.u16(),
                             in_.u16(), in_.u16(), in_.u8());
            break;
        case 2:
            XLOpArcToPathS32(s_, in_.s32(), in_.s32(), in_.s32(), in_.s32(), in_.s32(), in_.s32(),
                             in_.s32(), in_.s32(), in_.u8());
            break;
        case 3:
            XLOpArcToPathR32(s_, in_.r32(), in_.r32(), in_.r32(), in_.r32(), in_.r32(), in_.r32(),
                             in_.r32(), in_.r32(), in_.u8());
            break;
        case 4:
            XLOpRoundRectangleDrawS32(s_, in_.s32(), in_.s32(), in_.s32(), in_.s32(), in_.u32(),
                                      in_.u32());
            break;
        case 5:
            XLOpRoundRectangleToPathS32(s_, in_.s32(), in_.s32(), in_.s32(), in_.s32(), in_.s32(),
                                        in_.s32());
            break;
        case 6:
            XLOpBezierToPath5(s_, in_.r32(), in_.r32(), in_.r32(), in_.r32(), in_.r32(), in_.r32());
            break;
        case 7:
            XLOpLineToPath2(s_, in_.s16(), in_.s16());
            break;
        case 8:
            XLOpEllipseToPathU16(s_, in_.u16(), in_.u16(), in_.u16(), in_.u16());
            break;
        case 9:
            XLOpClipRectangleSetR32(s_, in_.r32(), in_.r32(), in_.r32(), in_.r32(), in_.u8());
            break;
        case 10:
            XLOpCursorSet1(s_, in_.u8(), in_.r32(), in_.r32());
            break;
        default:
            XLOpOperator7E(s_, in_.s16(), in_.s16());
        }
    }

    void text() {
        const uint8_t a = in_.u8();
        // Both code arrays have the same length, 0 to 49. Both are read whatever the case, so the
        // input taken does not depend on which operator follows.
        const size_t length = in_.u8() % 50;
        const std::vector<uint8_t> codes = in_.bytes(length);
        const std::vector<uint16_t> wideCodes = in_.words<uint16_t>(length);
        // The x and y counts are drawn apart from the code length, so n, nx and ny may disagree.
        // For example, 5 codes may come with 12 advances and no y values.
        std::vector<int16_t> x = in_.words<int16_t>(in_.u8() % 50);
        std::vector<int16_t> y = in_.words<int16_t>(in_.u8() % 50);
        // With bit 7 set, each advance is masked to 0 to 255.
        if (a & 0x80) // advances that fit a byte
            for (int16_t& advance : x)
                advance = static_cast<int16_t>(advance & 0xFF);
        const auto n = static_cast<int32_t>(length);
        const auto nx = static_cast<int32_t>(x.size());
        const auto ny = static_cast<int32_t>(y.size());
        // Cases 0, 1, 2 and 6 send byte codes and the others 16-bit codes. Only cases 2 and 5 also
        // send y values.
        switch (a % 8) {
        case 0:
            XLOpTextDraw1(s_, codes.data(), n, x.data(), nx);
            break;
        case 1:
            XLOpTextToPath2(s_, codes.data(), n, x.data(), nx);
            break;
        case 2:
            XLOpTextDraw3(s_, codes.data(), n, x.data(), nx, y.data(), ny);
            break;
        case 3:
            XLOpTextToPath4(s_, wideCodes.data(), n, x.data(), nx);
            break;
        case 4:
            XLOpTextDraw5(s_, wideCodes.data(), n, x.data(), nx);
            break;
        case 5:
            XLOpTextToPath6(s_, wideCodes.data(), n, x.data(), nx, y.data(), ny);
            break;
        case 6:
            XLOpTextDraw7(s_, codes.data(), n);
            break;
        default:
            XLOpTextToPath8(s_, wideCodes.data(), n);
        }
    }

    void state() {
        const uint8_t a = in_.u8();
        // 0 to 19 bytes, 0 to 19 dash words and six reals are read before the case is chosen,
        // whichever case uses them.
        const std::vector<uint8_t> bytes = in_.bytes(in_.u8() % 20);
        const std::vector<uint16_t> dashes = in_.words<uint16_t>(in_.u8() % 20);
        const auto count = static_cast<int32_t>(bytes.size());
        float reals[6];
        for (float& real : reals)
            real = in_.r32();
        // a modulo 14 picks the state operator; a few cases take further values from the input
        // after the shared ones.
        switch (a % 14) {
        case 0:
            XLOpBrushSourceSet1(s_, reals[0]);
            break;
        case 1:
            XLOpPenSourceSet5(s_, in_.s16());
            break;
        case 2:
            XLOpBrushSourceSet5(s_, in_.u16(), in_.u16(), in_.s16());
            break;
        case 3:
            XLOpPenSourceSet7(s_, reals[0], reals[1], reals[2]);
            break;
        case 4:
            XLOpBrushSourceSet7(s_, in_.u8(), in_.u8(), in_.u8());
            break;
        case 5:
            XLOpPenSourceSet3(s_, in_.u8(), bytes.data(), count);
            break;
        case 6:
            (a & 0x80) ? XLOpBrushSourceSet3(s_) : XLOpPenSourceSet4(s_);
            break;
        case 7:
            XLOpColorSpaceSet2(s_, in_.u8(), in_.u8(), bytes.data(), count);
            break;
        case 8:
            XLOpColorSpaceSet3(s_, in_.u8(), reals, reals, reals, reals);
            break;
        case 9:
            XLOpColorSpaceSet4(s_, in_.u8(), reals[0], reals[1], reals[2], reals[3], reals[4],
                               reals[5]);
            break;
        case 10:
            XLOpLineDashSet2(s_, dashes.data(), static_cast<int32_t>(dashes.size()), in_.u16());
            break;
        case 11:
            XLOpCharShearSetS16(s_, in_.s16(), in_.s16());
            break;
        case 12:
            XLOpFontSet(s_, bytes.data(), count, reals[0], in_.u16());
            break;
        default: {
            // The halftone method, with the matrix cells now and then.
            const uint16_t width = in_.u8() % 20, height = in_.u8() % 20;
            XLOpHalftoneMethodSet2(s_, width, height, in_.u8(), in_.u8());
            if (a & 0x80)
                data(in_.bytes(static_cast<size_t>(width) * height));
        }
        }
    }

    void vendor() {
        const uint8_t a = in_.u8();
        // a modulo 6 picks the vendor operator.
        switch (a % 6) {
        case 0:
            XLOpVendor2002(s_, in_.u8());
            break;
        case 1:
            XLOpVendor2001(s_, in_.u8(), in_.u8());
            break;
        case 2:
            XLOpVendor1001(s_, in_.u8(), in_.u16());
            break;
        case 3:
            XLOpVendor1002(s_, in_.u8(), in_.u16());
            break;
        case 4: {
            // The block's own size is the length handed to the operator, up to 65535 bytes through
            // dataSize.
            const std::vector<uint8_t> block = in_.bytes(dataSize());
            XLOpVendor1003(s_, in_.u8(), in_.u16(), static_cast<uint32_t>(block.size()),
                           block.data());
            break;
        }
        default:
            // Indexes past the table are refused.
            XLOpVendorByTable(s_, in_.u8() % 32, in_.u16(), in_.u16(), in_.u16(), in_.u16(),
                              in_.u32(), in_.u8(), in_.r32(), in_.r32(), in_.u16());
        }
    }

    void batch() {
        if (isOpen(kScan))
            return; // a batch brackets its lines itself
        const uint8_t a = in_.u8();
        switch (a % 4) {
        case 0: {
            // A fresh array of exactly its capacity; below 10, batching is off and the other
            // words keep whatever they held.
            const uint16_t capacity = in_.u16() % 2000;
            // The array is never shorter than kXLScanBatchHeaderWords, even for capacities below
            // it. For example, capacity 3 still gets an array that long.
            batch_.assign(std::max<uint16_t>(capacity, kXLScanBatchHeaderWords), 0);
            // Every word is filled from the input, so any word the reset leaves alone holds input
            // data rather than zero.
            for (uint16_t& word : batch_)
                word = in_.u16();
            XLScanBatchReset(s_, batch_.data(), capacity);
            return;
        }
        case 1:
            // Flush and add run only after some reset has filled batch_. It persists across
            // actions, so adds accumulate in the same array until the next reset.
            if (!batch_.empty())
                XLScanBatchFlush(s_, batch_.data());
            return;
        default:
            if (!batch_.empty()) {
                // 0 to 63 pairs, with two words read for each.
                const uint16_t pairs = in_.u8() % 64;
                const std::vector<uint16_t> values = in_.words<uint16_t>(2u * pairs);
                XLScanBatchAdd(s_, in_.u16(), in_.u16(), values.data(), pairs, batch_.data());
            }
        }
    }

    // What a caller may do that the reader does not take as a job: loose values, refused
    // codes and counts.
    void loose() {
        // big is 64 KiB of zeros, so the large counts below point at real memory. wide and
        // signedWide hold four elements each, and the counts modulo 5 reach 0 to 4.
        static const uint8_t big[65536] = {};
        static const uint32_t wide[4] = {1, 2, 3, 4};
        static const int32_t signedWide[4] = {-1, -2, -3, -4};
        const uint8_t a = in_.u8();
        switch (a % 8) {
        case 0:
            XLWriteU8Pair(s_, in_.u8(), in_.u8());
            XLWriteU8Box(s_, in_.u8(), in_.u8(), in_.u8(), in_.u8());
            // Loose values, arbitrary operator codes and attribute ids clear readable_, so the
            // reader is not run on such a job.
            readable_ = false;
            break;
        case 1:
            XLWriteU32Array(s_, wide, in_.u8() % 5);
            XLWriteS32Array(s_, signedWide, in_.u8() % 5);
            XLWriteEmbeddedU32LE(s_, wide, in_.u8() % 5);
            XLWriteEmbeddedR32BE(s_, reinterpret_cast<const float*>(wide), in_.u8() % 5);
            readable_ = false;
            break;
        case 2:
            XLWriteOperator(s_, in_.u16());
            readable_ = false;
            break;
        case 3:
            XLWriteAttributeId(s_, in_.u16());
            readable_ = false;
            break;
        case 4:
            // Counts no 16-bit count can say: refused before a single element is read.
            XLWriteU8Array(s_, big, 65536 + in_.u8());
            break;
        case 5:
            // The count runs from -1 to -256. This case and the one above leave readable_ set,
            // since neither is meant to write a byte.
            XLWriteRawBytes(s_, big, -1 - in_.u8());
            break;
        case 6:
            // A pass-through block, as the driver writes it straight to its output.
            if (open_.empty() || inside(kSession) || inside(kDataSource) || inside(kPage)) {
                // 0 to 255 bytes, written after a marker byte and a 16-bit little-endian length.
                const std::vector<uint8_t> block = in_.bytes(in_.u8());
                XLWriteRawByte(s_, 0xBA);
                XLWriteRawU16LE(s_, static_cast<uint16_t>(block.size()));
                XLWriteRawBytes(s_, block.data(), static_cast<int32_t>(block.size()));
            }
            break;
        default:
            // A flush in the middle of a job delivers a partly filled buffer, so the sink's checks
            // also run on short deliveries.
            XLStreamFlush(s_);
        }
    }

    void action(uint8_t choice) {
        // choice modulo 10 picks one of nine action groups, or a path paint for 9.
        switch (choice % 10) {
        case 0:
            begin();
            break;
        case 1:
            end();
            break;
        case 2:
            read();
            break;
        case 3:
            geometry();
            break;
        case 4:
            text();
            break;
        case 5:
            state();
            break;
        case 6:
            vendor();
            break;
        case 7:
            batch();
            break;
        case 8:
            loose();
            break;
        default:
            XLOpPathPaint(s_);
        }
    }

    GXLStream* s_;
    CheckingSink& sink_;
    Input& in_;
    // Open brackets in the order they were opened; the back is the innermost.
    std::vector<uint8_t> open_;
    // The caller's batch array. It stays empty until the first reset, and batch only touches it
    // while no scan bracket is open.
    std::vector<uint16_t> batch_;
    bool readable_ = true;
    // -1 until the stream first fails; an int64 keeps -1 apart from every 32-bit total.
    int64_t failedAt_ = -1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs over 65536 bytes are skipped, which bounds both the raw reads and the job.
    if (size > 1 << 16)
        return 0;
    // The test reader on outside bytes: an answer, within the input.
    (void)ReadXlStream(data, size);
    (void)ReadXlStream(data, size, XlReadOptions{false});

    Input in(data, size);
    const uint8_t sizeByte = in.u8();
    // For example, a first byte of 70 gives 4 + 6 = 10 bytes. A first byte of 200 followed by 0x10
    // 0x27, which is 10000, gives 4 + 1000 = 1004.
    const int32_t bufferSize = sizeByte < 200 ? 4 + sizeByte % 64 : 4 + in.u16() % 9000;
    CheckingSink sink;
    GXLStream* stream = XLStreamCreate(bufferSize, &sink, 0);
    check(stream != nullptr, "no stream");
    Job job(stream, sink, in);
    job.run();
    // Whether the stream is clean is taken before the final flush and destroy, which could still
    // set an error.
    const bool clean = stream->errorCode == 0;
    XLStreamFlush(stream);
    // The total returned by destroy must equal every byte the sink received, so the final flush
    // has to deliver whatever was still pending.
    const uint32_t total = XLStreamDestroy(stream);
    check(total == sink.bytes.size(), "total written differs from the bytes delivered");
    // Only a job with no error and no loose writes goes to the reader, which must then accept it
    // whole.
    if (clean && job.readable()) {
        const XlStreamContents read = ReadXlStream(sink.bytes);
        if (!read.ok) {
            std::fprintf(stderr, "fuzz_xl_stream: the reader refused a clean job: %s\n",
                         read.error.c_str());
            __builtin_trap();
        }
    }
    return 0;
}
