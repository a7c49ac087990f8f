// The host program plays the spooler and the application around the module, and lets a
// person look at and change the simulated machine's store.
#include "host/Commands.h"
#include "host/HostText.h"
#include "platform/gdi/FontFailure.h"
#include "platform/kernel/OutsideFile.h"
#include "platform/store/Machine.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kVersion = "tarnhost 1.0.0";

struct Command {
    const char* name;
    int (*run)(const Arguments&);
    bool usesStore; // false: it runs on a fresh machine in memory, never on a store file
    const char* summary;
};

const Command kCommands[] = {
    {"module", moduleCommand, false, "load the module, list its exports, unload it"},
    {"registry", registryCommand, true, "list, query, set or delete registry keys and values"},
    {"profile", profileCommand, true, "get, set, delete or list win.ini values"},
    {"machine", machineCommand, true, "show or set names, code pages, languages, version"},
    {"printer", printerCommand, true, "list, show, add or remove printers; set printer data"},
    {"form", formCommand, true, "list, add or remove forms of the forms database"},
    {"fonts", fontsCommand, true, "a printer's font storage locations, or a font data file"},
    {"ttf", ttfCommand, false, "a TrueType font file as the driver's font reader sees it"},
    {"dialog", dialogCommand, false, "a dialog of the module's resources as text or a picture"},
    {"caps", capsCommand, true, "what DrvDeviceCapabilities answers, in words and numbers"},
    {"record", recordCommand, true, "the settings record the driver writes, decoded; convert"},
    {"sheet", sheetCommand, true, "open a property sheet headlessly and drive it as a person"},
    {"job", jobCommand, true, "a document's events on a device context, with a test page"},
    {"pipeline", pipelineCommand, true, "a job through the page filters into a recorder"},
    {"render", renderCommand, true, "the representative page through a printer into a file"},
    {"dump", dumpCommand, false, "a job file as the job readers see it, one item a line"},
};

void usage(FILE* out) {
    std::fputs("usage: tarnhost [--store FILE] COMMAND [ARGUMENTS]\n"
               "       tarnhost COMMAND --help\n"
               "\n"
               "The machine's state (registry, win.ini, settings, printers, forms) lives in a\n"
               "store file: --store FILE (or --store=FILE), else $TARN_STORE, else\n"
               "$XDG_DATA_HOME/tarn/machine.db (~/.local/share/tarn/machine.db when\n"
               "XDG_DATA_HOME is not set). A new store is seeded as a fresh machine, a Russian\n"
               "one as the module's texts are (code pages 1251 and 866, language 0x0419;\n"
               "'machine set' changes them); the folder of a store named by --store or\n"
               "$TARN_STORE must exist. Options go before the command. module, ttf, dialog and\n"
               "dump use no store: module sees a fresh machine in memory.\n"
               "\n"
               "commands:\n",
               out);
    for (const Command& c : kCommands)
        std::fprintf(out, "  %-10s%s\n", c.name, c.summary);
    std::fputs("\n"
               "'tarnhost COMMAND --help' shows a command's usage, options and an example.\n"
               "  --help      show this text\n"
               "  --version   show the program's version\n"
               "\n"
               "exit codes: 0 done, 1 failed (for instance no such key, printer or form),\n"
               "2 bad usage or a malformed value; every error goes to standard error as\n"
               "'tarnhost COMMAND: ...'\n",
               out);
}

// The command that runs, for what is said when its store cannot be made.
std::string runningCommand;

// A new store that could not be made when the command first used it: said, and the command
// ends there, leaving no file it was to write and printing nothing more.
void storeNotMade(const std::string& error) {
    std::fprintf(stderr, "tarnhost %s: %s\n", runningCommand.c_str(), error.c_str());
    dropHeldOutsideFiles();
    ::_exit(kExitFailed);
}

// Opens the store file and answers the exit code of a failure, or kExitDone. A store that is
// not there yet is made, with the folders of the default store, only once the command uses
// the machine: a command refused as bad usage before then makes nothing. A folder the person
// named must exist, so that a mistyped one is not made silently.
int openStore(const std::string& command, const std::string& file, bool named) {
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored))
        return usageError(command, "the store '" + file +
                                       "' is a directory; the store is a file in it, say '" + file +
                                       "/machine.db'");
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    const bool folder = parent.empty() || std::filesystem::is_directory(parent, ignored);
    if (!folder && named)
        return commandFailed(command, "no folder '" + parent.string() + "' for the store '" + file +
                                          "': make it first, or name another store");
    if (!std::filesystem::exists(file, ignored)) {
        runningCommand = command;
        machine::useStoreWhenNeeded(file, !folder, storeNotMade);
        return kExitDone;
    }
    std::string error;
    if (machine::useStore(file, &error))
        return kExitDone;
    return commandFailed(command, error);
}

// No file a command writes for a person (a job, a record, a picture, a folder of pictures,
// its listing on standard output) may be the store or a file its database keeps beside it, by
// any name: written over, they would take every printer of the machine with them. The
// database names those files after the store's own name with its links followed, and so are
// they kept. So for every command, whether it opens the store or not.
void keepStoreFromOutsideWrites(const std::string& store) {
    const std::string named = "the machine's store '" + store + "'";
    const machine::StoreFiles files = machine::storeFilesOf(store);
    keepFromOutsideWrites(store, named);
    if (files.database != store)
        keepFromOutsideWrites(files.database, named);
    keepFromOutsideWrites(files.log, "the write-ahead log of " + named);
    keepFromOutsideWrites(files.logIndex, "the shared-memory index of " + named);
    keepFromOutsideWrites(files.journal, "the journal of " + named);
}

// The name of the file a descriptor is open on, as the system has it; empty when it tells none.
std::string fileOpenOn(int descriptor) {
    std::error_code error;
    const std::filesystem::path link = "/proc/self/fd/" + std::to_string(descriptor);
    const std::filesystem::path file = std::filesystem::read_symlink(link, error);
    return error ? std::string() : file.string();
}

// Whether standard output and standard error may take what the command prints: neither may be
// one of the store's files, which the shell opened for it ("1<>s.db", ">> s.db"). Refused
// before anything is printed, on the stream that is not the store (on none when both are).
bool streamsSpareTheStore(const std::string& command) {
    const std::string output = keptFileOpenOn(STDOUT_FILENO);
    const std::string errors = keptFileOpenOn(STDERR_FILENO);
    if (output.empty() && errors.empty())
        return true;
    const std::string prefix = command.empty() ? "tarnhost: " : "tarnhost " + command + ": ";
    const std::string outputFile = fileOpenOn(STDOUT_FILENO);
    const std::string errorsFile = fileOpenOn(STDERR_FILENO);
    // What the process prints goes nowhere from now on rather than into the store.
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO})
        if (nowhere >= 0 && !(stream == STDOUT_FILENO ? output : errors).empty())
            ::dup2(nowhere, stream);
    if (!output.empty() && errors.empty())
        std::fprintf(stderr, "%scannot write '%s' (standard output): it is %s\n", prefix.c_str(),
                     outputFile.c_str(), output.c_str());
    if (!errors.empty() && output.empty())
        std::printf("%scannot write '%s' (standard error): it is %s\n", prefix.c_str(),
                    errorsFile.c_str(), errors.c_str());
    if (nowhere >= 0)
        ::close(nowhere);
    return false;
}

// The global options before the command: --store FILE or --store=FILE. Answers the exit code
// of bad usage, or kExitDone with the options taken off the arguments.
int readGlobalOptions(Arguments& arguments, std::string& store, bool& named) {
    while (!arguments.empty() && arguments[0].rfind("--store", 0) == 0) {
        const std::string& option = arguments[0];
        if (option == "--store") {
            if (arguments.size() < 2 || arguments[1].empty()) {
                std::fputs("tarnhost: --store needs a file (see 'tarnhost --help')\n", stderr);
                return kExitUsage;
            }
            store = arguments[1];
            arguments.erase(arguments.begin(), arguments.begin() + 2);
        } else if (option.rfind("--store=", 0) == 0) {
            store = option.substr(8);
            if (store.empty()) {
                std::fputs("tarnhost: --store needs a file (see 'tarnhost --help')\n", stderr);
                return kExitUsage;
            }
            arguments.erase(arguments.begin());
        } else {
            std::fprintf(stderr, "tarnhost: unknown option '%s' (see 'tarnhost --help')\n",
                         option.c_str());
            return kExitUsage;
        }
        named = true;
    }
    return kExitDone;
}

// The system's reason for the first write to standard output that failed; 0 while none did.
int outputFailure = 0;

ssize_t writeStandardOutput(void*, const char* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (outputFailure == 0)
                outputFailure = n < 0 ? errno : EIO;
            return -1;
        }
        done += size_t(n);
    }
    return ssize_t(size);
}

// Standard output becomes a stream of the host's own over descriptor 1 that keeps the
// system's reason for a failed write: the C library's own stream drops the bytes of a write
// that fails inside a long listing, and with them the reason, so that only "an error" would
// be left to say at the end. Everything that prints to stdout, the module included, goes
// through it.
void keepReasonOfStandardOutput() {
    const cookie_io_functions_t io{nullptr, writeStandardOutput, nullptr, nullptr};
    FILE* stream = ::fopencookie(nullptr, "w", io);
    if (!stream)
        return;
    std::setvbuf(stream, nullptr, ::isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    stdout = stream;
}

// The exit code once what the command printed is known to have reached standard output: a
// listing cut short by a full disk or a closed descriptor fails the command as a file that
// could not be written does, with the system's reason.
int withStandardOutputWritten(const std::string& command, int code) {
    int error = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        error = outputFailure != 0 ? outputFailure : EIO;
    } else if (const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3); copy >= 0) {
        // Closing a copy reports what a file system keeps until a close (NFS's late
        // writes) and leaves standard output open for the rest of the exit.
        if (::close(copy) != 0)
            error = errno;
    }
    if (error == 0)
        return code;
    std::fprintf(stderr, "tarnhost%s%s: cannot write standard output: %s\n",
                 command.empty() ? "" : " ", command.c_str(), std::strerror(error));
    return code != kExitDone ? code : kExitFailed;
}

// How many changes of the process the machine's store had kept when the command began; empty
// for a command that uses no store file.
std::optional<uint64_t> changesBefore;

// A command that failed after the store kept the change it makes leaves that change stored,
// which the person would otherwise take for undone (and a retry could undo it, as a second
// click of a check box does): it says so after its failure. What a command's driver writes by
// the way (a value it writes to learn whether it may) is no change the person asked for.
void tellChangeKept(const std::string& name) {
    if (!changesBefore || storedChange().empty() || machine::storeChanges() == *changesBefore)
        return;
    std::fprintf(stderr,
                 "tarnhost %s: the command failed after the store kept its change, which stays "
                 "stored (a retry would make it again): %s\n",
                 name.c_str(), storedChange().c_str());
}

// Runs the command the arguments name, and names it.
int run(Arguments& arguments, std::string& name) {
    std::string store = machine::defaultStoreFile();
    const char* environment = std::getenv("TARN_STORE");
    bool named = environment && *environment;
    if (int bad = readGlobalOptions(arguments, store, named))
        return bad;
    keepStoreFromOutsideWrites(store);
    // Before anything is printed, the help and the version included.
    std::string known;
    for (const Command& c : kCommands)
        if (!arguments.empty() && arguments[0] == c.name)
            known = c.name;
    if (!streamsSpareTheStore(known)) {
        name = known;
        return kExitFailed;
    }
    if (arguments.empty()) {
        usage(stderr);
        return kExitUsage;
    }
    const std::string& command = arguments[0];
    if (command == "--help" || command == "-h") {
        usage(stdout);
        return kExitDone;
    }
    if (command == "--version") {
        std::puts(kVersion);
        return kExitDone;
    }
    for (const Command& c : kCommands) {
        if (command != c.name)
            continue;
        name = command;
        const Arguments rest(arguments.begin() + 1, arguments.end());
        if (asksForHelp(rest))
            return c.run({"--help"});
        for (const std::string& argument : rest) {
            if (argument == "--store" || argument.rfind("--store=", 0) == 0)
                return usageError(command, "options go before the command, as in 'tarnhost "
                                           "--store FILE " +
                                               command + " ...'");
            if (argument == "--version")
                return usageError(command, "--version goes alone: 'tarnhost --version'");
        }
        // Names, values and paths reach the machine as UTF-16 made from UTF-8: bytes that are
        // no UTF-8 would come out as U+FFFD, and two distinct names would meet in one entry.
        for (size_t i = 1; i < arguments.size(); ++i) {
            if (isUtf8(arguments[i]))
                continue;
            // Built by appending: GCC 12 at -O3 takes the inlined insert of a prefix for an
            // overlapping copy (-Wrestrict).
            std::string problem = "'";
            problem += escapedBytes(arguments[i]);
            problem += "' is not UTF-8 text; names, values and paths are taken as UTF-8";
            return usageError(command, problem);
        }
        if (!c.usesStore) {
            machine::useMemoryStore();
        } else if (int failed = openStore(command, store, named); failed != kExitDone) {
            return failed;
        }
        // A store that waits to be needed is not made to answer these.
        const uint64_t refusedBefore = machine::storeInUse() ? machine::storeRefusedWrites() : 0;
        if (c.usesStore) {
            machine::countStoreChanges();
            changesBefore = machine::storeChanges();
        }
        // What the command writes for a person takes the place of what was there only once
        // the command is known to have succeeded (main puts it there).
        holdFinishedOutsideFiles();
        const int done = c.run(rest);
        // A read that met damage or failed may have answered "not found" or left rows out:
        // whatever the command made of it, the person learns why the store gave no answer.
        if (const std::string failure =
                machine::storeInUse() ? machine::storeReadFailure() : std::string();
            !failure.empty()) {
            std::fprintf(stderr, "tarnhost %s: %s\n", command.c_str(), failure.c_str());
            return kExitFailed;
        }
        // A write the store refused that the command went on without (the module answered for
        // it in its own way) fails the command all the same: no change is told as done that
        // the store did not keep.
        if (done == kExitDone && machine::storeInUse() &&
            machine::storeRefusedWrites() != refusedBefore) {
            std::fprintf(stderr, "tarnhost %s: a change was not stored: %s\n", command.c_str(),
                         machine::storeRefusal().c_str());
            return kExitFailed;
        }
        // So does a font file the system could not read, where the command did not say so
        // itself: what it drew lacks the text of that face.
        if (const std::string failure = platform::fontFileFailure();
            done == kExitDone && !failure.empty()) {
            std::fprintf(stderr, "tarnhost %s: %s\n", command.c_str(), failure.c_str());
            return kExitFailed;
        }
        return done;
    }
    std::fprintf(stderr, "tarnhost: unknown command '%s' (see 'tarnhost --help')\n",
                 command.c_str());
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    // A file that grows past the size limit the shell set (ulimit -f) is a write that fails,
    // as on a full disk: the write answers EFBIG, and the command names the file and takes
    // back what it made. The signal's default would end the process on the spot, leaving its
    // new files and its spool behind and saying nothing.
    std::signal(SIGXFSZ, SIG_IGN);
    keepReasonOfStandardOutput();
    Arguments arguments(argv + 1, argv + argc);
    std::string name;
    int code = kExitFailed;
    // The last line of defence: a command says what failed and why where it knows, and what
    // escapes it still ends as a failure with its reason, never as an abort.
    try {
        code = run(arguments, name);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tarnhost%s%s: out of memory\n", name.empty() ? "" : " ",
                     name.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarnhost%s%s: failed: %s\n", name.empty() ? "" : " ", name.c_str(),
                     error.what());
    } catch (...) {
        std::fprintf(stderr, "tarnhost%s%s: failed on an error that tells no reason\n",
                     name.empty() ? "" : " ", name.c_str());
    }
    code = withStandardOutputWritten(name, code);
    // A command that failed leaves every file it was to replace as it was.
    std::string problem;
    if (code != kExitDone) {
        dropHeldOutsideFiles();
    } else if (!putHeldOutsideFilesInPlace(problem)) {
        std::fprintf(stderr, "tarnhost%s%s: %s\n", name.empty() ? "" : " ", name.c_str(),
                     problem.c_str());
        code = kExitFailed;
    }
    if (code != kExitDone)
        tellChangeKept(name);
    return code;
}
