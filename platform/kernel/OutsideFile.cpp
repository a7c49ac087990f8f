#include "platform/kernel/OutsideFile.h"

#include <algorithm>
#include <cerrno>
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
