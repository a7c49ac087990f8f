// Decoding outside LZW data ends with a result and stays inside the codec's tables; what
// decodes successfully survives a round trip through the encoder.
#include "persist/GLzwCodec.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GLzwCodec codec;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    if (!codec.Decode(in, out))
        return 0;
    const std::string decoded = out.str();
    if (decoded.size() > (64u << 10))
        return 0;

    std::istringstream plain(decoded);
    std::ostringstream packed;
    if (!codec.Encode(plain, packed))
        __builtin_trap();
    std::istringstream again(packed.str());
    std::ostringstream back;
    if (!codec.Decode(again, back) || back.str() != decoded)
        __builtin_trap();
    return 0;
}
