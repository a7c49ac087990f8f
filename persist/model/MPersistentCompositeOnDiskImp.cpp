#include "persist/model/MPersistentCompositeOnDiskImp.h"

#include "kv/KvBinaryFile.h"
#include "kv/KvCrc32.h"
#include "kv/KvDiskBTree.h"
#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/KvFileAllocator.h"
#include "kv/KvMemoryFile.h"
#include "kv/KvStreamFile.h"
#include "kv/KvUndoJournal.h"
#include "kv/kvstore.h"
#include "persist/GRecordProxy.h"
#include "persist/MFieldIO.h"
#include "persist/model/MSpoolFolder.h"
#include "persist/model/MStoreFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>
#include <utility>
#include <vector>

KV_REGISTER_CLASS(MPersistentCompositeOnDiskImp);

namespace {

constexpr uint32_t kNone = KvFileAllocator::kNone;

// The last words of a region that holds the index: the CRC-32 of the index, the flag that
// every object has its checksum, the count of checksums, the index's length, the CRC-32 of
// the table and these four words, and the magic.
constexpr uint32_t kIndexMagic = 0x78644954; // "TIdx"
constexpr uint32_t kFooterWords = 6;
constexpr uint32_t kFooterSize = kFooterWords * 4;
static_assert(kFooterWords == 6, "the footer kept with an index (footer_) has six words");
constexpr uint32_t kSumSize = 12; // offset, length, CRC-32

// What a body's save writes, gathered in memory: its length is the size of the region it
// takes, and its bytes are what the file and the checksum get, so a body is walked once,
// not counted first and read back after. The CRC-32 is taken as the bytes come, a block at
// a time while they are still in the processor's cache. The room stays for the next body
// of the thread, so that the bytes of a page's bitmap land in memory already there.
class BodyBytes : public std::streambuf {
public:
    const char* Data() const { return data_.get(); }
    size_t Size() const { return size_; }
    // The checksum of every byte so far.
    uint32_t Crc() {
        SumUpTo(size_);
        return crc_;
    }
    void Restart(size_t roomKept) {
        if (capacity_ > roomKept) {
            data_.reset();
            capacity_ = 0;
        }
        size_ = 0;
        summed_ = 0;
        crc_ = 0;
    }

protected:
    std::streamsize xsputn(const char* from, std::streamsize n) override {
        const auto count = size_t(n);
        // Nothing to copy, and perhaps no room yet to copy it to.
        if (count == 0)
            return 0;
        // Most writes are a field or a few: one copy into the room there is.
        if (count <= kSumBlock && count <= capacity_ - size_) {
            Put(from, count);
            return n;
        }
        // A bitmap's rows come in one call of megabytes: summed piece by piece right after
        // each is copied, they are read from the cache, not from memory a second time.
        for (size_t done = 0; done < count;) {
            const size_t piece = std::min(count - done, kSumBlock);
            Reserve(size_ + piece);
            Put(from + done, piece);
            done += piece;
        }
        return n;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        Reserve(size_ + 1);
        Put(&byte, 1);
        return c;
    }

private:
    static constexpr size_t kSumBlock = size_t{16} * 1024;
    static constexpr size_t kLeastRoom = size_t{4} * 1024;

    // Copies n bytes in, where there is room for them, and sums what a block holds.
    void Put(const char* from, size_t n) {
        std::memcpy(data_.get() + size_, from, n);
        size_ += n;
        if (size_ - summed_ >= kSumBlock)
            SumUpTo(size_);
    }
    // Room for n bytes in all, what is there kept.
    void Reserve(size_t n) {
        if (n <= capacity_)
            return;
        const size_t capacity = std::max({n, 2 * capacity_, kLeastRoom});
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ != 0)
            std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    void SumUpTo(size_t end) {
        if (end > summed_)
            crc_ = KvCrc32(data_.get() + summed_, end - summed_, crc_);
        summed_ = end;
    }

    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t summed_ = 0;
    uint32_t crc_ = 0;
};

// The room a thread keeps for bodies saved and regions read: a page's bitmaps fit, a rare
// larger object's room goes after it.
constexpr size_t kBodyRoomKept = size_t{16} * 1024 * 1024;

// An object read back in one piece with its region's length word (ReadBody).
constexpr uint32_t kSmallObject = 16 * 1024;

// The bytes of object's save in the thread's buffer (which the next save overwrites), or
// null when the save failed or cannot fit a region; crc takes their CRC-32.
const BodyBytes* SavedBytes(const KvCollectable& object, uint32_t& crc) {
    // The file over the room stays too: most bodies are a few dozen bytes, where making a
    // file costs as much as the save. No save nests inside another on a thread (SaveBody).
    thread_local BodyBytes saved;
    thread_local KvStreamFile out(saved, "wb");
    saved.Restart(kBodyRoomKept);
    out.clearError();
    KvSaveObjectToFile(out, &object);
    if (out.hasError() || saved.Size() >= kNone)
        return nullptr;
    crc = saved.Crc();
    return &saved;
}

// The thread's room for a region read back whole, then checked and restored from memory. A
// restore never reads another region on the same thread (ReadBody refuses inside one), but
// should one ever come, it takes a room of its own rather than this one in use.
class RegionRoom {
public:
    RegionRoom() : room_(Shared().inUse ? own_ : Shared().bytes) {
        if (&room_ == &Shared().bytes)
            Shared().inUse = true;
    }
    ~RegionRoom() {
        if (&room_ == &Shared().bytes) {
            if (room_.capacity() > kBodyRoomKept)
                std::vector<char>().swap(room_);
            Shared().inUse = false;
        }
    }
    RegionRoom(const RegionRoom&) = delete;
    RegionRoom& operator=(const RegionRoom&) = delete;

    // n bytes of room; their contents are what the last region left.
    char* Take(size_t n) {
        if (room_.size() < n)
            room_.resize(n);
        return room_.data();
    }

private:
    struct Kept {
        std::vector<char> bytes;
        bool inUse = false;
    };
    static Kept& Shared() {
        thread_local Kept kept;
        return kept;
    }
    std::vector<char> own_;
    std::vector<char>& room_;
};

// The indexes left behind by stores that closed, at most this many: a spooled page is read
// back soon after it was written, or not for long.
constexpr size_t kMostKeptIndexes = 16;

// The bytes a file left open with its index keeps cached (KeepIndex).
constexpr size_t kKeptFileCache = size_t{16} * KvBinaryFile::kPageSize;

// The most keys whose room a take keeps for the next (ReadObject).
constexpr size_t kMostTakenRoom = 256;

// The most directory entries an iterator reads in one walk (ReadWalkOffsets).
constexpr uint32_t kMostWalkOffsets = 1u << 16;

// What says that a file was not changed since: any write, truncation or replacement moves
// one of these.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static bool Of(const std::string& file, FileStamp& stamp) {
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0)
            return false;
        stamp =
            FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
        return true;
    }
    bool operator==(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The class of the object that last passed the capacity test, in any store of the process;
// used under the store lock.
KvClassId gClassStoredLast = 0;

// A number for each opening of a store file in the process, never 0; under the store lock.
uint32_t NextOpening() {
    static uint32_t last = 0;
    if (++last == 0)
        ++last;
    return last;
}

bool IsStoreClass(KvClassId id) {
    return id == MPersistentCompositeOnDiskImp::kStoreHandleClassId ||
           id == MPersistentCompositeOnDiskImp::kCommandStoreClassId;
}

GCountedPtr& Nothing(GCountedPtr& out) {
    out.Release();
    return out;
}

uint32_t CrcOf(const void* data, size_t n, uint32_t crc = 0) { return KvCrc32(data, n, crc); }

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Sorts (offset, length, CRC-32) triples by offset. A store keeps a checksum for each
// object and sorts them all as it closes: three passes of a radix sort on the offset cost
// less than comparing, and need only a small table of counts.
void SortTriples(std::vector<uint32_t>& triples) {
    const size_t n = triples.size() / 3;
    if (n < 2)
        return;
    if (n < 256) {
        struct Triple {
            uint32_t at, length, crc;
        };
        std::vector<Triple> sorted(n);
        std::memcpy(sorted.data(), triples.data(), n * sizeof(Triple));
        std::sort(sorted.begin(), sorted.end(),
                  [](const Triple& a, const Triple& b) { return a.at < b.at; });
        std::memcpy(triples.data(), sorted.data(), n * sizeof(Triple));
        return;
    }
    constexpr uint32_t kBits = 11;
    constexpr uint32_t kBuckets = 1u << kBits;
    std::vector<uint32_t> other(triples.size());
    std::vector<size_t> place(kBuckets);
    std::vector<uint32_t>* from = &triples;
    std::vector<uint32_t>* to = &other;
    for (uint32_t shift = 0; shift < 32; shift += kBits) {
        std::fill(place.begin(), place.end(), 0);
        for (size_t i = 0; i < n; ++i)
            ++place[((*from)[3 * i] >> shift) & (kBuckets - 1)];
        size_t start = 0;
        for (size_t& count : place)
            start += std::exchange(count, start);
        for (size_t i = 0; i < n; ++i) {
            const size_t at = 3 * place[((*from)[3 * i] >> shift) & (kBuckets - 1)]++;
            std::memcpy(to->data() + at, from->data() + 3 * i, 12);
        }
        std::swap(from, to);
    }
    // The last pass wrote where `from` points now.
    triples.swap(*from);
}

// What dynamic_cast answers for a restored object, learnt once per class: a store reads back
// objects of the same few classes over and over, and the cast walks the class hierarchy.
// The class id is part of the key, so that a type left by a module unloaded since cannot
// pass for another class loaded in its place.
MPersistentObject* AsPersistentObject(KvCollectable* object) {
    struct Learnt {
        const std::type_info* type = nullptr;
        KvClassId id = 0;
        bool persistent = false;
        std::ptrdiff_t shift = 0;
    };
    thread_local Learnt learnt;
    if (!object)
        return nullptr;
    const std::type_info& type = typeid(*object);
    const KvClassId id = object->classId();
    if (learnt.type != &type || learnt.id != id) {
        auto* cast = dynamic_cast<MPersistentObject*>(object);
        learnt = Learnt{&type, id, cast != nullptr,
                        cast ? reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(object) : 0};
        return cast;
    }
    return learnt.persistent ? reinterpret_cast<MPersistentObject*>(
                                   reinterpret_cast<char*>(object) + learnt.shift)
                             : nullptr;
}

// The errors the class library raises on this thread while a store works: counted, with
// the first one's text, for the store to become bad instead of the process ending.
thread_local uint32_t tErrors = 0;
thread_local std::string* tFirstError = nullptr;

void NoteStoreError(const KvError& error) {
    if (tErrors++ == 0 && tFirstError)
        *tFirstError = error.text() ? error.text() : "";
}

// The errors of one piece of store work. Scopes nest: a store reached through another
// store's record keeps its errors to itself.
class StoreErrors {
public:
    StoreErrors() : scope_(NoteStoreError), savedCount_(tErrors), savedText_(tFirstError) {
        tErrors = 0;
        tFirstError = &first_;
    }
    ~StoreErrors() {
        tErrors = savedCount_;
        tFirstError = savedText_;
    }
    StoreErrors(const StoreErrors&) = delete;
    StoreErrors& operator=(const StoreErrors&) = delete;

    bool Raised() const { return tErrors != 0; }
    const std::string& First() const { return first_; }

private:
    KvThreadErrorScope scope_;
    uint32_t savedCount_;
    std::string* savedText_;
    std::string first_;
};

} // namespace

// Holds the store lock for one operation, keeps the errors raised meanwhile in the store
// and makes the index usable. A changing operation also begins the session of the change.
class MPersistentCompositeOnDiskImp::Operation {
public:
    // soundOnly: a change that a bad store refuses (an add), which is then no change at all.
    explicit Operation(const MPersistentCompositeOnDiskImp& store, bool changes = false,
                       bool soundOnly = false)
        : hold_(StoreLock()), store_(const_cast<MPersistentCompositeOnDiskImp&>(store)) {
        const bool refused = changes && soundOnly && store_.failed_;
        ready_ = !refused && store_.Ready() && (!changes || store_.BeginChange());
        if (changes && !refused) {
            store_.indexChanged_ = true;
            store_.ForgetWalkOffsets();
        }
    }
    ~Operation() {
        if (errors_.Raised())
            store_.Damage(errors_.First());
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    explicit operator bool() const { return ready_; }

private:
    std::lock_guard<KvLock> hold_;
    MPersistentCompositeOnDiskImp& store_;
    StoreErrors errors_;
    bool ready_ = false;
};

KvLock& MPersistentCompositeOnDiskImp::StoreLock() {
    // Never destroyed: handles held by static objects still close after exit began.
    static KvLock* const lock = new KvLock;
    return *lock;
}

// --- Indexes left behind --------------------------------------------------------------------

struct MPersistentCompositeOnDiskImp::KeptIndex {
    std::string file;
    FileStamp stamp;
    // The file itself, still open and flushed: the next opening neither opens it again nor
    // reads its header. Null when the file was closed.
    std::unique_ptr<KvFileAllocator> open;
    uint32_t offset = kNone;
    std::array<uint32_t, 6> footer{};
    GRecordComposite index;
    KvIntegerMap<uint32_t, Sum> sums;
    bool everyObjectSummed = true;
    // The opening whose regions the records know (GRecord::KnownPlace).
    uint32_t opening = 0;
    // The regions a walk read from the directory, which the file still holds as they were.
    KvIntegerMap<uint32_t, uint32_t> walkOffsets;
    bool walkOffsetsRead = false;
};

namespace {

// Used under the store lock; the one left last first. Never destroyed, as the lock.
template <class Kept>
std::list<std::unique_ptr<Kept>>& KeptIndexes() {
    static auto* const kept = new std::list<std::unique_ptr<Kept>>;
    return *kept;
}

// Whether a record, at any depth, carries a store. Its handle stays open while the record
// lives: an index holding one is not left behind, so that the stores it carries close (and
// keep or delete their files) when this one does, as they always have.
bool CarriesStores(const GRecordComposite& records) {
    return records.HoldsClass(MPersistentCompositeOnDiskImp::kStoreHandleClassId,
                              MPersistentCompositeOnDiskImp::kCommandStoreClassId);
}

template <class Kept>
std::unique_ptr<Kept> TakeKept(const std::string& file) {
    auto& kept = KeptIndexes<Kept>();
    for (auto entry = kept.begin(); entry != kept.end(); ++entry) {
        if ((*entry)->file == file) {
            std::unique_ptr<Kept> found = std::move(*entry);
            kept.erase(entry);
            return found;
        }
    }
    return nullptr;
}

} // namespace

void MPersistentCompositeOnDiskImp::ForgetKeptIndex(const std::string& fileName) {
    std::lock_guard<KvLock> hold(StoreLock());
    TakeKept<KeptIndex>(fileName);
}

void MPersistentCompositeOnDiskImp::KeepIndex() {
    // Only an index the file holds as it stands, with the checksums that name it.
    if (journaled_ || failed_ || fileFailed_ || indexPending_ || indexChanged_ ||
        indexOffset_ == kNone || footer_[5] != kIndexMagic || fileName_.empty() ||
        CarriesStores(index_))
        return;
    auto kept = std::make_unique<KeptIndex>();
    if (!FileStamp::Of(fileName_, kept->stamp))
        return;
    kept->file = fileName_;
    // Of the pages the file caches, only the few used last stay while it waits: the header,
    // the directory's record and the index, which the next opening reads first.
    file_->setCacheLimit(kKeptFileCache);
    kept->open = std::move(file_);
    kept->offset = indexOffset_;
    kept->footer = footer_;
    kept->index.SwapMembers(index_);
    kept->sums.swap(sums_);
    kept->everyObjectSummed = everyObjectSummed_;
    kept->opening = opening_;
    kept->walkOffsets.swap(walkOffsets_);
    kept->walkOffsetsRead = std::exchange(walkOffsetsRead_, false);
    TakeKept<KeptIndex>(fileName_);
    auto& all = KeptIndexes<KeptIndex>();
    all.push_front(std::move(kept));
    if (all.size() > kMostKeptIndexes)
        all.pop_back();
}

std::unique_ptr<MPersistentCompositeOnDiskImp::KeptIndex>
MPersistentCompositeOnDiskImp::TakeKeptFile() {
    std::unique_ptr<KeptIndex> kept = TakeKept<KeptIndex>(fileName_);
    FileStamp stamp;
    if (!kept || !FileStamp::Of(fileName_, stamp) || !(stamp == kept->stamp))
        return nullptr;
    return kept;
}

bool MPersistentCompositeOnDiskImp::TakeKeptIndex(KeptIndex& kept) {
    // The directory names the same region, whose last words are those written with the
    // index: its checksum and the checksum of the objects' table.
    KvCString key;
    uint32_t offset = kNone;
    uint32_t regionLength = 0;
    std::array<uint32_t, 6> footer{};
    if (directory_->findEntry(kIndexKey, key, offset) != 1 || offset != kept.offset || offset < 4 ||
        !file_->readAt(offset - 4, &regionLength, 4) || regionLength < 4 + kFooterSize ||
        !file_->readAt(offset + regionLength - 4 - kFooterSize, footer.data(), kFooterSize) ||
        footer != kept.footer || FileFailed())
        return false;
    index_.RemoveAllMembers();
    index_.SwapMembers(kept.index);
    sums_.swap(kept.sums);
    everyObjectSummed_ = kept.everyObjectSummed;
    // The file is as it was left: the regions its records knew are still theirs.
    opening_ = kept.opening;
    walkOffsets_.swap(kept.walkOffsets);
    walkOffsetsRead_ = kept.walkOffsetsRead;
    indexOffset_ = offset;
    footer_ = footer;
    return true;
}

// --- Making and destroying ------------------------------------------------------------------

MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp() : failed_(1), indexOffset_(kNone) {}

MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp(const KvCString& name, uint32_t key,
                                                             bool journaled, bool mayMakeFile)
    : MPersistentObject(key), name_(name), journaled_(journaled), mayMakeFile_(mayMakeFile),
      indexOffset_(kNone) {
    // Look-ups by class id, key or serial number go straight to the records that hold it.
    index_.KeepLookupIndex();
    std::lock_guard<KvLock> hold(StoreLock());
    const StoreErrors errors;
    OpenFile();
    if (errors.Raised())
        Damage(errors.First());
}

MPersistentCompositeOnDiskImp::~MPersistentCompositeOnDiskImp() {
    std::lock_guard<KvLock> hold(StoreLock());
    const StoreErrors errors;
    // A spool's file stays open for its next opening when its index is left behind.
    CloseFile(!journaled_);
    if (!errors.Raised())
        KeepIndex();
    file_.reset();
}

MPersistentCompositeOnDiskImp* MPersistentCompositeOnDiskImp::createSameKind() const {
    return new MPersistentCompositeOnDiskImp;
}

MPersistentCompositeOnDiskImp* MPersistentCompositeOnDiskImp::duplicate() const {
    auto* copy = new MPersistentCompositeOnDiskImp;
    copy->MPersistentObject::operator=(*this);
    return copy;
}

void MPersistentCompositeOnDiskImp::OpenFile(bool reopen) {
    if (!reopen) {
        failed_ = 0;
        failure_.clear();
        fileFailure_ = {};
        fileFailed_ = false;
    }
    // Resolved once: the file is opened on it, and every object read back is confined to
    // its folder.
    fileName_ = MStoreFolder::FileName(name_);
    // A file that must be found is made by nothing, its journal's lock included.
    struct stat found {};
    if (!reopen && !mayMakeFile_ && ::stat(fileName_.c_str(), &found) != 0) {
        fileFailure_ = KvFileFailure{fileName_, errno, false};
        Damage("the file " + std::string(name_.data()) +
               " could not be opened: " + std::strerror(fileFailure_.systemError));
        return;
    }
    if (!reopen && journaled_) {
        // A session of the file cut short is undone before anything reads it.
        MSpoolFolder::JournalKept(fileName_);
        journal_ = std::make_unique<KvUndoJournal>(fileName_);
        switch (journal_->acquire()) {
        case KvUndoJournal::Recovery::kClean:
            // A file that cannot be written needs no journal (nor gets one beside it).
            if (!journal_->taken())
                journal_.reset();
            break;
        case KvUndoJournal::Recovery::kUndone:
            Damage("the store was not closed after its last session; what that session changed "
                   "is undone");
            break;
        case KvUndoJournal::Recovery::kInUse:
        case KvUndoJournal::Recovery::kFailed:
            Damage(journal_->error());
            journal_.reset();
            return; // the file is another's, or not to be touched
        }
    } else if (journal_ && !journal_->reacquire()) {
        Damage(journal_->error());
    }
    // A store's file, once made, holds at least its header (and its journal, if any, has just
    // given back what a session cut short changed): one found empty was emptied under the
    // store, which is lost. The allocator would take it for a new one and format it.
    if (!reopen && !mayMakeFile_ && (!journaled_ || ::stat(fileName_.c_str(), &found) == 0) &&
        found.st_size == 0) {
        Damage("the file " + std::string(name_.data()) + " is empty: the store it held is lost");
        journal_.reset();
        return;
    }
    indexPending_ = false;
    indexOffset_ = kNone;
    footer_ = {};
    sums_.clear();
    ForgetWalkOffsets();
    // What records learnt of the file before, an undo of its last session or its emptying
    // may have changed.
    opening_ = NextOpening();
    everyObjectSummed_ = true;
    index_.RemoveAllMembers();
    // What a store of this file left when it closed goes now: used by a spool, given up by
    // a store that journals (whose sessions change the file under it).
    const std::unique_ptr<KeptIndex> kept = reopen ? nullptr : TakeKeptFile();
    const bool adopted = kept && kept->open && !journaled_;
    // A spool's file is its job's own: made as new (an emptied one too), and opened again
    // never through a link and only as the file made. What stands at its name otherwise is
    // not read, written or taken for a page.
    MSpoolFolder::Opening opening = MSpoolFolder::OpeningOf(fileName_);
    if (reopen && opening == MSpoolFolder::Opening::kReopen)
        opening = MSpoolFolder::Opening::kMake;
    // No mode: the file is opened for update, or created when it does not exist; a file that
    // must be found is opened for update only (one made empty by an emptying is there).
    const char* mode = opening == MSpoolFolder::Opening::kMake && (reopen || mayMakeFile_) ? "wb+x"
                       : opening != MSpoolFolder::Opening::kAny                            ? "rb+n"
                       : reopen || mayMakeFile_                                            ? nullptr
                                                                                           : "rb+";
    file_ = adopted ? std::move(kept->open)
                    : std::make_unique<KvFileAllocator>(fileName_.c_str(), mode);
    if (adopted)
        file_->setCacheLimit(KvFileAllocator::kCacheLimit);
    if (journal_)
        file_->setWriteGuard(journal_.get());
    if (opening != MSpoolFolder::Opening::kAny && !OwnSpoolFile(mode))
        return;
    // A spool's folder waits for its files to go before it is asked to go itself.
    if (file_->isOpen() && opening == MSpoolFolder::Opening::kAny)
        MSpoolFolder::FileMade(fileName_);
    if (file_->isOpen() && !file_->hasError()) {
        directory_ = std::make_unique<KvDiskBTree>(file_.get(), kCacheBuffers, 0, kKeyLength, 0,
                                                   kNone, 0, kOrder, kMinEntries);
        // The directory's nodes are sized by the order its record gives; a damaged record
        // could ask for nodes of gigabytes, which the first insert would make and write.
        if (directory_->order() != kOrder) {
            Damage("the directory of " + std::string(name_.data()) +
                   " is not of this store's shape (its order is " +
                   std::to_string(directory_->order()) + ")");
        }
        // A file that held a store holds the index saved when it was closed. It is read by
        // the first operation: the objects it names may reopen stores, this one among them,
        // which must find this implementation in the list of open stores by then. A file the
        // allocator formatted (missing, or made empty by the journal just before) holds
        // none: its empty index is saved at closing, used or not.
        // A file left open holds a store, whatever mode it was made with.
        // (A spool's own file is opened again as "rb+n", never through a link.)
        indexPending_ =
            adopted || (std::strncmp(file_->mode(), "rb+", 3) == 0 && !file_->formatted());
        if (indexPending_ && kept && !journaled_ && TakeKeptIndex(*kept))
            indexPending_ = false;
    }
    CheckFile();
}

bool MPersistentCompositeOnDiskImp::OwnSpoolFile(const char* mode) {
    const bool making = mode && mode[0] == 'w';
    KvFileIdentity identity;
    if (file_->isOpen() && file_->identity(identity)) {
        if (making) {
            MSpoolFolder::FileMade(fileName_, identity);
            return true;
        }
        if (MSpoolFolder::IsOwn(fileName_, identity))
            return true;
    }
    // A making that met something at the name (EEXIST), or an opening that met a link
    // (ELOOP), found another file there; one that failed otherwise says why as any other.
    const KvFileFailure met = file_->failure();
    const bool foreign = file_->isOpen() || met.systemError == EEXIST || met.systemError == ELOOP;
    if (!foreign)
        return true; // CheckFile tells it
    fileFailure_ =
        KvFileFailure{fileName_, file_->isOpen() ? ESTALE : met.systemError, !making, false, true};
    fileFailed_ = true;
    // Nothing of the other file is read or written: the store holds a file that is not open.
    file_ = std::make_unique<KvFileAllocator>(nullptr, "rb");
    Damage("the file " + std::string(name_.data()) +
           (making ? " could not be made: something the job did not make stands at its name"
                   : " is not the file the job made there"));
    return false;
}

void MPersistentCompositeOnDiskImp::CloseFile(bool leaveOpen) {
    SaveIndex();
    // The directory writes its record back, so it goes before the file, whose one flush
    // then writes the index and the record together.
    directory_.reset();
    if (file_) {
        // A flush that fails leaves the file's error indicator set, which CheckFile reads.
        (void)file_->flush();
        CheckFile();
    }
    if (!leaveOpen)
        file_.reset();
    // The session ends only when every change reached the file; otherwise its journal stays
    // and the next opening undoes it, so the store is bad when the end does not reach the disk.
    if (journal_ && !fileFailed_ && !journal_->commit())
        Damage(journal_->error());
    journal_.reset();
}

bool MPersistentCompositeOnDiskImp::Ready() {
    if (!indexPending_)
        return true;
    // The index is an object graph of its own; read inside another restore, it would be
    // numbered into that restore's table and misread.
    if (KvRestoreTableScope::current())
        return false;
    indexPending_ = false;
    LoadIndex();
    return true;
}

bool MPersistentCompositeOnDiskImp::BeginChange() {
    if (!journal_ || journal_->active())
        return true;
    if (journal_->begin())
        return true;
    Damage(journal_->error());
    return false;
}

void MPersistentCompositeOnDiskImp::LoadIndex() {
    index_.RemoveAllMembers();
    sums_.clear();
    everyObjectSummed_ = true;
    indexOffset_ = kNone;
    footer_ = {};
    if (!directory_ || FileFailed())
        return;
    KvCString key;
    uint32_t offset = kNone;
    if (directory_->findEntry(kIndexKey, key, offset) == 1 && offset != kNone) {
        if (ReadIndexAt(offset)) {
            indexOffset_ = offset;
            return;
        }
        Damage("the store's index is damaged; it is made again from the objects the "
               "directory holds");
        indexOffset_ = offset; // replaced at closing
    } else if (directory_->entryCount() == 0) {
        CheckFile();
        return; // a fresh store, or an empty file
    } else {
        Damage("the store's index is missing (its last session was never closed); it is made "
               "again from the objects the directory holds");
    }
    RebuildIndex();
    indexChanged_ = true;
    CheckFile();
}

bool MPersistentCompositeOnDiskImp::CrcAt(uint32_t offset, uint32_t n, uint32_t& crc) {
    RegionRoom room;
    return ReadSummed(offset, room.Take(n), n, crc);
}

bool MPersistentCompositeOnDiskImp::ReadSummed(uint32_t offset, char* into, uint32_t n,
                                               uint32_t& crc) {
    // Piece by piece, each summed while the read has just left it in the cache: a page's
    // bitmap is then fetched from memory once more (by its restore), not twice. Pieces end
    // where the file's pages do, so that the whole pages go straight from the file and no
    // page is read twice.
    constexpr uint32_t kPiece = 256 * 1024;
    uint32_t sum = 0;
    for (uint32_t done = 0; done < n;) {
        const uint32_t piece = std::min(n - done, kPiece - (offset + done) % kPiece);
        if (!file_->readAt(offset + done, into + done, piece))
            return false;
        sum = CrcOf(into + done, piece, sum);
        done += piece;
    }
    crc = sum;
    return true;
}

bool MPersistentCompositeOnDiskImp::ReadIndexAt(uint32_t offset) {
    const StoreErrors errors;
    uint32_t regionLength = 0;
    if (offset < 4 || !file_->readAt(offset - 4, &regionLength, 4) || regionLength < 4)
        return false;
    const uint32_t room = regionLength - 4;
    uint32_t footer[kFooterWords] = {};
    const bool summed = room >= kFooterSize &&
                        file_->readAt(offset + room - kFooterSize, footer, kFooterSize) &&
                        footer[5] == kIndexMagic;
    uint32_t indexLength = 0;
    std::vector<uint32_t> table;
    if (summed) {
        const uint32_t count = footer[2];
        indexLength = footer[3];
        if (count > (room - kFooterSize) / kSumSize ||
            indexLength > room - kFooterSize - count * kSumSize)
            return false;
        table.resize(size_t(count) * 3);
        if (count && !file_->readAt(offset + room - kFooterSize - count * kSumSize, table.data(),
                                    size_t(count) * kSumSize))
            return false;
        const uint32_t tableCrc = CrcOf(footer, 16, CrcOf(table.data(), table.size() * 4));
        if (tableCrc != footer[4])
            return false;
    }
    // A summed index is read once, checked, and restored from memory; one without its
    // checksum (a store saved before them) is restored from the file.
    RegionRoom indexRoom;
    bool fits = true;
    if (summed) {
        char* bytes = indexRoom.Take(indexLength);
        uint32_t indexCrc = 0;
        if (!ReadSummed(offset, bytes, indexLength, indexCrc) || indexCrc != footer[0])
            return false;
        const MStoreFolder confine = MStoreFolder::OfResolved(fileName_);
        KvMemoryFile region(bytes, indexLength);
        KvRestoreIntoFromFile(region, &index_);
        fits = !region.hasError() && region.position() == int64_t{indexLength};
    } else {
        if (!file_->moveTo(offset))
            return false;
        const MStoreFolder confine = MStoreFolder::OfResolved(fileName_);
        KvRestoreIntoFromFile(*file_, &index_);
    }
    if (errors.Raised() || file_->hasError() || !fits) {
        index_.RemoveAllMembers();
        return false;
    }
    if (summed) {
        std::copy(std::begin(footer), std::end(footer), footer_.begin());
        everyObjectSummed_ = footer[1] != 0;
        sums_.reserve(sums_.size() + table.size() / 3);
        for (size_t i = 0; i < table.size(); i += 3)
            sums_[table[i]] = Sum{table[i + 1], table[i + 2]};
    } else {
        everyObjectSummed_ = false; // a store saved before its objects had checksums
    }
    return true;
}

void MPersistentCompositeOnDiskImp::RebuildIndex() {
    index_.RemoveAllMembers();
    sums_.clear();
    // The objects are read unchecked, and get their checksums as they are read.
    everyObjectSummed_ = false;
    struct Entry {
        uint32_t serial;
        uint32_t offset;
    };
    std::vector<Entry> entries;
    directory_->forEachEntry(
        [](const char* key, uint32_t value, void* datum) {
            if (std::strcmp(key, kIndexKey) == 0)
                return;
            char* end = nullptr;
            const unsigned long serial = std::strtoul(key, &end, 16);
            if (end && *end == 0)
                static_cast<std::vector<Entry>*>(datum)->push_back({uint32_t(serial), value});
        },
        &entries);
    // Serial numbers grow as objects are made: the order they were made in, near enough.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.serial < b.serial; });
    uint32_t lost = 0;
    uint32_t composites = 0;
    for (const Entry& entry : entries) {
        const StoreErrors errors;
        std::unique_ptr<MPersistentObject> object(ReadBody(entry.offset, nullptr));
        const int64_t end = file_->position();
        if (!object || errors.Raised() || object->SerialNumber() != entry.serial) {
            ++lost;
            continue;
        }
        // Which objects a composite's record held, only the index said: the composite left
        // would come back without its children, which is not what was stored. It is left
        // out; its children are listed on their own.
        if (!IsStoreClass(object->classId()) && object->AsComposite()) {
            ++composites;
            continue;
        }
        GRecordPtr record(IsStoreClass(object->classId()) ? new GRecordProxy(*object)
                                                          : new GRecord(*object));
        uint32_t crc = 0;
        const auto length = uint32_t(end - entry.offset);
        if (CrcAt(entry.offset, length, crc)) {
            sums_[entry.offset] = Sum{length, crc};
            record->RememberPlace(opening_, {entry.offset, length, crc});
        }
        index_.AddMember(record);
    }
    everyObjectSummed_ = true;
    if (lost)
        Damage(std::to_string(lost) + " stored objects could not be read while the index was "
                                      "made again");
    if (composites)
        Damage(std::to_string(composites) + " stored composites are left out, their children "
                                            "listed on their own");
}

void MPersistentCompositeOnDiskImp::SaveIndex() {
    // A file whose index was never read still holds it, and so does one whose index did not
    // change. Inside a save running on this thread, the index would be numbered into that
    // save's graph.
    if (!file_ || !directory_ || indexPending_ || FileFailed() || KvSaveTableScope::current())
        return;
    // A directory of another shape is damage the store has told; nothing goes into it.
    if (directory_->order() != kOrder)
        return;
    if (!indexChanged_ && indexOffset_ != kNone)
        return;
    // The checksums, by offset so that a store's bytes follow from its contents.
    std::vector<uint32_t> table;
    table.reserve(sums_.size() * 3);
    sums_.forEach([&](uint32_t at, const Sum& sum) {
        table.insert(table.end(), {at, sum.length, sum.crc});
    });
    SortTriples(table);
    uint32_t indexCrc = 0;
    const BodyBytes* saved = SavedBytes(index_, indexCrc);
    if (!saved) {
        Fail();
        return;
    }
    const auto indexSize = uint32_t(saved->Size());
    const uint64_t size = uint64_t{indexSize} + table.size() * 4 + kFooterSize;
    const uint32_t offset = size < kNone ? file_->reserveSpace(uint32_t(size)) : kNone;
    uint32_t regionLength = 0;
    if (offset == kNone || !file_->readAt(offset - 4, &regionLength, 4)) {
        Fail();
        return;
    }
    uint32_t footer[kFooterWords] = {};
    const uint32_t tableAt = offset + (regionLength - 4) - kFooterSize - uint32_t(table.size()) * 4;
    bool written = file_->writeAt(offset, saved->Data(), indexSize);
    if (written) {
        footer[0] = indexCrc;
        footer[1] = everyObjectSummed_ ? 1 : 0;
        footer[2] = uint32_t(table.size() / 3);
        footer[3] = indexSize;
        footer[4] = CrcOf(footer, 16, CrcOf(table.data(), table.size() * 4));
        footer[5] = kIndexMagic;
        written = (table.empty() || file_->writeAt(tableAt, table.data(), table.size() * 4)) &&
                  file_->writeAt(tableAt + uint32_t(table.size()) * 4, footer, kFooterSize);
    }
    uint32_t old = kNone;
    if (written)
        written = indexOffset_ == kNone ? directory_->insertEntry(kIndexKey, offset) == 1
                                        : directory_->replaceValue(kIndexKey, offset, old) == 1;
    if (written) {
        // The old index goes only once the new one has its place.
        if (old != kNone)
            file_->releaseSpace(old);
        indexOffset_ = offset;
        indexChanged_ = false;
        std::copy(std::begin(footer), std::end(footer), footer_.begin());
        // The file is flushed once the directory has written its record too (CloseFile).
        CheckFile();
        return;
    }
    CheckFile();
    if (!FileFailed())
        file_->releaseSpace(offset);
    Fail();
}

// --- State ----------------------------------------------------------------------------------

bool MPersistentCompositeOnDiskImp::FileFailed() const {
    return !file_ || !file_->isOpen() || file_->hasError();
}

bool MPersistentCompositeOnDiskImp::CheckFile() {
    if (file_ && (!file_->isOpen() || file_->hasError())) {
        fileFailed_ = true;
        // The first failure is the one to tell: what follows it comes of it.
        if (!fileFailure_.known())
            fileFailure_ = file_->failure();
        if (!failed_) {
            if (!fileFailure_.known())
                Damage("a read or write of " + std::string(name_.data()) + " failed");
            else if (!file_->isOpen())
                Damage("the file " + std::string(name_.data()) +
                       " could not be opened: " + std::strerror(fileFailure_.systemError));
            else
                Damage((fileFailure_.reading ? "a read of " : "a write to ") +
                       std::string(name_.data()) +
                       " failed: " + std::strerror(fileFailure_.systemError));
        }
    } else if (!file_ && !failed_) {
        Damage("the file " + std::string(name_.data()) + " is not open");
    }
    return failed_ != 0;
}

void MPersistentCompositeOnDiskImp::Fail() {
    if (!failed_)
        Damage("the store could not do what was asked of it");
}

void MPersistentCompositeOnDiskImp::Damage(const std::string& reason) {
    failed_ = 1;
    if (reason.empty() || failure_.find(reason) != std::string::npos)
        return;
    if (!failure_.empty())
        failure_ += "; ";
    failure_ += reason;
}

bool MPersistentCompositeOnDiskImp::IsBad() const {
    std::lock_guard<KvLock> hold(StoreLock());
    return IsBadHeld();
}

std::string MPersistentCompositeOnDiskImp::Failure() const {
    std::lock_guard<KvLock> hold(StoreLock());
    if (failure_.empty() && (failed_ != 0 || FileFailed())) {
        const KvFileFailure failure = FileFailureHeld();
        return "the file " + std::string(name_.data()) + " could not be opened" +
               (failure.known() ? std::string(": ") + std::strerror(failure.systemError) : "");
    }
    return failure_;
}

KvFileFailure MPersistentCompositeOnDiskImp::FileFailure() const {
    std::lock_guard<KvLock> hold(StoreLock());
    return FileFailureHeld();
}

KvFileFailure MPersistentCompositeOnDiskImp::FileFailureHeld() const {
    if (fileFailure_.known() || !file_)
        return fileFailure_;
    return file_->failure();
}

uint32_t MPersistentCompositeOnDiskImp::RecordCount() const {
    const Operation operation(*this);
    return index_.MemberCount();
}

// --- Stored form ----------------------------------------------------------------------------

void MPersistentCompositeOnDiskImp::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
}

void MPersistentCompositeOnDiskImp::Restore(MFieldReader in) {
    in.ReadBase<MPersistentObject>(*this).Version(kVersion);
}

// --- Storing --------------------------------------------------------------------------------

void MPersistentCompositeOnDiskImp::AddChildRef(const GCountedPtr& reference) {
    if (!reference)
        return;
    const Operation operation(*this, true, true);
    if (!operation || failed_ || !PassesCapacity(*reference))
        return;
    index_.ExpectMember(*reference);
    if (GRecordPtr record = Store(*reference))
        index_.AddMember(record);
}

void MPersistentCompositeOnDiskImp::AddFirstChildRef(const GCountedPtr& reference) {
    AddChildRef(reference);
}

void MPersistentCompositeOnDiskImp::AddChild(MPersistentObject* object) {
    // Held from here on, so that what is not kept (a copy is stored) is deleted.
    if (object)
        AddChildRef(GCountedPtr(object));
}

void MPersistentCompositeOnDiskImp::AddFirstChild(MPersistentObject* object) { AddChild(object); }

bool MPersistentCompositeOnDiskImp::PassesCapacity(const MPersistentObject& object) const {
    const KvClassId id = object.classId();
    const bool closesLast =
        id == kClosingClassId && std::find(std::begin(kClosedClassIds), std::end(kClosedClassIds),
                                           gClassStoredLast) != std::end(kClosedClassIds);
    if (index_.MemberCount() > kMaxRecords && id != kPageEndClassId && !closesLast)
        return false;
    gClassStoredLast = id;
    return true;
}

GRecordPtr MPersistentCompositeOnDiskImp::Store(MPersistentObject& object) {
    if (failed_)
        return {};
    if (IsStoreClass(object.classId())) {
        GRecordPtr record(new GRecordProxy(object));
        return SaveBody(object, *record) ? record : GRecordPtr();
    }
    if (!object.AsComposite()) {
        GRecordPtr record(new GRecord(object));
        return SaveBody(object, *record) ? record : GRecordPtr();
    }
    // A composite: each child in a region of its own under a member record, and the
    // composite itself without its children.
    auto* composite = new GRecordComposite(object);
    GRecordPtr record(composite);
    std::unique_ptr<MChildIterator> children(object.NewChildIterator());
    while (children && children->Advance()) {
        MPersistentObject* child = children->Current();
        if (!child)
            continue;
        GRecordPtr member = Store(*child);
        if (!member) {
            Discard(*record);
            return {};
        }
        composite->AddMember(member);
    }
    std::unique_ptr<MPersistentObject> body(object.createSameKind());
    body->SetKey(object.Key());
    body->SetSerialNumber(object.SerialNumber());
    if (!SaveBody(*body, *record)) {
        Discard(*record);
        return {};
    }
    return record;
}

bool MPersistentCompositeOnDiskImp::SaveBody(const MPersistentObject& body, GRecord& record) {
    if (failed_ || FileFailed() || !directory_)
        return false;
    // A save running on this thread would number the body into its own graph.
    if (KvSaveTableScope::current())
        return false;
    uint32_t crc = 0;
    const BodyBytes* bytes = SavedBytes(body, crc);
    return bytes && StoreBytes(body, record, bytes->Data(), uint32_t(bytes->Size()), crc);
}

bool MPersistentCompositeOnDiskImp::StoreBytes(const MPersistentObject& body, GRecord& record,
                                               const char* bytes, uint32_t size, uint32_t crc) {
    const uint32_t offset = file_->reserveSpace(size);
    if (offset == kNone) {
        Fail();
        return false;
    }
    sums_.prefetch(offset);
    if (file_->moveTo(offset) && file_->writeChars(bytes, size)) {
        bool summed = false;
        if (directory_->insertEntry(record.DirectoryKey().data(), offset) == 1) {
            summed = true;
        } else {
            // Filed under another number: the bytes in the file are no longer these.
            uint32_t length = 0;
            summed =
                FileUnderFreeKey(offset, size, body, record, length) && CrcAt(offset, length, crc);
            size = length;
        }
        if (summed) {
            sums_[offset] = Sum{size, crc};
            record.RememberPlace(opening_, {offset, size, crc});
            // The body's bytes may reach the file only now, as the directory writes its node.
            return !CheckFile();
        }
    }
    CheckFile();
    if (!FileFailed())
        file_->releaseSpace(offset);
    Fail();
    return false;
}

bool MPersistentCompositeOnDiskImp::WriteAt(uint32_t offset, uint32_t size,
                                            const KvCollectable& body, uint32_t& length) {
    if (!file_->moveTo(offset))
        return false;
    KvSaveObjectToFile(*file_, &body);
    // A class whose storedByteCount falls short of its save would have overwritten the
    // region after this one.
    const int64_t end = file_->position();
    CheckFile();
    if (FileFailed() || end < int64_t{offset} || end > int64_t{offset} + size)
        return false;
    length = uint32_t(end - offset);
    return true;
}

bool MPersistentCompositeOnDiskImp::KeyPresent(const char* key) {
    uint32_t value = kNone;
    return directory_->findEntry(key, value) == 1;
}

bool MPersistentCompositeOnDiskImp::FileUnderFreeKey(uint32_t offset, uint32_t size,
                                                     const MPersistentObject& body, GRecord& record,
                                                     uint32_t& length) {
    // The insert failed without the key being there: the directory is damaged.
    if (!KeyPresent(record.DirectoryKey().data()))
        return false;
    // Another object of this store has the serial number: a copy, or an object restored
    // from elsewhere. Filing this one under the same key would lose one of them, so it
    // takes a number of the store's own, which the body saved must carry too, so that
    // whatever is read back names its record.
    std::unique_ptr<MPersistentObject> renamed(body.duplicate());
    for (;;) {
        const uint32_t serial = nextOwnSerial_--;
        if (serial == 0)
            return false; // every number tried
        const GRecord::KeyText key = GRecord::DirectoryKeyOf(serial);
        if (KeyPresent(key.data()))
            continue;
        renamed->SetSerialNumber(serial);
        if (!WriteAt(offset, size, *renamed, length) ||
            directory_->insertEntry(key.data(), offset) != 1)
            return false;
        record.SetSerialNumber(serial);
        return true;
    }
}

// --- Reading back ---------------------------------------------------------------------------

MPersistentObject* MPersistentCompositeOnDiskImp::ReadBody(uint32_t offset, const GRecord* record) {
    // A restore running on this thread would swallow the read into its own graph.
    if (KvRestoreTableScope::current())
        return nullptr;
    // Named only when something is wrong: a look-up that succeeds formats nothing.
    const auto what = [record] {
        return record ? "the object of record " + Hex(record->SerialNumber()) : "an object";
    };
    // A copy: the table may change while the object is read. A record read or stored
    // within this opening knows the checksum of its region itself.
    GRecord::Place place;
    const bool known = record && record->KnownPlace(opening_, place) && place.offset == offset &&
                       place.length != 0;
    const Sum* entry = known ? nullptr : sums_.find(offset);
    const bool found = known || entry != nullptr;
    const Sum sum = known ? Sum{place.length, place.crc} : found ? *entry : Sum{0, 0};
    if (!found && everyObjectSummed_) {
        Damage(what() + " is where the store keeps no object");
        return nullptr;
    }
    // An object with its checksum is read once, checked, and restored from memory; one
    // without (a store saved before checksums) is restored from the file, whose position
    // then tells its length.
    RegionRoom room;
    char* bytes = nullptr;
    if (found) {
        uint32_t regionLength = 0;
        uint32_t crc = 0;
        // A small object comes in one read with its region's length word before it; a large
        // one piece by piece, summed as it comes.
        char* read = room.Take(size_t{sum.length} + 4);
        bytes = read + 4;
        bool readable = offset >= 4;
        if (readable && sum.length <= kSmallObject) {
            readable = file_->readAt(offset - 4, read, size_t{sum.length} + 4);
            std::memcpy(&regionLength, read, 4);
            crc = CrcOf(bytes, sum.length);
        } else if (readable) {
            readable = file_->readAt(offset - 4, &regionLength, 4) &&
                       ReadSummed(offset, bytes, sum.length, crc);
        }
        if (!readable || regionLength < uint64_t{sum.length} + 4 || crc != sum.crc) {
            Damage(what() + " does not match its checksum");
            return nullptr;
        }
    } else if (!file_->moveTo(offset)) {
        Damage(what() + " cannot be reached");
        return nullptr;
    }
    const StoreErrors errors;
    KvCollectable* restored = nullptr;
    bool whole = false;
    bool fits = true;
    {
        const MStoreFolder confine = MStoreFolder::OfResolved(fileName_);
        if (found) {
            KvMemoryFile region(bytes, sum.length);
            whole = KvRestoreObjectFromFile(region, restored);
            fits = region.position() == int64_t{sum.length};
        } else {
            whole = KvRestoreObjectFromFile(*file_, restored);
        }
    }
    auto* object = AsPersistentObject(restored);
    if (!whole || !object || errors.Raised() || !fits) {
        delete restored; // the restore's table is gone: nothing else can refer to it
        Damage(what() + " cannot be read" + (errors.Raised() ? ": " + errors.First() : ""));
        return nullptr;
    }
    if (record &&
        (object->classId() != record->ObjectClassId() ||
         // A cleared serial number comes back as a fresh one.
         (record->SerialNumber() != 0 && object->SerialNumber() != record->SerialNumber()) ||
         object->Key() != record->Key())) {
        delete object;
        Damage(what() + " is not the object its record names");
        return nullptr;
    }
    // The record is the object's: the next read of it within this opening goes straight here.
    if (record)
        record->RememberPlace(opening_, {offset, sum.length, sum.crc});
    CheckFile();
    return object;
}

namespace {

// The serial number a directory key names, when it is the key DirectoryKeyOf makes of it
// (lower-case base 16, no leading zeros, at most 8 digits).
bool SerialOfKey(const char* key, uint32_t& serial) {
    uint32_t value = 0;
    size_t n = 0;
    for (; key[n]; ++n) {
        const char c = key[n];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else
            return false;
        if (n == 8 || (n == 1 && value == 0))
            return false;
        value = value << 4 | digit;
    }
    if (n == 0)
        return false;
    serial = value;
    return true;
}

} // namespace

void MPersistentCompositeOnDiskImp::ReadWalkOffsets() {
    // A large store is walked through the directory as before rather than copied here.
    if (walkOffsetsRead_ || !directory_ || FileFailed() ||
        directory_->entryCount() > kMostWalkOffsets)
        return;
    walkOffsetsRead_ = true;
    walkOffsets_.clear();
    walkOffsets_.reserve(directory_->entryCount());
    directory_->forEachEntry(
        [](const char* key, uint32_t value, void* datum) {
            uint32_t serial = 0;
            if (SerialOfKey(key, serial))
                (*static_cast<KvIntegerMap<uint32_t, uint32_t>*>(datum))[serial] = value;
        },
        &walkOffsets_);
}

uint32_t MPersistentCompositeOnDiskImp::WalkOffsetOf(const GRecord::KeyText& key) const {
    uint32_t serial = 0;
    if (!walkOffsetsRead_ || !SerialOfKey(key.data(), serial))
        return kNone;
    const uint32_t* offset = walkOffsets_.find(serial);
    return offset ? *offset : kNone;
}

void MPersistentCompositeOnDiskImp::ForgetWalkOffsets() {
    if (!walkOffsetsRead_)
        return;
    walkOffsetsRead_ = false;
    walkOffsets_.clear();
}

GCountedPtr MPersistentCompositeOnDiskImp::ReadTree(const GRecord& record,
                                                    std::vector<Filed>* taken) {
    const GRecord::KeyText key = record.DirectoryKey();
    // A read goes straight to a region the record knows from this opening of the file.
    uint32_t offset = kNone;
    GRecord::Place place;
    if (!taken) {
        offset = record.KnownPlace(opening_, place) ? place.offset : WalkOffsetOf(key);
    } else if (record.KnownPlace(opening_, place)) {
        // The directory has the last word on a take's region, but the region the record
        // knows is almost always it: what giving it back will look at is fetched now, while
        // the directory is searched.
        sums_.prefetch(place.offset);
        file_->expectRelease(place.offset, place.length);
    }
    // A take removes the key at once, which finds its region in the same descent. A key the
    // walk did not see is looked for in the directory itself, which says why it is missing.
    // The key is known: the directory copies none out.
    const bool filed = offset != kNone || (taken ? directory_->removeEntry(key.data(), offset) == 1
                                                 : directory_->findEntry(key.data(), offset) == 1);
    if (!filed || offset == kNone) {
        if (filed && taken)
            taken->push_back(Filed{key, offset});
        Damage("record " + std::string(key.data()) + " has no object in the directory");
        return {};
    }
    GCountedPtr object(ReadBody(offset, &record));
    // A take's region goes, or is filed again under its key, where a descent finds it.
    if (taken)
        record.ForgetPlace();
    if (object) {
        if (GRecordComposite* composite = const_cast<GRecord&>(record).AsCompositeRecord()) {
            GRecordComposite::Cursor members(*composite);
            while (members.Advance()) {
                const GRecordPtr member = members.Current();
                GCountedPtr child = ReadTree(*member, taken);
                // A composite comes back whole or not at all.
                if (!child) {
                    object.Release();
                    break;
                }
                // A store child goes in as a store; a composite that does not take it that
                // way takes it as any other child.
                const uint32_t before = object->ChildCount();
                if (IsStoreClass(child->classId()))
                    object->AddChildRef(child);
                if (!IsStoreClass(child->classId()) || object->ChildCount() == before)
                    object->AddChild(child.Get());
            }
        }
    }
    // A composite's key after its members': their regions go back before its own.
    if (taken)
        taken->push_back(Filed{key, offset});
    return object;
}

GCountedPtr& MPersistentCompositeOnDiskImp::ReadObject(GCountedPtr& out, const GRecord& record,
                                                       bool take) {
    out.Release();
    if (!directory_ || FileFailed())
        return out;
    // The room of the last take, reused: most takes file one key, and a vector made for
    // each would cost a heap round trip. A take nested in this one finds none and makes
    // its own.
    std::vector<Filed> taken;
    taken.swap(takenRoom_);
    taken.clear();
    GCountedPtr object = ReadTree(record, take ? &taken : nullptr);
    const auto keepRoom = [&] {
        if (taken.capacity() <= kMostTakenRoom) {
            taken.clear();
            takenRoom_.swap(taken);
        }
    };
    if (!object) {
        // Damaged, or not to be read now: it stays where it is, under the keys a take
        // removed on its way.
        for (auto entry = taken.rbegin(); entry != taken.rend() && !FileFailed(); ++entry)
            if (directory_->insertEntry(entry->key.data(), entry->offset) != 1)
                Fail();
        CheckFile();
        keepRoom();
        return out;
    }
    for (const Filed& entry : taken)
        ReleaseRegion(entry.offset);
    CheckFile();
    keepRoom();
    out = std::move(object);
    return out;
}

void MPersistentCompositeOnDiskImp::ReleaseRegion(uint32_t offset) {
    sums_.erase(offset);
    file_->releaseSpace(offset);
}

bool MPersistentCompositeOnDiskImp::Discard(const GRecord& record) {
    if (!directory_ || FileFailed())
        return false;
    if (GRecordComposite* composite = const_cast<GRecord&>(record).AsCompositeRecord()) {
        GRecordComposite::Cursor members(*composite);
        while (members.Advance())
            Discard(*members.Current());
    }
    uint32_t offset = kNone;
    record.ForgetPlace();
    if (directory_->removeEntry(record.DirectoryKey().data(), offset) != 1)
        return false;
    ReleaseRegion(offset);
    CheckFile();
    return true;
}

GCountedPtr& MPersistentCompositeOnDiskImp::TakeObject(GCountedPtr& out, const GRecord& record) {
    return ReadObject(out, record, true);
}

GCountedPtr& MPersistentCompositeOnDiskImp::FetchObject(GCountedPtr& out, const GRecord& record) {
    return ReadObject(out, record, false);
}

bool MPersistentCompositeOnDiskImp::ReplaceObject(const GRecord& record,
                                                  const GCountedPtr& replacement,
                                                  GRecordPtr& made) {
    made.Release();
    if (!directory_)
        return false;
    if (!KeyPresent(record.DirectoryKey().data())) {
        Damage("record " + std::string(record.DirectoryKey().data()) +
               " has no object in the directory");
        return false;
    }
    // The old object goes without being read back: nothing of it is wanted.
    Discard(record);
    if (replacement)
        made = Store(*replacement);
    return true;
}

// --- Look-ups -------------------------------------------------------------------------------

GCountedPtr& MPersistentCompositeOnDiskImp::LoadEqualRef(GCountedPtr& out,
                                                         const MPersistentObject* object) {
    const Operation operation(*this, true);
    return operation ? index_.TakeMember(out, GRecordQuery::EqualTo(object), *this) : Nothing(out);
}

GCountedPtr& MPersistentCompositeOnDiskImp::LoadByKeyRef(GCountedPtr& out, uint32_t key) {
    const Operation operation(*this, true);
    return operation ? index_.TakeMember(out, GRecordQuery::Key(key), *this) : Nothing(out);
}

GCountedPtr& MPersistentCompositeOnDiskImp::LoadByClassIdRef(GCountedPtr& out, KvClassId id) {
    const Operation operation(*this, true);
    return operation ? index_.TakeMember(out, GRecordQuery::ClassId(id), *this) : Nothing(out);
}

bool MPersistentCompositeOnDiskImp::ReplaceChildByKeyRef(uint32_t key,
                                                         const GCountedPtr& reference) {
    const Operation operation(*this, reference.Get() != nullptr);
    return operation && reference && index_.ReplaceMember(GRecordQuery::Key(key), reference, *this);
}

bool MPersistentCompositeOnDiskImp::ReplaceChildByClassIdRef(KvClassId id,
                                                             const GCountedPtr& reference) {
    const Operation operation(*this, reference.Get() != nullptr);
    return operation && reference &&
           index_.ReplaceMember(GRecordQuery::ClassId(id), reference, *this);
}

bool MPersistentCompositeOnDiskImp::ReplaceEqualChildRef(const MPersistentObject* object,
                                                         const GCountedPtr& reference) {
    const Operation operation(*this, reference.Get() != nullptr);
    return operation && reference &&
           index_.ReplaceMember(GRecordQuery::EqualTo(object), reference, *this);
}

GCountedPtr& MPersistentCompositeOnDiskImp::FindByKeyRef(GCountedPtr& out, uint32_t key) {
    const Operation operation(*this);
    return operation ? index_.FetchMember(out, GRecordQuery::Key(key), *this) : Nothing(out);
}

GCountedPtr& MPersistentCompositeOnDiskImp::FindByClassIdRef(GCountedPtr& out, KvClassId id) {
    const Operation operation(*this);
    return operation ? index_.FetchMember(out, GRecordQuery::ClassId(id), *this) : Nothing(out);
}

GCountedPtr& MPersistentCompositeOnDiskImp::FindEqualRef(GCountedPtr& out,
                                                         const MPersistentObject* other) {
    const Operation operation(*this);
    return operation ? index_.FetchMember(out, GRecordQuery::EqualTo(other), *this) : Nothing(out);
}

MPersistentObject* MPersistentCompositeOnDiskImp::FindFirst(MChildFunction, void*) {
    return nullptr;
}

void MPersistentCompositeOnDiskImp::RemoveAllChildren() {
    std::lock_guard<KvLock> hold(StoreLock());
    const StoreErrors errors;
    // What the session changed before is not to come back over the emptied file, should
    // the session be cut short from here on. Without that, the journal still tells of the
    // old file, whose pages an undo would lay over the new one: the store stays as it is.
    if (journal_ && !journal_->restartEmpty()) {
        Damage(journal_->error());
        return;
    }
    if (!FileFailed() && directory_)
        directory_->clearAll();
    directory_.reset();
    // A file not emptied is opened again below as it stands: the store is not what it says.
    // A spool's file goes, and is made anew below as its job's own.
    bool erased = FileFailed();
    if (!erased && MSpoolFolder::OpeningOf(fileName_) != MSpoolFolder::Opening::kAny) {
        file_.reset();
        erased = std::remove(fileName_.c_str()) == 0;
    } else if (!erased) {
        erased = file_->erase();
    }
    file_.reset();
    // A record that carries another store closes it as it goes.
    index_.RemoveAllMembers();
    // An emptied store starts afresh: what made it bad before is gone with the old file.
    failed_ = 0;
    failure_.clear();
    fileFailure_ = {};
    fileFailed_ = false;
    OpenFile(true);
    indexChanged_ = true;
    if (errors.Raised())
        Damage(errors.First());
    else if (!erased)
        Damage("the file " + std::string(name_.data()) + " could not be emptied");
}

MPersistentObject* MPersistentCompositeOnDiskImp::AsComposite() { return this; }

uint32_t MPersistentCompositeOnDiskImp::ChildCount() const {
    const Operation operation(*this);
    return index_.ObjectCount();
}

uint32_t MPersistentCompositeOnDiskImp::TreeSize() const { return ChildCount(); }

MChildIterator* MPersistentCompositeOnDiskImp::NewChildIterator() {
    const Operation operation(*this);
    return new MPersistentCompositeOnDiskIterator(*this);
}

// --- Iterator -------------------------------------------------------------------------------

MPersistentCompositeOnDiskIterator::MPersistentCompositeOnDiskIterator(
    MPersistentCompositeOnDiskImp& store)
    : store_(store), keep_(store.ReferenceWord() >= 0 ? &store : nullptr), cursor_(store.index_) {}

MPersistentCompositeOnDiskIterator::~MPersistentCompositeOnDiskIterator() {
    std::lock_guard<KvLock> hold(MPersistentCompositeOnDiskImp::StoreLock());
    current_.Release();
}

MPersistentObject* MPersistentCompositeOnDiskIterator::Current() { return CurrentRef().Get(); }

GCountedPtr MPersistentCompositeOnDiskIterator::CurrentRef() {
    const MPersistentCompositeOnDiskImp::Operation operation(store_);
    if (!current_ && operation) {
        if (const GRecordPtr record = cursor_.Current()) {
            // A walk fetches every object: one pass over the directory finds them all.
            store_.ReadWalkOffsets();
            store_.FetchObject(current_, *record);
        }
    }
    return current_;
}

void MPersistentCompositeOnDiskIterator::ReplaceCurrent(MPersistentObject* object) {
    ReplaceCurrentRef(GCountedPtr(object));
}

bool MPersistentCompositeOnDiskIterator::ReplaceCurrentRef(const GCountedPtr& reference) {
    const MPersistentCompositeOnDiskImp::Operation operation(store_, true);
    const GRecordPtr record = cursor_.Current();
    if (!operation || !record || !reference)
        return false;
    current_.Release();
    GRecordPtr made;
    if (!store_.ReplaceObject(*record, reference, made))
        return false;
    if (made)
        cursor_.Replace(made);
    else
        cursor_.Unlink();
    return true;
}

GCountedPtr MPersistentCompositeOnDiskIterator::RemoveCurrent() {
    const MPersistentCompositeOnDiskImp::Operation operation(store_, true);
    const GRecordPtr record = cursor_.Current();
    GCountedPtr out;
    if (!operation || !record)
        return out;
    current_.Release();
    if (store_.TakeObject(out, *record))
        cursor_.Unlink();
    return out;
}

bool MPersistentCompositeOnDiskIterator::Advance() {
    const MPersistentCompositeOnDiskImp::Operation operation(store_);
    current_.Release();
    return operation && cursor_.Advance();
}

void MPersistentCompositeOnDiskIterator::Rewind() {
    const MPersistentCompositeOnDiskImp::Operation operation(store_);
    current_.Release();
    cursor_.Restart();
}
