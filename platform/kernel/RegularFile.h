// Opening a file the system was told the path of (the driver's data file in the registry, the
// font files and folders the printer's data names, a library's own file): only a regular file
// is opened. A pipe that nobody writes would hold the caller in the opening for ever, and a
// device that never ends would fill its memory; neither, nor a folder or a socket, is a file
// the system keeps, and each is refused at once.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <fstream>
#include <ios>
#include <memory>
#include <string>
#include <sys/types.h>

namespace platform {

// As open(2), for a regular file only: another kind of file fails at once, with errno EISDIR
// for a folder and ENXIO for the rest. The descriptor blocks as usual.
TARN_PLATFORM_API int openRegularFile(const char* path, int flags, mode_t mode = 0666);

// The same for the standard streams: a file buffer over the regular file, opened to read
// (std::ios_base::in) or to write it anew (std::ios_base::out, made when missing); one that is
// not open when the file cannot be opened. Null without memory. A read the system refuses (a
// failing disk's EIO) ends the bytes as the file's end does, and its reason is kept
// (readFailureOf): the standard file buffer throws instead, which would end the program from
// inside whichever reader of whichever layer met it.
TARN_PLATFORM_API std::unique_ptr<std::filebuf> openRegularFileBuffer(const std::string& path,
                                                                      std::ios_base::openmode mode);

// The system's error number for the first read of such a buffer that failed; 0 while none
// did, and for a buffer openRegularFileBuffer did not make.
TARN_PLATFORM_API int readFailureOf(const std::streambuf* buffer);

// Why path cannot be opened as a regular file to read, in words: "it is a folder", "it is no
// regular file (a pipe)", or the system's reason ("No such file or directory", "Permission
// denied"). Empty for a regular file that opens. It never opens anything but a regular file,
// and never waits.
TARN_PLATFORM_API std::string regularFileProblem(const std::string& path);

// What a file of that mode is, when it is no regular file, in the words of regularFileProblem
// ("it is a folder", "it is no regular file (a device)"); empty for a regular file. Every
// reader that refuses such a file says it so.
TARN_PLATFORM_API std::string notARegularFile(mode_t mode);

} // namespace platform
