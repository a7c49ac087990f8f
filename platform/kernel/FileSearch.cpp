// Finding files by pattern and deleting them by name.
#include "platform/kernel/FileSearch.h"
#include "platform/kernel/File.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/kernel/WinPath.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// '*' any run of characters, '?' exactly one; both texts in upper case.
bool matches(std::u16string_view pattern, std::u16string_view name) {
    // star holds the last '*' seen and resume how far into the name it has reached. A mismatch
    // after a '*' lets the star take one more character and retries from just after it. For
    // example, "*.PFM" against "A.PFM" first fails 'A' against '.', then the star takes "A" and
    // ".PFM" matches.
    size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match nothing: "A*" against "A" ends with p on the '*' and still succeeds. An
    // empty pattern matches only an empty name.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// A path with no '/' has an empty directory, taken as the current one, so it answers
// ERROR_FILE_NOT_FOUND. "/a/b" checks "/a/".
DWORD missing(const std::string& path) {
    std::string directory = path.substr(0, path.find_last_of('/') + 1);
    struct stat info;
    bool hasDirectory =
        directory.empty() || (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    return hasDirectory ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// At tv_sec 0, the POSIX epoch, ticks are 11644473600 * 10000000 = 116444736000000000. The low 32
// bits go to the first field and the high 32 bits to the second.
FILETIME fileTime(const struct timespec& t) {
    // Seconds from 1601 to 1970, then steps of 100 nanoseconds.
    const uint64_t ticks =
        (uint64_t(t.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// names are gathered and sorted once by FindFirstFileW. next indexes the next name to report, and
// each name is joined to directory to be looked at again.
struct Search {
    std::string directory; // with its trailing '/'
    std::vector<std::string> names;
    size_t next = 0;
};

HandleTable<HANDLE, std::shared_ptr<Search>>& searches() {
    // Allocated on first use and never destroyed, so the table outlives other static objects at
    // exit.
    static auto* table = new HandleTable<HANDLE, std::shared_ptr<Search>>(0x5F000000);
    return *table;
}

// Fills the record from the search's next name that still exists; false when none is left.
bool report(Search& search, LPWIN32_FIND_DATAW found) {
    // next advances even for a name that has vanished since the listing, so each name is reported
    // at most once.
    while (search.next < search.names.size()) {
        const std::string& name = search.names[search.next++];
        const std::string path = search.directory + name;
        struct stat info;
        if (::stat(path.c_str(), &info) != 0)
            continue;
        // Zeroing clears the reserved fields and cAlternateFileName and leaves cFileName
        // terminated.
        std::memset(found, 0, sizeof *found);
        const bool directory = S_ISDIR(info.st_mode);
        // A directory is never marked read-only here. For a file, only the owner's write bit
        // decides.
        found->dwFileAttributes = directory                   ? FILE_ATTRIBUTE_DIRECTORY
                                  : !(info.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_READONLY
                                                              : FILE_ATTRIBUTE_NORMAL;
        found->ftCreationTime = fileTime(info.st_ctim);
        found->ftLastAccessTime = fileTime(info.st_atim);
        found->ftLastWriteTime = fileTime(info.st_mtim);
        // For example, a 5 GiB file (0x140000000 bytes) gives a high part of 1 and a low part of
        // 0x40000000.
        const uint64_t size = directory ? 0 : uint64_t(info.st_size);
        found->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        found->nFileSizeLow = static_cast<DWORD>(size);
        const std::u16string wide = Unicode::fromUtf8(name);
        // At most MAX_PATH - 1 units are copied, so the zero left by memset still ends the name.
        std::copy_n(wide.begin(), std::min<size_t>(wide.size(), MAX_PATH - 1), found->cFileName);
        return true;
    }
    return false;
}

} // namespace
} // namespace platform

using platform::Unicode;
using platform::WinPath;

extern "C" {

HANDLE WINAPI FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
    if (!pattern || !*pattern || !found) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The parameter checks come first, so bad arguments fail even while a failure is injected.
    if (platform::consumeInjectedFailure("FindFirstFileW"))
        return INVALID_HANDLE_VALUE;
    const std::u16string text(pattern);
    // "C:\fonts\*.pfm" splits into "C:\fonts" and "*.pfm". A pattern with no separator searches
    // ".".
    const size_t split = text.find_last_of(u"\\/");
    const std::u16string namePattern = split == text.npos ? text : text.substr(split + 1);
    // A pattern in the root ("\\*.pfm") searches the root.
    const std::u16string directory = split == text.npos ? std::u16string(u".")
                                     : split == 0       ? std::u16string(1, u'\\')
                                                        : text.substr(0, split);
    // A pattern that ends in a separator names no file.
    if (namePattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<platform::Search>();
    search->directory = WinPath::toPosix(directory);
    // report joins directory and name directly, so the directory must end in '/'.
    if (search->directory.empty() || search->directory.back() != '/')
        search->directory += '/';
    DIR* dir = ::opendir(search->directory.c_str());
    if (!dir) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // "*.*" is every name, as on Windows, dotted or not.
    const std::u16string wanted = Unicode::upper(namePattern == u"*.*" ? u"*" : namePattern);
    // Both sides are upper-cased, so matching ignores case, while the stored names keep their
    // bytes as read.
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." &&
            platform::matches(wanted, Unicode::upper(Unicode::fromUtf8(name))))
            search->names.push_back(name);
    }
    ::closedir(dir);
    std::sort(search->names.begin(), search->names.end(),
              [](const std::string& a, const std::string& b) {
                  return Unicode::compareIgnoreCase(Unicode::fromUtf8(a), Unicode::fromUtf8(b)) < 0;
              });
    // When nothing matched, or every match has since vanished, no handle is made and the search is
    // freed.
    if (!platform::report(*search, found)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    // The table holds the search, and its position, until FindClose.
    return platform::searches().add(std::move(search));
}

BOOL WINAPI FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW found) {
    std::shared_ptr<platform::Search> search;
    if (!found || !platform::searches().find(handle, search)) {
        // A null record is reported as a bad parameter even when the handle is good.
        SetLastError(found ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!platform::report(*search, found)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE handle) {
    if (!platform::searches().close(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (platform::consumeInjectedFailure("DeleteFileW"))
        return FALSE;
    const std::string path = WinPath::toPosix(name);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        SetLastError(platform::missing(path));
        return FALSE;
    }
    // A directory, a file without the owner's write bit and a failed unlink all answer
    // ERROR_ACCESS_DENIED.
    if (S_ISDIR(info.st_mode) || !(info.st_mode & S_IWUSR) || ::unlink(path.c_str()) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
