// The endian-tagged reader over outside data: it ends, and no read writes outside the
// value it fills. Values written in either byte order read back unchanged.
#include "fuzz/VirtualStreamReads.h"
#include "kv/KvEndianStream.h"

#include <cstring>
#include <sstream>
#include <string>

namespace {

void roundTrip(const uint8_t* data, size_t size) {
    int value = 0;
    std::memcpy(&value, data, std::min(size, sizeof value));
    std::string text(reinterpret_cast<const char*>(data), size);
    for (int order : {KvEndianOutputStream::kLittleEndian, KvEndianOutputStream::kBigEndian}) {
        std::stringstream buffer;
        KvEndianOutputStream out(buffer, order);
        out.write(value).write(static_cast<short>(value)).putString(text.data(), text.size());
        KvEndianInputStream in(buffer);
        int intBack = 0;
        short shortBack = 0;
        std::string textBack(size + 1, '\0');
        in.read(intBack).read(shortBack).getString(textBack.data(), textBack.size());
        if (!in.good() || intBack != value || shortBack != static_cast<short>(value) ||
            std::memcmp(textBack.data(), text.data(), size) != 0)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    const fuzzreads::Split parts = fuzzreads::readThrough<KvEndianInputStream>(input, size);
    roundTrip(parts.data, parts.dataSize);
    return 0;
}
