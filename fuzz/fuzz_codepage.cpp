// Converting outside bytes in any code page never overruns, answers the size that the
// conversion then fills, and what comes back to UTF-16 goes on to bytes and back alike.
#include "platform/kernel/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const UINT kCodePages[] = {1252, 1251, 1255, 1258, 874, 932, 936, 949, 950, CP_UTF8};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096)
        return 0;
    UINT codePage = kCodePages[data[0] % std::size(kCodePages)];
    DWORD flags = (data[1] & 1) ? MB_ERR_INVALID_CHARS : 0;
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    int length = static_cast<int>(size - 2);
    if (length == 0)
        return 0;
    int needed = MultiByteToWideChar(codePage, flags, bytes, length, nullptr, 0);
    if (needed == 0)
        return 0;
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    if (MultiByteToWideChar(codePage, flags, bytes, length, wide.data(), needed) != needed)
        __builtin_trap();
    int back = WideCharToMultiByte(codePage, 0, wide.data(), needed, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(back), '\0');
    if (back == 0 || WideCharToMultiByte(codePage, 0, wide.data(), needed, narrow.data(), back,
                                         nullptr, nullptr) != back)
        __builtin_trap();
    // Valid text converts to the same characters again.
    if (flags) {
        std::u16string again(wide.size(), u'\0');
        int n = MultiByteToWideChar(codePage, 0, narrow.data(), back, again.data(),
                                    static_cast<int>(again.size()));
        if (n != needed || again != wide)
            __builtin_trap();
    }
    return 0;
}
