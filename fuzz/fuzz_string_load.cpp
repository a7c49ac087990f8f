// Restoring strings from stored data of any of the three stream kinds never reads or
// writes outside a body, never lets a stored length size memory, and leaves a string
// that is unchanged or well formed.
#include "fuzz/RestoreFields.h"
#include "kv/KvCString.h"
#include "kv/KvWString.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const KvErrorHandler previous = KvSetErrorHandler(fuzzfields::ignoreErrors);
    (void)previous;
    if (size < 1)
        return 0;
    std::string bytes = fuzzfields::afterFirstByte(data, size);
    {
        std::stringbuf buffer(bytes);
        auto in = fuzzfields::openStream(data[0], &buffer);
        loadAll<KvCString>(*in);
    }
    {
        std::stringbuf buffer(bytes);
        auto in = fuzzfields::openStream(data[0], &buffer);
        loadAll<KvWString>(*in);
    }
    return 0;
}
