/*
 * Tracks the regular files anywhere under a folder tree and reports which appeared and which
 * vanished between calls to Look. The constructor opens a nonblocking inotify instance, watches
 * the folder and every subfolder, records each watch's relative path in watched_, and then lists
 * every file into seen_. Look drains the pending notices into a set of touched paths and checks
 * each against the disk to update seen_. When the notices cannot be trusted (queue overflow, a
 * watched folder moved, a subfolder moved away, a failed follow), watching stops for good, and
 * each later Look rescans the whole tree and compares it with seen_.
 */
#include "host/pipeline/FolderWatch.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hostjob {
namespace {

// IN_ONLYDIR makes the watch fail on a path that is no folder.
constexpr uint32_t kNotices = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                              IN_MOVE_SELF | IN_ONLYDIR;

// An empty folder stands for the tree's root, so joining "" and "a" gives "a", not "/a".
std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// stat follows links, so a link to a regular file counts as a file.
bool IsRegularFile(const std::string& path) {
    struct stat about {};
    return ::stat(path.c_str(), &about) == 0 && S_ISREG(about.st_mode);
}

// The entries of a folder by name, each with whether it is a folder; none when it cannot be
// read.
std::vector<std::pair<std::string, bool>> Entries(const std::string& path) {
    std::vector<std::pair<std::string, bool>> entries;
    DIR* folder = ::opendir(path.c_str());
    if (!folder)
        return entries;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // A link to a folder is not followed into (a file it names counts as a file).
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems leave d_type unknown; lstat does not follow links, so a link to a
        // folder stays a non-folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat about {};
            isFolder = ::lstat((path + "/" + name).c_str(), &about) == 0 && S_ISDIR(about.st_mode);
        }
        entries.emplace_back(name, isFolder);
    }
    ::closedir(folder);
    return entries;
}

} // namespace

FolderWatch::FolderWatch(std::string folder) : folder_(std::move(folder)) {
    notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notices_ >= 0 && !Follow("", nullptr))
        StopFollowing();
    // Listed after the watches are set, so a file made in between is not missed; a later notice
    // for it finds it already seen.
    seen_ = ListAll();
}

FolderWatch::~FolderWatch() { StopFollowing(); }

void FolderWatch::StopFollowing() {
    if (notices_ >= 0)
        ::close(notices_);
    // -1 puts every later Look into rescanning mode.
    notices_ = -1;
    watched_.clear();
}

// Walks depth first with a stack of relative paths; a file is keyed by its path under folder_,
// such as "sub/a.txt".
std::set<std::string> FolderWatch::ListAll() const {
    std::set<std::string> files;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        for (const auto& [name, isFolder] : Entries(Joined(folder_, relative))) {
            const std::string path = Joined(relative, name);
            if (isFolder)
                pending.push_back(path);
            else if (IsRegularFile(folder_ + "/" + path))
                files.insert(path);
        }
    }
    return files;
}

bool FolderWatch::Follow(const std::string& relative, std::set<std::string>* touched) {
    const std::string path = relative.empty() ? folder_ : folder_ + "/" + relative;
    // With touched null (construction), found files are not reported.
    const int watch = ::inotify_add_watch(notices_, path.c_str(), kNotices);
    if (watch < 0)
        // A folder gone again before it was followed holds nothing to tell of.
        return errno == ENOENT && !relative.empty();
    watched_[watch] = relative;
    // Listed once followed, so that nothing made in it before is missed.
    for (const auto& [name, isFolder] : Entries(path)) {
        const std::string below = Joined(relative, name);
        if (isFolder) {
            if (!Follow(below, touched))
                return false;
        } else if (touched) {
            touched->insert(below);
        }
    }
    return true;
}

bool FolderWatch::ReadNotices(std::set<std::string>& touched) {
    alignas(inotify_event) std::array<char, size_t{64} * 1024> buffer{};
    for (;;) {
        // The descriptor is nonblocking, so EAGAIN means the queue is drained and the read went
        // well.
        const ssize_t n = ::read(notices_, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == EAGAIN;
        if (n == 0)
            return false;
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            // Copied out because events after the first start at offsets that depend on the padded
            // name length in event.len.
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof event;
            at += ssize_t(sizeof event + event.len);
            // Notices were lost, so only a rescan can tell what changed.
            if (event.mask & IN_Q_OVERFLOW)
                return false;
            // The kernel drops a watch whose folder is gone, so its descriptor is forgotten.
            if (event.mask & IN_IGNORED) {
                watched_.erase(event.wd);
                continue;
            }
            const auto folder = watched_.find(event.wd);
            if (folder == watched_.end())
                continue;
            // A folder moved within the watched one would keep its old path here.
            if (event.mask & IN_MOVE_SELF)
                return false;
            // A zero length means the event concerns the watched folder itself, not an entry in
            // it.
            if (event.len == 0 ||
                !(event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
                continue;
            const std::string path = Joined(folder->second, name);
            if (!(event.mask & IN_ISDIR)) {
                touched.insert(path);
            } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                // A new folder is followed, and the files already in it are reported as touched.
                if (!Follow(path, &touched))
                    return false;
            } else if (event.mask & IN_MOVED_FROM) {
                // A folder moved away takes its files without a notice for each.
                return false;
            }
        }
    }
}

FolderWatch::Changes FolderWatch::Look() {
    Changes changes;
    std::set<std::string> touched;
    if (notices_ >= 0 && !ReadNotices(touched))
        StopFollowing();
    if (notices_ < 0) {
        std::set<std::string> now = ListAll();
        for (const std::string& file : now)
            if (!seen_.count(file))
                changes.made.push_back(file);
        for (const std::string& file : seen_)
            if (!now.count(file))
                changes.removed.push_back(file);
        seen_ = std::move(now);
        return changes;
    }
    // Each touched path is checked on disk rather than trusting the event, so a file made and
    // deleted between two looks gives no change.
    for (const std::string& file : touched) {
        const bool there = IsRegularFile(folder_ + "/" + file);
        const bool seen = seen_.count(file) != 0;
        if (there && !seen) {
            changes.made.push_back(file);
            seen_.insert(file);
        } else if (!there && seen) {
            changes.removed.push_back(file);
            seen_.erase(file);
        }
    }
    return changes;
}

} // namespace hostjob
