// The host program plays the spooler and the application around the module.
#include "host/Commands.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kVersion = "tarnhost 1.0.0";

struct Command {
    const char* name;
    int (*run)(const Arguments&);
};

const Command kCommands[] = {
    {"module", moduleCommand},
};

void usage(FILE* out) {
    std::fputs("usage: tarnhost <command> [arguments]\n"
               "\n"
               "commands:\n"
               "  module [PATH]  load the module (TARNUI.DLL beside tarnhost unless PATH is\n"
               "                 given), list its exports and unload it\n"
               "  --help         show this text\n"
               "  --version      show the program's version\n",
               out);
}

} // namespace

int usageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "tarnhost %s: %s (try --help)\n", command.c_str(), message.c_str());
    return kExitUsage;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
        return kExitUsage;
    }
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        usage(stdout);
        return kExitDone;
    }
    if (command == "--version") {
        std::puts(kVersion);
        return kExitDone;
    }
    for (const Command& c : kCommands)
        if (command == c.name)
            return c.run(Arguments(argv + 2, argv + argc));
    std::fprintf(stderr, "tarnhost: unknown command '%s' (try --help)\n", argv[1]);
    return kExitUsage;
}
