/*
 * Reads the fields of the settings-tree stream, taking them straight from the holder's memory
 * while whole fields remain there and otherwise through the stream. The constructor finds the
 * bytes ahead, and Ahead checks each read against what is left. The first read that does not fit
 * calls Release, which consumes the bytes taken so far so the stream stands at the same place, and
 * memory_ then stays false for good. Position maps memory reads onto holder positions through
 * base_.
 */
#include "persist/model/GSettingsTreeInput.h"

#include "kv/KvCString.h"
#include "kv/KvVirtualStream.h"
#include "persist/model/GStreamHolder.h"

#include <algorithm>
#include <cstring>

namespace {

// Texts of a settings tree are short; a longer one is read through the stream, whose
// limits then apply.
constexpr uint32_t kLongestMemoryText = 0xFFFF;

} // namespace

GSettingsTreeInput::GSettingsTreeInput(KvVirtualInputStream& stream, GInputStreamHolderBase& holder)
    : stream_(stream), holder_(holder) {
    size_t count = 0;
    // A stream that failed before keeps failing through its own reads.
    if (holder_.Stream() != &stream_ || !stream_.good() || !holder_.BytesAhead(start_, count))
        return;
    base_ = holder_.Position();
    // A negative position means the holder cannot tell where it is, so memory positions could not
    // be reported and the reads stay on the stream.
    if (base_ < 0)
        return;
    next_ = start_;
    end_ = start_ + count;
    memory_ = true;
}

GSettingsTreeInput::~GSettingsTreeInput() { Release(); }

void GSettingsTreeInput::Release() {
    if (!memory_)
        return;
    memory_ = false;
    // For example, after taking 12 bytes from memory, Consume(12) moves the holder past them, so
    // the stream resumes at the next field.
    holder_.Consume(size_t(next_ - start_));
}

KvVirtualInputStream& GSettingsTreeInput::Stream() {
    Release();
    return stream_;
}

bool GSettingsTreeInput::Ahead(size_t n) {
    if (memory_ && size_t(end_ - next_) >= n)
        return true;
    Release();
    return false;
}

void GSettingsTreeInput::Take(void* to, size_t n) {
    std::memcpy(to, next_, n);
    next_ += n;
}

template <typename Stored, typename Field, typename ReadStream>
bool GSettingsTreeInput::Fixed(Field& value, ReadStream readStream) {
    if (Ahead(sizeof value)) {
        Take(&value, sizeof value);
        return true;
    }
    // When the stream read fails, the caller's value is left as it was.
    Stored read = 0;
    readStream(read);
    if (!stream_.good())
        return false;
    value = read;
    return true;
}

bool GSettingsTreeInput::Byte(uint8_t& value) {
    return Fixed<unsigned char>(value, [this](unsigned char& read) { stream_.read(read); });
}

bool GSettingsTreeInput::UShort(uint16_t& value) {
    return Fixed<unsigned short>(value, [this](unsigned short& read) { stream_.read(read); });
}

bool GSettingsTreeInput::ULong(uint32_t& value) {
    return Fixed<ULONG>(value, [this](ULONG& read) { stream_.readULong(read); });
}

bool GSettingsTreeInput::Bytes(void* to, size_t n) {
    if (Ahead(n)) {
        // A request for zero bytes answers true without copying.
        if (n > 0)
            Take(to, n);
        return true;
    }
    stream_.readChars(static_cast<char*>(to), n);
    return stream_.good();
}

bool GSettingsTreeInput::Text(KvCString& text) {
    // The class library's binary form: the text's length, then the length of the bytes
    // stored and the bytes; the two lengths agree in every text written whole.
    uint32_t lengths[2] = {};
    if (Ahead(sizeof lengths)) {
        std::memcpy(lengths, next_, sizeof lengths);
        // The text is taken from memory only if both lengths are equal, at most 0xFFFF, and the
        // bytes fit after the 8-byte header. For example, lengths 5 and 5 with 13 bytes left take
        // the text and advance next_ by 13.
        if (lengths[0] == lengths[1] && lengths[0] <= kLongestMemoryText &&
            size_t(end_ - next_) - sizeof lengths >= lengths[0]) {
            text = KvCString(next_ + sizeof lengths, lengths[0]);
            next_ += sizeof lengths + lengths[0];
            return true;
        }
    }
    // next_ has not moved past the header, so loadFromStream reads the text from its first length.
    Release();
    return text.loadFromStream(stream_);
}

// Reads from memory cannot fail, so memory mode always counts as good.
bool GSettingsTreeInput::Good() const { return memory_ || stream_.good(); }

int64_t GSettingsTreeInput::Position() {
    return memory_ ? base_ + (next_ - start_) : holder_.Position();
}

void GSettingsTreeInput::SkipTo(int64_t position) {
    const int64_t at = Position();
    // A target behind the current position, or an unknown position, drops nothing.
    if (at < 0 || position <= at)
        return;
    if (Ahead(size_t(position - at))) {
        next_ += position - at;
        return;
    }
    char scratch[256];
    // Ahead has already released to the stream, so the rest is read in chunks of up to 256 bytes
    // until the stream fails. For example, 600 bytes are read as 256, 256 and 88.
    for (int64_t left = position - at; left > 0 && stream_.good();) {
        const size_t chunk = size_t(std::min<int64_t>(left, sizeof scratch));
        stream_.readChars(scratch, chunk);
        left -= int64_t(chunk);
    }
}
