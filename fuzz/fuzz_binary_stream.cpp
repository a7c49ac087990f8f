// The plain binary reader over outside data: it ends, and no read writes outside what
// it fills, whatever lengths the data claims for its strings.
#include "fuzz/VirtualStreamReads.h"
#include "kv/KvBinaryStream.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    KvSetErrorHandler(fuzzreads::ignoreErrors);
    fuzzreads::Split parts = fuzzreads::split(input, size);
    std::string data(reinterpret_cast<const char*>(parts.data), parts.dataSize);
    std::istringstream source(data);
    KvBinaryInputStream in(source);
    fuzzreads::exercise(in, parts.script, parts.scriptSize);
    return 0;
}
