// The host's dump command on any file a person may hand it: the choice of language from the
// job-control header or the body's first bytes, the SET names gathered from the header, the
// job-control lines split around the exits, the XL values and names and the PostScript lines
// as text, with the raw data of a binary-protocol job measured from the lines before them;
// a job cut before its footer read as far as its body goes.
// Nothing is read outside the file, and a file that is no job says so.
#include "host/JobDump.h"
#include "output/xl/stream/XLNames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const jobdump::Dump dump =
        jobdump::DumpJob(bytes, {[](uint8_t code) { return XLOperatorName(code); },
                                 [](uint8_t id) { return XLAttributeName(id); }});
    if (dump.language.empty() && dump.ok())
        std::abort(); // a file of no language is never read whole
    return 0;
}
