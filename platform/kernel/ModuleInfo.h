// What the platform can tell about loaded modules beyond the Windows functions: the
// names a module exports, why the calling thread's last load failed, and how many modules
// have been unloaded, which tells whatever keeps data read from a module in place that it
// may be gone.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TARN_PLATFORM_API ModuleInfo {
public:
    // The names of the functions and data a loaded module exports, sorted; empty for a
    // handle that is not a module.
    static std::vector<std::string> exports(HMODULE module);
    // The system loader's message for the calling thread's last failed LoadLibrary.
    static std::string lastLoadError();
    // The modules unloaded since the process started: unchanged, every module seen loaded
    // before is still where it was.
    static uint64_t unloads();
};

} // namespace platform
