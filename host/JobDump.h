// The reading of a job file for the host's dump command: the job-control header and footer,
// and between them the body in the language the header enters (VQL, XL or PostScript), as
// the job readers of the tests read them; a file without job control is read as the body
// alone when it starts as one of the three does. Each item becomes one line of text. A job
// without its footer (cut short) is read to its end, its body as far as it reads; offsets
// in what is said of the body count from the start of the file.
//
// A PostScript body may begin with the printer's end-of-job byte (Ctrl-D) and the switch to
// the binary protocol (0x01 0x4D), and end with a Ctrl-D: each is a line of its own. Under the
// binary protocol the quoted bytes are read in their plain form, and the raw data of an image
// or a pattern, which follows its "l" and is no text, is one line "data[N]" (N bytes).
#pragma once

#include <cstddef>
#include <cstdint>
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

// The names an XL job's items are shown with: those of the XL stream's own tables, which
// the dump command hands in. Without them (or where a table has no name) a code is shown as
// its two hex digits.
struct Names {
    const char* (*xlOperator)(uint8_t code) = nullptr;
    const char* (*xlAttribute)(uint8_t id) = nullptr;
};

Dump DumpJob(const std::string& bytes, const Names& names = {});

} // namespace jobdump
