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
#include <initializer_list>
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
    // The set as a resource, once per job (index 2: the standard set again, always); with
    // bare resources, the set's code without the resource's structure comments.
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

    // --- Document structure (GPSWriterJob.cpp) --------------------------------------------------
    // The header of the document, up to "%%EndSetup": the comments, the prolog with the
    // procedure sets, the set-up blocks and the two sets begun. The end-of-job byte 04 first
    // when asked for.
    DWORD WriteDocumentHeader(bool endOfJobByte);
    // "%%Page: n n" up to "%%EndPageSetup"; the page-device block when something changed.
    DWORD WritePageSetup();
    DWORD WritePageTrailer();
    // "%%Trailer" up to "%%EOF": the largest page as the bounding box, the resources
    // supplied, both sets ended (the last begun first), the page count.
    DWORD WriteTrailer(bool endOfJobByte);
    // The page-device request of the keys changed since the last one, in a fixed order.
    DWORD WritePageDevice(DWORD inPageSetup);
    DWORD WriteScreenAndRendering();
    DWORD WriteProcessColorModel();
    DWORD WriteSetupStringA();
    DWORD WriteSetupStringB();

    // --- Job settings (GPSWriterJob.cpp) ------------------------------------------------------
    // Back to the settings of a job that has set nothing.
    void ResetJobSettings();
    // Control bytes of the name become blanks: the title is one comment line.
    void SetTitle(const KvCString& title);
    const KvCString& GetTitle() const { return title_; }
    // A page-device key counts as changed at its first setting in a job and later only when
    // its value changes.
    void SetDeferredMediaSelection(LONG on);
    void SetResolution(SHORT x, SHORT y);
    void SetPreRenderingEnhance(WORD value);
    // Stored smaller value first, except larger first for a landscape orientation (1 or 3)
    // with the rotation flag clear.
    void SetPageSize(SHORT width, SHORT height);
    // A different orientation marks the page size changed.
    void SetOrientation(BYTE orientation);
    void SetRotationFlag(LONG on) { rotationFlag_ = on; }
    void SetMediaType(const KvCString& name);
    void SetManualFeed(LONG on);
    // Positions 254 and 255 are stored but never written.
    void SetMediaPosition(WORD position);
    // Marked as changed; no key of the page device carries it.
    void SetOutputBin(WORD bin, WORD kind);
    // Values below 1 are ignored.
    void SetNumCopies(SHORT copies);
    void SetCollate(LONG on);
    void SetDuplex(WORD mode);
    void SetTumbleInverse() { tumbleInverse_ = 1; }
    void SetPostRenderingEnhance(WORD value);
    void SetSkimtone(WORD value);
    void SetExtendedPrintArea(LONG on);
    // Requests the level check once; the error handler along with it when asked.
    void SetLevelCheck(bool errorHandler);
    void SetScreen(bool use);
    void SetScreenAngle(WORD tenths) { screenAngle_ = tenths; }
    void SetScreenFrequency(WORD tenths) { screenFrequency_ = tenths; }
    void SetProcessColour(bool cmyk) { processColour_ = cmyk ? 1 : 0; }
    void SetSetupStringA(const KvCString& text) { setupA_ = text; }
    void SetSetupStringB(const KvCString& text) { setupB_ = text; }
    void SetMirror(bool on) { mirror_ = on ? 1 : 0; }
    void SetNegative(bool on) { negative_ = on ? 1 : 0; }
    // The page's colour-adjustment lines, six at most, written in each page set-up.
    void SetPageSetupLine(size_t index, const KvCString& text);
    bool IsPageDeviceDirty() const { return pageDeviceDirty_ != 0; }
    BYTE GetOrientation() const { return orientation_; }
    bool GetRotationFlag() const { return rotationFlag_ != 0; }
    bool GetMirror() const { return mirror_ != 0; }
    // The page size as stored, in points.
    SHORT GetPageWidth() const { return pageSize_[0]; }
    SHORT GetPageHeight() const { return pageSize_[1]; }
    LONG GetPageNumber() const { return pageNumber_; }

    // --- Job fields ----------------------------------------------------------------------------
    void SetBinaryProtocol(bool on) { binaryProtocol_ = on ? 1 : 0; }
    // Raw jobs: the application writes the document's structure, the writer none of it.
    void SetBareResources(bool on) { bareResources_ = on ? 1 : 0; }
    bool GetBinaryProtocol() const { return binaryProtocol_ != 0; }
    void SetAscii85(bool on) { ascii85_ = on ? 1 : 0; }
    bool GetAscii85() const { return ascii85_ != 0; }
    DWORD GetHexColumn() const { return hexColumn_; }
    void SetHexColumn(DWORD column) { hexColumn_ = column; }
    DWORD GetBufferFill() const { return fill_; }
    GPSWriterSink* GetSink() const { return sink_; }

    // The page-device keys in the order the block writes them.
    enum PageDeviceKey : uint32_t {
        kDeferredMediaSelection,
        kHWResolution,
        kPreRenderingEnhance,
        kPageSize,
        kMediaType,
        kManualFeed,
        kMediaPosition,
        kOutputBin,
        kNumCopies,
        kCollate,
        kDuplex,
        kPostRenderingEnhance,
        kSkimtone,
        kExtendedPrintArea,
    };

private:
    // Marks the key changed when it was never set in the job or its value differs.
    void Touch(PageDeviceKey key, bool differs);
    DWORD WriteDuplexText();
    DWORD WriteLines(std::initializer_list<const char*> lines);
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
    LONG bareResources_ = 0;
    LONG ascii85_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    DWORD fill_ = 0;
    GPSWriterSink* sink_;
    DWORD hexColumn_ = 0;
    LONG inImageData_ = 0;
    DWORD a85Count_ = 0;
    uint32_t a85Accumulator_ = 0;

    // The job's settings and the structure written so far.
    KvCString title_;
    LONG pageNumber_ = 0;
    SHORT maxPageWidth_ = 0;
    SHORT maxPageHeight_ = 0;
    DWORD pageDeviceKnown_ = 0;
    DWORD pageDeviceChanged_ = 0;
    LONG pageDeviceDirty_ = 0;
    LONG deferredMediaSelection_ = 0;
    SHORT resolution_[2] = {600, 600};
    WORD preRenderingEnhance_ = 0;
    SHORT pageSize_[2] = {612, 792};
    KvCString mediaType_;
    LONG manualFeed_ = 0;
    WORD mediaPosition_ = 0;
    WORD outputBin_[2] = {0, 0};
    SHORT numCopies_ = 1;
    LONG collate_ = 0;
    WORD duplex_ = 0;
    WORD postRenderingEnhance_ = 0;
    WORD skimtone_ = 0;
    LONG extendedPrintArea_ = 0;
    BYTE orientation_ = 0;
    LONG rotationFlag_ = 0;
    LONG tumbleInverse_ = 0;
    LONG levelCheck_ = 0;
    LONG errorHandler_ = 0;
    LONG screenPending_ = 0;
    LONG customScreen_ = 0;
    WORD screenFrequency_ = 1060;
    WORD screenAngle_ = 450;
    LONG processColour_ = 0;
    KvCString setupA_;
    KvCString setupB_;
    LONG mirror_ = 0;
    LONG negative_ = 0;
    std::array<KvCString, 6> pageSetupLines_;
};
