// The reading of a job file for the host's dump command: the job-control header and footer,
// and between them the body in the language the header enters (VQL, XL or PostScript), as
// the job readers of the tests read them; a file without job control is read as the body
// alone when it starts as one of the three does. Each item becomes one line of text, handed
// on as it is read: a job of any size is read in parts, and neither it nor its lines are
// held. A job without its footer (cut short) is read to its end, its body as far as it
// reads; a job cut inside its header or its footer shows the lines it read before the cut.
// Offsets in what is said of the body count from the start of the file.
//
// A PostScript body may begin with the printer's end-of-job byte (Ctrl-D) and the switch to
// the binary protocol (0x01 0x4D), and end with a Ctrl-D: each is a line of its own. Under the
// binary protocol the quoted bytes are read in their plain form, and the raw data of an image
// or a pattern, which follows its "l" and is no text, is one line "data[N]" (N bytes).
#pragma once

#include "tests/output/JobBytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jobdump {

// Where the lines of a dump go as they are read. A line comes in one piece or in several (a
// long one is never held whole); End closes it.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void Add(std::string_view piece) = 0;
    virtual void End() = 0;
    void Line(std::string_view text) {
        Add(text);
        End();
    }
};

struct Result {
    // "VQL", "XL", "POSTSCRIPT", or empty when the file is none of them.
    std::string language;
    // Why the file could not be read to its end (empty: it could).
    std::string error;

    bool ok() const { return error.empty(); }
};

// A dump held whole: of a job in memory.
struct Dump {
    std::string language;
    // One line per item, as far as the file could be read.
    std::vector<std::string> lines;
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

// Reads the job, handing each line to out as it is read. What the bytes' fetch throws (a
// read that failed) goes through to the caller.
Result DumpJob(const JobBytes& bytes, const Names& names, LineSink& out);
Dump DumpJob(const std::string& bytes, const Names& names = {});

} // namespace jobdump
