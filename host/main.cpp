// The host program plays the spooler and the application around the module, and lets a
// person look at and change the simulated machine's store.
#include "host/Commands.h"
#include "platform/store/Machine.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kVersion = "tarnhost 1.0.0";

struct Command {
    const char* name;
    int (*run)(const Arguments&);
    bool usesStore; // false: it runs on a fresh machine in memory, never on a store file
};

const Command kCommands[] = {
    {"module", moduleCommand, false},  {"registry", registryCommand, true},
    {"profile", profileCommand, true}, {"machine", machineCommand, true},
    {"printer", printerCommand, true}, {"form", formCommand, true},
    {"dialog", dialogCommand, false},  {"fonts", fontsCommand, true},
    {"ttf", ttfCommand, false},        {"caps", capsCommand, true},
    {"record", recordCommand, true},   {"sheet", sheetCommand, true},
    {"job", jobCommand, true},         {"pipeline", pipelineCommand, true},
    {"render", renderCommand, true},   {"dump", dumpCommand, false},
};

// The commands that explain themselves with --help; the others are explained by the
// program's help.
const char* const kOwnHelp[] = {"printer", "caps", "record", "sheet", "job"};

void usage(FILE* out) {
    std::fputs(
        "usage: tarnhost [--store FILE] <command> [arguments]\n"
        "\n"
        "The machine's state (registry, win.ini, settings, printers, forms) lives in a store\n"
        "file: --store FILE, else $TARN_STORE, else $XDG_DATA_HOME/tarn/machine.db\n"
        "(~/.local/share/tarn/machine.db when XDG_DATA_HOME is not set). A new store is\n"
        "seeded as a fresh machine, a Russian one as the module's texts are (code pages 1251\n"
        "and 866, language 0x0419; machine set changes them). Options go before the command.\n"
        "The module command uses no store: the module sees a fresh machine in memory.\n"
        "\n"
        "commands:\n"
        "  module [PATH]                       load the module (TARNUI.DLL beside tarnhost\n"
        "                                      unless PATH is given), list its exports, unload it\n"
        "  registry list KEY                   subkeys and values of KEY (HKLM\\..., HKCU\\...)\n"
        "  registry query KEY [NAME]           one value (the default value without NAME)\n"
        "  registry set KEY NAME TYPE VALUE... TYPE: sz, expand_sz, multi_sz, dword, binary (hex)\n"
        "  registry delete KEY [NAME]          a value, or a key without subkeys\n"
        "  profile get SECTION KEY             a win.ini value\n"
        "  profile set SECTION KEY VALUE\n"
        "  profile delete SECTION [KEY]\n"
        "  profile list [SECTION]              the sections, or the keys of one\n"
        "  machine show                        names, code pages, languages, version\n"
        "  machine set SETTING VALUE           user-name, computer-name, ansi-code-page,\n"
        "                                      oem-code-page, system-language, user-language,\n"
        "                                      version (5.0.2195), service-pack, platform-id\n"
        "  printer list\n"
        "  printer show NAME                   settings, driver and printer data\n"
        "  printer add NAME --driver DRIVER --port PORT [--server NAME] [--devmode FILE]\n"
        "              [--data-file PATH [--config-file PATH] [--driver-file PATH]]\n"
        "                                      a data file installs (or updates) the driver\n"
        "                                      DRIVER \"Tarn ColorLaser 5600 VQL\", \"... PS\"\n"
        "                                      or \"... XL\"\n"
        "                                      installs a reference printer from beside tarnhost\n"
        "  printer remove NAME\n"
        "  printer set-data PRINTER NAME TYPE VALUE   TYPE: sz, dword, binary\n"
        "  form list                           the forms database, with paper ids\n"
        "  form add NAME WIDTH HEIGHT [--printer]     sizes in micrometres\n"
        "  form remove NAME\n"
        "  fonts PRINTER                       the printer's ten font storage locations: path,\n"
        "                                      state and the fonts of each data file\n"
        "  fonts dump FILE                     a font data file (.tnd): header and records\n"
        "  ttf FILE [--glyph N] [--char U+XXXX] [--kind K]\n"
        "                                      a TrueType font: tables with lengths, glyph and\n"
        "                                      metric counts, the subtable code kind K (16 unless\n"
        "                                      given) prefers, a glyph's metrics, the glyph of a\n"
        "                                      character\n"
        "  dialog TEMPLATE [--module FILE] [--png FILE]\n"
        "                                      a dialog of the module's resources (or of FILE)\n"
        "                                      as text: its controls, texts and states; --png\n"
        "                                      also renders it to a PNG picture\n"
        "  pipeline PRINTER [--filter NAME...] [--pages N] [--copies N] [--set KEY=VALUE...]\n"
        "                                      a job of the printer's current settings through\n"
        "                                      the page filters named (copy-page, manual-duplex,\n"
        "                                      reverse-order, n-up, booklet, scale-page,\n"
        "                                      fit-to-size, emulate-margins, letterhead, tintara,\n"
        "                                      back-cover) into a recorder: the commands that\n"
        "                                      reach it as a tree, the files made (+) and removed\n"
        "                                      (-); --set changes a value (or adds it to the\n"
        "                                      document section)\n"
        "  render PRINTER --out FILE [--pages N] [--filter NAME...] [--set KEY=VALUE...]\n"
        "                                      the representative page (text, shapes, a photo and\n"
        "                                      a scan) N times on A4 through the printer's job\n"
        "                                      control and output driver into FILE; filters as\n"
        "                                      for pipeline go before the printer\n"
        "  dump FILE                           a job file as the job readers see it: its\n"
        "                                      job-control lines, then the VQL, XL or PostScript\n"
        "                                      body, one item a line\n"
        "  --help                              show this text\n"
        "  --version                           show the program's version\n"
        "\n"
        "exit codes: 0 done, 1 failed (for instance no such key, printer or form),\n"
        "2 bad usage or a malformed value\n",
        out);
}

// Opens the store file and answers the exit code of a failure, or kExitDone.
int openStore(const std::string& file) {
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored))
        return usageError("--store", "'" + file +
                                         "' is a directory; the store is a file in it, say '" +
                                         file + "/machine.db'");
    std::filesystem::path parent = std::filesystem::path(file).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    std::string error;
    if (machine::useStore(file, &error))
        return kExitDone;
    std::fprintf(stderr, "tarnhost: %s\n", error.c_str());
    return kExitFailed;
}

} // namespace

int usageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "tarnhost %s: %s (try --help)\n", command.c_str(), message.c_str());
    return kExitUsage;
}

int main(int argc, char** argv) {
    Arguments arguments(argv + 1, argv + argc);
    std::string store = machine::defaultStoreFile();
    if (!arguments.empty() && arguments[0] == "--store") {
        if (arguments.size() < 2)
            return usageError("--store", "needs a file");
        store = arguments[1];
        arguments.erase(arguments.begin(), arguments.begin() + 2);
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
        for (size_t i = 1; i < arguments.size(); ++i) {
            if (arguments[i] == "--help" || arguments[i] == "-h") {
                for (const char* own : kOwnHelp)
                    if (command == own)
                        return c.run({"--help"});
                usage(stdout);
                return kExitDone;
            }
            if (arguments[i] == "--store" || arguments[i] == "--version")
                return usageError(command, "options go before the command, as in 'tarnhost " +
                                               arguments[i] + " ...'");
        }
        if (!c.usesStore) {
            machine::useMemoryStore();
        } else if (int failed = openStore(store); failed != kExitDone) {
            return failed;
        }
        return c.run(Arguments(arguments.begin() + 1, arguments.end()));
    }
    std::fprintf(stderr, "tarnhost: unknown command '%s' (try --help)\n", command.c_str());
    return kExitUsage;
}
