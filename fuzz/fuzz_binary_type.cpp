// A file of any bytes asked for its binary type: the first bytes are read within the file,
// and the answer is a program's kind or a refusal.
#include "fuzz/RestoreFields.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192)
        return 0;
    if (FILE* out = std::fopen(fuzzfields::scratchFile().c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    const std::string& posix = fuzzfields::scratchFile();
    std::u16string name(posix.begin(), posix.end());
    DWORD type = 0xDEAD;
    if (GetBinaryTypeW(name.c_str(), &type)) {
        if (type != SCS_32BIT_BINARY && type != SCS_64BIT_BINARY && type != SCS_DOS_BINARY)
            __builtin_trap();
    } else if (GetLastError() != ERROR_BAD_EXE_FORMAT) {
        __builtin_trap();
    }
    return 0;
}
