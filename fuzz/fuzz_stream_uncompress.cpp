// Inflating an outside settings tree never writes more than the limit; what inflates
// successfully and compresses again comes back the same.
#include "persist/GStreamCompressor.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    bool ok = GStreamCompressor::Uncompress(in, out);
    const std::string inflated = out.str();
    if (inflated.size() > GStreamCompressor::kMaxInflatedSize)
        __builtin_trap();
    if (!ok)
        return 0;

    // A record-sized room, as the settings record offers.
    std::istringstream plain(inflated);
    std::stringstream record(std::string(GStreamCompressor::kMaxInflatedSize, '\0'));
    if (!GStreamCompressor::Compress(plain, record))
        return 0; // data that does not shrink
    std::istringstream packed(record.str());
    std::ostringstream back;
    if (!GStreamCompressor::Uncompress(packed, back) || back.str() != inflated)
        __builtin_trap();
    return 0;
}
