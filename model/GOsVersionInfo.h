// Which Windows the module runs on: a kind code, the version and the build. The job
// headers name the system by it, and the UI and the registry-agent client choose by its
// family.
//
// Kinds: 4 Win32s, 5 the Windows 9x family; on NT the product options decide: 7 for a
// product type other than "Winnt" (a server), 10 for a workstation whose product options
// name a suite (NT 5 on), else 6.
#pragma once

#include "platform/kernel/WinTypes.h"

struct GOsVersionInfo {
    DWORD kind = 0;
    // Major version in the high 16 bits, minor version in the low 16 bits.
    DWORD version = 0;
    // The build number's low 16 bits; 0 when only the old version call answered.
    DWORD build = 0;

    // Fills the record from the system's version calls and, on NT, the product options in
    // the registry, and answers TRUE; answers FALSE and leaves the record alone when no
    // version call answers or the product options cannot be read.
    BOOL Query();
    // 1 -> 1; 2, 3, 4 -> 2; 5 -> 3; 6, 7, 8, 10 -> 4; 9 -> 6; any other kind -> 0.
    DWORD GetFamily() const;

    friend bool operator==(const GOsVersionInfo&, const GOsVersionInfo&) = default;
};
static_assert(sizeof(GOsVersionInfo) == 12);
