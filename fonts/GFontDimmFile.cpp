/*
 * Reads, edits and rewrites the font data file for one of a printer's font locations. The file is
 * a directory (header, title text, creator text), then one record per font followed by its name
 * and selection texts, then three trailer bytes. The directory is read on first need, and records
 * load once through the base's font enumeration. Edits only mark the file modified. Commit builds
 * a new directory with each record's offset, writes everything to a scratch file beside the old
 * one, renames it over the path, and points the location at the path.
 */
#include "fonts/GFontDimmFile.h"
#include "fonts/FontBytes.h"
#include "fonts/FontLocations.h"
#include "fonts/FontPaths.h"
#include "fonts/FontStyleSuffixes.h"

#include "winnt40/GPrinterContext.h"
#include "winnt40/osfactry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The template of the new file that a write puts beside the old one.
constexpr const char16_t* kScratchTemplate = u"~tnd&&&&.tmp";
constexpr char kTrailer[3] = {'T', 'N', 'D'};
// The records are written in pieces of about this size.
constexpr size_t kWriteChunk = 64 * 1024;

// A text's length with its zero byte, as a 16-bit field holds it.
WORD FieldLength(const KvCString& text) {
    // The clamp at 0xFFFE keeps the added zero within 16 bits: a 70000-byte text gives 0xFFFF, and
    // only its first 0xFFFE bytes are written.
    return WORD(std::min<uint32_t>(text.length(), 0xFFFE) + 1);
}

void AppendText(std::vector<BYTE>& bytes, const KvCString& text, WORD length) {
    bytes.insert(bytes.end(), text.data(), text.data() + (length - 1));
    bytes.push_back(0);
}

bool IsAsciiText(const WCHAR* text, uint32_t n) {
    WCHAR all = 0;
    // ORing all units shows in one pass whether any unit is 0x80 or above: 0x41|0x62 is 0x63,
    // which is ASCII, while a single 0xE9 makes the text non-ASCII.
    for (uint32_t i = 0; i < n; ++i)
        all |= text[i];
    return all < 0x80;
}

// Writes every byte to the descriptor, retrying short writes.
bool WriteAll(int fd, const BYTE* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // An interrupted write is retried. A write of zero bytes counts as failure, so the loop
        // cannot spin forever.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Syncs the directory's entries, so that the rename outlives a crash.
void SyncDirectory(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    // The directory is everything up to and including the last slash; a bare file name means the
    // current directory.
    const std::string directory = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

GFontDimmFile::GFontDimmFile(int index, GPrinterContext& printer)
    : GDeviceFontFile(printer, index) {}

GFontDimmFile::~GFontDimmFile() = default;

const BYTE* GFontDimmFile::ReadData(DWORD& key) {
    // Unless the location's mass storage is in use, a fresh file name is made before opening. An
    // open that still leaves no path also gets one.
    if (GetMassStorageDeviceState(Printer(), Index()) != kMassStorageInUse)
        MakeDataFileName();
    Open(key);
    if (Path().isNull())
        MakeDataFileName();
    const BYTE* directory = GDeviceFontFile::ReadData(key);
    // The file is marked as read even when no directory came back, so EnsureDataRead never repeats
    // the read. A missing directory starts a new file with the short header length, the new
    // format, and the default title and creator.
    dataRead_ = true;
    std::memset(header_, 0, sizeof header_);
    if (!directory) {
        PutFontDword(header_, kDirectoryLengthAt, kShortHeaderLength);
        PutFontDword(header_, kFormatAt, kNewFormat);
        creator_ = kNewCreator;
        title_ = kNewTitle;
        return nullptr;
    }
    const DWORD length = DirectoryLength();
    // At most the header's size is copied, so a directory shorter than the header leaves the rest
    // of header_ zero.
    std::memcpy(header_, directory, std::min<size_t>(length, sizeof header_));
    // The texts lie inside the directory; each ends at its first zero byte.
    auto text = [&](size_t lengthAt, size_t offsetAt) {
        const DWORD offset = FontDwordAt(directory, offsetAt);
        const WORD n = FontWordAt(directory, lengthAt);
        // A text whose offset and length fall outside the directory's length becomes empty instead
        // of being read past the directory's end.
        if (!FontBytesInside(length, offset, n))
            return KvWString();
        return WidenAnsi(reinterpret_cast<const char*>(directory) + offset, n);
    };
    title_ = text(kTitleLengthAt, kTitleOffsetAt);
    creator_ = text(kCreatorLengthAt, kCreatorOffsetAt);
    return directory;
}

void GFontDimmFile::MakeDataFileName() {
    const GFontLocation* location = FontLocationAt(Index());
    GOSFactory* factory = GOSFactory::Instance();
    const KvWString directory = DriverDirectory();
    KvWString name;
    if (location && factory &&
        factory->MakeUniqueFileName(name, directory, location->nameTemplate, 0)) {
        SetPath(name);
        return;
    }
    name = directory;
    name.appendChar(u'\\');
    name += kFallbackName;
    SetPath(name);
}

void GFontDimmFile::SetTitle(const KvWString& title) {
    // The directory is read first; otherwise a later first read would overwrite the new title with
    // the stored one. SetCreator follows the same order.
    EnsureDataRead();
    title_ = title;
    modified_ = true;
}

void GFontDimmFile::SetCreator(const KvWString& creator) {
    EnsureDataRead();
    creator_ = creator;
    modified_ = true;
}

const std::list<GFontDimmFile::Entry>& GFontDimmFile::Entries() {
    LoadEntries();
    return entries_;
}

void GFontDimmFile::EnsureDataRead() {
    DWORD key = 0;
    if (!dataRead_)
        ReadData(key);
}

void GFontDimmFile::LoadEntries() {
    if (entriesLoaded_)
        return;
    EnsureDataRead();
    DWORD key = 0;
    if (HasDirectory() && !IsOpen())
        Open(key);
    // While loading, AddEntry skips its duplicate check, which would call back into LoadEntries
    // before entriesLoaded_ is set. Loaded records also do not mark the file modified.
    loading_ = true;
    EnumerateFonts(&GFontDimmFile::AddLoadedEntry, this);
    loading_ = false;
    entriesLoaded_ = true;
    Close();
}

LONG GFontDimmFile::AddLoadedEntry(const KvCString& name, const KvCString& selection,
                                   const BYTE* record, void* argument) {
    auto* self = static_cast<GFontDimmFile*>(argument);
    // The enumeration supplies no size, so the record's length is derived from its own code count.
    const size_t size = RecordLength(FontWordAt(record, kCodeCountAt));
    return self->AddEntry(WidenAnsi(name), WidenAnsi(selection), record, size);
}

GFontDimmFile::Entry* GFontDimmFile::Find(const KvWString& name) {
    LoadEntries();
    for (Entry& entry : entries_)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

bool GFontDimmFile::Contains(const KvWString& name) { return Find(name) != nullptr; }

BOOL GFontDimmFile::SetEnabled(const KvWString& name, int on) {
    Entry* entry = Find(name);
    if (!entry)
        return 0;
    // Only the kSwitchedOff bit of the kind byte changes; any value of on other than 1 switches
    // the font off.
    if (on == 1)
        entry->record[kKindAt] &= BYTE(~kSwitchedOff);
    else
        entry->record[kKindAt] |= kSwitchedOff;
    modified_ = true;
    return 1;
}

BOOL GFontDimmFile::AddEntry(const KvWString& name, const KvWString& selection, const BYTE* record,
                             size_t size) {
    if (!loading_ && Contains(name))
        return 0;
    // A record must hold at least the fixed part with no codes, and the caller's size must cover
    // the length its own code count implies.
    if (!record || size < RecordLength(0))
        return 0;
    const size_t length = RecordLength(FontWordAt(record, kCodeCountAt));
    if (size < length)
        return 0;
    Entry entry{name, selection, std::vector<BYTE>(record, record + length)};
    // The copy records its own length in its fixed-length field. New entries go to the front, so
    // records are written in reverse order of adding.
    PutFontDword(entry.record.data(), kFixedLengthAt, DWORD(length));
    entries_.push_front(std::move(entry));
    ++count_;
    if (!loading_)
        modified_ = true;
    return 1;
}

BOOL GFontDimmFile::RemoveEntry(const KvWString& name) {
    LoadEntries();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->name == name) {
            entries_.erase(it);
            --count_;
            modified_ = true;
            return 1;
        }
    }
    return 0;
}

BOOL GFontDimmFile::Commit() {
    // No change means nothing to write, which counts as success. A failed write leaves modified_
    // set, so a later Commit tries again.
    if (!modified_)
        return 1;
    if (!WriteDataFile())
        return 0;
    Close();
    modified_ = false;
    return 1;
}

void GFontDimmFile::SetWrittenText(WrittenText& written, const WCHAR* text, uint32_t n) {
    // ASCII text is written straight from the wide units, one byte each. Other text is narrowed
    // with NarrowAnsi first, whose byte length can differ from the unit count.
    if (IsAsciiText(text, n)) {
        written.ascii = text;
        written.length = WORD(std::min<uint32_t>(n, 0xFFFE) + 1);
        return;
    }
    written.narrow = NarrowAnsi(KvWString(text, n));
    written.length = FieldLength(written.narrow);
}

BYTE* GFontDimmFile::PutWrittenText(BYTE* out, const WrittenText& text) {
    // The length includes the zero byte. The returned pointer is just past that zero, so two calls
    // can be chained.
    const size_t n = size_t(text.length) - 1;
    if (text.ascii) {
        for (size_t i = 0; i < n; ++i)
            out[i] = BYTE(text.ascii[i]);
    } else {
        std::memcpy(out, text.narrow.data(), n);
    }
    out[n] = 0;
    return out + n + 1;
}

bool GFontDimmFile::Build(std::vector<BYTE>& directory, std::vector<WrittenTexts>& texts) {
    // With more than one record, the header holds one 32-bit offset per record from kOffsetsAt on;
    // for example, 3 records need kOffsetsAt + 12 bytes. Otherwise the short header length is
    // used.
    const DWORD headerLength =
        count_ > 1 ? DWORD(kOffsetsAt + 4 * size_t(count_)) : kShortHeaderLength;
    const KvCString title = NarrowAnsi(title_), creator = NarrowAnsi(creator_);
    const WORD titleLength = FieldLength(title), creatorLength = FieldLength(creator);
    const uint64_t directoryLength = uint64_t(headerLength) + titleLength + creatorLength;

    directory.assign(headerLength, 0);
    std::memcpy(directory.data(), header_, sizeof header_);
    BYTE* header = directory.data();
    PutFontDword(header, kDirectoryLengthAt, DWORD(directoryLength));
    // The revision is one more than the header held, so every write increments it.
    PutFontDword(header, kRevisionAt, FontDwordAt(header_, kRevisionAt) + 1);
    PutFontWord(header, kTitleLengthAt, titleLength);
    PutFontDword(header, kTitleOffsetAt, headerLength);
    PutFontWord(header, kCreatorLengthAt, creatorLength);
    PutFontDword(header, kCreatorOffsetAt, headerLength + titleLength);
    PutFontDword(header, kCountAt, count_);
    AppendText(directory, title, titleLength);
    AppendText(directory, creator, creatorLength);

    texts.clear();
    texts.reserve(entries_.size());
    // The first record starts right after the directory; each later one starts where the previous
    // record and its two texts ended.
    uint64_t position = directoryLength;
    size_t slot = kOffsetsAt;
    for (const Entry& entry : entries_) {
        WrittenTexts written;
        // Only the first StyleFreeLength units of the name are written; the selection is written
        // whole.
        SetWrittenText(written.name, entry.name.data(),
                       StyleFreeLength(entry.name.data(), entry.name.length()));
        SetWrittenText(written.selection, entry.selection.data(), entry.selection.length());
        // Every record's offset is a 32-bit word.
        if (position > 0xFFFFFFFFu)
            return false;
        PutFontDword(directory.data(), slot, DWORD(position));
        slot += 4;
        // For example, a 120-byte directory followed by a 60-byte record with a name length of 6
        // and a selection length of 4 puts the next record at offset 190.
        position += entry.record.size() + written.name.length + written.selection.length;
        texts.push_back(std::move(written));
    }
    return true;
}

bool GFontDimmFile::Replace(const std::vector<BYTE>& directory,
                            const std::vector<WrittenTexts>& texts) {
    GOSFactory* factory = GOSFactory::Instance();
    KvWString scratch;
    // The scratch file is made in the target's own directory, so the rename stays on one file
    // system and replaces the old file in a single step.
    if (!factory ||
        !factory->MakeUniqueFileName(scratch, ParentDirectory(Path()), kScratchTemplate, 1))
        return false;
    const std::string scratchPath = PosixPath(scratch);
    const std::string target = PosixPath(Path());
    const int fd = ::open(scratchPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    // written carries the first failure through every later step, so no write is attempted after
    // one fails.
    bool written = fd >= 0 && WriteAll(fd, directory.data(), directory.size());
    // The records go out through one buffer of a fixed size, however many fonts there are.
    std::vector<BYTE> chunk;
    chunk.reserve(kWriteChunk);
    auto flush = [&] {
        written = written && WriteAll(fd, chunk.data(), chunk.size());
        chunk.clear();
    };
    auto it = texts.begin();
    for (const Entry& entry : entries_) {
        if (!written || it == texts.end())
            break;
        const WrittenTexts& text = *it++;
        const DWORD recordLength = DWORD(entry.record.size());
        const size_t at = chunk.size();
        chunk.resize(at + recordLength + text.name.length + text.selection.length);
        BYTE* out = chunk.data() + at;
        std::memcpy(out, entry.record.data(), recordLength);
        // Name and selection offsets are relative to the record: the name comes right after the
        // record's bytes, and the selection right after the name.
        PutFontWord(out, kNameLengthAt, text.name.length);
        PutFontDword(out, kNameOffsetAt, recordLength);
        PutFontWord(out, kSelectionLengthAt, text.selection.length);
        PutFontDword(out, kSelectionOffsetAt, recordLength + text.name.length);
        PutWrittenText(PutWrittenText(out + recordLength, text.name), text.selection);
        // The chunk is flushed only once it reaches kWriteChunk, so it can grow past that size by
        // up to one record.
        if (chunk.size() >= kWriteChunk)
            flush();
    }
    chunk.insert(chunk.end(), kTrailer, kTrailer + sizeof kTrailer);
    flush();
    // The data is synced before the rename, so the new name does not appear over a file whose
    // bytes are still unwritten.
    written = written && ::fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    // On any failure the scratch file is removed and the file at the path is left as it was.
    if (!written || ::rename(scratchPath.c_str(), target.c_str()) != 0) {
        ::unlink(scratchPath.c_str());
        return false;
    }
    SyncDirectory(target);
    return true;
}

BOOL GFontDimmFile::WriteDataFile() {
    LoadEntries();
    Close();
    if (Path().isNull())
        return 0;
    // Another location's file stays that location's.
    for (int other = 0; other < kFontLocationCount; ++other)
        if (other != Index() && SameFilePath(GetFontLocationPath(Printer(), other), Path()))
            return 0;
    std::vector<BYTE> directory;
    std::vector<WrittenTexts> texts;
    if (!Build(directory, texts))
        return 0;
    struct stat info;
    // Whether the file existed before decides whether it is removed if the location cannot be
    // pointed at it afterwards.
    const bool existed = ::stat(PosixPath(Path()).c_str(), &info) == 0;
    if (!Replace(directory, texts))
        return 0;
    // The location's path is set only when it names a different file. If setting it fails, the
    // write reports failure although the file was already replaced.
    if (!SameFilePath(GetFontLocationPath(Printer(), Index()), Path()) &&
        !SetFontLocationPath(Printer(), Index(), Path())) {
        // A file that no location names is no use; one that was there before stays.
        if (!existed)
            ::unlink(PosixPath(Path()).c_str());
        return 0;
    }
    // The written header becomes the one held, so the next write increments the revision from it.
    std::memcpy(header_, directory.data(), sizeof header_);
    return 1;
}
