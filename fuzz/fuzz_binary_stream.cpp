// The plain binary reader over outside data: it ends, and no read writes outside what
// it fills, whatever lengths the data claims for its strings.
#include "fuzz/VirtualStreamReads.h"
#include "kv/KvBinaryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    fuzzreads::readThrough<KvBinaryInputStream>(input, size);
    return 0;
}
