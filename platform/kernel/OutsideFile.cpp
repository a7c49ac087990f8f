#include "platform/kernel/OutsideFile.h"
#include "platform/kernel/RegularFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Kind {
    const char* name;
    uint64_t bound;
    // Whether the bound is the program's own, not one of the file's format: a message then
    // says so, lest a person take a sound file for one the format cannot have.
    bool ownBound;
};

// The largest fonts of whole scripts run to some tens of megabytes, far below the bound the
// program sets a TrueType font (whose format would let it grow to 4 GiB). A font data file
// lists fonts in records of a few dozen bytes, some two hundred thousand in its bound, which
// every reader of one keeps to (the font DIMM installer's too). A settings record is at most
// its public part (220 bytes) and the 65,535 extra bytes its size field can name.
Kind kindOf(OutsideKind kind) {
    switch (kind) {
    case OutsideKind::kFontDataFile:
        return {"a font data file", uint64_t{16} << 20, true};
    case OutsideKind::kTrueTypeFont:
        return {"a TrueType font", uint64_t{256} << 20, true};
    case OutsideKind::kSettingsRecord:
        return {"a settings record", 220 + 65535, false};
    }
    return {"a file", 0, true};
}

std::string cannotRead(const std::string& path, const std::string& why) {
    return "cannot read '" + path + "': " + why;
}

// held: what the file holds, in words ("300000 bytes").
std::string tooLarge(const std::string& path, OutsideKind kind, const std::string& held) {
    const Kind k = kindOf(kind);
    const std::string bound = std::to_string(k.bound) + " bytes";
    if (!k.ownBound)
        return cannotRead(path, "it holds " + held + ", more than " + k.name + " can (at most " +
                                    bound + ")");
    const std::string mebibytes = std::to_string(k.bound >> 20) + " MiB";
    return cannotRead(path, "it holds " + held + ", more than this program reads of " + k.name +
                                " (at most " + bound + ", " + mebibytes +
                                ": a bound of the program's own, not of the format)");
}

} // namespace

uint64_t outsideFileBound(OutsideKind kind) { return kindOf(kind).bound; }

const char* outsideKindName(OutsideKind kind) { return kindOf(kind).name; }

bool readOutsideBytes(int fd, OutsideKind kind, std::vector<uint8_t>& bytes, int& error) {
    error = 0;
    bytes.clear();
    const uint64_t bound = outsideFileBound(kind);
    struct stat about {};
    if (::fstat(fd, &about) != 0) {
        error = errno;
        return false;
    }
    // Nothing is read of a file its size already refuses; one that grows while it is read is
    // still read no further than one byte past the bound.
    const uint64_t expected = uint64_t(std::max<off_t>(about.st_size, 0));
    if (expected > bound)
        return false;
    bytes.resize(size_t(expected + 1));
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
            bytes.clear();
            return false;
        }
        if (got == 0)
            break;
        used += size_t(got);
    }
    bytes.resize(used);
    if (used > bound) {
        bytes.clear();
        return false;
    }
    return true;
}

int openOutsideFile(const std::string& path, uint64_t& size, std::string& problem) {
    // Without blocking: opening a pipe that nobody writes would wait for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        problem = cannotRead(path, std::strerror(error));
        errno = error;
        return -1;
    }
    struct stat about {};
    int error = 0;
    if (::fstat(fd, &about) != 0) {
        error = errno;
        problem = cannotRead(path, std::strerror(error));
    } else if (const std::string kind = platform::notARegularFile(about.st_mode); !kind.empty()) {
        problem = cannotRead(path, kind);
    } else {
        size = uint64_t(about.st_size);
        return fd;
    }
    ::close(fd);
    errno = error;
    return -1;
}

std::optional<std::vector<uint8_t>> readOutsideFile(const std::string& path, OutsideKind kind,
                                                    std::string& problem, int* systemError) {
    uint64_t size = 0;
    const int fd = openOutsideFile(path, size, problem);
    if (systemError)
        *systemError = fd < 0 ? errno : 0;
    if (fd < 0)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes;
    std::vector<uint8_t> read;
    int error = 0;
    if (size > outsideFileBound(kind))
        problem = tooLarge(path, kind, std::to_string(size) + " bytes");
    else if (readOutsideBytes(fd, kind, read, error))
        bytes = std::move(read);
    else if (error != 0) {
        problem = cannotRead(path, std::strerror(error));
        if (systemError)
            *systemError = error;
    } else
        problem =
            tooLarge(path, kind, "more than " + std::to_string(outsideFileBound(kind)) + " bytes");
    ::close(fd);
    return bytes;
}

// --- Files of the process's own --------------------------------------------------------

namespace {

// The files a signal that ends the process removes first. A handler may only read what no
// lock guards, so each place holds its path in place, and its state says whether the path
// is whole: a place being filled or emptied is passed over.
struct Removal {
    // kArmed: a file; kArmedFolder: a folder with the files directly in it.
    static constexpr int kFree = 0, kFilling = 1, kArmed = 2, kArmedFolder = 3;
    std::atomic<int> state{kFree};
    char path[4096] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");
// A command keeps a file or two of its own at a time, and a folder for each spool of its
// jobs; one past these is still removed when its command ends, and by the next run after a
// signal.
Removal removals[32];

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

bool isDots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Unlinks what the open folder holds directly, but its folders: only system calls, so that
// a signal handler may do it too.
void unlinkEntries(int folder) {
    alignas(dirent64) char entries[2048];
    for (;;) {
        const ssize_t n = ::getdents64(folder, entries, sizeof entries);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (!isDots(entry->d_name) && entry->d_type != DT_DIR)
                ::unlinkat(folder, entry->d_name, 0);
        }
    }
}

// Removes the folder with the files directly in it. Another thread may make a file in it
// meanwhile, so a folder not yet empty is walked again a few times.
void removeFolderNow(const char* path) {
    for (int pass = 0; pass < 8; ++pass) {
        const int folder =
            ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (folder < 0)
            return;
        unlinkEntries(folder);
        ::close(folder);
        if (::rmdir(path) == 0 || errno != ENOTEMPTY)
            return;
    }
}

// While the held files are put in their places (putHeldOutsideFilesInPlace), a signal that
// ends the process waits for them: the command then puts back what it put in place, so that
// it ends with every target as it was, rather than with some new and some old.
std::atomic<bool> puttingInPlace{false};
std::atomic<int> signalWaiting{0};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

// Only what a handler may do: remove the files and folders made ready before, then end as
// the signal would have ended the process without it.
void removeOwnFilesAndEnd(int signal) {
    if (puttingInPlace.load()) {
        signalWaiting.store(signal);
        // Whoever takes the signal from the place ends the process; the putting in place takes
        // it when it is still under way, or once it is done.
        if (puttingInPlace.load() || signalWaiting.exchange(0) == 0)
            return;
    }
    const int saved = errno;
    for (Removal& removal : removals) {
        const int state = removal.state.load(std::memory_order_acquire);
        if (state == Removal::kArmed)
            ::unlink(removal.path);
        else if (state == Removal::kArmedFolder)
            removeFolderNow(removal.path);
    }
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    errno = saved;
    // Held back while the handler runs; it ends the process as the handler returns.
    ::raise(signal);
}

void installRemovalOnSignals() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signal : kEndingSignals) {
            struct sigaction before {};
            // A signal the process was told to ignore (SIGHUP under nohup) stays ignored, and
            // a handler of someone else's stays theirs.
            if (::sigaction(signal, nullptr, &before) != 0 || (before.sa_flags & SA_SIGINFO) ||
                before.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = removeOwnFilesAndEnd;
            // No other signal breaks into the removal.
            sigfillset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

// The place of a path a signal removes (a file, or a folder with its files), or -1 when
// there is none free.
int armRemoval(const std::string& path, bool folder = false) {
    installRemovalOnSignals();
    if (path.size() >= sizeof(Removal::path))
        return -1;
    for (int i = 0; i < int(std::size(removals)); ++i) {
        int free = Removal::kFree;
        if (!removals[i].state.compare_exchange_strong(free, Removal::kFilling,
                                                       std::memory_order_acquire))
            continue;
        std::memcpy(removals[i].path, path.c_str(), path.size() + 1);
        removals[i].state.store(folder ? Removal::kArmedFolder : Removal::kArmed,
                                std::memory_order_release);
        return i;
    }
    return -1;
}

void disarmRemoval(int slot) {
    if (slot >= 0)
        removals[slot].state.store(Removal::kFree, std::memory_order_release);
}

// A number as the program writes one (std::to_string): decimal digits, no sign, no leading
// zero. The end of what was read, or null when the text does not begin with such a number.
const char* numberAsWritten(const char* first, const char* last, unsigned long long& value) {
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end == first || !std::isdigit(static_cast<unsigned char>(*first)) ||
        (*first == '0' && end - first > 1))
        return nullptr;
    return end;
}

// The process id of "PID-N" between first and last, the part of an own file's or folder's
// name that tells which process made it; 0 when the text is not exactly such a part as the
// program writes it (a process id with a leading zero, a sign or a space never is).
pid_t makerIn(const char* first, const char* last) {
    unsigned long long pid = 0, count = 0;
    const char* dash = numberAsWritten(first, last, pid);
    if (!dash || pid == 0 || pid > static_cast<unsigned long long>(INT32_MAX) || dash == last ||
        *dash != '-')
        return 0;
    const char* end = numberAsWritten(dash + 1, last, count);
    return end == last && count <= UINT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// The process id in an own file's name (".STEM.PID-N~", any stem), or 0 for any other name.
pid_t makerOfFile(std::string_view name) {
    if (name.size() < 6 || name.front() != '.' || name.back() != '~')
        return 0;
    const size_t dot = name.rfind('.', name.size() - 2);
    if (dot == std::string_view::npos || dot < 2)
        return 0;
    return makerIn(name.data() + dot + 1, name.data() + name.size() - 1);
}

// The process id in an own folder's name of the stem ("STEM-PID-N-XXXXXX", the X's the six
// letters and digits mkdtemp draws), or 0 for any other name.
pid_t makerOfFolder(std::string_view name, std::string_view stem) {
    constexpr size_t kRandom = 6;
    if (name.size() <= stem.size() + 1 + kRandom + 1 || name.compare(0, stem.size(), stem) != 0 ||
        name[stem.size()] != '-')
        return 0;
    const char* first = name.data() + stem.size() + 1;
    const char* last = name.data() + name.size() - kRandom - 1;
    if (*last != '-' || !std::all_of(last + 1, name.data() + name.size(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c));
        }))
        return 0;
    return makerIn(first, last);
}

// Whether a process of the id lives, as far as this process can see.
bool processLives(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The first line of a small file of the system's (/proc), or empty.
std::string firstLineOf(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    char text[1024];
    ssize_t n = 0;
    while ((n = ::read(fd, text, sizeof text - 1)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (n <= 0)
        return {};
    const std::string_view read(text, size_t(n));
    return std::string(read.substr(0, read.find('\n')));
}

// Who a process is, as the mark of what it made tells it: the system's boot and the moment the
// process started in it ("BOOT TICKS"), which no later process of the same id shares. Empty
// when the system does not tell.
std::string identityOf(pid_t pid) {
    const std::string boot = firstLineOf("/proc/sys/kernel/random/boot_id");
    const std::string stat = firstLineOf(("/proc/" + std::to_string(pid) + "/stat").c_str());
    // After the name in parentheses (which may hold anything), the start is the twentieth field.
    size_t at = stat.rfind(')');
    for (int field = 0; field < 20 && at != std::string::npos; ++field)
        at = stat.find(' ', at + 1);
    if (boot.empty() || at == std::string::npos)
        return {};
    return boot + " " + stat.substr(at + 1, stat.find(' ', at + 1) - at - 1);
}

// This process's identity, asked again in a process forked since.
std::string ownIdentity() {
    static std::mutex asking;
    static pid_t askedBy = 0;
    static std::string identity;
    const std::lock_guard<std::mutex> hold(asking);
    if (askedBy != ::getpid()) {
        askedBy = ::getpid();
        identity = identityOf(askedBy);
    }
    return identity;
}

// The mark an own file or folder carries from the moment its lock is taken until it is in its
// place or gone: a name alone ("notes.txt.2024-12~", a person's dated copy) tells nothing of
// who made the file. The mark holds its maker's identity, so that a leftover whose process id a
// later process has now is still told from a file of that process. A file system that keeps
// no such marks leaves what a process ended outright left there for a person to remove.
constexpr const char* kMakerMark = "user.tarnhost.maker";

void markAsMade(int fd) {
    std::string identity = ownIdentity();
    if (identity.empty())
        identity = "?";
    if (::fsetxattr(fd, kMakerMark, identity.data(), identity.size(), 0) != 0)
        errno = 0; // unmarked, it is never taken for a leftover
}

// The mark of the open file or folder, or empty when it carries none.
std::string markOf(int fd) {
    char mark[256];
    const ssize_t n = ::fgetxattr(fd, kMakerMark, mark, sizeof mark);
    return n > 0 ? std::string(mark, size_t(n)) : std::string();
}

// Whether this process may take what the open file or folder's maker left: nobody holds its
// lock (taken here, and kept until fd is closed). A file system that keeps no locks says
// nothing, and what it holds is left.
bool nobodyHolds(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// The one judgement of both sweeps: whether the open file or folder, named as the process maker
// names what it makes, is what a process of this program left when it was ended outright. It
// is this user's, it carries the mark of what this program made, nobody holds its lock (its
// maker held it from the mark on, for as long as it kept it), and its maker cannot live: no
// process has its id, or the one that has it now started after it. The lock is taken, and kept
// until fd is closed.
bool leftBehind(int fd, const struct stat& about, pid_t maker) {
    if (about.st_uid != ::geteuid())
        return false;
    const std::string mark = markOf(fd);
    if (mark.empty() || !nobodyHolds(fd))
        return false;
    if (!processLives(maker))
        return true;
    // Start times are told only within one boot of one system: a mark of another (another
    // machine's process, on a shared disk) leaves the file to a process of its id.
    const std::string now = identityOf(maker);
    const size_t boot = mark.find(' ');
    return !now.empty() && boot != std::string::npos && now != mark &&
           now.compare(0, boot + 1, mark, 0, boot + 1) == 0;
}

// Takes the lock of an own file or folder just made, for as long as the process keeps it,
// waiting out a sweeper that looks at it meanwhile: 0, or EAGAIN when a sweeper took it away
// (its maker then makes another), or the system's error number when it cannot be locked.
int lockForLife(int fd) {
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat about {};
    if (locked != 0 || ::fstat(fd, &about) != 0)
        return errno;
    return about.st_nlink > 0 ? 0 : EAGAIN;
}

// Removes the own files (of any stem) that processes ended outright left in the folder.
void removeOwnFileLeftovers(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    const int folderFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        const pid_t maker = makerOfFile(entry->d_name);
        if (maker == 0)
            continue;
        const int fd = ::openat(folderFd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat about {};
        if (::fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && leftBehind(fd, about, maker))
            ::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

// The stem of an own file's name, cut so that the name (".STEM.PID-N~", some twenty bytes
// besides the stem) stays within the 255 bytes a folder takes, whatever the name of the file
// it is kept beside: at a character's boundary, so that the name stays UTF-8 text.
std::string boundedStem(const std::string& stem) {
    constexpr size_t kMostStemBytes = 200;
    if (stem.size() <= kMostStemBytes)
        return stem;
    size_t end = kMostStemBytes;
    while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80)
        --end;
    return stem.substr(0, end);
}

// The count that makes the names of the process's own files its own.
std::atomic<unsigned> ownFilesNamed{0};

// The start of an own file's name of the stem in folder, to which the count is added.
std::string ownNameStart(const std::string& folder, const std::string& stem) {
    return folder + "/." + boundedStem(stem) + "." + std::to_string(::getpid()) + "-";
}

} // namespace

bool OwnFile::make(const std::string& folder, const std::string& stem, int& error) {
    remove();
    // What killed writers left beside any of their targets goes with the next write there.
    removeOwnFileLeftovers(folder);
    const std::string start = ownNameStart(folder, stem);
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = start + std::to_string(ownFilesNamed++) + "~";
        // Armed before it exists: a signal between the two finds no file, while one after the
        // open and before the arming would leave it.
        slot_ = armRemoval(path_);
        // Open to read too: what the process wrote is read back through this descriptor,
        // never by the name another process can reach.
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0) {
            error = lockForLife(fd_);
            if (error == 0) {
                markAsMade(fd_);
                return true;
            }
            // Taken away by an earlier version's sweeper, which took a file without its mark
            // too: another is made. One that cannot be locked is not made: nothing would tell
            // another process's sweep that it is in use.
            if (error != EAGAIN)
                ::unlink(path_.c_str());
            ::close(fd_);
            fd_ = -1;
        } else {
            error = errno;
        }
        disarmRemoval(slot_);
        slot_ = -1;
        if (error != EEXIST && error != EAGAIN)
            break;
    }
    path_.clear();
    return false;
}

bool OwnFile::sync(int& error) {
    // The bytes reach the disk before the name does: a crash after a rename leaves the new
    // file whole, one before it the old one.
    if (fd_ >= 0 && ::fsync(fd_) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool OwnFile::renameTo(const std::string& target, int& error) {
    if (path_.empty()) {
        error = ENOENT;
        return false;
    }
    // In its target's place the file is the person's, and no leftover of anyone's.
    if (fd_ >= 0)
        ::fremovexattr(fd_, kMakerMark);
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        error = errno;
        if (fd_ >= 0)
            markAsMade(fd_);
        return false;
    }
    // A signal between the rename and this finds no file of the name any more.
    disarmRemoval(slot_);
    slot_ = -1;
    path_.clear();
    // The lock goes only now: until the rename, another's sweep could have taken the file.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    return true;
}

void OwnFile::remove() {
    // Removed before its lock goes, for the same reason.
    if (!path_.empty())
        ::unlink(path_.c_str());
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    disarmRemoval(slot_);
    slot_ = -1;
    path_.clear();
}

// --- Folders of the process's own ---------------------------------------------------------

namespace {

// Whether what a leftover folder holds directly, read from its start, is only regular files
// that its maker makes (madeThere); with remove, those files go as they are read. A file
// system that tells no entry's type is asked for each.
bool holdsOnlyMadeFiles(int folder, OwnFolderFileName madeThere, bool remove) {
    bool onlyMade = true;
    ::lseek(folder, 0, SEEK_SET);
    alignas(dirent64) char entries[2048];
    for (ssize_t n;
         (remove || onlyMade) && (n = ::getdents64(folder, entries, sizeof entries)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (isDots(entry->d_name))
                continue;
            bool regular = entry->d_type == DT_REG;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat about {};
                regular = ::fstatat(folder, entry->d_name, &about, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(about.st_mode);
            }
            if (!regular || !madeThere(entry->d_name))
                onlyMade = false;
            else if (remove)
                ::unlinkat(folder, entry->d_name, 0);
        }
    return onlyMade;
}

} // namespace

OwnFolder::OwnFolder(OwnFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)),
      slot_(std::exchange(other.slot_, -1)) {
    other.path_.clear();
}

OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept {
    if (this != &other) {
        forget();
        path_ = std::move(other.path_);
        other.path_.clear();
        fd_ = std::exchange(other.fd_, -1);
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

bool OwnFolder::make(const std::string& parent, const std::string& stem, int& error) {
    forget();
    static std::atomic<unsigned> made{0};
    // A sweeper of an earlier version, who cannot see this process, may take the folder in the
    // moment before its lock is taken; another is made then.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string pattern = parent + "/" + stem + "-" + std::to_string(::getpid()) + "-" +
                              std::to_string(made++) + "-XXXXXX";
        // Armed as soon as its name is known: a signal in between leaves an empty folder
        // without its mark, which a person removes.
        if (!::mkdtemp(pattern.data())) {
            error = errno;
            return false;
        }
        path_ = pattern;
        slot_ = armRemoval(path_, true);
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int failed = fd_ < 0 ? errno : lockForLife(fd_);
        if (failed == 0) {
            markAsMade(fd_);
            return true;
        }
        // A folder that cannot be opened or locked (every descriptor in use, say) is not made:
        // nothing would tell another process's sweep that it is in use.
        if (failed != EAGAIN)
            ::rmdir(path_.c_str());
        forget();
        if (failed != EAGAIN) {
            error = failed;
            return false;
        }
    }
    error = EAGAIN;
    return false;
}

void OwnFolder::forget() {
    disarmRemoval(slot_);
    slot_ = -1;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    path_.clear();
}

void removeOwnFolderLeftovers(const std::string& parent, const std::string& stem,
                              OwnFolderFileName madeThere) {
    DIR* listing = madeThere ? ::opendir(parent.c_str()) : nullptr;
    if (!listing)
        return;
    const int parentFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        const pid_t maker = makerOfFolder(entry->d_name, stem);
        if (maker == 0)
            continue;
        const int folder = ::openat(parentFd, entry->d_name,
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (folder < 0)
            continue;
        struct stat about {};
        // A folder that holds anything its maker does not make is not of the kind, and what
        // it holds is somebody else's.
        if (::fstat(folder, &about) == 0 && leftBehind(folder, about, maker) &&
            holdsOnlyMadeFiles(folder, madeThere, false)) {
            holdsOnlyMadeFiles(folder, madeThere, true);
            ::unlinkat(parentFd, entry->d_name, AT_REMOVEDIR);
        }
        ::close(folder);
    }
    ::closedir(listing);
}

// --- Standard output ------------------------------------------------------------------------

namespace {

// The descriptor standard output was open on once a file that names it took it, or -1.
std::atomic<int> keptStandardOutput{-1};
std::mutex keepingStandardOutput;

int standardOutputDescriptor() {
    const int kept = keptStandardOutput.load();
    return kept >= 0 ? kept : STDOUT_FILENO;
}

// Whether standard output is open for writing; false with the system's error number.
bool standardOutputWritable(int& error) {
    const int flags = ::fcntl(standardOutputDescriptor(), F_GETFL);
    if (flags < 0) {
        error = errno;
        return false;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
        error = EBADF;
        return false;
    }
    return true;
}

// Keeps standard output for the file's bytes: descriptor 1 goes where standard error goes.
bool keepStandardOutput(int& error) {
    const std::lock_guard<std::mutex> hold(keepingStandardOutput);
    if (keptStandardOutput.load() >= 0)
        return true;
    if (!standardOutputWritable(error))
        return false;
    std::fflush(stdout);
    const int kept = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (kept < 0) {
        error = errno;
        return false;
    }
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        // Without a standard error, what the process prints goes nowhere rather than into
        // the file.
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere >= 0) {
            ::dup2(nowhere, STDOUT_FILENO);
            ::close(nowhere);
        }
    }
    keptStandardOutput.store(kept);
    return true;
}

} // namespace

bool namesStandardOutput(const std::string& path) {
    if (path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1")
        return true;
    struct stat output {};
    struct stat file {};
    if (::fstat(standardOutputDescriptor(), &output) != 0 ||
        !(S_ISREG(output.st_mode) || S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode)) ||
        ::stat(path.c_str(), &file) != 0)
        return false;
    return file.st_dev == output.st_dev && file.st_ino == output.st_ino;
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

// The files no write for a person may reach, with what each is (keepFromOutsideWrites).
struct KeptFile {
    std::string path;
    std::string what;
};
std::mutex keepingFiles;
std::vector<KeptFile> keptFiles;

// Where a path leads, to tell two names of one file: the file's device and number when it
// exists, else its folder's and its own name there (all that a name not yet taken has); and
// its name with its folder's links resolved.
struct Whereabouts {
    bool exists = false;
    dev_t device = 0; // of the file, or of its folder when it does not exist
    ino_t number = 0;
    std::string base; // the name in its folder, when it does not exist
    std::string name;
};

// Where a link leads, read from the link's folder when it is relative; empty when it cannot
// be read.
std::string linkTarget(const std::string& link) {
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n <= 0 || size_t(n) >= target.size())
        return {};
    target.resize(size_t(n));
    return target.front() == '/' ? target : folderOf(link) + "/" + target;
}

// The name a chain of links ends at (the path itself when it is no link); empty for a chain
// that does not end.
std::string endOfLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40 && !at.empty(); ++hops) {
        struct stat about {};
        if (::lstat(at.c_str(), &about) != 0 || !S_ISLNK(about.st_mode))
            return at;
        at = linkTarget(at);
    }
    return {};
}

Whereabouts whereabouts(const std::string& given) {
    Whereabouts where;
    struct stat about {};
    std::string path = given;
    if (::stat(path.c_str(), &about) == 0) {
        where.exists = true;
    } else {
        // A name not yet taken is where the links that lead to it end.
        if (const std::string end = endOfLinks(given); !end.empty())
            path = end;
        if (::stat(folderOf(path).c_str(), &about) == 0)
            where.base = baseOf(path);
        else
            about = {};
    }
    where.device = about.st_dev;
    where.number = about.st_ino;
    char* real = ::realpath((where.exists ? path : folderOf(path)).c_str(), nullptr);
    if (!real) {
        where.name = path;
    } else {
        where.name = real;
        std::free(real);
        if (!where.exists)
            where.name.append(where.name == "/" ? "" : "/").append(baseOf(path));
    }
    return where;
}

bool sameFile(const Whereabouts& one, const Whereabouts& other) {
    if (one.exists && other.exists)
        return one.device == other.device && one.number == other.number;
    // A name not yet taken: the same name in the same folder, however the folder is reached.
    if (!one.exists && !other.exists && one.number != 0 && one.base == other.base &&
        one.device == other.device && one.number == other.number)
        return true;
    return one.name == other.name;
}

std::vector<KeptFile> keptNow() {
    const std::lock_guard<std::mutex> hold(keepingFiles);
    return keptFiles;
}

} // namespace

std::string keptFileAt(const std::string& path) {
    const std::vector<KeptFile> kept = keptNow();
    if (kept.empty())
        return {};
    const Whereabouts target = whereabouts(path);
    for (const KeptFile& one : kept)
        if (sameFile(whereabouts(one.path), target))
            return one.what;
    return {};
}

std::string keptFileOpenOn(int descriptor) {
    const std::vector<KeptFile> kept = keptNow();
    struct stat about {};
    if (kept.empty() || ::fstat(descriptor, &about) != 0 || !S_ISREG(about.st_mode))
        return {};
    for (const KeptFile& one : kept) {
        const Whereabouts where = whereabouts(one.path);
        if (where.exists && where.device == about.st_dev && where.number == about.st_ino)
            return one.what;
    }
    return {};
}

namespace {

// What writing a path means: a file written straight (a device, a pipe, standard output), or
// a regular file (or a name not taken) replaced by a new file made beside it.
struct WritePlan {
    bool straight = false;
    bool standard = false;
    bool exists = false;
    std::string target; // the file to replace: a link's target, not the link
    struct stat about {};
};

// Whether the path reaches, through its links, a descriptor a process holds open (/dev/stderr,
// /dev/fd/N, /proc/self/fd/N): the file the shell opened for it is written where it is, as
// the one who opened it expects. A file that is merely reached through the processes' folder
// (/proc/self/cwd/x) is a file like any other.
bool namesOpenDescriptor(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40 && !at.empty(); ++hops) {
        if (char* real = ::realpath(folderOf(at).c_str(), nullptr)) {
            const std::string_view folder(real);
            const bool descriptors = folder.starts_with("/proc/") && folder.ends_with("/fd");
            std::free(real);
            if (descriptors)
                return true;
        }
        struct stat about {};
        if (::lstat(at.c_str(), &about) != 0 || !S_ISLNK(about.st_mode))
            return false;
        at = linkTarget(at);
    }
    return false;
}

// Looks at path without changing anything; false with the reason (a sentence's end).
bool planWrite(const std::string& path, WritePlan& plan, std::string& why) {
    if (path.empty() || path.back() == '/') {
        why = "it names no file";
        return false;
    }
    if (namesStandardOutput(path)) {
        int error = 0;
        if (!standardOutputWritable(error)) {
            why = std::strerror(error);
            return false;
        }
        if (const std::string kept = keptFileOpenOn(standardOutputDescriptor()); !kept.empty()) {
            why = "it is " + kept;
            return false;
        }
        plan.straight = plan.standard = true;
        plan.target = path;
        return true;
    }
    if (const std::string kept = keptFileAt(path); !kept.empty()) {
        why = "it is " + kept;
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
        // A device, a pipe, and a file a descriptor holds open (/dev/stderr when it is a file
        // the shell opened) are written where they are.
        if (!S_ISREG(plan.about.st_mode) || namesOpenDescriptor(path)) {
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
        // A link to a name not yet taken stays a link: the new file is made where it leads.
        plan.target = endOfLinks(path);
        if (plan.target.empty()) {
            why = std::strerror(ELOOP);
            return false;
        }
    }
    const std::string folder = folderOf(plan.target);
    struct stat about {};
    if (::stat(folder.c_str(), &about) != 0) {
        const int error = errno;
        // The texts are appended to, not put in front of: g++ 12's optimiser warns, wrongly,
        // of an overlapping copy when a literal is put in front of a string.
        // A link's own folder is there: the one it leads into is named.
        why = error == ENOENT ? std::string("no folder '").append(folder).append("'")
                              : std::string(std::strerror(error));
        return false;
    }
    if (!S_ISDIR(about.st_mode)) {
        why = std::string("'").append(folder).append("' is no folder");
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

// The new files finished while a command runs, each beside the target it is to replace once
// the command succeeded (holdFinishedOutsideFiles).
struct HeldFile {
    std::unique_ptr<OwnFile> file;
    std::string given; // as the person named the target, for the messages
    std::string target;
};
std::mutex holdingFiles;
bool holding = false;
std::vector<HeldFile> heldFiles;
// The folders made for held files, the innermost last.
std::vector<std::string> madeFolders;

// Puts the name of a file just put in place, or put back, in its folder on the disk.
void syncFolderOf(const std::string& file) {
    const int folder = ::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// Puts a whole, flushed new file in its target's place, and the name in its folder on the
// disk; false with the system's error number.
bool putInPlace(OwnFile& file, const std::string& target, int& error) {
    if (!file.renameTo(target, error))
        return false;
    syncFolderOf(target);
    return true;
}

// A held file put in its target's place while the later ones wait their turn, with what it
// replaced kept aside until all are in place.
struct PutInPlace {
    std::string given; // as the person named the target, for the messages
    std::string target;
    std::string before; // the replaced file's name aside; empty when nothing stood there
    bool moved = false; // the file itself moved aside (not a second name of it)
    dev_t device = 0;   // the new file's, to tell it is still there when put back
    ino_t number = 0;
};

// Keeps what stands at the target under a hidden name of the process's beside it: a second
// name of the same file, which leaves the target there meanwhile, or, where a file system
// takes no second names, the file itself moved aside. Nothing is kept when nothing stands
// there. False with the system's error number. Nothing marks the name as made by the program,
// so that no sweep takes it: should the process be killed before it is put back or removed,
// the old file waits there for a person.
bool keepAside(PutInPlace& put, int& error) {
    struct stat about {};
    if (::lstat(put.target.c_str(), &about) != 0) {
        error = errno == ENOENT ? 0 : errno;
        return error == 0;
    }
    // A folder that came at the target's name is no file to replace, and stays where it is.
    if (S_ISDIR(about.st_mode)) {
        error = EISDIR;
        return false;
    }
    const std::string start = ownNameStart(folderOf(put.target), baseOf(put.target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = start + std::to_string(ownFilesNamed++) + "~";
        int made = ::link(put.target.c_str(), name.c_str()) == 0 ? 0 : errno;
        if (made != 0 && made != EEXIST) {
            made = ::renameat2(AT_FDCWD, put.target.c_str(), AT_FDCWD, name.c_str(),
                               RENAME_NOREPLACE) == 0
                       ? 0
                       : errno;
            put.moved = made == 0;
        }
        if (made == EEXIST)
            continue;
        if (made != 0) {
            error = made;
            return false;
        }
        put.before = std::move(name);
        return true;
    }
    error = EEXIST;
    return false;
}

// Puts back, the last first, what the files put in place replaced, and removes a new file
// where nothing stood: false, with the sentence's end in why, when a file could not be put
// back (its old file then stays beside it, under the name told).
bool putBack(std::vector<PutInPlace>& done, std::string& why) {
    bool whole = true;
    for (auto one = done.rbegin(); one != done.rend(); ++one) {
        if (!one->before.empty()) {
            if (::rename(one->before.c_str(), one->target.c_str()) != 0) {
                why += "; '" + one->given + "' could not be put back (" + std::strerror(errno) +
                       "): what it was is kept in '" + one->before + "'";
                whole = false;
            }
        } else {
            // Only the new file itself: whatever someone else put there since stays.
            struct stat now {};
            if (::lstat(one->target.c_str(), &now) == 0 && now.st_dev == one->device &&
                now.st_ino == one->number)
                ::unlink(one->target.c_str());
        }
        syncFolderOf(one->target);
    }
    return whole;
}

} // namespace

OutsideFileWriter::OutsideFileWriter() : replacement_(std::make_unique<OwnFile>()) {}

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
    standard_ = plan.standard;
    destination_ = target_;
    if (standard_) {
        int error = 0;
        if (!keepStandardOutput(error))
            return fail(std::strerror(error), problem);
        fd_ = ::fcntl(keptStandardOutput.load(), F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0)
            return fail(std::strerror(errno), problem);
    }
    if (straight_) {
        begun_ = true;
        return true;
    }
    // A hidden name of the process's own beside the target; the mask of the process gives a
    // new file its mode, as it would the target's, and a replaced file keeps its own.
    int error = 0;
    if (!replacement_)
        replacement_ = std::make_unique<OwnFile>();
    if (!replacement_->make(folderOf(target_), baseOf(target_), error)) {
        destination_.clear();
        return fail(std::strerror(error), problem);
    }
    destination_ = replacement_->path();
    begun_ = true;
    if (plan.exists) {
        const int fd = replacement_->descriptor();
        // Best effort: one who may not give the file away becomes the new file's owner.
        if (::fchown(fd, plan.about.st_uid, plan.about.st_gid) != 0)
            errno = 0;
        ::fchmod(fd, plan.about.st_mode & 07777);
    }
    return true;
}

bool OutsideFileWriter::write(const void* bytes, size_t size, std::string& problem) {
    if (!begun_)
        return fail("nothing was made ready to write it", problem);
    if (straight_ && fd_ < 0) {
        fd_ = ::open(destination_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            return fail(std::strerror(errno), problem);
    }
    const int fd = straight_ ? fd_ : replacement_->descriptor();
    int error = 0;
    if (!writeAll(fd, static_cast<const uint8_t*>(bytes), size, error))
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
    int error = 0;
    // Flushed now, so that a full disk is told by the write that met it.
    if (!replacement_->sync(error))
        return fail(std::strerror(error), problem);
    {
        const std::lock_guard<std::mutex> hold(holdingFiles);
        if (holding) {
            heldFiles.push_back({std::move(replacement_), given_, target_});
            begun_ = false;
            return true;
        }
    }
    if (!putInPlace(*replacement_, target_, error))
        return fail(std::strerror(error), problem);
    begun_ = false;
    return true;
}

void OutsideFileWriter::cancel() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (replacement_)
        replacement_->remove();
    begun_ = false;
}

void holdFinishedOutsideFiles() {
    const std::lock_guard<std::mutex> hold(holdingFiles);
    holding = true;
}

bool putHeldOutsideFilesInPlace(std::string& problem) {
    std::vector<HeldFile> held;
    std::vector<std::string> folders;
    {
        const std::lock_guard<std::mutex> hold(holdingFiles);
        holding = false;
        held.swap(heldFiles);
        folders.swap(madeFolders);
    }
    // All take their places or none: what each replaces is kept aside until the last is in
    // place, and put back when one cannot be (the last needs nothing kept aside).
    puttingInPlace.store(true);
    std::vector<PutInPlace> done;
    bool failed = false;
    for (size_t i = 0; i < held.size() && !failed; ++i) {
        HeldFile& one = held[i];
        PutInPlace put;
        put.given = one.given;
        put.target = one.target;
        struct stat about {};
        int error = 0;
        if (signalWaiting.load() != 0) {
            failed = true; // the signal ends the command once all is put back
        } else if (::fstat(one.file->descriptor(), &about) != 0 ||
                   (i + 1 < held.size() && !keepAside(put, error))) {
            problem = cannotWrite(one.given, std::strerror(error != 0 ? error : errno));
            failed = true;
        } else if (!putInPlace(*one.file, one.target, error)) {
            problem = cannotWrite(one.given, std::strerror(error));
            failed = true;
            // Its own target is as it was, or goes back to its place first.
            if (put.moved)
                ::rename(put.before.c_str(), put.target.c_str());
            else if (!put.before.empty())
                ::unlink(put.before.c_str());
        } else {
            put.device = about.st_dev;
            put.number = about.st_ino;
            done.push_back(std::move(put));
        }
    }
    if (failed) {
        putBack(done, problem);
    } else {
        for (const PutInPlace& one : done)
            if (!one.before.empty())
                ::unlink(one.before.c_str());
    }
    held.clear(); // those not put in place go
    // And with them the folders made for the files, where nothing else came in.
    for (auto folder = folders.rbegin(); failed && folder != folders.rend(); ++folder)
        ::rmdir(folder->c_str());
    puttingInPlace.store(false);
    if (const int signal = signalWaiting.exchange(0); signal != 0)
        removeOwnFilesAndEnd(signal);
    return !failed;
}

void dropHeldOutsideFiles() {
    std::vector<HeldFile> held;
    std::vector<std::string> folders;
    {
        const std::lock_guard<std::mutex> hold(holdingFiles);
        holding = false;
        held.swap(heldFiles);
        folders.swap(madeFolders);
    }
    held.clear(); // the new files go first, leaving the folders made for them empty
    // rmdir takes only an empty folder: whatever someone else put there meanwhile keeps it.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        ::rmdir(folder->c_str());
}

bool makeOutsideFolder(const std::string& path, int& error) {
    error = 0;
    if (::mkdir(path.c_str(), 0777) != 0) {
        error = errno == EEXIST ? 0 : errno;
        return error == 0;
    }
    const std::lock_guard<std::mutex> hold(holdingFiles);
    if (holding)
        madeFolders.push_back(path);
    return true;
}

void keepFromOutsideWrites(const std::string& path, const std::string& what) {
    const std::lock_guard<std::mutex> hold(keepingFiles);
    keptFiles.push_back({path, what});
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

bool prepareOutsideFile(const std::string& path, std::string& problem) {
    WritePlan plan;
    std::string why;
    int error = 0;
    if (!planWrite(path, plan, why))
        problem = cannotWrite(path, why);
    else if (plan.standard && !keepStandardOutput(error))
        problem = cannotWrite(path, std::strerror(error));
    else
        return true;
    return false;
}
