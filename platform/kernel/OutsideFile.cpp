#include "platform/kernel/OutsideFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Kind {
    const char* name;
    uint64_t bound;
};

// A job of many pages of pictures runs to tens of megabytes; the largest fonts of whole
// scripts to some tens too. A font data file lists fonts in records of a few dozen bytes
// (the font installer takes none of 64,535 bytes or more). A settings record is at most its
// public part (220 bytes) and the 65,535 extra bytes its size field can name.
Kind kindOf(OutsideKind kind) {
    switch (kind) {
    case OutsideKind::kJobFile:
        return {"a job file", uint64_t{256} << 20};
    case OutsideKind::kFontDataFile:
        return {"a font data file", uint64_t{16} << 20};
    case OutsideKind::kTrueTypeFont:
        return {"a TrueType font", uint64_t{256} << 20};
    case OutsideKind::kSettingsRecord:
        return {"a settings record", 220 + 65535};
    }
    return {"a file", 0};
}

std::string cannotRead(const std::string& path, const std::string& why) {
    return "cannot read '" + path + "': " + why;
}

// held: what the file holds, in words ("300000 bytes").
std::string tooLarge(const std::string& path, OutsideKind kind, const std::string& held) {
    const Kind k = kindOf(kind);
    return cannotRead(path, "it holds " + held + ", more than " + k.name + " can (at most " +
                                std::to_string(k.bound) + " bytes)");
}

// Reads up to bound + 1 bytes, expecting about `expected`: a file that grows while it is
// read is still refused.
bool readAll(int fd, uint64_t expected, uint64_t bound, std::vector<uint8_t>& bytes, int& error) {
    bytes.resize(size_t(std::min(expected + 1, bound + 1)));
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > bound)
                break;
            bytes.resize(size_t(std::min<uint64_t>(uint64_t(used) * 2 + 4096, bound + 1)));
        }
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0)
            break;
        used += size_t(got);
    }
    bytes.resize(used);
    return true;
}

} // namespace

uint64_t outsideFileBound(OutsideKind kind) { return kindOf(kind).bound; }

const char* outsideKindName(OutsideKind kind) { return kindOf(kind).name; }

std::optional<std::vector<uint8_t>> readOutsideFile(const std::string& path, OutsideKind kind,
                                                    std::string& problem) {
    // Without blocking: opening a pipe that nobody writes would wait for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        problem = cannotRead(path, std::strerror(errno));
        return std::nullopt;
    }
    struct stat about {};
    std::optional<std::vector<uint8_t>> bytes;
    if (::fstat(fd, &about) != 0) {
        problem = cannotRead(path, std::strerror(errno));
    } else if (S_ISDIR(about.st_mode)) {
        problem = cannotRead(path, "it is a folder");
    } else if (!S_ISREG(about.st_mode)) {
        problem = cannotRead(path, "it is no regular file (a device, a pipe or a socket)");
    } else if (uint64_t(about.st_size) > outsideFileBound(kind)) {
        problem = tooLarge(path, kind, std::to_string(about.st_size) + " bytes");
    } else {
        std::vector<uint8_t> read;
        int error = 0;
        if (!readAll(fd, uint64_t(about.st_size), outsideFileBound(kind), read, error))
            problem = cannotRead(path, std::strerror(error));
        else if (read.size() > outsideFileBound(kind))
            problem = tooLarge(path, kind,
                               "more than " + std::to_string(outsideFileBound(kind)) + " bytes");
        else
            bytes = std::move(read);
    }
    ::close(fd);
    return bytes;
}

// --- Writing -------------------------------------------------------------------------------

namespace {

std::string cannotWrite(const std::string& path, const std::string& why) {
    return "cannot write '" + path + "': " + why;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What writing a path means: a file written straight (a device, a pipe), or a regular file
// (or a name not taken) replaced by a new file made beside it.
struct WritePlan {
    bool straight = false;
    bool exists = false;
    std::string target; // the file to replace: a link's target, not the link
    struct stat about {};
};

// Looks at path without changing anything; false with the reason (a sentence's end).
bool planWrite(const std::string& path, WritePlan& plan, std::string& why) {
    if (path.empty() || path.back() == '/') {
        why = "it names no file";
        return false;
    }
    if (::stat(path.c_str(), &plan.about) == 0) {
        plan.exists = true;
        if (S_ISDIR(plan.about.st_mode)) {
            why = "it is a folder";
            return false;
        }
        if (::access(path.c_str(), W_OK) != 0) {
            why = std::strerror(errno);
            return false;
        }
        // A device, a pipe, and whatever stands in the devices' and processes' folders
        // (/dev/stdout when it is a file the shell opened) are written where they are.
        if (!S_ISREG(plan.about.st_mode) || path.rfind("/dev/", 0) == 0 ||
            path.rfind("/proc/", 0) == 0) {
            plan.straight = true;
            plan.target = path;
            return true;
        }
        // The new file goes beside the file a link leads to, so that the link stays a link.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            plan.target = real;
            std::free(real);
        } else {
            plan.target = path;
        }
    } else if (errno != ENOENT) {
        why = std::strerror(errno);
        return false;
    } else {
        plan.target = path;
    }
    const std::string folder = folderOf(plan.target);
    struct stat about {};
    if (::stat(folder.c_str(), &about) != 0) {
        const int error = errno;
        // The texts are appended to, not put in front of: g++ 12's optimiser warns, wrongly,
        // of an overlapping copy when a literal is put in front of a string.
        why = error == ENOENT ? std::string("no folder '").append(folderOf(path)).append("'")
                              : std::string(std::strerror(error));
        return false;
    }
    if (!S_ISDIR(about.st_mode)) {
        why = std::string("'").append(folderOf(path)).append("' is no folder");
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

bool writeAll(int fd, const uint8_t* bytes, size_t size, int& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

OutsideFileWriter::~OutsideFileWriter() { cancel(); }

bool OutsideFileWriter::fail(const std::string& why, std::string& problem) {
    problem = cannotWrite(given_, why);
    cancel();
    return false;
}

bool OutsideFileWriter::begin(const std::string& path, std::string& problem) {
    cancel();
    given_ = path;
    WritePlan plan;
    std::string why;
    if (!planWrite(path, plan, why))
        return fail(why, problem);
    target_ = plan.target;
    straight_ = plan.straight;
    if (straight_) {
        destination_ = target_;
        begun_ = true;
        return true;
    }
    // A hidden name of the process's own beside the target; the mask of the process gives a
    // new file its mode, as it would the target's, and a replaced file keeps its own.
    static std::atomic<unsigned> made{0};
    const std::string stem = folderOf(target_) + "/." + baseOf(target_).substr(0, 200) + ".";
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        destination_ = stem + std::to_string(::getpid()) + "-" + std::to_string(made++) + "~";
        fd_ =
            ::open(destination_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int error = errno;
        destination_.clear();
        return fail(std::strerror(error), problem);
    }
    begun_ = true;
    if (plan.exists) {
        // Best effort: one who may not give the file away becomes the new file's owner.
        if (::fchown(fd_, plan.about.st_uid, plan.about.st_gid) != 0)
            errno = 0;
        ::fchmod(fd_, plan.about.st_mode & 07777);
    }
    return true;
}

bool OutsideFileWriter::write(const void* bytes, size_t size, std::string& problem) {
    if (!begun_)
        return fail("nothing was made ready to write it", problem);
    if (fd_ < 0) {
        fd_ = ::open(destination_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            return fail(std::strerror(errno), problem);
    }
    int error = 0;
    if (!writeAll(fd_, static_cast<const uint8_t*>(bytes), size, error))
        return fail(std::strerror(error), problem);
    return true;
}

bool OutsideFileWriter::finish(std::string& problem) {
    if (!begun_)
        return fail("nothing was made ready to write it", problem);
    if (straight_) {
        const bool closed = fd_ < 0 || ::close(fd_) == 0;
        const int error = errno;
        fd_ = -1;
        begun_ = false;
        if (!closed)
            return fail(std::strerror(error), problem);
        return true;
    }
    // The bytes reach the disk before the name does: a crash after the rename leaves the
    // new file whole, one before it the old one.
    if (::fsync(fd_) != 0)
        return fail(std::strerror(errno), problem);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return fail(std::strerror(errno), problem);
    if (::rename(destination_.c_str(), target_.c_str()) != 0)
        return fail(std::strerror(errno), problem);
    begun_ = false;
    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void OutsideFileWriter::cancel() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (begun_ && !straight_ && !destination_.empty())
        ::unlink(destination_.c_str());
    begun_ = false;
}

bool writeOutsideFile(const std::string& path, const void* bytes, size_t size,
                      std::string& problem) {
    OutsideFileWriter writer;
    return writer.begin(path, problem) && writer.write(bytes, size, problem) &&
           writer.finish(problem);
}

bool checkOutsideFileWritable(const std::string& path, std::string& problem) {
    WritePlan plan;
    std::string why;
    if (planWrite(path, plan, why))
        return true;
    problem = cannotWrite(path, why);
    return false;
}
