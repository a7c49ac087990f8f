#include "fonts/storage/GFontDimmFile.h"
#include "fonts/storage/FontBytes.h"
#include "fonts/storage/FontLocations.h"
#include "fonts/storage/FontPaths.h"
#include "fonts/storage/FontReadFailure.h"
#include "fonts/storage/FontStyleSuffixes.h"

#include "winnt40/services/GPrinterContext.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kTrailer[3] = {'T', 'N', 'D'};
// Names tried for the new file that a write puts beside the old one.
constexpr int kScratchAttempts = 1000;

// A name for the new file that a write puts beside the old one: "~tnd", four random digits
// or capital letters, ".tmp".
std::string ScratchName() {
    static constexpr char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    thread_local std::minstd_rand random(unsigned(std::time(nullptr)) ^ unsigned(::getpid()) ^
                                         unsigned(reinterpret_cast<uintptr_t>(&random) >> 4));
    std::string name = "~tnd";
    for (int i = 0; i < 4; ++i)
        name += kCharacters[random() % 36];
    return name + ".tmp";
}

// A text's length with its zero byte, as a 16-bit field holds it.
WORD FieldLength(const KvCString& text) {
    return WORD(std::min<uint32_t>(text.length(), 0xFFFE) + 1);
}

void AppendText(std::vector<BYTE>& bytes, const KvCString& text, WORD length) {
    bytes.insert(bytes.end(), text.data(), text.data() + (length - 1));
    bytes.push_back(0);
}

bool IsAsciiText(const WCHAR* text, uint32_t n) {
    WCHAR all = 0;
    for (uint32_t i = 0; i < n; ++i)
        all |= text[i];
    return all < 0x80;
}

// Writes every byte to the descriptor, retrying short writes.
bool WriteAll(int fd, const BYTE* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC; // a write that takes nothing finds no room
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Syncs the directory's entries, so that the rename outlives a crash.
void SyncDirectory(const std::string& directory) {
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
    if (GetMassStorageDeviceState(Printer(), Index()) != kMassStorageInUse)
        MakeDataFileName();
    Open(key);
    if (Path().isNull())
        MakeDataFileName();
    const BYTE* directory = GDeviceFontFile::ReadData(key);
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
    std::memcpy(header_, directory, std::min<size_t>(length, sizeof header_));
    // The texts lie inside the directory; each ends at its first zero byte.
    auto text = [&](size_t lengthAt, size_t offsetAt) {
        const DWORD offset = FontDwordAt(directory, offsetAt);
        const WORD n = FontWordAt(directory, lengthAt);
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
    if (location && factory && !directory.isNull() &&
        factory->MakeUniqueFileName(name, directory, location->nameTemplate, 0)) {
        SetPath(name);
        return;
    }
    SetPath(InDriverDirectory(kFallbackName));
}

void GFontDimmFile::SetTitle(const KvWString& title) {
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
    loading_ = true;
    EnumerateFonts(&GFontDimmFile::AddLoadedEntry, this);
    loading_ = false;
    entriesLoaded_ = true;
    Close();
}

LONG GFontDimmFile::AddLoadedEntry(const KvCString& name, const KvCString& selection,
                                   const BYTE* record, void* argument) {
    auto* self = static_cast<GFontDimmFile*>(argument);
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
    if (!record || size < RecordLength(0))
        return 0;
    const size_t length = RecordLength(FontWordAt(record, kCodeCountAt));
    if (size < length)
        return 0;
    Entry entry{name, selection, std::vector<BYTE>(record, record + length), loading_};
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
    if (!modified_)
        return 1;
    if (!WriteDataFile())
        return 0;
    Close();
    modified_ = false;
    return 1;
}

void GFontDimmFile::SetWrittenText(WrittenText& written, const WCHAR* text, uint32_t n) {
    if (IsAsciiText(text, n)) {
        written.ascii = text;
        written.length = WORD(std::min<uint32_t>(n, 0xFFFE) + 1);
        return;
    }
    written.narrow = NarrowAnsi(KvWString(text, n));
    written.length = FieldLength(written.narrow);
}

BYTE* GFontDimmFile::PutWrittenText(BYTE* out, const WrittenText& text) {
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

bool GFontDimmFile::Build(std::vector<BYTE>& file) {
    const DWORD headerLength =
        count_ > 1 ? DWORD(kOffsetsAt + 4 * size_t(count_)) : kShortHeaderLength;
    const KvCString title = NarrowAnsi(title_), creator = NarrowAnsi(creator_);
    const WORD titleLength = FieldLength(title), creatorLength = FieldLength(creator);
    const uint64_t directoryLength = uint64_t(headerLength) + titleLength + creatorLength;

    file.assign(headerLength, 0);
    std::memcpy(file.data(), header_, sizeof header_);
    BYTE* header = file.data();
    PutFontDword(header, kDirectoryLengthAt, DWORD(directoryLength));
    PutFontDword(header, kRevisionAt, FontDwordAt(header_, kRevisionAt) + 1);
    PutFontWord(header, kTitleLengthAt, titleLength);
    PutFontDword(header, kTitleOffsetAt, headerLength);
    PutFontWord(header, kCreatorLengthAt, creatorLength);
    PutFontDword(header, kCreatorOffsetAt, headerLength + titleLength);
    PutFontDword(header, kCountAt, count_);
    // Most fonts take a little under 70 bytes; the guess saves most of the regrowth.
    file.reserve(size_t(directoryLength) + 72 * entries_.size() + sizeof kTrailer);
    AppendText(file, title, titleLength);
    AppendText(file, creator, creatorLength);

    // The order of writing: the fonts added, from the front; then the file's own, which
    // loading put in front one by one, from the back, so that a rewrite keeps the order the
    // printer's font list had.
    std::vector<const Entry*> order;
    order.reserve(entries_.size());
    for (const Entry& entry : entries_)
        if (!entry.fromFile)
            order.push_back(&entry);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->fromFile)
            order.push_back(&*it);

    // One walk over the entries: each record goes out with its texts behind the directory,
    // and its offset into the directory's next slot.
    // The entries lie apart in memory, each with its texts and record apart again: the walk
    // asks for the texts and record of the entries a few steps ahead, so that a large file
    // does not wait on memory at every font.
    constexpr size_t kTextsAhead = 4;
    size_t slot = kOffsetsAt;
    for (size_t i = 0; i < order.size(); ++i) {
        const Entry& entry = *order[i];
        if (i + kTextsAhead < order.size()) {
            const Entry& near = *order[i + kTextsAhead];
            __builtin_prefetch(near.name.data());
            __builtin_prefetch(near.selection.data());
            __builtin_prefetch(near.record.data());
        }
        WrittenText name, selection;
        SetWrittenText(name, entry.name.data(),
                       StyleFreeLength(entry.name.data(), entry.name.length()));
        SetWrittenText(selection, entry.selection.data(), entry.selection.length());
        const size_t position = file.size();
        // Every record's offset is a 32-bit word, in a slot of the header.
        if (uint64_t(position) > 0xFFFFFFFFu || slot + 4 > headerLength)
            return false;
        PutFontDword(file.data(), slot, DWORD(position));
        slot += 4;
        const DWORD recordLength = DWORD(entry.record.size());
        file.resize(position + recordLength + name.length + selection.length);
        BYTE* out = file.data() + position;
        std::memcpy(out, entry.record.data(), recordLength);
        PutFontWord(out, kNameLengthAt, name.length);
        PutFontDword(out, kNameOffsetAt, recordLength);
        PutFontWord(out, kSelectionLengthAt, selection.length);
        PutFontDword(out, kSelectionOffsetAt, recordLength + name.length);
        PutWrittenText(PutWrittenText(out + recordLength, name), selection);
    }
    file.insert(file.end(), kTrailer, kTrailer + sizeof kTrailer);
    return true;
}

bool GFontDimmFile::Replace(const std::vector<BYTE>& file, int& error) {
    error = 0;
    const std::string target = PosixPath(Path());
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
    // The scratch file is made with O_EXCL: a name that another write took in the meantime
    // is never reused, and no look-up of the name comes before its creation.
    std::string scratch;
    int fd = -1;
    for (int attempt = 0; attempt < kScratchAttempts && fd < 0; ++attempt) {
        scratch = folder + ScratchName();
        fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR) {
            error = errno;
            return false;
        }
    }
    if (fd < 0) {
        error = EEXIST;
        return false;
    }
    bool written = WriteAll(fd, file.data(), file.size()) && ::fsync(fd) == 0;
    if (!written)
        error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(scratch.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(scratch.c_str());
        return false;
    }
    SyncDirectory(folder);
    return true;
}

int GFontDimmFile::WriteNewFile(const std::string& path, const std::vector<BYTE>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    if (!WriteAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // What the failed write left is no font data file; only the file made here goes.
    if (error != 0)
        ::unlink(path.c_str());
    else if (const size_t slash = path.find_last_of('/'); slash != std::string::npos)
        SyncDirectory(path.substr(0, slash + 1));
    else
        SyncDirectory("./");
    return error;
}

BOOL GFontDimmFile::WriteDataFile() {
    LoadEntries();
    Close();
    // The entries lack the fonts the disk did not give: written anew, the file would lose them.
    if (Path().isNull() || ReadFailure().known())
        return 0;
    // Another location's file stays that location's. Each location's path is read once: the
    // look-ups go to the printer's data store, and this location's own path serves again
    // after the write.
    KvWString registered;
    for (int other = 0; other < kFontLocationCount; ++other) {
        KvWString path = GetFontLocationPath(Printer(), other);
        if (other == Index())
            registered = std::move(path);
        else if (SameFilePath(path, Path()))
            return 0;
    }
    std::vector<BYTE> file;
    if (!Build(file))
        return 0;
    struct stat info;
    const bool existed = ::stat(PosixPath(Path()).c_str(), &info) == 0;
    // A file the system would not write is told as that, with the reason: the fonts the
    // person added or switched are not kept.
    if (int error = 0; !Replace(file, error)) {
        TellFontFileWriteFailure(PosixPath(Path()), error != 0 ? error : EIO);
        return 0;
    }
    if (!SameFilePath(registered, Path()) && !SetFontLocationPath(Printer(), Index(), Path())) {
        // A file that no location names is no use; one that was there before stays.
        if (!existed)
            ::unlink(PosixPath(Path()).c_str());
        return 0;
    }
    std::memcpy(header_, file.data(), sizeof header_);
    return 1;
}
