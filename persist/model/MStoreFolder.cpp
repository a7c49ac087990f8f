/*
 * Resolves store file names to file system names and confines which files store handles may open.
 * Each scope saves the thread's current confining name and installs its own, and the destructor
 * restores the saved one, so scopes nest and the innermost decides. Allows compares a handle's
 * resolved name with that store file's folder through SameFolder.
 */
#include "persist/model/MStoreFolder.h"

#include "kv/KvWString.h"
#include "model/StringConversions.h"
#include "persist/model/MSpoolFolder.h"
#include "platform/kernel/WinPath.h"

#include <filesystem>

namespace {

// The store file whose folder confines the handles read on this thread, or null.
thread_local const std::string* tConfining = nullptr;

std::filesystem::path FolderOf(const std::string& file) {
    return std::filesystem::path(file).lexically_normal().parent_path();
}

} // namespace

MStoreFolder::MStoreFolder(const KvCString& storeFile)
    : previous_(tConfining), folderOf_(FileName(storeFile)) {
    tConfining = &folderOf_;
}

MStoreFolder::MStoreFolder(const std::string& file) : previous_(tConfining) { tConfining = &file; }

MStoreFolder::~MStoreFolder() { tConfining = previous_; }

bool MStoreFolder::Allows(const KvCString& file) {
    return !tConfining || SameFolder(FileName(file), *tConfining);
}

std::string MStoreFolder::FileName(const KvCString& name) {
    const std::string text(name.data(), name.length());
    // A name without backslashes is taken as already the system's; only Windows-style names are
    // widened and converted.
    if (text.find('\\') == std::string::npos)
        return text;
    KvWString wide;
    WidenString(name, wide);
    return FileName(wide);
}

std::string MStoreFolder::FileName(const KvWString& name) {
    const std::u16string_view text(name.data(), name.length());
    std::string written = platform::WinPath::asWritten(text);
    if (MSpoolFolder::HoldsAsWritten(written))
        return written;
    return platform::WinPath::toPosix(text);
}

bool MStoreFolder::SameFolder(const std::string& file, const std::string& other) {
    if (file.empty() || other.empty())
        return false;
    const std::filesystem::path name = std::filesystem::path(file).lexically_normal();
    // A name that is a folder itself ("x/", "x/..") names no file in one.
    if (!name.has_filename() || name.filename() == "." || name.filename() == "..")
        return false;
    // Example: "d/x/../f" normalises to "d/f", whose parent "d" matches the folder of "d/g".
    return name.parent_path() == FolderOf(other);
}
