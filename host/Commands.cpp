/*
 * Writes the subcommands' usage and failure reports to standard error and returns their exit
 * codes, spots a help request, and keeps the last change a command noted in one function-local
 * string that starts empty.
 */
#include "host/Commands.h"

#include <cstdio>

int usageError(const std::string& command, const std::string& message) {
    // "registry set" gives "registry"; a command without a space keeps its whole text.
    const std::string name = command.substr(0, command.find(' '));
    std::fprintf(stderr, "tarnhost %s: %s (see 'tarnhost %s --help')\n", command.c_str(),
                 message.c_str(), name.c_str());
    return kExitUsage;
}

int commandFailed(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "tarnhost %s: %s\n", command.c_str(), message.c_str());
    return kExitFailed;
}

bool asksForHelp(const Arguments& arguments) {
    for (const std::string& a : arguments)
        if (a == "--help" || a == "-h")
            return true;
    return false;
}

namespace {

std::string& stored() {
    static std::string what;
    return what;
}

} // namespace

void noteStoredChange(const std::string& what) { stored() = what; }

const std::string& storedChange() { return stored(); }
