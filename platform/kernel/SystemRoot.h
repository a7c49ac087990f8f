// The machine's system folder, "\SystemRoot" in Windows paths: a folder of the host store's
// own. For a store in the file F it is the folder "F.root" beside it, shared by every process
// that uses the store; for a store in memory, a folder of the process under the temporary
// directory, removed when the process ends. It is made on first use with the folders a new
// machine has in it: the spooler's System32\Spool\Printers.
//
// The paths and files of the kernel resolve "\SystemRoot" through these; the host store
// defines them (platform/store/SystemRoot.cpp), since the folder is the store's.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <string>
#include <string_view>

namespace platform {

// The system folder of the store in use (POSIX path, UTF-8, no trailing separator), whether or
// not its folders could be made (a file may stand in the place of one); empty only for a store
// in memory whose folder could not be made.
TARN_PLATFORM_API std::string systemRootFolder();

// The length of the "\SystemRoot" at the head of a Windows path (either separator, any
// case), or 0 when the path does not begin with it.
size_t systemRootPrefix(std::u16string_view windowsPath);

} // namespace platform
