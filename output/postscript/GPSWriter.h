// The byte-level half of the PostScript output: every byte of a PostScript job passes
// through one writer, which keeps an 8,192-byte buffer, turns strings, numbers, operator
// names, hex and ASCII85 data into bytes and hands each full buffer to its sink.
//
// Two output styles coexist. The text style (document structure, font headers, set-up
// blocks) writes whole strings and numbers in "%d " form. The token style (page content)
// writes compact integers and reals, each followed by one blank, and operator names of one
// to four characters followed by a blank or a line end.
//
// Every operation answers a result code, 0 for success, and stops at the first step that
// failed: 4 a procedure-set index out of range, 5 no sink to take a full buffer, 6 a number
// that could not be formatted. A failed write of the sink is the sink's business.
#pragma once

#include "kv/KvCString.h"
#include "platform/kernel/WinTypes.h"

#include <array>
#include <cstdint>
#include <memory>

// Where the writer's buffer goes. The PostScript driver is its own sink.
class GPSWriterSink {
public:
    virtual DWORD GetSinkStatus() = 0;
    virtual void WriteToChannel(const uint8_t* data, DWORD count) = 0;

protected:
    ~GPSWriterSink() = default;
};

class GPSWriter {
public:
    static constexpr DWORD kOk = 0;
    static constexpr DWORD kBadProcSet = 4;
    static constexpr DWORD kNoSink = 5;
    static constexpr DWORD kFormatFailed = 6;

    static constexpr DWORD kBufferSize = 8192;
    // The procedure sets the writer knows; index kProcSetStandardAgain downloads the
    // standard set once more.
    static constexpr DWORD kProcSetStandard = 0;
    static constexpr DWORD kProcSetWin35 = 1;
    static constexpr DWORD kProcSetStandardAgain = 2;
    static constexpr DWORD kProcSetCount = 3;

    // An operator is a word of up to four characters, the first in the lowest byte.
    static constexpr uint32_t Op(const char (&name)[2]) { return uint8_t(name[0]); }
    static constexpr uint32_t Op(const char (&name)[3]) {
        return uint8_t(name[0]) | uint32_t(uint8_t(name[1])) << 8;
    }
    static constexpr uint32_t Op(const char (&name)[4]) {
        return uint8_t(name[0]) | uint32_t(uint8_t(name[1])) << 8 |
               uint32_t(uint8_t(name[2])) << 16;
    }
    static constexpr uint32_t Op(const char (&name)[5]) {
        return uint8_t(name[0]) | uint32_t(uint8_t(name[1])) << 8 |
               uint32_t(uint8_t(name[2])) << 16 | uint32_t(uint8_t(name[3])) << 24;
    }

    explicit GPSWriter(GPSWriterSink* sink);
    GPSWriter(const GPSWriter&) = delete;
    GPSWriter& operator=(const GPSWriter&) = delete;
    ~GPSWriter();

    // A restarted job: the job's fields back to their defaults; the buffer is kept.
    void Reset();

    // --- Buffer and bytes ----------------------------------------------------------------------
    // Hands the buffered bytes to the sink (kNoSink without one) and empties the buffer.
    DWORD Flush();
    // A zero-terminated string: flushed first when it does not fit the free space, then
    // copied whole; a string longer than the buffer goes through WriteBytes.
    DWORD WriteString(const char* text);
    DWORD WriteString(const KvCString& text);
    // Writes the string and lets go of it.
    DWORD WriteOwnedString(KvCString text);
    // Bytes as they are, the buffer flushed whenever it runs full.
    DWORD WriteBytes(const void* data, size_t count);
    DWORD WriteByte(uint8_t byte);
    // The binary protocol's form: the protocol's control bytes go out as 01 and the byte
    // XOR 0x40, and a quoted pair is never split across a flush.
    DWORD WriteQuotedBytes(const void* data, size_t count);
    // WriteQuotedBytes under the binary protocol, else WriteBytes.
    DWORD WriteDataBytes(const void* data, size_t count);

    // --- Text style ----------------------------------------------------------------------------
    // "%d " in the widths the callers hold.
    DWORD WriteInt(int32_t value);
    DWORD WriteInt(int16_t value);
    DWORD WriteInt(uint16_t value);
    // Sign character (blank or "-"), integer part, point and four fraction digits, blank:
    // " 1.5000 ", "-2 ". NaN and infinity are written as " 0 ".
    DWORD WriteFixedReal(float value);
    // Upper-case hex pairs, a line end after every 78 digits.
    DWORD WriteHexBlock(const void* data, size_t count);
    // The same, continuing at the column the last continued block left.
    DWORD WriteHexBlockContinued(const void* data, size_t count);
    // "<", the hex block, "> ".
    DWORD WriteHexString(const void* data, size_t count);
    // "<", four digits per value (most significant first, 19 values a line), "> ".
    DWORD WriteHexString16(const uint16_t* values, size_t count);

    // --- Token style ---------------------------------------------------------------------------
    DWORD PutInt(int32_t value);
    // The compact real: "1 ", "-.5000 ", ".2500 ", "2.5000 "; the fraction is truncated, and
    // NaN and infinity are written as "0 ".
    DWORD PutReal(float value);
    // The numbers in order, then the operator and a blank when op is not 0.
    DWORD PutIntOp(int32_t value, uint32_t op);
    DWORD PutRealOp(float value, uint32_t op);
    DWORD PutIntIntOp(int32_t a, int32_t b, uint32_t op);
    DWORD PutRealRealOp(float a, float b, uint32_t op);
    DWORD PutFourIntsOp(int32_t a, int32_t b, int32_t c, int32_t d, uint32_t op);
    // "[", each value as PutInt, "]", then the operator and a blank when op is not 0.
    DWORD PutIntArrayOp(const int32_t* values, size_t count, uint32_t op);
    // The operator and a line end; the empty operator 0 is a zero byte and a line end.
    DWORD PutOperator(uint32_t op);
    // The operator and a blank; nothing for 0.
    DWORD PutOperatorInline(uint32_t op);

    // --- Data blocks ---------------------------------------------------------------------------
    // Opens a data block: outside the binary protocol a line end and, when filtered, "<~"
    // (ASCII85) or "<" (hex).
    DWORD BeginData(uint32_t unused, BOOL filtered);
    // Data of the block: quoted under the binary protocol, else ASCII85 or hex pairs, with
    // no line break across calls.
    DWORD PutData(const void* data, size_t count);
    // Closes the block: under the binary protocol kind 1 ends it with the byte 0x80; ASCII85
    // writes its last partial group and "~>", hex ">"; then a line end.
    DWORD EndData(uint32_t kind, BOOL filtered);
    void SetDataLength(DWORD length) { dataLength_ = length; }
    DWORD GetDataLength() const { return dataLength_; }
    bool IsInImageData() const { return inImageData_ != 0; }

    // --- Procedure sets ------------------------------------------------------------------------
    // The set's name, "" and kBadProcSet for an index of 3 or more.
    DWORD GetProcSetName(DWORD index, KvCString& name) const;
    // The set as a resource, once per job (index 2: the standard set again, always).
    DWORD DownloadProcSet(DWORD index);
    // Downloads the set, then puts its dictionary on the dictionary stack once.
    DWORD BeginProcSet(DWORD index);
    // "end" for the set on top of the begin stack; nothing for any other.
    DWORD EndProcSet(DWORD index);
    bool IsProcSetDownloaded(DWORD index) const;
    bool IsProcSetBegun(DWORD index) const;

    // --- Fixed texts ---------------------------------------------------------------------------
    DWORD BeginBrushProc() { return WriteString("/brush { "); }
    DWORD CallBrushProc() { return WriteString(" brush "); }
    DWORD BeginPenProc() { return WriteString("/Pen { "); }
    DWORD CallPenProc() { return WriteString("Pen "); }
    DWORD EndProcDef() { return WriteString("} def "); }
    DWORD CommentDownloadChar(int32_t code);
    DWORD RemoveFont(const char* name);

    // --- Fonts and text ------------------------------------------------------------------------
    // A text at the current point: 8-bit characters as "<" hex ">" (charSize 1), 16-bit ones
    // in the 16-bit hex form (charSize 2); with advances and two or more characters shown
    // by XYS, XS or YS, else by SH; emboldened by the offset.
    DWORD ShowText(const void* chars, size_t count, int charSize, const int16_t* xAdvances,
                   const int16_t* yAdvances, int32_t boldOffset);
    // "[ " the four reals of the font matrix " 0 0 ] ", the rotation, the name and " DF ".
    DWORD DefineFont(const char* name, float m0, float m1, float m2, float m3, float rotation);
    // Opens the hex string of a glyph to be added to a composite font.
    DWORD BeginGlyph(int32_t comment, int32_t glyphId, const char* fontName);
    // Closes the glyph's hex string and adds the glyph to the font under the code.
    DWORD InsertGlyph(const char* fontName, int32_t glyphId, int32_t code, int32_t width);

    // --- Job fields ----------------------------------------------------------------------------
    void SetBinaryProtocol(bool on) { binaryProtocol_ = on ? 1 : 0; }
    bool GetBinaryProtocol() const { return binaryProtocol_ != 0; }
    void SetAscii85(bool on) { ascii85_ = on ? 1 : 0; }
    bool GetAscii85() const { return ascii85_ != 0; }
    DWORD GetHexColumn() const { return hexColumn_; }
    void SetHexColumn(DWORD column) { hexColumn_ = column; }
    DWORD GetBufferFill() const { return fill_; }
    GPSWriterSink* GetSink() const { return sink_; }

private:
    // Room for n more bytes: a flush when they do not fit (kNoSink without a sink).
    DWORD Reserve(size_t n);
    // Bytes known to fit the buffer after Reserve.
    void Put(const char* text, size_t n);
    DWORD PutChars(const char* text, size_t n);
    DWORD WriteOperatorChars(uint32_t op);
    DWORD WriteHexLines(const uint8_t* data, size_t count, DWORD& column);
    DWORD PutHexData(const uint8_t* data, size_t count);
    DWORD PutAscii85(const uint8_t* data, size_t count);
    DWORD WriteNumberError();

    DWORD downloaded_ = 0;
    DWORD begun_ = 0;
    std::array<DWORD, 32> beginStack_{};
    DWORD beginDepth_ = 0;
    DWORD dataLength_ = 0;
    LONG binaryProtocol_ = 0;
    LONG ascii85_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    DWORD fill_ = 0;
    GPSWriterSink* sink_;
    DWORD hexColumn_ = 0;
    LONG inImageData_ = 0;
    DWORD a85Count_ = 0;
    uint32_t a85Accumulator_ = 0;
};
