// The start of the one program that holds every fuzz target: the name the program was started
// under, the link of a target, picks that target's entry point.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define TARN_FUZZ_TARGET(name) extern "C" int name##_TestOneInput(const uint8_t*, size_t);
#include "FuzzTargets.inc"
#undef TARN_FUZZ_TARGET

namespace {

using EntryPoint = int (*)(const uint8_t*, size_t);

struct Target {
    std::string_view name;
    EntryPoint entry;
};

constexpr Target kTargets[] = {
#define TARN_FUZZ_TARGET(name) {#name, name##_TestOneInput},
#include "FuzzTargets.inc"
#undef TARN_FUZZ_TARGET
};

EntryPoint chosen = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string_view program = *argc > 0 ? (*argv)[0] : "";
    if (const size_t slash = program.rfind('/'); slash != std::string_view::npos)
        program.remove_prefix(slash + 1);
    for (const Target& target : kTargets) {
        if (target.name == program) {
            chosen = target.entry;
            return 0;
        }
    }
    std::fprintf(stderr, "%.*s is not a fuzz target; run one of the links beside it:\n",
                 static_cast<int>(program.size()), program.data());
    for (const Target& target : kTargets)
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(target.name.size()), target.name.data());
    std::exit(2);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return chosen(data, size);
}
