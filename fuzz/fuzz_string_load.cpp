// Restoring strings from stored data of any of the three stream kinds never reads or
// writes outside a body, never lets a stored length size memory, and leaves a string
// that is unchanged or well formed.
#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvCString.h"
#include "kv/KvEndianStream.h"
#include "kv/KvError.h"
#include "kv/KvWString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace {

void ignoreErrors(const KvError&) {}

template <typename String>
void check(const String& s) {
    if (s.data()[s.length()] != 0 || s.length() > s.capacity())
        __builtin_trap();
}

template <typename String>
void loadAll(KvVirtualInputStream& in) {
    String s;
    for (int i = 0; i < 64 && s.loadFromStream(in); ++i)
        check(s);
    check(s);
}

std::unique_ptr<KvVirtualInputStream> open(uint8_t kind, std::streambuf* buffer) {
    switch (kind % 3) {
    case 0:
        return std::make_unique<KvAsciiInputStream>(buffer);
    case 1:
        return std::make_unique<KvBinaryInputStream>(buffer);
    default:
        return std::make_unique<KvEndianInputStream>(buffer);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const KvErrorHandler previous = KvSetErrorHandler(ignoreErrors);
    (void)previous;
    if (size < 1)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    {
        std::stringbuf buffer(bytes);
        auto in = open(data[0], &buffer);
        loadAll<KvCString>(*in);
    }
    {
        std::stringbuf buffer(bytes);
        auto in = open(data[0], &buffer);
        loadAll<KvWString>(*in);
    }
    return 0;
}
