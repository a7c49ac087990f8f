/*
 * Lists the files of one directory whose names match a pattern, using the Win32 find calls. Scan
 * joins the directory and the pattern, walks FindFirst and FindNext, and keeps each name found
 * that is not a directory, in the order the system finds them. The scan and FileSize share one
 * search handle and one find record, so every new search first closes any search still open.
 */
#include "fonts/storage/GFontFileScan.h"

#include "platform/kernel/File.h"

GFontFileScan::GFontFileScan(const KvWString& directory, const KvWString& pattern)
    : directory_(directory), pattern_(pattern) {
    Scan();
}

GFontFileScan::~GFontFileScan() { FindClose(); }

void GFontFileScan::Clear() { names_.clear(); }

DWORD GFontFileScan::Scan() {
    Clear();
    // A null directory becomes a lone backslash. Otherwise a backslash is added only when one is
    // missing, so PathAt can join the directory and a name directly.
    if (directory_.isNull() || directory_.data()[directory_.length() - 1] != u'\\')
        directory_.appendChar(u'\\');
    KvWString search = directory_;
    search += pattern_;
    // The loop ends when FindNext finds no further file, and by then FindNext has already closed
    // the search.
    for (bool found = FindFirst(search); found; found = FindNext())
        if (!(found_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names_.push_back(KvWString(found_.cFileName));
    FindClose();
    return Count();
}

void GFontFileScan::SetDirectory(const KvWString& directory) { directory_ = directory; }

void GFontFileScan::SetPattern(const KvWString& pattern) { pattern_ = pattern; }

bool GFontFileScan::FindFirst(const KvWString& path) {
    FindClose();
    search_ = FindFirstFileW(path.data(), &found_);
    return search_ != INVALID_HANDLE_VALUE;
}

bool GFontFileScan::FindNext() {
    if (search_ == INVALID_HANDLE_VALUE)
        return false;
    if (FindNextFileW(search_, &found_))
        return true;
    FindClose();
    return false;
}

void GFontFileScan::FindClose() {
    if (search_ != INVALID_HANDLE_VALUE)
        ::FindClose(search_);
    search_ = INVALID_HANDLE_VALUE;
}

DWORD GFontFileScan::Count() const { return DWORD(names_.size()); }

KvWString GFontFileScan::PathAt(DWORD i) const {
    if (i >= names_.size())
        return KvWString();
    KvWString path = directory_;
    path += names_[i];
    return path;
}

KvWString GFontFileScan::NameAt(DWORD i) const {
    return i < names_.size() ? names_[i] : KvWString();
}

const KvWString& GFontFileScan::Directory() const { return directory_; }

const KvWString& GFontFileScan::Pattern() const { return pattern_; }

// Ends any search in progress. Afterwards FindData holds this file's record, not the scan's.
DWORD GFontFileScan::FileSize(const KvWString& path) {
    if (!FindFirst(path))
        return 0;
    const DWORD size = found_.nFileSizeLow;
    FindClose();
    return size;
}

const WIN32_FIND_DATAW& GFontFileScan::FindData() const { return found_; }
