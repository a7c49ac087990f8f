// The calls that act on files by name: finding them by pattern, their attributes,
// deleting them, and telling a program from a library.
#include "platform/kernel/File.h"
#include "platform/kernel/FileAttributeStore.h"
#include "platform/kernel/FileSearch.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/RegularFile.h"
#include "platform/kernel/Unicode.h"
#include "platform/kernel/WinPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef ERROR_READ_FAULT
// Defined here only when the included headers have not defined it already.
#define ERROR_READ_FAULT 30L
#endif
#ifndef ERROR_WRITE_FAULT
#define ERROR_WRITE_FAULT 29L
#endif

namespace platform {
namespace {

// The attributes kept in the store, and the ones the file itself tells.
constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// realpath resolves links and relative parts, so every spelling of a file reaches the same store
// key. When resolution fails, for example for a missing file, the path is used as given.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// With no '/' in the path the directory part is empty and counts as present, so the answer is
// ERROR_FILE_NOT_FOUND. For "/a/b" the directory "/a/" is checked.
DWORD missing(const std::string& path) {
    std::string directory = path.substr(0, path.find_last_of('/') + 1);
    struct stat info;
    bool hasDirectory =
        directory.empty() || (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    return hasDirectory ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Stored bits are masked to kKept, so the store can never add directory or read-only. A directory
// is never read-only here. For example, a writable file with only HIDDEN stored answers
// FILE_ATTRIBUTE_HIDDEN, and one with nothing stored answers FILE_ATTRIBUTE_NORMAL.
DWORD attributesOf(const std::string& path, const struct stat& info) {
    if (S_ISDIR(info.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY | (FileAttributeStore::kept(canonical(path)) & kKept);
    DWORD attributes = FileAttributeStore::kept(canonical(path)) & kKept;
    if (!(info.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// With tv_sec 0 the result is 116444736000000000 ticks, split into a low and a high 32-bit half.
FILETIME fileTime(const struct timespec& t) {
    // Seconds from 1601 to 1970, then 100-nanosecond steps.
    const uint64_t ticks =
        (uint64_t(t.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// '*' any run of characters, '?' exactly one; both sides in upper case.
bool matches(std::u16string_view pattern, std::u16string_view name) {
    // On a mismatch after a '*', the star takes one more name character and matching resumes just
    // past it. For example, "A?C*" against "ABCDE" matches 'A', 'B' and 'C', then lets the star
    // take "DE".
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
    // Stars left over match the empty rest, so "*" matches any name, and an empty pattern only an
    // empty name.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// Listed and sorted once by FindFirstFileW. next only grows, and directory is joined with each
// name when it is reported.
struct Search {
    std::string directory; // with its trailing '/'
    std::vector<std::string> names;
    size_t next = 0;
};

HandleTable<HANDLE, std::shared_ptr<Search>>& searches() {
    // Allocated once and never deleted, so the table stays usable while other statics are
    // destroyed at exit.
    static auto* table = new HandleTable<HANDLE, std::shared_ptr<Search>>(0x5F000000);
    return *table;
}

// Fills the record of the search's next name; false when none is left (or the file went).
bool report(Search& search, LPWIN32_FIND_DATAW found) {
    while (search.next < search.names.size()) {
        // next advances before the stat, so a name removed since the listing is skipped and never
        // retried.
        const std::string& name = search.names[search.next++];
        struct stat info;
        std::string path = search.directory + name;
        if (::stat(path.c_str(), &info) != 0)
            continue;
        // Clearing first leaves the reserved fields and the short name zero and terminates
        // cFileName after the copy.
        std::memset(found, 0, sizeof *found);
        found->dwFileAttributes = attributesOf(path, info);
        found->ftCreationTime = fileTime(info.st_ctim);
        found->ftLastAccessTime = fileTime(info.st_atim);
        found->ftLastWriteTime = fileTime(info.st_mtim);
        // Sizes are split into 32-bit halves: 0x140000000 bytes gives a high part of 1 and a low
        // part of 0x40000000.
        const uint64_t size = S_ISDIR(info.st_mode) ? 0 : uint64_t(info.st_size);
        found->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        found->nFileSizeLow = static_cast<DWORD>(size);
        std::u16string wide = Unicode::fromUtf8(name);
        // Names longer than MAX_PATH - 1 units are cut, keeping the final zero.
        size_t n = std::min<size_t>(wide.size(), MAX_PATH - 1);
        std::copy_n(wide.begin(), n, found->cFileName);
        return true;
    }
    return false;
}

// What a file's first bytes say it is: a program's SCS_ kind, or false.
bool binaryType(const std::string& path, DWORD& type) {
    // Opened as a regular file only, so a pipe or device given as the name is not read.
    const std::unique_ptr<std::filebuf> file =
        openRegularFileBuffer(path, std::ios::in | std::ios::binary);
    if (!file || !file->is_open())
        return false;
    std::istream in(file.get());
    // Only the first 4096 bytes are read. Every header field is looked for within what was
    // actually read.
    std::vector<uint8_t> head(4096);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    // Little-endian 16-bit field at the offset, or -1 when it lies past the bytes read.
    auto u16 = [&](size_t at) { return at + 2 <= head.size() ? head[at] | head[at + 1] << 8 : -1; };
    // Little-endian 32-bit field, widened so that -1 can mean "not in the bytes read" without
    // clashing with any real value.
    auto u32 = [&](size_t at) -> int64_t {
        return at + 4 <= head.size() ? int64_t(head[at] | head[at + 1] << 8 | head[at + 2] << 16 |
                                               uint32_t(head[at + 3]) << 24)
                                     : -1;
    };
    // Twenty bytes cover the ELF identification, and e_type at offset 16.
    if (head.size() >= 20 && std::memcmp(head.data(),
                                         "\x7F"
                                         "ELF",
                                         4) == 0) {
        // Identification byte 4 is the ELF class: 2 is 64-bit, anything else is taken as 32-bit.
        const bool wide = head[4] == 2;
        const int kind = u16(16);
        // e_type 2 is ET_EXEC and 3 is ET_DYN. Position-independent executables are ET_DYN too,
        // which is why shared objects get the interpreter test below.
        if (kind == 2) { // an executable
            type = wide ? SCS_64BIT_BINARY : SCS_32BIT_BINARY;
            return true;
        }
        if (kind != 3) // neither executable nor shared: an object file, a core
            return false;
        // A shared object that names an interpreter is a program; one without, a library.
        const int64_t table = wide ? u32(32) : u32(28);
        // e_phoff, e_phentsize and e_phnum sit at 32, 54 and 56 in a 64-bit header and at 28, 42
        // and 44 in a 32-bit one.
        const int entrySize = wide ? u16(54) : u16(42);
        const int entries = wide ? u16(56) : u16(44);
        // A header cut off before these fields reads as -1, and the file is refused.
        if (table < 0 || entrySize <= 0 || entries < 0)
            return false;
        // Entry i starts at e_phoff + i * e_phentsize, and its first four bytes are p_type. With a
        // table at 64 and 56-byte entries, entry 2 is read at 176. An entry past the bytes read
        // gives -1 and never matches.
        for (int i = 0; i < entries; ++i)
            if (u32(size_t(table) + size_t(i) * size_t(entrySize)) == 3 /* PT_INTERP */) {
                type = wide ? SCS_64BIT_BINARY : SCS_32BIT_BINARY;
                return true;
            }
        return false;
    }
    if (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z') {
        // e_lfanew at 0x3C gives the offset of the PE signature.
        const int64_t pe = u32(0x3C);
        // A missing or zero offset, or one whose four bytes are absent or not the signature,
        // leaves a plain MZ image.
        if (pe <= 0 || u32(size_t(pe)) != 0x00004550) { // "PE\0\0"
            type = SCS_DOS_BINARY;
            return true;
        }
        // The COFF header follows the 4-byte signature: Machine at +4 and Characteristics at +22.
        const int machine = u16(size_t(pe) + 4);
        const int characteristics = u16(size_t(pe) + 22);
        // A header cut off before Characteristics is refused, like a DLL.
        if (characteristics < 0 || (characteristics & 0x2000)) // IMAGE_FILE_DLL
            return false;
        // 0x8664 (x64) and 0xAA64 (ARM64) are 64-bit. Every other machine is answered as 32-bit.
        type = machine == 0x8664 || machine == 0xAA64 ? SCS_64BIT_BINARY : SCS_32BIT_BINARY;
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
    // The argument checks come before the injected failure.
    if (platform::consumeInjectedFailure("FindFirstFileW"))
        return INVALID_HANDLE_VALUE;
    const std::u16string text(pattern);
    const size_t split = text.find_last_of(u"\\/");
    // "C:\fonts\*.pfm" gives the name pattern "*.pfm" and the directory "C:\fonts". With no
    // separator the current directory "." is searched.
    const std::u16string namePattern = split == text.npos ? text : text.substr(split + 1);
    // A pattern in the root ("\\*.pfm") searches the root.
    const std::u16string directory = split == text.npos ? std::u16string(u".")
                                     : split == 0       ? std::u16string(1, u'\\')
                                                        : text.substr(0, split);
    // A pattern ending in a separator names no file.
    if (namePattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<platform::Search>();
    search->directory = WinPath::toPosix(directory);
    // A folder that leads nowhere (the system folder where it cannot be had) is not the root.
    if (search->directory.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // report joins directory and name with no separator of its own.
    if (search->directory.back() != '/')
        search->directory += '/';
    DIR* dir = ::opendir(search->directory.c_str());
    if (!dir) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // "*.*" is every name, as on Windows, dotted or not.
    const std::u16string wanted = Unicode::upper(namePattern == u"*.*" ? u"*" : namePattern);
    // Matching compares upper-cased forms, but the stored names keep their on-disk bytes so report
    // can stat them.
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." &&
            platform::matches(wanted, Unicode::upper(Unicode::fromUtf8(name))))
            search->names.push_back(name);
    }
    ::closedir(dir);
    // Sorted without regard to case, so the order does not follow byte values.
    std::sort(search->names.begin(), search->names.end(),
              [](const std::string& a, const std::string& b) {
                  return Unicode::compareIgnoreCase(Unicode::fromUtf8(a), Unicode::fromUtf8(b)) < 0;
              });
    // When nothing matched, or every match has since gone, no handle is made and the search is
    // freed.
    if (!platform::report(*search, found)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    // The handle holds the search and its position until FindClose drops it.
    return platform::searches().add(std::move(search));
}

BOOL WINAPI FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW found) {
    std::shared_ptr<platform::Search> search;
    if (!found || !platform::searches().find(handle, search)) {
        // A null record is a bad parameter even when the handle is valid.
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

// Unlike the calls that change files, this one takes no injected failure.
DWORD WINAPI GetFileAttributesW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::string path = WinPath::toPosix(name);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        SetLastError(platform::missing(path));
        return INVALID_FILE_ATTRIBUTES;
    }
    // The store is asked even for directories, so they can carry hidden, system or archive.
    return platform::attributesOf(path, info);
}

BOOL WINAPI SetFileAttributesW(LPCWSTR name, DWORD attributes) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // The name is checked before the injected failure, so an empty name still answers
    // ERROR_PATH_NOT_FOUND.
    if (platform::consumeInjectedFailure("SetFileAttributesW"))
        return FALSE;
    const std::string path = WinPath::toPosix(name);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        SetLastError(platform::missing(path));
        return FALSE;
    }
    // A directory's permissions are left as they are; only its kept flags change.
    if (!S_ISDIR(info.st_mode)) {
        mode_t mode = info.st_mode & 07777;
        // Read-only clears the write bit for owner, group and others; clearing it restores only
        // the owner's. For example, 0644 with FILE_ATTRIBUTE_READONLY becomes 0444, and 0444
        // without it becomes 0644.
        mode = (attributes & FILE_ATTRIBUTE_READONLY)
                   ? mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)
                   : mode | S_IWUSR;
        // chmod runs only when the mode actually changes, so setting what is already there does
        // not need the right to change it.
        if (mode != (info.st_mode & 07777) && ::chmod(path.c_str(), mode) != 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // Only hidden, system and archive reach the store. FILE_ATTRIBUTE_NORMAL alone masks to 0,
    // which forgets the file.
    if (!platform::FileAttributeStore::keep(platform::canonical(path),
                                            attributes & platform::kKept)) {
        SetLastError(ERROR_ACCESS_DENIED);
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
    // The owner's write bit stands for read-only, as in attributesOf, so a read-only file is
    // refused before unlink is tried.
    if (S_ISDIR(info.st_mode) || !(info.st_mode & S_IWUSR)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The key is taken while the file still exists, because after unlink realpath can no longer
    // resolve it and the stored entry would be missed.
    const std::string key = platform::canonical(path);
    if (::unlink(path.c_str()) != 0) {
        // ENOENT here means the file went between the stat and the unlink.
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The file is gone whatever the store says: a file made later under the name starts
    // with no kept attributes only when this forgetting reached the store.
    (void)platform::FileAttributeStore::keep(key, 0);
    return TRUE;
}

// No injected failure is consumed here, unlike DeleteFileW and SetFileAttributesW.
BOOL WINAPI CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
    if (!existing || !*existing || !target || !*target) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::string from = WinPath::toPosix(existing), to = WinPath::toPosix(target);
    struct stat info;
    // A missing source answers ERROR_PATH_NOT_FOUND when its directory is missing too.
    if (::stat(from.c_str(), &info) != 0) {
        SetLastError(platform::missing(from));
        return FALSE;
    }
    if (S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat old;
    // An existing target is refused under failIfExists before anything is opened, so nothing is
    // truncated.
    if (::stat(to.c_str(), &old) == 0) {
        if (failIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        // A target counts as read-only by its owner's write bit, as in attributesOf.
        if (S_ISDIR(old.st_mode) || !(old.st_mode & S_IWUSR)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // Regular files only, both: a pipe at either end would wait for ever.
    const std::unique_ptr<std::filebuf> source =
        platform::openRegularFileBuffer(from, std::ios::in | std::ios::binary);
    // A source that exists but cannot be opened as a regular file answers ERROR_ACCESS_DENIED.
    if (!source || !source->is_open()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const std::unique_ptr<std::filebuf> copy =
        platform::openRegularFileBuffer(to, std::ios::out | std::ios::binary | std::ios::trunc);
    // Failure to open the target is answered as ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when
    // its directory is missing.
    if (!copy || !copy->is_open()) {
        SetLastError(platform::missing(to));
        return FALSE;
    }
    std::istream in(source.get());
    std::ostream out(copy.get());
    std::vector<char> buffer(65536);
    // The file is copied in 64 KiB pieces. The last short read sets the end state on in, but its
    // gcount bytes are still written before the loop stops.
    while (in && out) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        if (in.gcount() > 0)
            out.write(buffer.data(), in.gcount());
    }
    // Flushing before the checks makes a failed write show in the state of out.
    out.flush();
    // A source the disk failed to read ends its bytes early: what was copied is no copy, and
    // goes, as a copy the system could not finish does.
    if (platform::readFailureOf(source.get()) != 0 || in.bad()) {
        // The target buffer is closed before the partial file is removed.
        copy->close();
        ::unlink(to.c_str());
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    // A failed write answers ERROR_WRITE_FAULT and leaves the target as far as it was written.
    if (!out) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI GetBinaryTypeW(LPCWSTR name, LPDWORD type) {
    if (!name || !*name || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = WinPath::toPosix(name);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        SetLastError(platform::missing(path));
        return FALSE;
    }
    // A file that cannot be opened as a regular file also answers ERROR_BAD_EXE_FORMAT, because
    // binaryType answers false.
    if (S_ISDIR(info.st_mode) || !platform::binaryType(path, *type)) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
