// What the platform can tell about loaded modules beyond the Windows functions: the
// names a module exports, and why the calling thread's last load failed.
#pragma once

#include "platform/kernel/WinTypes.h"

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
};

} // namespace platform
