#include "kv/KvUndoJournal.h"
#include "platform/kernel/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr char kMagic[8] = {'T', 'a', 'r', 'n', 'U', 'n', 'd', 'o'};
constexpr size_t kEntryHead = 16; // offset, length, CRC-32

uint32_t crcOf(const void* data, size_t n, uint32_t crc = 0) {
    return uint32_t(::crc32(crc, static_cast<const Bytef*>(data), uInt(n)));
}

void put(std::vector<char>& out, const void* data, size_t n) {
    const char* bytes = static_cast<const char*>(data);
    out.insert(out.end(), bytes, bytes + n);
}

bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

bool pwriteAll(int fd, const char* data, size_t n, uint64_t at) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, data, n, off_t(at));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
        at += uint64_t(w);
    }
    return true;
}

// Reads up to n bytes at `at`; answers how many (fewer only at the end of the file), or -1.
ssize_t preadAll(int fd, char* data, size_t n, uint64_t at) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, data + got, n - got, off_t(at + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += size_t(r);
    }
    return ssize_t(got);
}

std::string reason() { return std::strerror(errno); }

} // namespace

KvUndoJournal::KvUndoJournal(std::string file)
    : file_(std::move(file)), journalName_(file_ + kSuffix) {}

KvUndoJournal::~KvUndoJournal() {
    if (journal_ >= 0)
        ::close(journal_);
    if (lock_ >= 0)
        ::close(lock_); // drops the lock
}

bool KvUndoJournal::fail(const std::string& what) {
    error_ = what;
    return false;
}

KvUndoJournal::Recovery KvUndoJournal::acquire() {
    if (lock_ < 0)
        lock_ = platform::openRegularFile(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A file that cannot be opened for writing is told by its own opening; there is no
    // session to undo in it.
    if (lock_ < 0)
        return Recovery::kClean;
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        const bool inUse = errno == EWOULDBLOCK;
        error_ = inUse ? file_ + " is in use by another process"
                       : "cannot lock " + file_ + ": " + reason();
        ::close(lock_);
        lock_ = -1;
        return inUse ? Recovery::kInUse : Recovery::kFailed;
    }
    return undo();
}

KvUndoJournal::Recovery KvUndoJournal::undo() {
    const int in = platform::openRegularFile(journalName_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (errno == ENOENT)
            return Recovery::kClean;
        error_ = "cannot read " + journalName_ + ": " + reason();
        return Recovery::kFailed;
    }
    std::vector<char> bytes;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(in);
            error_ = "cannot read " + journalName_ + ": " + reason();
            return Recovery::kFailed;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(in);
    uint32_t headerCrc = 0;
    uint64_t oldLength = 0;
    if (bytes.size() >= kHeaderSize)
        std::memcpy(&headerCrc, bytes.data() + 20, 4);
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, 8) != 0 ||
        crcOf(bytes.data(), 20) != headerCrc) {
        // Cut short while it was made: the file had not changed yet. Should the removal not
        // reach the disk, the journal found again is as short and as harmless.
        ::unlink(journalName_.c_str());
        (void)syncFolder();
        return Recovery::kClean;
    }
    std::memcpy(&oldLength, bytes.data() + 8, 8);
    for (size_t at = kHeaderSize; at + kEntryHead <= bytes.size();) {
        uint64_t offset = 0;
        uint32_t length = 0, crc = 0;
        std::memcpy(&offset, bytes.data() + at, 8);
        std::memcpy(&length, bytes.data() + at + 8, 4);
        std::memcpy(&crc, bytes.data() + at + 12, 4);
        if (length > bytes.size() - at - kEntryHead)
            break; // cut short: the bytes it saves never changed
        const uint32_t sum =
            crcOf(bytes.data() + at + kEntryHead, length, crcOf(bytes.data() + at, 12));
        if (sum != crc)
            break;
        if (!pwriteAll(lock_, bytes.data() + at + kEntryHead, length, offset)) {
            error_ = "cannot undo the last session of " + file_ + ": " + reason();
            return Recovery::kFailed;
        }
        at += kEntryHead + length;
    }
    if (::ftruncate(lock_, off_t(oldLength)) != 0 || ::fsync(lock_) != 0) {
        error_ = "cannot undo the last session of " + file_ + ": " + reason();
        return Recovery::kFailed;
    }
    // The undone file is on the disk already: a journal found again after a crash puts back
    // the same bytes once more.
    ::unlink(journalName_.c_str());
    (void)syncFolder();
    return Recovery::kUndone;
}

bool KvUndoJournal::writeHeader(int fd, uint64_t length) {
    char header[kHeaderSize] = {};
    std::memcpy(header, kMagic, 8);
    std::memcpy(header + 8, &length, 8);
    const uint32_t crc = crcOf(header, 20);
    std::memcpy(header + 20, &crc, 4);
    return writeAll(fd, header, kHeaderSize);
}

bool KvUndoJournal::syncFolder() {
    const size_t slash = file_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file_.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool KvUndoJournal::begin() {
    if (journal_ >= 0)
        return true;
    if (lock_ < 0)
        return fail(file_ + " is not taken");
    struct stat status {};
    if (::fstat(lock_, &status) != 0)
        return fail("cannot read " + file_ + ": " + reason());
    oldLength_ = uint64_t(status.st_size);
    saved_.clear();
    folderSynced_ = false;
    journal_ = platform::openRegularFile(journalName_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (journal_ < 0)
        return fail("cannot make " + journalName_ + ": " + reason());
    // Written, not yet synced: a process killed from here on leaves it to be found. It goes
    // to the disk with the first bytes it saves, before any old byte of the file changes.
    if (!writeHeader(journal_, oldLength_)) {
        fail("cannot write " + journalName_ + ": " + reason());
        ::close(journal_);
        journal_ = -1;
        ::unlink(journalName_.c_str());
        return false;
    }
    return true;
}

bool KvUndoJournal::beforeWrite(int fd, uint64_t offset, size_t length) {
    return beforeWrites(fd, {{offset, length}});
}

bool KvUndoJournal::beforeWrites(int fd, const std::vector<std::pair<uint64_t, size_t>>& ranges) {
    if (!begin())
        return false;
    // What the journal holds ends in an entry cut short, past which an undo reads nothing:
    // a page saved after it would be changed in the file beyond the reach of the undo.
    // error_ still tells why.
    if (broken_)
        return false;
    constexpr uint64_t kPage = KvBinaryFile::kPageSize;
    std::vector<char> entries;
    std::unordered_set<uint64_t> pages;
    for (const auto& [offset, length] : ranges) {
        const uint64_t end = std::min<uint64_t>(offset + length, oldLength_);
        for (uint64_t page = offset / kPage; page * kPage < end; ++page) {
            if (saved_.contains(page) || !pages.insert(page).second)
                continue;
            const uint64_t at = page * kPage;
            char data[kPage];
            const ssize_t got = preadAll(fd, data, size_t(std::min(kPage, oldLength_ - at)), at);
            if (got < 0)
                return fail("cannot read " + file_ + ": " + reason());
            const auto saved = uint32_t(got);
            char head[kEntryHead];
            std::memcpy(head, &at, 8);
            std::memcpy(head + 8, &saved, 4);
            const uint32_t crc = crcOf(data, saved, crcOf(head, 12));
            std::memcpy(head + 12, &crc, 4);
            put(entries, head, kEntryHead);
            put(entries, data, saved);
        }
    }
    if (entries.empty())
        return true;
    // On the disk before the bytes it keeps change, and its name in its folder too.
    if (!writeAll(journal_, entries.data(), entries.size()) || ::fdatasync(journal_) != 0) {
        broken_ = true;
        return fail("cannot write " + journalName_ + ": " + reason());
    }
    if (!folderSynced_)
        folderSynced_ = syncFolder();
    saved_.insert(pages.begin(), pages.end());
    return true;
}

bool KvUndoJournal::restartEmpty() {
    // Made whole beside the journal and then put in its place, so that a cut anywhere
    // leaves either the old journal or the new one.
    const std::string fresh = journalName_ + ".new";
    const int fd =
        platform::openRegularFile(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail("cannot make " + fresh + ": " + reason());
    const bool written = writeHeader(fd, 0) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(fresh.c_str(), journalName_.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return fail("cannot write " + journalName_ + ": " + reason());
    }
    // The new journal's name is on the disk before the first page it saves counts on it.
    folderSynced_ = syncFolder();
    if (journal_ >= 0)
        ::close(journal_);
    journal_ = platform::openRegularFile(journalName_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    oldLength_ = 0;
    saved_.clear();
    broken_ = false;
    return journal_ >= 0 || fail("cannot open " + journalName_ + ": " + reason());
}

bool KvUndoJournal::reacquire() {
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = platform::openRegularFile(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) != 0)
        return fail("cannot take " + file_ + " again: " + reason());
    return true;
}

bool KvUndoJournal::commit() {
    if (journal_ < 0)
        return true;
    // A write it refused is missing from the file: the session is not whole, and stays to
    // be undone.
    if (broken_)
        return fail("cannot end the session of " + file_ + ": " + journalName_ + " failed");
    if (lock_ >= 0 && ::fsync(lock_) != 0)
        return fail("cannot put " + file_ + " on the disk: " + reason());
    ::close(journal_);
    journal_ = -1;
    saved_.clear();
    if (::unlink(journalName_.c_str()) != 0)
        return fail("cannot remove " + journalName_ + ": " + reason());
    return true;
}
