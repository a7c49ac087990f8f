// A version block or compiled resource file from outside: every query stays inside the
// block and answers values that lie inside it.
#include "platform/gdi/Version.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const char16_t* const kQueries[] = {
    u"\\",
    u"\\VarFileInfo\\Translation",
    u"\\StringFileInfo\\041904E3\\CompanyName",
    u"\\StringFileInfo\\040904B0\\FileVersion",
    u"\\StringFileInfo",
    u"\\\\VarFileInfo\\\\",
};

void query(const std::vector<uint8_t>& block) {
    if (block.size() < 2)
        return;
    // The block's own length bounds every read, as the caller's buffer would.
    WORD length = static_cast<WORD>(block.size() < 0xFFFF ? block.size() : 0xFFFF);
    std::vector<uint8_t> copy = block;
    std::memcpy(copy.data(), &length, sizeof(length));
    for (const char16_t* path : kQueries) {
        LPVOID value = nullptr;
        UINT size = 0;
        if (!VerQueryValueW(copy.data(), path, &value, &size))
            continue;
        auto* at = static_cast<uint8_t*>(value);
        if (at < copy.data() || at > copy.data() + copy.size())
            __builtin_trap();
        volatile uint8_t sink = 0;
        for (UINT i = 0; i < size; ++i) // reads past the block would stop the fuzzer
            sink = sink + at[i];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    std::vector<uint8_t> block;
    if (platform::version::versionFromResourceFile(data, size, block)) {
        if (block.size() > size)
            __builtin_trap();
        query(block);
    }
    query(std::vector<uint8_t>(data, data + size));
    return 0;
}
