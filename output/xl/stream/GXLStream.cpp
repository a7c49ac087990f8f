/*
 * Creates, flushes and destroys the XL stream record, keeps its error fields and writes its header
 * line. Create allocates both the record and its buffer without throwing and answers null on any
 * failure. Writers advance the write position and shrink the free count. Flush hands the used
 * bytes to the sink, then resets both. Destroy frees without flushing, so the owner must flush
 * first.
 */
#include "output/xl/stream/GXLStream.h"

#include "output/xl/stream/XLWriters.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

const char kXLLibraryIdentification[] = "VQL XL Stream Creator Library.  Revision: 4.0 ";

GXLStream* XLStreamCreate(int32_t bufferSize, GXLStreamSink* sink, uint32_t userWord) {
    // A record on which create fails is never handed out, so its error fields would reach
    // nobody: a null answer is the whole report.
    if (sink == nullptr || bufferSize < kXLSmallestBufferSize)
        return nullptr;
    // The nothrow form makes a failed allocation yield null instead of throwing, which keeps
    // create's null-only report.
    auto* stream = new (std::nothrow) GXLStream{};
    if (stream == nullptr)
        return nullptr;
    stream->buffer = new (std::nothrow) uint8_t[static_cast<size_t>(bufferSize)];
    if (stream->buffer == nullptr) {
        // The record is freed when its buffer cannot be had, so a failed create leaves nothing
        // allocated.
        delete stream;
        return nullptr;
    }
    stream->size = bufferSize;
    stream->bytesFree = bufferSize;
    stream->writePosition = stream->buffer;
    stream->end = stream->buffer + bufferSize;
    stream->totalWritten = 0;
    stream->errorCode = kXLNoError;
    stream->errorCount = 0;
    stream->sink = sink;
    stream->userWord = userWord;
    return stream;
}

uint32_t XLStreamDestroy(GXLStream* stream) {
    if (stream == nullptr)
        return 0;
    const uint32_t total = stream->totalWritten;
    delete[] stream->buffer;
    delete stream;
    return total;
}

void XLStreamFlush(GXLStream* stream) {
    if (stream == nullptr || stream->sink == nullptr)
        return;
    // The used byte count is size minus bytesFree: with size 4096 and 4000 bytes free, the sink
    // gets 96 bytes. An empty buffer still calls the sink, with 0.
    stream->sink->Write(stream, stream->userWord, stream->buffer, stream->size - stream->bytesFree);
    // The reset happens after the sink returns, whether or not the sink emptied the buffer itself.
    stream->bytesFree = stream->size;
    stream->writePosition = stream->buffer;
}

const char* XLErrorText(int16_t errorCode) {
    switch (errorCode) {
    case kXLNoError:
        return "XL Library: No Errors Detected";
    case kXLErrorInitialization:
        return "XL Library: Initialization Failed";
    case kXLErrorOperatorUndefined:
        return "XL Library: Operator Number Undefined";
    case kXLErrorOutOfMemory:
        return "XL Library: Out of Memory";
    case kXLErrorZeroBufferSize:
        return "XL Library: A Stream Buffer Size of Zero Was Requested";
    case kXLErrorBufferOverflow:
        return "XL Library: Stream Output Buffer Overflowed";
    case kXLErrorFlushFailed:
        return "XL Library: Attempt to Flush Output Buffer Failed";
    default:
        return "XL Library: Number of Error Reported is Undefined";
    }
}

void XLRecordError(GXLStream* stream, int16_t errorCode) {
    stream->errorCode = errorCode;
    // The count stops at 32767, so it never wraps to a negative value.
    if (stream->errorCount < std::numeric_limits<int16_t>::max())
        ++stream->errorCount;
}

namespace {

void putText(GXLStream* stream, const char* text) {
    XLWriteRawBytes(stream, reinterpret_cast<const uint8_t*>(text), XLStringLength(text));
}

} // namespace

void XLWriteStreamHeader(GXLStream* stream, uint16_t major, uint16_t minor, const char* comment,
                         int32_t commentLength) {
    // 16 bytes hold ';', up to five digits of a 16-bit value and the terminator.
    char number[16];
    putText(stream, ") Tarn-VQL XL");
    std::snprintf(number, sizeof number, ";%u", static_cast<unsigned>(major));
    putText(stream, number);
    std::snprintf(number, sizeof number, ";%u", static_cast<unsigned>(minor));
    putText(stream, number);
    putText(stream, ";Comment");
    // A null comment or a length of 0 or less puts nothing between ";Comment" and the line feed.
    if (comment != nullptr && commentLength > 0)
        XLWriteRawBytes(stream, reinterpret_cast<const uint8_t*>(comment), commentLength);
    XLWriteRawByte(stream, 0x0A);
}

uint16_t XLStringLength(const char* text) {
    // strnlen stops at 65535, so the count always fits in 16 bits; a longer string is counted as
    // 65535 bytes.
    return text == nullptr ? 0 : static_cast<uint16_t>(strnlen(text, 65535));
}
