// The host's `dump` command: a job file, as a render command or a port wrote it, read as the
// job readers of the tests read it and printed one item a line, so that a person sees what
// the job-control writer and the output driver sent.
#include "host/Commands.h"
#include "host/JobDump.h"
#include "platform/kernel/OutsideFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// A read of the job that failed, said with the file's name.
struct Unreadable {
    std::string why;
};

// The lines of the dump, on standard output as they come.
class StandardOutputLines : public jobdump::LineSink {
public:
    void Add(std::string_view piece) override {
        std::fwrite(piece.data(), 1, piece.size(), stdout);
        open_ = true;
    }
    void End() override {
        std::fputc('\n', stdout);
        open_ = false;
    }
    // Ends a line that a failed read left open.
    void Finish() {
        if (open_)
            End();
    }

private:
    bool open_ = false;
};

} // namespace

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
            "A damaged job, or one cut short, is shown as far as it can be read, and where it\n"
            "stops and why is told on standard error. A job of any size is read in parts, its\n"
            "lines shown as they are read. It uses no store.\n"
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
    uint64_t size = 0;
    const int fd = openOutsideFile(file, size, problem);
    if (fd < 0) {
        std::fprintf(stderr, "tarnhost dump: %s\n", problem.c_str());
        return kExitFailed;
    }
    // The job is read in parts as its reader goes, whatever its size; what it reads is on
    // standard output line by line before the reader goes on.
    const JobBytes bytes(size_t(size), [fd, &file](uint64_t at, char* into, size_t count) {
        while (count > 0) {
            const ssize_t got = ::pread(fd, into, count, off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw Unreadable{"cannot read '" + file + "': " + std::strerror(errno)};
            if (got == 0)
                throw Unreadable{"cannot read '" + file + "': it ended at byte " +
                                 std::to_string(at) + " while it was read"};
            into += got;
            count -= size_t(got);
            at += uint64_t(got);
        }
    });
    StandardOutputLines out;
    jobdump::Result dump;
    try {
        dump = jobdump::DumpJob(bytes, {xlOperatorName, xlAttributeName}, out);
    } catch (const Unreadable& failure) {
        out.Finish();
        ::close(fd);
        std::fprintf(stderr, "tarnhost dump: %s\n", failure.why.c_str());
        return kExitFailed;
    }
    ::close(fd);
    if (!dump.ok()) {
        std::fprintf(stderr, "tarnhost dump: %s: %s\n", file.c_str(), dump.error.c_str());
        return kExitFailed;
    }
    return kExitDone;
}
