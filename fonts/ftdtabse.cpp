#include "fonts/ftdtabse.h"

#include "graphics/GJobCommandBuilder.h"
#include "kv/KvBTree.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvError.h"
#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"
#include "model/StringConversions.h"
#include "persist/model/MSpoolFolder.h"
#include "persist/model/MStoreFolder.h"
#include "winnt40/services/GOSLock.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <typeinfo>

namespace {

constexpr const char* kSource = "ftdtabse";

// The fewest bytes one stored entry takes: its key and the tag of its object.
constexpr uint64_t kLeastEntryBytes = 4 + 2;
// The entries saved as one object graph (numbered in one table of the class library): a
// table per entry would be made and dropped for every entry, one for the whole pool grows
// with it; a table per group of entries stays small and is made seldom.
constexpr ULONG kEntriesPerGraph = 256;

// Deletes an entry the pool lets go of, unless counted references still hold it: then the
// last of them deletes it.
void DropEntry(MPersistentObject* entry) {
    if (entry && entry->ReferenceWord() >= 0)
        return;
    delete entry;
}

// --- The two kinds of input and output ---------------------------------------------------

bool WriteULong(KvBinaryFile& file, ULONG value) {
    return file.writeCached(&value, sizeof value) || file.writeULong(value);
}
bool WriteULong(KvVirtualOutputStream& stream, ULONG value) {
    return !stream.writeULong(value).fail();
}
void WriteObject(KvBinaryFile& file, const KvCollectable* object) {
    KvSaveObjectToFile(file, object);
}
void WriteObject(KvVirtualOutputStream& stream, const KvCollectable* object) {
    KvSaveObjectToStream(stream, object);
}
bool Failed(const KvBinaryFile& file) { return file.hasError(); }
bool Failed(const KvVirtualOutputStream& stream) { return stream.fail(); }

bool ReadULong(KvBinaryFile& file, ULONG& value) {
    return (file.readCached(value) || file.readULong(value)) && !file.hasError();
}
bool ReadULong(KvVirtualInputStream& stream, ULONG& value) {
    return !stream.readULong(value).fail();
}
bool ReadObject(KvBinaryFile& file, KvCollectable*& object) {
    return KvRestoreObjectFromFile(file, object);
}
bool ReadObject(KvVirtualInputStream& stream, KvCollectable*& object) {
    return KvRestoreObjectFromStream(stream, object);
}

// The bytes left in a file from where it stands; unknown (no bound) when it cannot say.
uint64_t BytesLeft(KvBinaryFile& file) {
    const int64_t here = file.position();
    if (here < 0 || !file.moveToEnd())
        return std::numeric_limits<uint64_t>::max();
    const int64_t end = file.position();
    file.moveTo(here);
    return end > here ? uint64_t(end - here) : 0;
}

// The errors the class library raises on this thread while a restore runs: they fail the
// restore instead of ending the process.
thread_local uint32_t tRestoreErrors = 0;
void CountRestoreError(const KvError&) { ++tRestoreErrors; }

// The file a system file name stands for (a spool's font file is named as its pages are).
std::string FileName(const KvWString& name) { return MStoreFolder::FileName(name); }

// --- The entry id counter -----------------------------------------------------------------

std::atomic<DWORD> gNextEntryId{0};
std::atomic<GOSLock*> gEntryIdLock{nullptr};
// Deletes the lock when the library unloads.
struct EntryIdLockKeeper {
    ~EntryIdLockKeeper() { delete gEntryIdLock.exchange(nullptr); }
} gEntryIdLockKeeper;

GOSLock* EntryIdLock() {
    if (GOSLock* lock = gEntryIdLock.load())
        return lock;
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return nullptr;
    GOSLock* made = nullptr;
    factory->MakeLock(&made);
    GOSLock* none = nullptr;
    if (made && !gEntryIdLock.compare_exchange_strong(none, made))
        delete made; // another thread's came first
    return gEntryIdLock.load();
}

std::atomic<GFontDatabase::TrueTypePart*> gTrueTypePart{nullptr};

// The database's save filter: the entries whose saved flag is set, each cleared once
// written. Only font entries enter the database's pool (AddEntry takes nothing else, and a
// restore takes nothing else), so no entry needs its class checked.
int SavedFlagFilter(MPersistentObject* entry, void*, int pass) {
    auto* fontEntry = static_cast<GFontEntry*>(entry);
    if (pass == 2) {
        fontEntry->SetSavedFlag(false);
        return 1;
    }
    return fontEntry->SavedFlag() ? 1 : 0;
}

BOOL SavePool(const GKeyedPool& pool, KvBinaryFile& file) {
    return pool.SaveToFile(file, &SavedFlagFilter, nullptr);
}
BOOL SavePool(const GKeyedPool& pool, KvVirtualOutputStream& stream) {
    return pool.SaveToStream(stream, &SavedFlagFilter, nullptr);
}
BOOL RestorePool(GKeyedPool& pool, KvBinaryFile& file) { return pool.RestoreFromFile(file); }
BOOL RestorePool(GKeyedPool& pool, KvVirtualInputStream& stream) {
    return pool.RestoreFromStream(stream);
}

bool IsFontEntry(const MPersistentObject* entry) {
    return dynamic_cast<const GFontEntry*>(entry) != nullptr;
}

// A font entry belongs under its id: a font finds its body there, and gives it back there.
ULONG FontEntryKey(const MPersistentObject* entry) {
    return static_cast<const GFontEntry*>(entry)->EntryId();
}

// The operation table as the database's pool asks it: every entry there is a font entry
// (see SavedFlagFilter), so the classes are not looked up for each entry a save, restore or
// purge passes.
int FontEntryOperations(MPersistentObject* a, GFontEntry* added, GFontEntry* present,
                        int operation);
int PoolMergeCallback(MPersistentObject* a, MPersistentObject* b, int operation) {
    return FontEntryOperations(a, static_cast<GFontEntry*>(a), static_cast<GFontEntry*>(b),
                               operation);
}

} // namespace

// --- GKeyedPool ---------------------------------------------------------------------------

// What the pool's tree orders by: its items and the objects it is searched with are all of
// this kind, so a comparison is one call that compares two numbers.
struct GKeyedPool::Probe : KvCollectable {
    explicit Probe(ULONG key) : number(key) {}
    int compareWith(const KvCollectable* other) const override {
        const ULONG theirs = static_cast<const Probe*>(other)->number;
        return number < theirs ? -1 : number > theirs ? 1 : 0;
    }
    ULONG number;
};

// A key and its entry: an item of the tree. The key is the probe's number: nothing outside
// the pool ever sees a key object, so none is made for each entry.
struct GKeyedPool::Pair final : Probe {
    Pair(ULONG key, MPersistentObject* e) : Probe(key), entry(e) {}
    // The flag first: it fills the probe's tail padding, beside the key, so that a pair takes
    // three words rather than four (a large pool is mostly pairs).
    bool doomed = false; // the answer of an EraseIf that runs
    MPersistentObject* entry;
};

// The tree of pairs, walked in place: a save, a purge or a release visits every pair, and a
// walk through the tree's own visitor costs two calls through pointers for each.
struct GKeyedPool::Tree final : KvBTree {
    template <class Visit>
    void Each(Visit& visit) const {
        Walk(root(), visit);
    }
    template <class Visit>
    static void Walk(const Node* node, Visit& visit) {
        if (!node)
            return;
        if (node->leaf) {
            for (uint32_t i = 0; i < node->n; ++i)
                visit(static_cast<Pair*>(node->items[i]));
            return;
        }
        for (uint32_t i = 0; i < node->n; ++i) {
            Walk(node->child(i), visit);
            visit(static_cast<Pair*>(node->items[i]));
        }
        Walk(node->child(node->n), visit);
    }
};

union GKeyedPool::PairSlot {
    PairSlot* next; // while the slot is free
    alignas(Pair) unsigned char bytes[sizeof(Pair)];
};

namespace {
// Blocks grow from a few slots, for the many small pools, to a size that keeps the count of
// blocks of a large pool low while staying below what the heap maps afresh for each block.
constexpr size_t kFirstBlockSlots = 64;
constexpr size_t kLargestBlockShift = 4;
size_t BlockSlots(size_t block) { return kFirstBlockSlots << std::min(block, kLargestBlockShift); }
} // namespace

GKeyedPool::Pair* GKeyedPool::MakePair(ULONG key, MPersistentObject* entry) {
    static_assert(sizeof(void*) != 8 || sizeof(Pair) == 24, "a pair is three words");
    PairSlot* slot = freePairs_;
    if (slot) {
        freePairs_ = slot->next;
    } else {
        if (block_ < blocks_.size() && used_ == BlockSlots(block_)) {
            ++block_;
            used_ = 0;
        }
        if (block_ == blocks_.size())
            blocks_.emplace_back(new PairSlot[BlockSlots(block_)]);
        slot = &blocks_[block_][used_++];
    }
    return new (slot->bytes) Pair(key, entry);
}

void GKeyedPool::FreePair(Pair* pair) {
    pair->~Pair();
    auto* slot = reinterpret_cast<PairSlot*>(reinterpret_cast<unsigned char*>(pair));
    slot->next = freePairs_;
    freePairs_ = slot;
}

void GKeyedPool::ReuseAllPairs() {
    freePairs_ = nullptr;
    block_ = 0;
    used_ = 0;
}

GKeyedPool::GKeyedPool(MergeCallback merge, EntryTest isEntry, KeyOf keyOf)
    : merge_(merge), isEntry_(isEntry), keyOf_(keyOf), pairs_(std::make_unique<Tree>()) {}

GKeyedPool::~GKeyedPool() {
    EraseIf([](ULONG, MPersistentObject*) { return true; });
}

BOOL GKeyedPool::Insert(ULONG key, MPersistentObject* entry) {
    Pair* pair = MakePair(key, entry);
    if (pairs_->add(pair) != pair) {
        FreePair(pair);
        return 0;
    }
    return 1;
}

GKeyedPool::Pair* GKeyedPool::FindPair(ULONG key) const {
    const Probe probe(key);
    return static_cast<Pair*>(pairs_->lookup(&probe));
}

MPersistentObject* GKeyedPool::Find(ULONG key) const {
    const Pair* pair = FindPair(key);
    return pair ? pair->entry : nullptr;
}

MPersistentObject* GKeyedPool::Detach(ULONG key) {
    const Probe probe(key);
    auto* pair = static_cast<Pair*>(pairs_->take(&probe));
    if (!pair)
        return nullptr;
    MPersistentObject* entry = pair->entry;
    FreePair(pair);
    return entry;
}

void GKeyedPool::Erase(ULONG key) { DropEntry(Detach(key)); }

uint32_t GKeyedPool::Count() const { return pairs_->count(); }

uint32_t GKeyedPool::Keys(std::unique_ptr<ULONG[]>& keys) const {
    keys.reset();
    const uint32_t count = Count();
    if (count == 0)
        return 0;
    keys = std::make_unique<ULONG[]>(count);
    uint32_t i = 0;
    ForEach([&](ULONG key, MPersistentObject*) { keys[i++] = key; });
    return count;
}

void GKeyedPool::ForEachEntry(EntryFunction function, void* data) const {
    auto visit = [&](const Pair* pair) { function(pair->number, pair->entry, data); };
    pairs_->Each(visit);
}

template <class Output>
BOOL GKeyedPool::Save(Output& output, SaveFilter filter, void* argument) const {
    // The database's filter, asked three times per entry, is called where it is known, so
    // that it comes down to a test and a store of the entry's flag.
    auto ask = [filter, argument](MPersistentObject* entry, int pass) {
        return filter == &SavedFlagFilter ? SavedFlagFilter(entry, argument, pass)
                                          : filter(entry, argument, pass);
    };
    ULONG count = 0;
    if (filter) {
        auto counting = [&](const Pair* pair) { count += ask(pair->entry, 0) ? 1 : 0; };
        pairs_->Each(counting);
    } else {
        count = Count();
    }
    WriteULong(output, count);
    std::optional<KvSaveTableScope> save;
    ULONG written = 0;
    auto writing = [&](const Pair* pair) {
        MPersistentObject* entry = pair->entry;
        const ULONG key = pair->number;
        if (filter && !ask(entry, 1))
            return;
        if (written++ % kEntriesPerGraph == 0) {
            save.reset();
            save.emplace();
            // Room for the group's entries; an entry that brings members of its own
            // makes the table grow as it would anyway.
            save->table().reserve(std::min(count - written + 1, kEntriesPerGraph));
        }
        WriteULong(output, key);
        WriteObject(output, entry);
        if (filter)
            ask(entry, 2);
    };
    if (count != 0)
        pairs_->Each(writing);
    return Failed(output) ? 0 : 1;
}

BOOL GKeyedPool::SaveToFile(KvBinaryFile& file, SaveFilter filter, void* argument) const {
    return Save(file, filter, argument);
}

BOOL GKeyedPool::SaveToStream(KvVirtualOutputStream& stream, SaveFilter filter,
                              void* argument) const {
    return Save(stream, filter, argument);
}

bool GKeyedPool::Merge(ULONG key, MPersistentObject* entry) {
    // A new key, as most are, is entered with one look-up.
    Pair* pair = MakePair(key, entry);
    KvCollectable* stored = pairs_->add(pair);
    if (stored == pair) {
        // The database's operation table, known here, sets the use count in place.
        if (merge_ == &PoolMergeCallback)
            PoolMergeCallback(entry, nullptr, kAdded);
        else if (merge_)
            merge_(entry, nullptr, kAdded);
        return true;
    }
    FreePair(pair);
    auto* present = static_cast<Pair*>(stored);
    if (merge_ && merge_(entry, present->entry, kRestoredOver) != 1)
        return false;
    // The present entry goes and the restored one takes its place under the same key.
    MPersistentObject* replaced = present->entry;
    present->entry = entry;
    DropEntry(replaced);
    return true;
}

namespace {

// What a restore found out about the class of the objects it read last: whether they are
// entries, and where their persistent part lies. The entries of a pool are mostly of one
// class, so the casts run once per class met rather than once per entry.
class EntryClass {
public:
    // The object as an entry, or null when it is none.
    MPersistentObject* Entry(KvCollectable* read, GKeyedPool::EntryTest isEntry) {
        const std::type_info* type = &typeid(*read);
        if (type != type_) {
            auto* persistent = dynamic_cast<MPersistentObject*>(read);
            type_ = type;
            entry_ = persistent && (!isEntry || isEntry(persistent));
            offset_ =
                entry_ ? reinterpret_cast<char*>(persistent) - reinterpret_cast<char*>(read) : 0;
        }
        return entry_
                   ? reinterpret_cast<MPersistentObject*>(reinterpret_cast<char*>(read) + offset_)
                   : nullptr;
    }

private:
    const std::type_info* type_ = nullptr;
    bool entry_ = false;
    ptrdiff_t offset_ = 0;
};

} // namespace

template <class Input>
BOOL GKeyedPool::Restore(Input& input, uint64_t available) {
    // Entries dropped on the way are deleted once the restore has ended: until then its
    // table still refers to them.
    std::vector<MPersistentObject*> dropped;
    bool whole = false;
    {
        KvThreadErrorScope errors(CountRestoreError);
        const uint32_t errorsBefore = tRestoreErrors;
        std::optional<KvRestoreTableScope> restore;
        EntryClass classes;
        ULONG count = 0;
        whole = ReadULong(input, count) && count <= available / kLeastEntryBytes;
        for (ULONG i = 0; whole && i < count; ++i) {
            if (i % kEntriesPerGraph == 0) {
                restore.reset();
                restore.emplace();
                // Room for the group's entries, as the save made for them.
                restore->table().reserve(std::min(count - i, kEntriesPerGraph));
            }
            ULONG key = 0;
            KvCollectable* read = nullptr;
            const KvRestoreTable& table = restore->table();
            const uint32_t numbered = table.count();
            whole =
                ReadULong(input, key) && ReadObject(input, read) && tRestoreErrors == errorsBefore;
            // Each entry is stored as a new object, numbered next. A stored reference hands
            // out an object read before instead (an entry, or a member an entry owns):
            // entered under a second key it would be deleted while still held.
            KvCollectable* made = nullptr;
            if (read && !(table.objectAt(numbered, made) && made == read)) {
                KvDisownRestored(read, false); // what the reference handed out is not kept
                whole = false;
                break;
            }
            MPersistentObject* entry = read ? classes.Entry(read, isEntry_) : nullptr;
            if (entry && keyOf_ && keyOf_(entry) != key)
                whole = false;
            if (!whole || !entry) {
                whole = false;
                // Anything else goes back to the restore, which deletes it with what it
                // alone holds (a collection's elements) once the table is done with it.
                if (entry)
                    dropped.push_back(entry);
                else if (read)
                    KvDisownRestored(read, false);
            } else if (!Merge(key, entry)) {
                dropped.push_back(entry);
            }
        }
        whole = whole && tRestoreErrors == errorsBefore;
    }
    for (MPersistentObject* entry : dropped)
        DropEntry(entry);
    return whole ? 1 : 0;
}

BOOL GKeyedPool::RestoreFromFile(KvBinaryFile& file) { return Restore(file, BytesLeft(file)); }

BOOL GKeyedPool::RestoreFromStream(KvVirtualInputStream& stream) {
    return Restore(stream, std::numeric_limits<uint64_t>::max());
}

void GKeyedPool::Purge() {
    if (merge_ == &PoolMergeCallback)
        EraseIf([](ULONG, MPersistentObject* entry) {
            return PoolMergeCallback(nullptr, entry, kMayDrop) == 1;
        });
    else if (merge_)
        EraseIf([this](ULONG, MPersistentObject* entry) {
            return merge_(nullptr, entry, kMayDrop) == 1;
        });
}

void GKeyedPool::EraseWhere(EntryPredicate doomed, void* data) {
    // Each entry is asked once, in key order, its answer kept with its pair; the entries go
    // once the tree no longer holds them.
    std::vector<MPersistentObject*> dropped;
    auto ask = [&](Pair* pair) {
        pair->doomed = doomed(pair->number, pair->entry, data);
        if (pair->doomed)
            dropped.push_back(pair->entry);
    };
    pairs_->Each(ask);
    if (dropped.empty())
        return;
    const auto kept = uint32_t(Count() - dropped.size());
    if (kept == 0) {
        // All (a release): the tree's nodes go at once and the blocks are handed out again
        // from their start. A pair holds nothing of its own to let go of, so its slot is
        // simply made anew.
        pairs_->removeAll();
        ReuseAllPairs();
    } else if (dropped.size() * 8 < kept) {
        // A few (a purge): each taken out of the tree.
        std::vector<Pair*> few;
        few.reserve(dropped.size());
        auto collect = [&](Pair* pair) {
            if (pair->doomed)
                few.push_back(pair);
        };
        pairs_->Each(collect);
        for (Pair* pair : few) {
            pairs_->take(pair);
            FreePair(pair);
        }
    } else {
        // Many: the tree made again of the pairs that stay, in their order.
        std::vector<Pair*> stay;
        std::vector<Pair*> gone;
        stay.reserve(kept);
        gone.reserve(dropped.size());
        auto split = [&](Pair* pair) { (pair->doomed ? gone : stay).push_back(pair); };
        pairs_->Each(split);
        pairs_->removeAll();
        for (Pair* pair : gone)
            FreePair(pair);
        for (Pair* pair : stay)
            pairs_->add(pair);
    }
    for (MPersistentObject* entry : dropped)
        DropEntry(entry);
}

// --- GFontDatabase ------------------------------------------------------------------------

GFontDatabase::TrueTypePart* GFontDatabase::InstallTrueTypePart(TrueTypePart* part) {
    return gTrueTypePart.exchange(part);
}

GFontDatabase::GFontDatabase(GJobCommandBuilder* owner)
    : pool_(&PoolMergeCallback, &IsFontEntry, &FontEntryKey), owner_(owner) {}

GFontDatabase::~GFontDatabase() { ReleaseAll(); }

DWORD GFontDatabase::OwnerId() const { return owner_ ? owner_->GetObjectId() : 0; }

template <class Output>
BOOL GFontDatabase::Write(Output& output) {
    BOOL written = 1;
    if (TrueTypePart* part = gTrueTypePart.load())
        written = part->SaveOwned(output, OwnerId());
    if (!SavePool(pool_, output))
        written = 0;
    return written;
}

template <class Input>
BOOL GFontDatabase::Read(Input& input) {
    pool_.Purge();
    if (TrueTypePart* part = gTrueTypePart.load())
        if (!part->Restore(input, OwnerId()))
            return 0; // what follows cannot be found
    return RestorePool(pool_, input);
}

BOOL GFontDatabase::AddFontFile(const KvWString& name) {
    if (name.isNull())
        return 0;
    BOOL written = 0;
    writeFailure_ = {};
    {
        const std::string fileName = FileName(name);
        // A file the database wrote before under the name is its own: it goes, and is made
        // again.
        const bool again =
            std::find(writtenFiles_.begin(), writtenFiles_.end(), name) != writtenFiles_.end();
        if (again)
            std::remove(fileName.c_str());
        // The file is made as new: whatever stands at its name (a link to another file, the
        // machine's store among them) is neither written nor truncated, and the job fails
        // naming the file. A spool's file is then known by what it was made as.
        KvBinaryFile file(fileName.c_str(), "wbx");
        KvFileIdentity made;
        if (!file.isOpen() || !file.identity(made)) {
            writeFailure_ = file.failure();
            if (!writeFailure_.known())
                writeFailure_ = KvFileFailure{fileName, EIO, false};
            if (writeFailure_.systemError == EEXIST &&
                MSpoolFolder::OpeningOf(fileName) != MSpoolFolder::Opening::kAny) {
                // The name is the job's in a folder of its own: what was put there goes with
                // the job's files, as a name (a link goes, not what it leads to).
                writeFailure_.notOwn = true;
                if (!again)
                    writtenFiles_.push_back(name);
                MSpoolFolder::FileMade(fileName);
            }
            return 0;
        }
        if (!again)
            writtenFiles_.push_back(name);
        if (MSpoolFolder::OpeningOf(fileName) != MSpoolFolder::Opening::kAny)
            MSpoolFolder::FileMade(fileName, made);
        else
            MSpoolFolder::FileMade(fileName);
        written = Write(file);
        if (!file.flush())
            written = 0;
        if (!written)
            writeFailure_ = file.failure();
    }
    pool_.Purge();
    return written;
}

BOOL GFontDatabase::LoadFromFile(const KvWString& name) {
    readFailure_ = {};
    if (!currentName_.isNull() && name == currentName_)
        return 1;
    BOOL read = 0;
    {
        const std::string fileName = FileName(name);
        // A spool's font file is read only as the file its job made: never through a link,
        // never another file put at its name (another page's fonts, another job's).
        const bool spooled = MSpoolFolder::OpeningOf(fileName) != MSpoolFolder::Opening::kAny;
        KvBinaryFile file(fileName.c_str(), spooled ? "rbn" : "rb");
        KvFileIdentity opened;
        const bool own =
            !spooled || (file.identity(opened) && MSpoolFolder::IsOwn(fileName, opened));
        // The stores an entry names may only lie beside the file (persist/model/MStoreFolder.h).
        KvCString narrow;
        NarrowString(name, narrow);
        const MStoreFolder confine(narrow);
        if (file.isOpen() && own)
            read = Read(file);
        if (!read) {
            readFailure_ = file.failure();
            if (spooled && (file.isOpen() ? !own : readFailure_.systemError == ELOOP))
                readFailure_ =
                    KvFileFailure{fileName, file.isOpen() ? ESTALE : ELOOP, true, false, true};
            if (readFailure_.file.empty())
                readFailure_.file = fileName;
            // Bytes that were read but are no font file the database wrote: damage, as the
            // system calls a message that fails its check.
            if (!readFailure_.known())
                readFailure_.systemError = EBADMSG;
            readFailure_.reading = true;
        }
    }
    currentName_ = read ? name : KvWString();
    return read;
}

BOOL GFontDatabase::SaveToStream(KvVirtualOutputStream& stream) { return Write(stream); }

BOOL GFontDatabase::RestoreFromStream(KvVirtualInputStream& stream) { return Read(stream); }

BOOL GFontDatabase::AddEntry(GFontEntry* entry) {
    if (!entry)
        return 0;
    if (pool_.Insert(entry->EntryId(), entry))
        entry->SetUseCount(SHORT(entry->UseCount() + 1));
    return 1;
}

GFontEntry* GFontDatabase::FindEntry(DWORD id, DWORD minimumStamp) {
    auto* entry = static_cast<GFontEntry*>(pool_.Find(id));
    if (!entry || entry->Stamp() < minimumStamp)
        return nullptr;
    entry->SetUseCount(SHORT(entry->UseCount() + 1));
    return entry;
}

BOOL GFontDatabase::ReleaseEntry(DWORD id) {
    auto* entry = static_cast<GFontEntry*>(pool_.Find(id));
    if (!entry)
        return 0;
    entry->SetUseCount(SHORT(entry->UseCount() - 1));
    if (entry->UseCount() <= 0)
        DropEntry(pool_.Detach(id));
    return 1;
}

GFontEntry* GFontDatabase::RemoveEntry(DWORD id) {
    return static_cast<GFontEntry*>(pool_.Detach(id));
}

bool GFontDatabase::ContainsEntry(DWORD id) const { return pool_.Contains(id); }

uint32_t GFontDatabase::EntryCount() const { return pool_.Count(); }

DWORD GFontDatabase::NextEntryId() {
    GOSLock* lock = EntryIdLock();
    const bool held = lock && EnterLock(*lock, kSource, __LINE__);
    const DWORD id = gNextEntryId.fetch_add(1);
    if (held)
        LeaveLock(*lock, kSource, __LINE__);
    return id;
}

GOSLock* GFontDatabase::ReplaceEntryIdLock(GOSLock* lock) { return gEntryIdLock.exchange(lock); }

void GFontDatabase::ReleaseAll() {
    pool_.EraseIf([](ULONG, MPersistentObject* object) {
        auto* entry = static_cast<GFontEntry*>(object);
        entry->SetUseCount(SHORT(entry->UseCount() - 1));
        return entry->UseCount() <= 0;
    });
    if (TrueTypePart* part = gTrueTypePart.load())
        part->ReleaseOwner(OwnerId());
    for (const KvWString& name : writtenFiles_) {
        const std::string file = FileName(name);
        std::remove(file.c_str());
        MSpoolFolder::FileRemoved(file);
    }
    writtenFiles_.clear();
    currentName_ = KvWString();
}

int GFontDatabase::MergeCallback(MPersistentObject* a, MPersistentObject* b, int operation) {
    return FontEntryOperations(a, dynamic_cast<GFontEntry*>(a), dynamic_cast<GFontEntry*>(b),
                               operation);
}

namespace {

// a is the entry as the caller passed it: a comparison takes any persistent object.
int FontEntryOperations(MPersistentObject* a, GFontEntry* added, GFontEntry* present,
                        int operation) {
    switch (operation) {
    case GKeyedPool::kMayDrop:
        if (!present || present->UseCount() != 1)
            return 0;
        present->SetUseCount(0);
        return 1;
    case GKeyedPool::kSaved:
        return 1;
    case GKeyedPool::kAdded:
        if (!added)
            return 0;
        added->SetUseCount(1);
        return 1;
    case GKeyedPool::kRestoredOver:
        if (!added || !present || present->Stamp() >= added->Stamp())
            return 0;
        if (present->UseCount() < 2) {
            present->SetUseCount(SHORT(present->UseCount() - 1));
            added->SetUseCount(1);
            return 1;
        }
        present->UpdateFrom(*added);
        present->SetStamp(added->Stamp());
        return 0;
    case GKeyedPool::kCompare:
        return present && present->IsSameContents(a) ? 1 : 0;
    default:
        return 0;
    }
}

} // namespace
