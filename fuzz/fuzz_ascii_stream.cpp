// The text reader over outside data: it ends, and no read writes outside what it
// fills. Any bytes written as a string and as characters read back unchanged.
#include "fuzz/VirtualStreamReads.h"
#include "kv/KvAsciiStream.h"

#include <cstring>
#include <sstream>
#include <string>

namespace {

void roundTrip(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::stringstream buffer;
    KvAsciiOutputStream out(buffer);
    out.putString(text.data(), text.size());
    for (char c : text)
        out.write(c).writeCharNumber(c);
    KvAsciiInputStream in(buffer);
    std::string back(size + 1, '\0');
    in.getString(back.data(), back.size());
    if (!in.good() || std::memcmp(back.data(), text.data(), size) != 0 || back[size] != 0)
        __builtin_trap();
    for (char c : text) {
        char character = 0;
        char number = 0;
        in.read(character).getCharNumber(number);
        if (!in.good() || character != c || number != c)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    const fuzzreads::Split parts = fuzzreads::readThrough<KvAsciiInputStream>(input, size);
    roundTrip(parts.data, parts.dataSize);
    return 0;
}
