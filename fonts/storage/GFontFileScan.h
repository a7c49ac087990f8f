// The files of one directory whose names match a pattern ("*.pfm"), as the font installer
// lists the files a user picked: their names in the order the system finds them, their paths
// and their sizes.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/FileSearch.h"

#include <vector>

class GFontFileScan {
public:
    // Scans at once.
    GFontFileScan(const KvWString& directory, const KvWString& pattern);
    virtual ~GFontFileScan();
    GFontFileScan(const GFontFileScan&) = delete;
    GFontFileScan& operator=(const GFontFileScan&) = delete;

    // Forgets the names found.
    virtual void Clear();
    // Ends the directory in a backslash, then lists every file (not directory) matching
    // directory + pattern: the count.
    virtual DWORD Scan();
    virtual void SetDirectory(const KvWString& directory);
    virtual void SetPattern(const KvWString& pattern);
    // Starts a search: whether a file was found (its record in FindData).
    virtual bool FindFirst(const KvWString& path);
    // The next file of the search; the search is closed when none is left.
    virtual bool FindNext();
    virtual void FindClose();
    virtual DWORD Count() const;
    // The directory and the i-th name; empty for an index at or past the count.
    virtual KvWString PathAt(DWORD i) const;
    virtual KvWString NameAt(DWORD i) const;
    virtual const KvWString& Directory() const;
    virtual const KvWString& Pattern() const;
    // The low 32 bits of the size of the file that a search for path finds first; 0 when it
    // finds none.
    virtual DWORD FileSize(const KvWString& path);
    virtual const WIN32_FIND_DATAW& FindData() const;

private:
    std::vector<KvWString> names_;
    KvWString directory_;
    KvWString pattern_;
    WIN32_FIND_DATAW found_{};
    HANDLE search_ = INVALID_HANDLE_VALUE;
};
