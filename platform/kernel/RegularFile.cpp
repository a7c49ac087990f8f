#include "platform/kernel/RegularFile.h"

#include <cerrno>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int openRegularFile(const char* path, int flags, mode_t mode) {
    // Without blocking: the opening of a pipe waits for its other end. A regular file
    // ignores the flag, and it is taken back before the descriptor is handed out.
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0)
        return -1;
    struct stat about {};
    int error = 0;
    if (::fstat(fd, &about) != 0)
        error = errno;
    else if (S_ISDIR(about.st_mode))
        error = EISDIR;
    else if (!S_ISREG(about.st_mode))
        error = ENXIO;
    else if ((flags & O_NONBLOCK) == 0) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::unique_ptr<std::filebuf> openRegularFileBuffer(const std::string& path,
                                                    std::ios_base::openmode mode) {
    const bool reads = (mode & std::ios_base::in) != 0;
    const bool writes = (mode & std::ios_base::out) != 0;
    const int flags = !writes ? O_RDONLY : reads ? O_RDWR : O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = openRegularFile(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return std::unique_ptr<std::filebuf>(new (std::nothrow) std::filebuf);
    // An open buffer owns the descriptor: closing it closes the file.
    std::unique_ptr<std::filebuf> file(new (std::nothrow) __gnu_cxx::stdio_filebuf<char>(fd, mode));
    if (!file || !file->is_open()) {
        ::close(fd);
        return std::unique_ptr<std::filebuf>(new (std::nothrow) std::filebuf);
    }
    return file;
}

} // namespace platform
