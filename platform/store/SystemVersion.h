// The system version that GetVersionExW and GetVersion answer, as the store keeps it.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <string>

namespace machine {

struct SystemVersion {
    DWORD major = 5;
    DWORD minor = 0;
    DWORD build = 2195;
    DWORD platformId = 2;
    std::u16string servicePack;
};

} // namespace machine
