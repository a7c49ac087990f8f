// The font data file (".tnd") of one storage location, opened for reading, and its
// directory. The file is outside input: a printer's data may name any file, and a user may
// pick one. The directory is loaded only when it fits the file: its length (the second
// 32-bit word) at least 32 + 4 x the font count and at most the file's size.
//
// Layout (little-endian): reserved word, directory length, revision, title length (16-bit,
// with its zero byte) and offset, creator length (16-bit) and offset, format word, font
// count, one record offset per font; then title, creator, the font records and "TND". A
// file shorter than 36 bytes holds no fonts.
#pragma once

#include "kv/KvFileFailure.h"
#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class GPrinterContext;
class KvBinaryFile;

class GFontStorageFile {
public:
    // The smallest file that holds a directory.
    static constexpr DWORD kMinimumFileSize = 36;
    // Offsets of the directory's fields.
    static constexpr size_t kDirectoryLengthAt = 4;
    static constexpr size_t kRevisionAt = 8;
    static constexpr size_t kTitleLengthAt = 12;
    static constexpr size_t kTitleOffsetAt = 14;
    static constexpr size_t kCreatorLengthAt = 18;
    static constexpr size_t kCreatorOffsetAt = 20;
    static constexpr size_t kFormatAt = 24;
    static constexpr size_t kCountAt = 28;
    static constexpr size_t kOffsetsAt = 32;

    // The location's file by the path its printer data names (GetFontLocationPath).
    GFontStorageFile(GPrinterContext& printer, int index);
    virtual ~GFontStorageFile();
    GFontStorageFile(const GFontStorageFile&) = delete;
    GFontStorageFile& operator=(const GFontStorageFile&) = delete;

    // key becomes the location key; any open file is closed and the path opened for reading.
    // The open file, or null (no path, or the file cannot be opened).
    virtual KvBinaryFile* Open(DWORD& key);
    // Loads the directory from the open file: its bytes (DirectoryLength of them) with key
    // set to the location key, or null with key 0 (no file, a file shorter than 36 bytes, a
    // directory that does not fit the file, a read error).
    virtual const BYTE* ReadData(DWORD& key);
    // Closes the file; the directory stays.
    virtual void Close();
    // The directory's revision word, 0 without a directory.
    virtual DWORD Revision() const;

    int Index() const { return index_; }
    const KvWString& Path() const { return path_; }
    GPrinterContext& Printer() const { return printer_; }
    // The location key (0 for no location).
    DWORD LocationKey() const;
    bool IsOpen() const { return file_ != nullptr; }
    // The open file's size in bytes (0 without one).
    uint64_t FileSize() const { return fileSize_; }

    bool HasDirectory() const { return !directory_.empty(); }
    const BYTE* Directory() const { return directory_.empty() ? nullptr : directory_.data(); }
    DWORD DirectoryLength() const { return DWORD(directory_.size()); }
    // The directory's font count, and the offset of record i (below the count).
    DWORD FontCount() const;
    DWORD RecordOffset(DWORD i) const;
    // The first read of the file the system failed (a failing disk), since the object was
    // made; unknown while none did. What was read of the file then lacks bytes it holds, and
    // the failure has been told (fonts/storage/FontReadFailure.h).
    const KvFileFailure& ReadFailure() const { return readFailure_; }

protected:
    void SetPath(const KvWString& path) { path_ = path; }
    KvBinaryFile* File() const { return file_.get(); }
    void FreeDirectory() { directory_.clear(); }
    // Keeps and tells a failure of the file, when it is the first failed read.
    void NoteReadFailure(const KvFileFailure& failure);

private:
    GPrinterContext& printer_;
    KvWString path_;
    std::unique_ptr<KvBinaryFile> file_;
    uint64_t fileSize_ = 0;
    std::vector<BYTE> directory_;
    KvFileFailure readFailure_;
    int index_;
};
