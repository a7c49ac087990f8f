// A sink that records every call it receives, and a stream on it for the XL tests.
#pragma once

#include "output/xl/stream/GXLStream.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using XlBytes = std::vector<uint8_t>;

class RecordingSink final : public GXLStreamSink {
public:
    struct Call {
        GXLStream* stream;
        uint32_t userWord;
        XlBytes bytes;
    };

    void Write(GXLStream* stream, uint32_t userWord, const uint8_t* buffer,
               int32_t byteCount) override {
        // The stream's own bookkeeping must say the same as the count it hands over.
        if (byteCount < 0 || byteCount > stream->size ||
            byteCount != stream->size - stream->bytesFree || buffer != stream->buffer)
            overrun = true;
        calls.push_back({stream, userWord, XlBytes(buffer, buffer + byteCount)});
        bytes.insert(bytes.end(), buffer, buffer + byteCount);
    }

    std::vector<Call> calls;
    XlBytes bytes; // everything delivered, in order
    bool overrun = false;
};

// A stream on a recording sink, destroyed with the object.
class XlTestStream {
public:
    explicit XlTestStream(int32_t bufferSize = 8192, uint32_t userWord = 0)
        : stream(XLStreamCreate(bufferSize, &sink, userWord)) {}
    ~XlTestStream() { XLStreamDestroy(stream); }
    XlTestStream(const XlTestStream&) = delete;
    XlTestStream& operator=(const XlTestStream&) = delete;

    // Flushes and answers everything the sink received.
    const XlBytes& delivered() {
        XLStreamFlush(stream);
        return sink.bytes;
    }

    RecordingSink sink;
    GXLStream* stream;
};

// What `write` puts into a fresh clean stream, flushed.
inline XlBytes XlWritten(const std::function<void(GXLStream*)>& write) {
    XlTestStream test;
    write(test.stream);
    return test.delivered();
}

// "E3 00 64" as bytes.
inline XlBytes XlHex(const std::string& text) {
    XlBytes bytes;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        bytes.push_back(
            static_cast<uint8_t>(std::strtoul(text.substr(at, 2).c_str(), nullptr, 16)));
        at += 2;
    }
    return bytes;
}

inline std::string XlHexText(const XlBytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}
