// The XL stream: one record that collects the bytes of an XL job in a fixed buffer and hands
// each full buffer to a sink that its owner supplies. Every writer of the XL library
// (XLWriters.h, XLOperators.h, XLVendorOperators.h, XLScanLines.h) puts its items through
// this record and reports trouble only in the record's error fields.
//
// A stream is clean (error code 0: every write is performed) or failed (every write is
// dropped, item by item; a flush still reaches the sink). Nothing makes a failed stream clean
// again. The owner flushes after the last write of each unit it wants delivered: destroying
// a stream does not flush.
#pragma once

#include <cstdint>

struct GXLStream;

// Receives the used bytes of the buffer on every flush, also when there are none. The stream
// empties its buffer after the call; a sink may do so itself as well.
class GXLStreamSink {
public:
    virtual void Write(GXLStream* stream, uint32_t userWord, const uint8_t* buffer,
                       int32_t byteCount) = 0;

protected:
    ~GXLStreamSink() = default;
};

struct GXLStream {
    uint8_t* buffer;        // allocated by create, freed by destroy
    int32_t size;           // capacity in bytes
    int32_t bytesFree;      // room left
    uint8_t* writePosition; // always buffer + (size - bytesFree)
    uint8_t* end;           // buffer + size
    uint32_t totalWritten;  // every byte put into the buffer since create
    int16_t errorCode;      // 0, or the last error recorded
    int16_t errorCount;     // errors recorded since create
    GXLStreamSink* sink;    // never null in a created stream
    uint32_t userWord;      // handed back to the sink on every call
};

// Error codes. Codes -1, -6 and -7 have texts but nothing records them: a failing sink keeps
// its own account.
constexpr int16_t kXLNoError = 0;
constexpr int16_t kXLErrorInitialization = -1;
constexpr int16_t kXLErrorOperatorUndefined = -2;
constexpr int16_t kXLErrorAttributeUndefined = -3;
constexpr int16_t kXLErrorOutOfMemory = -4;
constexpr int16_t kXLErrorZeroBufferSize = -5;
constexpr int16_t kXLErrorBufferOverflow = -6;
constexpr int16_t kXLErrorFlushFailed = -7;
constexpr int16_t kXLErrorNoSink = -8;
// An array of more than 65,535 elements, a negative element count, or embedded data longer
// than a data length can say: nothing of the value is written and the stream fails, so that
// no count is ever written wrapped.
constexpr int16_t kXLErrorCountOutOfRange = -9;

// The largest single item is 4 bytes: a smaller buffer could not take it.
constexpr int32_t kXLSmallestBufferSize = 4;

// The library's identification; no operation writes it.
extern const char kXLLibraryIdentification[];

// A new clean stream with an empty buffer of `bufferSize` bytes, or null when the sink is
// null, the size is below 4 or the memory cannot be had.
GXLStream* XLStreamCreate(int32_t bufferSize, GXLStreamSink* sink, uint32_t userWord);
// Frees the buffer and the record without flushing; answers the total written, the bytes
// still buffered (and lost) included. A null stream answers 0.
uint32_t XLStreamDestroy(GXLStream* stream);
// Hands the used bytes to the sink (even none, even on a failed stream), then empties the
// buffer.
void XLStreamFlush(GXLStream* stream);
// The text of an error code; codes without one share the "undefined" text.
const char* XLErrorText(int16_t errorCode);
// The header line: ") Tarn-VQL XL;<major>;<minor>;Comment<comment bytes>" and a line feed.
void XLWriteStreamHeader(GXLStream* stream, uint16_t major, uint16_t minor, const char* comment,
                         int32_t commentLength);
// The bytes before the terminator, at most 65,535.
uint16_t XLStringLength(const char* text);

// Records an error: the code replaces the last one and the count grows (it stops at the
// largest 16-bit value). Used by the writers of the library.
void XLRecordError(GXLStream* stream, int16_t errorCode);
