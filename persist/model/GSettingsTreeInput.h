// The field reads of the settings-tree reader (persist/model/GSettingsTreeReader.h). When the
// holder lies over memory in the plain binary kind and the stream given is its own, whole
// fields are taken straight from the bytes, without a virtual call and a stream sentry for
// each. The first read that the bytes left cannot answer whole (the input ends within it, a
// text whose two stored lengths differ) moves the stream to where the reads reached and is
// read through the stream, as are all reads after it: a read answers, consumes and fails
// exactly as the stream's own.
//
// The stream is left where the reads reached by Release, by Stream, which hands the stream
// itself to a reader that needs it whole, and by the destructor.
#pragma once

#include <cstddef>
#include <cstdint>

class GInputStreamHolderBase;
class KvCString;
class KvVirtualInputStream;

class GSettingsTreeInput {
public:
    GSettingsTreeInput(KvVirtualInputStream& stream, GInputStreamHolderBase& holder);
    GSettingsTreeInput(const GSettingsTreeInput&) = delete;
    GSettingsTreeInput& operator=(const GSettingsTreeInput&) = delete;
    ~GSettingsTreeInput();

    // Each is false, having read as far as the input went, when it ends too soon or the
    // stream failed before.
    bool Byte(uint8_t& value);
    bool UShort(uint16_t& value);
    bool ULong(uint32_t& value);
    // n bytes, which the caller's buffer holds.
    bool Bytes(void* to, size_t n);
    // A text of the class library's binary form: its length as 32 bits, then its bytes.
    bool Text(KvCString& text);

    // Whether no read failed.
    bool Good() const;
    // The read position in the holder's bytes; -1 (and the stream failed) when the holder
    // cannot tell.
    int64_t Position();
    // Drops bytes up to the position given, never back and never past the input.
    void SkipTo(int64_t position);

    // The stream, standing where the reads reached; the reads after this go through it.
    KvVirtualInputStream& Stream();
    // Leaves the stream where the reads reached.
    void Release();

private:
    // Whether the next n bytes are in memory; when they are not, the reads go on through
    // the stream from here.
    bool Ahead(size_t n);
    // Takes n bytes from memory, which Ahead found there.
    void Take(void* to, size_t n);
    // A field of fixed size: from memory when it is there whole, else through readStream,
    // which reads the stream's own kind of it (Stored).
    template <typename Stored, typename Field, typename ReadStream>
    bool Fixed(Field& value, ReadStream readStream);

    KvVirtualInputStream& stream_;
    GInputStreamHolderBase& holder_;
    // The bytes in memory, while the reads take them from there.
    const char* start_ = nullptr;
    const char* next_ = nullptr;
    const char* end_ = nullptr;
    int64_t base_ = 0;
    bool memory_ = false;
};
