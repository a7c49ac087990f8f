// The host's dump command on any file a person may hand it: the choice of language from the
// job-control header or the body's first bytes, the SET names gathered from the header, the
// job-control lines split around the exits, and the XL values and PostScript lines as text.
// Nothing is read outside the file, and a file that is no job says so.
#include "host/JobDump.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const jobdump::Dump dump = jobdump::DumpJob(bytes);
    if (dump.language.empty() && dump.ok())
        std::abort(); // a file of no language is never read whole
    return 0;
}
