// The host program plays the spooler and the application around the module.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kVersion = "tarnhost 1.0.0";

void usage(FILE* out) {
    std::fputs("usage: tarnhost <command> [arguments]\n"
               "\n"
               "commands:\n"
               "  --help       show this text\n"
               "  --version    show the program's version\n",
               out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        usage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::puts(kVersion);
        return 0;
    }
    std::fprintf(stderr, "tarnhost: unknown command '%s' (try --help)\n", argv[1]);
    return 2;
}
