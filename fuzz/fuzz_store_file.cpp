// A store file is outside input: whatever bytes it holds, opening it either refuses it
// with a reason or gives a store whose registry answers without crashing.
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
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                          KEY_READ, &key) == ERROR_SUCCESS) {
            char16_t buffer[64];
            DWORD length = sizeof buffer;
            RegQueryValueExW(key, u"CurrentVersion", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(buffer), &length);
            RegCloseKey(key);
        }
    } else if (error.empty()) {
        __builtin_trap(); // a refusal always says why
    }
    machine::useMemoryStore();
    std::remove(file.c_str());
    return 0;
}
