/*
 * Opens one storage location's font data file and loads its directory into memory only after
 * checking the directory's length and font count against the file's size. Open must come first,
 * because it records the size that ReadData checks against. Close drops the file but keeps the
 * directory, so Revision, FontCount and RecordOffset still answer from it.
 */
#include "fonts/storage/GFontStorageFile.h"
#include "fonts/storage/FontBytes.h"
#include "fonts/storage/FontLocations.h"
#include "fonts/storage/FontPaths.h"
#include "fonts/storage/FontReadFailure.h"

#include "kv/KvBinaryFile.h"

GFontStorageFile::GFontStorageFile(GPrinterContext& printer, int index)
    : printer_(printer), path_(GetFontLocationPath(printer, index)), index_(index) {}

GFontStorageFile::~GFontStorageFile() = default;

DWORD GFontStorageFile::LocationKey() const {
    const GFontLocation* location = FontLocationAt(index_);
    return location ? location->key : 0;
}

KvBinaryFile* GFontStorageFile::Open(DWORD& key) {
    // key is set before anything can fail, so the caller has the location key even when Open
    // answers null.
    key = LocationKey();
    // Closing first also zeroes fileSize_, so a failed open leaves no stale size for ReadData to
    // trust.
    Close();
    if (path_.isNull())
        return nullptr;
    auto file = std::make_unique<KvBinaryFile>(PosixPath(path_).c_str(), "rb");
    if (!file->isOpen() || !file->moveToEnd())
        return nullptr;
    // The position after moveToEnd is the size; a negative answer is treated as a failure.
    const int64_t size = file->position();
    if (size < 0 || !file->moveTo(0))
        return nullptr;
    fileSize_ = uint64_t(size);
    file_ = std::move(file);
    return file_.get();
}

const BYTE* GFontStorageFile::ReadData(DWORD& key) {
    directory_.clear();
    key = 0;
    if (!file_ || fileSize_ < kMinimumFileSize)
        return nullptr;
    unsigned int length = 0, count = 0;
    if (!file_->moveTo(kDirectoryLengthAt) || !file_->readUInt(length) ||
        !file_->moveTo(kCountAt) || !file_->readUInt(count)) {
        NoteReadFailure(file_->failure());
        return nullptr;
    }
    // The offsets of every font lie inside the directory, and the directory inside the file.
    if (uint64_t(kOffsetsAt) + 4 * uint64_t(count) > length || length > fileSize_)
        return nullptr;
    // The fit check above is done in 64-bit arithmetic so that 4 x count cannot wrap; for example,
    // a count of 3 needs a length of at least 32 + 12 = 44, and a length of 44 in a 40-byte file
    // is refused.
    std::vector<BYTE> bytes(length);
    if (!file_->moveTo(0) || !file_->readChars(reinterpret_cast<char*>(bytes.data()), length)) {
        NoteReadFailure(file_->failure());
        // The error is cleared so that later reads of the same file can still work; only the first
        // failure was kept.
        file_->clearError();
        return nullptr;
    }
    directory_ = std::move(bytes);
    key = LocationKey();
    return directory_.data();
}

void GFontStorageFile::NoteReadFailure(const KvFileFailure& failure) {
    // Only a failure the system reported while reading is kept, and only the first, so it is
    // reported once per object.
    if (readFailure_.known() || !failure.known() || !failure.reading)
        return;
    readFailure_ = failure;
    NoteFontFileReadFailure(failure);
}

void GFontStorageFile::Close() {
    file_.reset();
    fileSize_ = 0;
}

DWORD GFontStorageFile::Revision() const {
    return directory_.size() >= kRevisionAt + 4 ? FontDwordAt(directory_.data(), kRevisionAt) : 0;
}

DWORD GFontStorageFile::FontCount() const {
    return directory_.size() >= kCountAt + 4 ? FontDwordAt(directory_.data(), kCountAt) : 0;
}

// i is not checked here; the caller keeps it below FontCount, whose offsets ReadData already
// proved lie inside the directory.
DWORD GFontStorageFile::RecordOffset(DWORD i) const {
    return FontDwordAt(directory_.data(), kOffsetsAt + 4 * size_t(i));
}
