// The font database of a job and the keyed pool it keeps its entries in.
//
// GKeyedPool is a dictionary from 32-bit keys to persistent entries, with a merge callback
// that decides what happens to the entries' use counts when they are purged, restored over
// one another or compared. It is saved as a count and then, per entry a filter accepts, the
// key (unsigned 32-bit) and the entry as an object graph; each group of 256 entries is one
// save of the class library (its objects numbered in one table), so the tables stay small
// however large the pool. An entry the restore drops is deleted when the restore ends.
//
// GFontDatabase holds the font entries of one job (the job command builder owns it). The page
// filters that spool pages to temporary files write the database beside them (AddFontFile)
// and read it back when they replay them (LoadFromFile); the database deletes every file it
// wrote when it is released. Each file holds the TrueType pool's part for the database's
// owner first, then the entries not written before. File names are the system's: Windows
// paths as the platform hands them out, or plain ones.
#pragma once

#include "kv/KvFileFailure.h"
#include "kv/KvWString.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class GJobCommandBuilder;
class GOSLock;
class KvBinaryFile;
class KvBTree;
class KvCollectable;
class KvVirtualInputStream;
class KvVirtualOutputStream;

class GKeyedPool {
public:
    // The merge callback's operations: may the pool drop b (1), after saving (2), a was
    // added (3), a restored entry a meets the present b of the same key (5), compare (6).
    enum Operation { kMayDrop = 1, kSaved = 2, kAdded = 3, kRestoredOver = 5, kCompare = 6 };
    // (entry a, entry b, operation): what the operation table of the pool's owner answers.
    using MergeCallback = int (*)(MPersistentObject* a, MPersistentObject* b, int operation);
    // A save's filter: (entry, argument, pass) with pass 0 while counting and 1 before
    // writing the entry (both: non-zero to take the entry), 2 after writing it.
    using SaveFilter = int (*)(MPersistentObject* entry, void* argument, int pass);
    // Which objects a restore may take as entries; the answer depends on the object's class
    // alone (a restore asks once per class it meets).
    using EntryTest = bool (*)(const MPersistentObject* entry);
    // The key an entry belongs under, as the entry itself says (an entry the test took).
    using KeyOf = ULONG (*)(const MPersistentObject* entry);

    // No merge callback: a restored entry replaces the present one, and nothing is purged.
    // Without a test any persistent object is an entry. With keyOf, a restored entry stored
    // under another key than its own is damage: its users find it by its own key, and would
    // not find it again when they let it go.
    explicit GKeyedPool(MergeCallback merge = nullptr, EntryTest isEntry = nullptr,
                        KeyOf keyOf = nullptr);
    // Deletes the key objects and the entries it still holds.
    ~GKeyedPool();
    GKeyedPool(const GKeyedPool&) = delete;
    GKeyedPool& operator=(const GKeyedPool&) = delete;

    // Enters the entry under the key: 1, or 0 when the key is present (the entry stays the
    // caller's).
    BOOL Insert(ULONG key, MPersistentObject* entry);
    // The entry of the key, or null.
    MPersistentObject* Find(ULONG key) const;
    bool Contains(ULONG key) const { return Find(key) != nullptr; }
    // Takes the entry of the key out and hands it to the caller; null when there is none.
    MPersistentObject* Detach(ULONG key);
    uint32_t Count() const;
    // A new array of every key, in ascending order (null when there are none), and their
    // number.
    uint32_t Keys(std::unique_ptr<ULONG[]>& keys) const;
    // visit(key, entry) for each entry in key order; the entries stay in place.
    template <class Visit>
    void ForEach(Visit visit) const {
        ForEachEntry([](ULONG key, MPersistentObject* entry,
                        void* data) { (*static_cast<Visit*>(data))(key, entry); },
                     &visit);
    }

    // Saves the entries the filter accepts (every entry without one): 1 when the output
    // shows no error.
    BOOL SaveToFile(KvBinaryFile& file, SaveFilter filter, void* argument) const;
    BOOL SaveToStream(KvVirtualOutputStream& stream, SaveFilter filter, void* argument) const;
    // Restores entries into the pool: a new key is inserted (operation kAdded follows); a
    // present one is replaced when there is no callback or it answers 1 to kRestoredOver,
    // and the restored entry is dropped otherwise. 1 when everything stored was read; the
    // first failure (damaged input, an object that is no entry, a count the input cannot
    // hold) ends the restore with 0, keeping what was entered before it.
    BOOL RestoreFromFile(KvBinaryFile& file);
    BOOL RestoreFromStream(KvVirtualInputStream& stream);
    // Removes and deletes every entry the callback answers 1 to kMayDrop for.
    void Purge();
    // Removes and deletes every entry for which doomed(key, entry) is true; it is asked once
    // per entry, in key order.
    template <class Doomed>
    void EraseIf(Doomed doomed) {
        EraseWhere([](ULONG key, MPersistentObject* entry,
                      void* data) { return (*static_cast<Doomed*>(data))(key, entry); },
                   &doomed);
    }

private:
    using EntryFunction = void (*)(ULONG key, MPersistentObject* entry, void* data);
    using EntryPredicate = bool (*)(ULONG key, MPersistentObject* entry, void* data);
    void ForEachEntry(EntryFunction function, void* data) const;
    void EraseWhere(EntryPredicate doomed, void* data);
    template <class Output>
    BOOL Save(Output& output, SaveFilter filter, void* argument) const;
    template <class Input>
    BOOL Restore(Input& input, uint64_t available);
    // Enters a restored entry under key as the operation table says; false when it was
    // dropped instead.
    bool Merge(ULONG key, MPersistentObject* entry);
    // Removes the pair of the key and deletes its entry.
    void Erase(ULONG key);
    // The pairs (key and entry, the items of the tree) live in blocks of the pool's
    // own: a pool filled and emptied for each page file allocates them once, and a pool
    // emptied whole gives them all back at once.
    struct Probe;
    struct Pair;
    union PairSlot;
    struct Tree;
    Pair* MakePair(ULONG key, MPersistentObject* entry);
    void FreePair(Pair* pair);
    // Every pair is gone: the blocks are handed out again from their start.
    void ReuseAllPairs();
    Pair* FindPair(ULONG key) const;

    MergeCallback merge_;
    EntryTest isEntry_;
    KeyOf keyOf_;
    std::unique_ptr<Tree> pairs_;
    std::vector<std::unique_ptr<PairSlot[]>> blocks_;
    PairSlot* freePairs_ = nullptr; // given back one by one
    size_t block_ = 0;              // the block handed out from
    size_t used_ = 0;               // its slots handed out so far
};

// An entry of the font database: the persistent object the database keeps under its id, with
// the time stamp it is found by, the count of its users and the saved flag, which says that
// the entry was saved with a spooled command and so goes into the next font file (which
// clears it). The id and stamp belong to the entry's stored form (the derived class writes
// them); the use count and the flag live in memory only.
class GFontEntry : public MPersistentObject {
public:
    GFontEntry() = default;
    explicit GFontEntry(uint32_t key) : MPersistentObject(key) {}
    // Id and stamp of the other; not used, not to be saved.
    GFontEntry(const GFontEntry& other)
        : MPersistentObject(other), entryId_(other.entryId_), stamp_(other.stamp_) {}
    GFontEntry& operator=(const GFontEntry& other) {
        MPersistentObject::operator=(other);
        entryId_ = other.entryId_;
        stamp_ = other.stamp_;
        return *this;
    }

    // Takes over the contents of a newer entry of the same id (the stamp is the caller's to
    // take).
    virtual void UpdateFrom(const GFontEntry& newer) = 0;

    DWORD EntryId() const { return entryId_; }
    void SetEntryId(DWORD id) { entryId_ = id; }
    DWORD Stamp() const { return stamp_; }
    void SetStamp(DWORD stamp) { stamp_ = stamp; }
    SHORT UseCount() const { return useCount_; }
    void SetUseCount(SHORT count) { useCount_ = count; }
    bool SavedFlag() const { return saved_ != 0; }
    void SetSavedFlag(bool saved) { saved_ = saved ? 1 : 0; }

private:
    DWORD entryId_ = 0;
    DWORD stamp_ = 0;
    SHORT useCount_ = 0;
    DWORD saved_ = 0;
};

class GFontDatabase {
public:
    // The TrueType pool's part of a font database file: the pool saves the font bodies the
    // owner uses and restores them for it, and lets go of the owner's fonts when the
    // database is released. The pool installs it; without it a file holds only the entries.
    class TrueTypePart {
    public:
        virtual ~TrueTypePart() = default;
        virtual BOOL SaveOwned(KvBinaryFile& file, DWORD ownerId) = 0;
        virtual BOOL SaveOwned(KvVirtualOutputStream& stream, DWORD ownerId) = 0;
        virtual BOOL Restore(KvBinaryFile& file, DWORD jobId) = 0;
        virtual BOOL Restore(KvVirtualInputStream& stream, DWORD jobId) = 0;
        virtual void ReleaseOwner(DWORD ownerId) = 0;
    };
    // Installs the part (null: none) and answers the one installed before.
    static TrueTypePart* InstallTrueTypePart(TrueTypePart* part);

    // The database of the owner's job (null: a job of id 0).
    explicit GFontDatabase(GJobCommandBuilder* owner);
    // ReleaseAll.
    ~GFontDatabase();
    GFontDatabase(const GFontDatabase&) = delete;
    GFontDatabase& operator=(const GFontDatabase&) = delete;

    // Writes the TrueType part for the owner, then the entries not saved before (each is
    // then marked saved), into a file of that name made as new, and drops the entries only
    // the database uses. The file is deleted with the database. 1 when it was written whole;
    // 0 when it could not be, or could not be made (anything at its name, a link included,
    // is left as it is: WriteFailure's notOwn).
    BOOL AddFontFile(const KvWString& name);
    // Why the last AddFontFile answered 0, when a system call on its file failed (unknown
    // otherwise, and after an AddFontFile that wrote its file whole).
    const KvFileFailure& WriteFailure() const { return writeFailure_; }
    // Reads a file AddFontFile wrote, after dropping what only the database uses: 1 at once
    // for the file read last; otherwise the restore's result, and the file is remembered
    // when it was read whole (forgotten otherwise). 0 when it cannot be opened, and for a
    // file of a spool's folder (persist/model/MSpoolFolder.h) that is not the one made there
    // (ReadFailure's notOwn).
    BOOL LoadFromFile(const KvWString& name);
    // Why the last LoadFromFile answered 0: the system call on its file that failed, or,
    // when none did, damage in what was read (EBADMSG); unknown after one that answered 1.
    // The fonts a spooled page names are in that file: a job must not go on without them.
    const KvFileFailure& ReadFailure() const { return readFailure_; }
    // The same two parts on a stream; neither touches the files written or the file read.
    BOOL SaveToStream(KvVirtualOutputStream& stream);
    BOOL RestoreFromStream(KvVirtualInputStream& stream);

    // Enters the entry under its id (raising its use count) unless the id is present, when
    // it stays the caller's. 1.
    BOOL AddEntry(GFontEntry* entry);
    // The entry of the id, its use count raised, when its stamp is at least minimumStamp;
    // else null.
    GFontEntry* FindEntry(DWORD id, DWORD minimumStamp);
    // Lowers the entry's use count and deletes it at 0 or below: 1, or 0 when there is none.
    BOOL ReleaseEntry(DWORD id);
    // Takes the entry out and hands it to the caller, or null.
    GFontEntry* RemoveEntry(DWORD id);
    bool ContainsEntry(DWORD id) const;
    uint32_t EntryCount() const;

    // The next entry id of the process: 0, 1, 2 ..., counted under a lock of the process
    // (critical errors 301 and 302 when it cannot be taken or given back).
    static DWORD NextEntryId();
    // Replaces the lock NextEntryId counts under (tests use one that fails) and answers the
    // one before, which the caller then owns.
    static GOSLock* ReplaceEntryIdLock(GOSLock* lock);

    // Lowers every entry's use count and deletes those that reach 0, lets go of the owner's
    // TrueType fonts, deletes every file AddFontFile wrote and forgets the file read last.
    void ReleaseAll();

    // The operation table of the database's pool (see GKeyedPool::Operation).
    static int MergeCallback(MPersistentObject* a, MPersistentObject* b, int operation);

    GJobCommandBuilder* GetOwner() const { return owner_; }
    // The file read last (empty: none), and the files written.
    const KvWString& CurrentFile() const { return currentName_; }
    const std::vector<KvWString>& WrittenFiles() const { return writtenFiles_; }

private:
    DWORD OwnerId() const;
    template <class Output>
    BOOL Write(Output& output);
    template <class Input>
    BOOL Read(Input& input);

    GKeyedPool pool_;
    GJobCommandBuilder* owner_;
    KvWString currentName_;
    std::vector<KvWString> writtenFiles_;
    KvFileFailure writeFailure_;
    KvFileFailure readFailure_;
};
