// The attributes of files that POSIX has no place for (hidden, system, archive), kept in
// the machine's store by the file's absolute POSIX path. The kernel's file functions read and
// keep them through this class; the host store defines it (its FileAttributeStore.cpp).
#pragma once

#include "platform/kernel/WinTypes.h"

#include <string>

namespace platform {

class FileAttributeStore {
public:
    // The attributes kept for the file; 0 when none are.
    static DWORD kept(const std::string& path);
    // Keeps the attributes (0 forgets the file); false when the store refused.
    [[nodiscard]] static bool keep(const std::string& path, DWORD attributes);
};

} // namespace platform
