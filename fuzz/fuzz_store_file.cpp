// A store file is outside input: whatever bytes it holds, opening it either refuses it
// with a reason or gives a store whose registry answers without crashing, and whose reads,
// when they answer that the store could not give what they asked, say why.
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"

#include "tests/support/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TempDir directory;
    static const std::string file = directory.file("machine.db");
    std::remove((file + "-wal").c_str());
    std::remove((file + "-shm").c_str());
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    std::string error;
    if (machine::useStore(file, &error)) {
        const auto told = [](LONG answer) {
            if ((answer == ERROR_REGISTRY_CORRUPT || answer == ERROR_CANTREAD) &&
                machine::storeReadFailure().empty())
                __builtin_trap(); // a store that cannot answer says why
        };
        HKEY key;
        LONG answer =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                          KEY_READ, &key);
        told(answer);
        if (answer == ERROR_SUCCESS) {
            char16_t buffer[64];
            DWORD length = sizeof buffer;
            told(RegQueryValueExW(key, u"CurrentVersion", nullptr, nullptr,
                                  reinterpret_cast<BYTE*>(buffer), &length));
            for (DWORD i = 0; answer == ERROR_SUCCESS; ++i) {
                length = 64;
                answer = RegEnumValueW(key, i, buffer, &length, nullptr, nullptr, nullptr, nullptr);
                told(answer);
            }
            RegCloseKey(key);
        }
    } else if (error.empty()) {
        __builtin_trap(); // a refusal always says why
    }
    machine::useMemoryStore();
    std::remove(file.c_str());
    return 0;
}
