/*
 * Serves one byte per underflow: given-back bytes first, then single reads from the virtual
 * stream, end of file once it fails.
 */
#include "kv/KvInputStreamBuffer.h"

#include "kv/KvVirtualStream.h"

KvInputStreamBuffer::KvInputStreamBuffer(KvVirtualInputStream& stream, std::string_view givenBack)
    : stream_(stream), givenBack_(givenBack) {}

KvInputStreamBuffer::int_type KvInputStreamBuffer::underflow() {
    if (next_ < givenBack_.size()) {
        byte_ = givenBack_[next_++];
    } else {
        if (!stream_.good())
            return traits_type::eof();
        stream_.readChars(&byte_, 1);
        if (!stream_.good())
            return traits_type::eof();
    }
    // A one-byte get area brings each later byte back here.
    setg(&byte_, &byte_, &byte_ + 1);
    return traits_type::to_int_type(byte_);
}
