// The reading of a job file for the host's dump command: the job-control header and footer,
// and between them the body in the language the header enters (VQL, XL or PostScript), as
// the job readers of the tests read them; a file without job control is read as the body
// alone when it starts as one of the three does. Each item becomes one line of text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace jobdump {

struct Dump {
    // "VQL", "XL", "POSTSCRIPT", or empty when the file is none of them.
    std::string language;
    // One line per item, as far as the file could be read.
    std::vector<std::string> lines;
    // Why the file could not be read to its end (empty: it could).
    std::string error;

    bool ok() const { return error.empty(); }
};

Dump DumpJob(const std::string& bytes);

} // namespace jobdump
