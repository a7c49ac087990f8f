/*
 * Provides the base state word shared by both stream interfaces, and the allocating extraction
 * operators. Each operator heap-allocates one value of the pointed-to type and fills it through
 * the stream's own virtual read overload for that type.
 */
#include "kv/KvVirtualStream.h"

bool KvStreamState::eof() const { return (state_ & kEof) != 0; }
bool KvStreamState::fail() const { return (state_ & kFail) != 0; }
bool KvStreamState::bad() const { return (state_ & kBad) != 0; }
// Good only when no bit is set, so end of stream alone already makes it false.
bool KvStreamState::good() const { return state_ == 0; }
int KvStreamState::rdstate() const { return state_; }
// With no argument this empties the word; setstate ORs bits in through here.
void KvStreamState::clear(int state) { state_ = state; }

namespace {

template <typename T>
KvVirtualInputStream& extract(KvVirtualInputStream& stream, T*& value) {
    // Value-initialised, so the value is zero if the read stores nothing; the pointer that was
    // passed in is overwritten and its old target is not deleted.
    value = new T();
    // The stream's state is not checked afterwards: the new value is handed back even when the
    // read fails.
    stream.read(*value);
    return stream;
}

} // namespace

KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, char*& value) {
    return extract(stream, value);
}
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, unsigned char*& value) {
    return extract(stream, value);
}
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, short*& value) {
    return extract(stream, value);
}
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, unsigned short*& value) {
    return extract(stream, value);
}
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, int*& value) {
    return extract(stream, value);
}
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, unsigned int*& value) {
    return extract(stream, value);
}
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, float*& value) {
    return extract(stream, value);
}
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, double*& value) {
    return extract(stream, value);
}
