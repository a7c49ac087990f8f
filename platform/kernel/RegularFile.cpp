#include "platform/kernel/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// The standard buffer over a descriptor, but for its reads: where the system refuses one, the
// standard buffer throws; this one answers the end of the bytes and keeps the reason.
class RegularFileBuffer final : public __gnu_cxx::stdio_filebuf<char> {
public:
    using stdio_filebuf::stdio_filebuf;

    int ReadFailure() const { return readFailure_; }

protected:
    int_type underflow() override {
        try {
            return stdio_filebuf::underflow();
        } catch (const std::ios_base::failure& failure) {
            Note(failure);
            return traits_type::eof();
        }
    }

    // What was copied before the failure is given up with the rest: the reader fails anyway.
    std::streamsize xsgetn(char_type* into, std::streamsize count) override {
        try {
            return stdio_filebuf::xsgetn(into, count);
        } catch (const std::ios_base::failure& failure) {
            Note(failure);
            return 0;
        }
    }

private:
    void Note(const std::ios_base::failure& failure) {
        if (readFailure_ != 0)
            return;
        const std::error_code code = failure.code();
        readFailure_ =
            code.category() == std::system_category() && code.value() != 0 ? code.value() : EIO;
    }

    int readFailure_ = 0;
};

} // namespace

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
    std::unique_ptr<std::filebuf> file(new (std::nothrow) RegularFileBuffer(fd, mode));
    if (!file || !file->is_open()) {
        ::close(fd);
        return std::unique_ptr<std::filebuf>(new (std::nothrow) std::filebuf);
    }
    return file;
}

int readFailureOf(const std::streambuf* buffer) {
    const auto* file = dynamic_cast<const RegularFileBuffer*>(buffer);
    return file ? file->ReadFailure() : 0;
}

std::string regularFileProblem(const std::string& path) {
    struct stat about {};
    if (::stat(path.c_str(), &about) != 0)
        return std::strerror(errno);
    if (S_ISREG(about.st_mode)) {
        const int fd = openRegularFile(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::strerror(errno);
        ::close(fd);
        return {};
    }
    return notARegularFile(about.st_mode);
}

std::string notARegularFile(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "it is a folder";
    const char* kind = S_ISFIFO(mode)                   ? "a pipe"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "neither file nor folder";
    return std::string("it is no regular file (") + kind + ")";
}

} // namespace platform
