// Paths as the system sees them: the POSIX path with '\' for '/'. Paths handed back are
// accepted with either separator, and a name that does not exist as written is matched
// against its directory case-insensitively, as Windows file names are. "\SystemRoot" at the
// head of a path stands for the machine's system folder (platform/kernel/SystemRoot.h); such a
// path is empty, naming no file, when the system folder cannot be had.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <string>
#include <string_view>

namespace platform {

class TARN_PLATFORM_API WinPath {
public:
    // "/opt/tarn/TARNUI.DLL" (UTF-8) -> u"\\opt\\tarn\\TARNUI.DLL".
    static std::u16string fromPosix(std::string_view posixPath);
    // Back to a POSIX path (UTF-8), each component resolved case-insensitively when the
    // exact name does not exist; components that match nothing are kept as written (a
    // file about to be created).
    static std::string toPosix(std::u16string_view windowsPath);
    // The POSIX path as written: separators turned and "\SystemRoot" placed, nothing looked
    // up (for a caller that knows no other case of the name can exist).
    static std::string asWritten(std::u16string_view windowsPath);
};

} // namespace platform
