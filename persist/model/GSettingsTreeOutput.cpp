/*
 * Writes the fields of the settings-tree stream straight into room that the holder offers ahead in
 * memory, falling back to the stream once a write does not fit. next_ is where writes stand, and
 * reached_ is the furthest byte written. Seek moves next_ back inside the written bytes so the
 * writer can patch a composite's length and then return. Release reports reached_ to the holder as
 * data and seeks the stream to next_, and after that every write goes through the stream.
 */
#include "persist/model/GSettingsTreeOutput.h"

#include "kv/KvCString.h"
#include "kv/KvVirtualStream.h"
#include "persist/model/GStreamHolder.h"

#include <algorithm>
#include <cstring>

GSettingsTreeOutput::GSettingsTreeOutput(KvVirtualOutputStream& stream,
                                         GOutputStreamHolderBase& holder)
    : stream_(stream), holder_(holder) {
    size_t room = 0;
    if (holder_.Stream() != &stream_ || !stream_.good() || !holder_.RoomAhead(start_, room))
        return;
    base_ = holder_.Position();
    if (base_ < 0)
        return;
    next_ = start_;
    reached_ = start_;
    end_ = start_ + room;
    memory_ = true;
}

GSettingsTreeOutput::~GSettingsTreeOutput() { Release(); }

void GSettingsTreeOutput::Release() {
    if (!memory_)
        return;
    memory_ = false;
    // The furthest write marks the end of the data; then back to where the writes stand.
    holder_.Produce(size_t(reached_ - start_));
    // A seek is needed only when a Seek left the writes standing behind the furthest byte written.
    if (next_ != reached_)
        holder_.Seek(base_ + (next_ - start_));
}

KvVirtualOutputStream& GSettingsTreeOutput::Stream() {
    Release();
    return stream_;
}

bool GSettingsTreeOutput::Room(size_t n) {
    if (memory_ && size_t(end_ - next_) >= n)
        return true;
    Release();
    return false;
}

void GSettingsTreeOutput::Put(const void* bytes, size_t n) {
    if (n > 0)
        std::memcpy(next_, bytes, n);
    next_ += n;
    // Keeping the maximum means that rewriting a length field after a Seek does not cut off the
    // bytes already written beyond it.
    reached_ = std::max(reached_, next_);
}

void GSettingsTreeOutput::Byte(uint8_t value) {
    if (Room(sizeof value))
        Put(&value, sizeof value);
    else
        stream_.write(static_cast<unsigned char>(value));
}

void GSettingsTreeOutput::UShort(uint16_t value) {
    if (Room(sizeof value))
        Put(&value, sizeof value);
    else
        stream_.write(static_cast<unsigned short>(value));
}

void GSettingsTreeOutput::ULong(uint32_t value) {
    if (Room(sizeof value))
        Put(&value, sizeof value);
    else
        stream_.writeULong(value);
}

void GSettingsTreeOutput::Chars(const char* bytes, size_t n) {
    if (Room(n))
        Put(bytes, n);
    else
        stream_.writeChars(bytes, n);
}

void GSettingsTreeOutput::Text(const KvCString& text) {
    const uint32_t length = text.length();
    // Both lengths are written equal, as the reader expects. For example, a 5-byte text needs 13
    // bytes of room.
    if (Room(2 * sizeof length + length)) {
        Put(&length, sizeof length);
        Put(&length, sizeof length);
        Put(text.data(), length);
        return;
    }
    // Room has already released memory mode, so the library's own form continues at the released
    // position.
    text.storeToStream(stream_);
}

bool GSettingsTreeOutput::Good() const { return memory_ || stream_.good(); }

int64_t GSettingsTreeOutput::Position() {
    return memory_ ? base_ + (next_ - start_) : holder_.Position();
}

void GSettingsTreeOutput::Seek(int64_t position) {
    // For example, with base_ at 100 and 40 bytes reached, Seek(120) moves next_ 20 bytes into
    // memory. Seek(150) releases and seeks the holder instead, because it lies past reached_.
    if (memory_ && position >= base_ && position - base_ <= reached_ - start_) {
        next_ = start_ + (position - base_);
        return;
    }
    Release();
    holder_.Seek(position);
}
