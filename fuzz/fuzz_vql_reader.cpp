// The test reader of VQL jobs over any bytes: it ends in an answer (items or a refusal with
// its place), never in a read outside the input, and an accepted job's items cover it in
// order.
#include "tests/output/vql/VqlReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const VqlJob job = VqlReader::Read(bytes);
    size_t last = 0;
    for (const VqlItem& item : job.items) {
        if (item.offset < last || item.offset >= size)
            std::abort();
        last = item.offset;
        (void)item.Text();
    }
    if (!job.ok() && job.errorOffset > size)
        std::abort();
    return 0;
}
