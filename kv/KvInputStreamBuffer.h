// The bytes of a virtual input stream as a stream buffer, for a reader that has looked at
// the first bytes of an item and now hands the whole item to a reader of another kind. The
// bytes given back come first, then the stream's, taken one at a time when they are
// wanted, so that the stream stands right after the last byte read through the buffer.
#pragma once

#include <streambuf>
#include <string>
#include <string_view>

class KvVirtualInputStream;

class KvInputStreamBuffer : public std::streambuf {
public:
    // The stream must outlive the buffer.
    KvInputStreamBuffer(KvVirtualInputStream& stream, std::string_view givenBack);

protected:
    int_type underflow() override;

private:
    KvVirtualInputStream& stream_;
    std::string givenBack_;
    size_t next_ = 0;
    char byte_ = 0;
};
