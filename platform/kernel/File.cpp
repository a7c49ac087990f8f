#include "platform/kernel/File.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/RegularFile.h"
#include "platform/kernel/WinPath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// An open file: signalled, as Windows file objects are when no I/O is pending.
class FileObject : public KernelObject {
public:
    explicit FileObject(int descriptor) : descriptor_(descriptor) {}
    ~FileObject() override { ::close(descriptor_); }
    bool wait(DWORD) override { return true; }

private:
    int descriptor_;
};

DWORD errorOf(int error, const std::string& path) {
    switch (error) {
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOENT: {
        // Windows tells a missing file from a missing directory.
        std::string directory = path.substr(0, path.find_last_of('/') + 1);
        struct stat info;
        bool hasDirectory =
            directory.empty() || (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
        return hasDirectory ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
        return ERROR_INVALID_NAME;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

} // namespace
} // namespace platform

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD, LPVOID, DWORD disposition, DWORD,
                          HANDLE) {
    if (platform::consumeInjectedFailure("CreateFileW"))
        return INVALID_HANDLE_VALUE;
    if (!name || !*name || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(!name || !*name ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = platform::WinPath::toPosix(name);
    struct stat info;
    const bool existed = ::stat(path.c_str(), &info) == 0;
    if (existed && S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const bool reads = access & GENERIC_READ;
    const bool writes = access & GENERIC_WRITE;
    // A file opened with no access to be neither created nor changed is opened as a path.
    const bool changes = writes || disposition == CREATE_NEW || disposition == CREATE_ALWAYS ||
                         disposition == TRUNCATE_EXISTING ||
                         (!existed && disposition == OPEN_ALWAYS);
    int flags = O_CLOEXEC;
    if (!changes)
        flags |= reads ? O_RDONLY : O_PATH;
    else
        flags |= reads ? O_RDWR : O_WRONLY;
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        break;
    }
    // A file opened to be read or written is a regular one: the opening of a pipe would wait
    // for its other end. One opened as a path is only looked at.
    int descriptor = (flags & O_PATH) ? ::open(path.c_str(), flags)
                                      : platform::openRegularFile(path.c_str(), flags);
    if (descriptor < 0) {
        SetLastError(platform::errorOf(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = platform::HandleTable::add(std::make_shared<platform::FileObject>(descriptor));
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

} // extern "C"
