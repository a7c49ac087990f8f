// The host's `dump` command: a job file, as a render command or a port wrote it, read as the
// job readers of the tests read it and printed one item a line, so that a person sees what
// the job-control writer and the output driver sent.
#include "host/Commands.h"
#include "host/JobDump.h"
#include "platform/kernel/OutsideFile.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

int dumpCommand(const Arguments& arguments) {
    if (asksForHelp(arguments)) {
        std::fputs(
            "usage: tarnhost dump FILE\n"
            "\n"
            "A job file (as render writes it, or as a port received it) read as the job readers\n"
            "read it: its job-control lines, then the VQL, XL or PostScript body, one item a "
            "line.\n"
            "XL operators and attributes are shown with their codes and names (\"op 43 PageBegin\n"
            "orientation=0 ...\"), an array of bytes in quotes (\\xHH a byte that is no text).\n"
            "A PostScript job's Ctrl-D bytes and its switch to the binary protocol are lines of\n"
            "their own; the raw data of its images are one line each, \"data[N]\".\n"
            "A damaged job, or one cut short before its footer, is shown as far as it can be\n"
            "read, and where it stops and why is told on standard error. It uses no store.\n"
            "\n"
            "example:\n"
            "  tarnhost render Office --out job.bin && tarnhost dump job.bin\n"
            "\n"
            "exit codes: 0 done, 1 a file that cannot be read or a damaged job, 2 bad usage\n",
            stdout);
        return kExitDone;
    }
    if (arguments.empty())
        return usageError("dump", "needs a job file");
    if (arguments.size() > 1)
        return usageError("dump", "unexpected argument '" + arguments[1] + "'");
    const std::string& file = arguments[0];
    std::string problem;
    std::optional<std::vector<uint8_t>> read =
        readOutsideFile(file, OutsideKind::kJobFile, problem);
    if (!read) {
        std::fprintf(stderr, "tarnhost dump: %s\n", problem.c_str());
        return kExitFailed;
    }
    const std::string bytes(read->begin(), read->end());
    read.reset();

    const jobdump::Dump dump = jobdump::DumpJob(bytes, {xlOperatorName, xlAttributeName});
    for (const std::string& line : dump.lines)
        std::puts(line.c_str());
    if (!dump.ok()) {
        std::fprintf(stderr, "tarnhost dump: %s: %s\n", file.c_str(), dump.error.c_str());
        return kExitFailed;
    }
    return kExitDone;
}
