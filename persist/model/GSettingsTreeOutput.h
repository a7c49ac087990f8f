// The field writes of the settings-tree writer (persist/model/GSettingsTreeWriter.h). When the
// holder lies over memory in the plain binary kind and the stream given is its own and good,
// whole fields go straight into the buffer, and the seeks that fill in a composite's length
// move within it, without a virtual call and a stream sentry for each. The first write that
// the room left cannot take whole, or a seek outside what the writer wrote, moves the stream
// to where the writes reached and goes through the stream, as does everything after it: the
// bytes, positions, failures and stream state come out as the stream's own would.
//
// The stream is left where the writes reached by Release, by Stream, which hands the stream
// itself to a writer that needs it whole, and by the destructor.
#pragma once

#include <cstddef>
#include <cstdint>

class GOutputStreamHolderBase;
class KvCString;
class KvVirtualOutputStream;

class GSettingsTreeOutput {
public:
    GSettingsTreeOutput(KvVirtualOutputStream& stream, GOutputStreamHolderBase& holder);
    GSettingsTreeOutput(const GSettingsTreeOutput&) = delete;
    GSettingsTreeOutput& operator=(const GSettingsTreeOutput&) = delete;
    ~GSettingsTreeOutput();

    void Byte(uint8_t value);
    void UShort(uint16_t value);
    void ULong(uint32_t value);
    void Chars(const char* bytes, size_t n);
    // A text in the class library's binary form: its length, the length again, the bytes.
    void Text(const KvCString& text);

    // Whether every write so far went in whole (the stream is good).
    bool Good() const;
    // The write position in the holder's bytes; -1 (and the stream failed) when the holder
    // cannot tell.
    int64_t Position();
    // Moves the write position, as the holder's Seek does.
    void Seek(int64_t position);

    // The stream, standing where the writes reached; the writes after this go through it.
    KvVirtualOutputStream& Stream();
    // Leaves the stream where the writes reached.
    void Release();

private:
    // Whether n bytes fit from the write position; when they do not, the writes go on
    // through the stream from here.
    bool Room(size_t n);
    void Put(const void* bytes, size_t n);

    KvVirtualOutputStream& stream_;
    GOutputStreamHolderBase& holder_;
    // The room in memory while the writes go there, and the furthest they reached.
    char* start_ = nullptr;
    char* next_ = nullptr;
    char* reached_ = nullptr;
    char* end_ = nullptr;
    int64_t base_ = 0;
    bool memory_ = false;
};
