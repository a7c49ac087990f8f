// What the pipeline command shows of the printer's temporary folder: the files below it, by
// their path relative to it, that were made or removed since the last look. A spool keeps a
// file or two for every page until the document ends, and the folder is looked at after
// every page; so the folder is not listed anew at each look, which would cost what it holds
// (a job of n pages n looks of up to 2n files), but followed through the kernel's notices of
// its changes (inotify), and a look costs what changed since the one before. A folder made
// below it is followed from when the look finds it, and what it holds by then is listed.
// Where notices cannot be had (no folder to follow, the system refuses more watches, or
// notices were lost), a look lists the folder whole, as before.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace hostjob {

class FolderWatch {
public:
    // Follows the folder (a file system name) from now on; what it holds now is not news.
    explicit FolderWatch(std::string folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    struct Changes {
        std::vector<std::string> made;    // sorted
        std::vector<std::string> removed; // sorted
    };
    // The regular files made and removed since the last look (or since the watch began). A
    // file made and removed between two looks is neither.
    Changes Look();

    // Whether the looks follow notices (false: each lists the folder whole).
    bool FollowsNotices() const { return notices_ >= 0; }

private:
    // The regular files below the folder.
    std::set<std::string> ListAll() const;
    // Follows the folder at relative path (empty: the watched folder itself) and every folder
    // below it; the files they hold go into touched. False when the system refused a watch.
    bool Follow(const std::string& relative, std::set<std::string>* touched);
    // Reads the notices that wait into touched: false when they cannot be trusted to tell all
    // (lost notices, a folder moved, a watch refused).
    bool ReadNotices(std::set<std::string>& touched);
    void StopFollowing();

    std::string folder_;
    int notices_ = -1;
    // The folders followed, by the watch's descriptor: their path relative to folder_.
    std::map<int, std::string> watched_;
    std::set<std::string> seen_;
};

} // namespace hostjob
