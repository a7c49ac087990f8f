// The shared implementation behind every handle (MPersistentCompositeOnDisk) on one store
// file: the file as a heap of regions (KvFileAllocator), a directory B-tree from record
// keys to regions (KvDiskBTree), and the index of records (GRecordComposite) that says
// which objects the store holds.
//
// Store file: the allocator's header and first free-space block; at its start region the
// directory's information record (16-byte text keys, order 10, at least 10 entries per
// node); the directory's nodes; one region per stored object, holding the object as an
// object graph and filed under its record's directory key; and one region holding the
// index, filed under "IndexOfRecords". The index lives in memory while the implementation
// lives: the first operation reads it, and when the implementation goes a new one is saved
// in a region of its own and takes the old one's place in the directory. Until then the old
// index stays in the file, so that the file always names what its last closed session left.
//
// Where a region holds the index, its last bytes (after the index's object graph) hold the
// checksums of the store: for every stored object's region its offset, the length of the
// object graph in it and the CRC-32 of those bytes; the CRC-32 of the index; a flag that
// says every object has its checksum; the count, the index's length, the CRC-32 of these
// words and the table, and the magic "TIdx" as the last word of the region. A reader that
// knows nothing of them reads the index as always. Objects read back are checked against
// their checksums and against their records (class, serial number, key).
//
// Every session that changes the file is bracketed by an undo journal beside it
// (KvUndoJournal): a session cut short (the process killed) is undone when the store is
// opened next, which then reports the store bad with the reason. A store made without a
// journal (a temporary spool file, which nothing opens again after a crash) neither keeps
// one nor looks for one, and takes no lock of the file. An index missing from a
// file whose directory holds objects (a file of a session never closed, written before the
// journal) is rebuilt from the directory, and the store reports that too.
//
// A store without a journal leaves its index behind when it closes, for the next opening of
// the same file in this process (a spooled page read back right after it was written): that
// opening takes it instead of reading it, when the file is the same file, of the same
// length and change stamps, and its directory and its index region's checksums still name
// the index left. The file stays open with it, flushed, so that the opening neither opens
// it again nor reads its header. Only the few indexes left last are kept; one that goes
// closes its file, as does deleting the file (ForgetKeptIndex).
//
// Every operation runs under the one store lock of the process (StoreLock), which also
// guards the list of open stores. Errors inside the store, of the file, of the class
// library's files and of the object graphs read back, never reach the process-wide error
// handler: they make the store bad (IsBad, Failure) and fail the operation, and a bad
// store stores nothing more.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvCounted.h"
#include "kv/KvFileFailure.h"
#include "kv/KvIntegerMap.h"
#include "persist/GCountedPtr.h"
#include "persist/GRecordComposite.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentComposite.h"
#include "persist/MPersistentObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KvDiskBTree;
class KvFileAllocator;
class KvUndoJournal;

class MPersistentCompositeOnDiskImp : public MPersistentObject, private GRecordStore {
    KV_CLASS_IDENTITY(MPersistentCompositeOnDiskImp, 782, Trusted);
    M_CLASS_CHAIN(MPersistentObject);
    M_STORED_FORM(MPersistentCompositeOnDiskImp);

public:
    static constexpr uint32_t kVersion = 1;
    // The directory key of the saved index.
    static constexpr char kIndexKey[] = "IndexOfRecords";
    // The directory's shape.
    static constexpr uint32_t kCacheBuffers = 10;
    static constexpr uint32_t kKeyLength = 16;
    static constexpr uint32_t kOrder = 10;
    static constexpr uint32_t kMinEntries = 10;
    // AddChildRef refuses objects once the index holds more records than this, except the
    // command classes that end what was stored before them (see AddChildRef).
    static constexpr uint32_t kMaxRecords = 0x3FFFFFEF;
    // Class ids of the command and graphics model that the capacity rule names.
    static constexpr KvClassId kPageEndClassId = 710;
    static constexpr KvClassId kClosingClassId = 703;
    static constexpr KvClassId kClosedClassIds[] = {702, 661};
    // Stored objects of these classes are stores themselves and get a proxy record: another
    // store's handle and the command composite on disk.
    static constexpr KvClassId kStoreHandleClassId = 781;
    static constexpr KvClassId kCommandStoreClassId = 606;

    // The lock of every store operation and of the list of open stores. Re-entrant, so
    // that a look-up may go on into a store that a record carries.
    static KvLock& StoreLock();

    // No file: a bad store (what the factory makes; stores are opened by name).
    MPersistentCompositeOnDiskImp();
    // Opens the store file of that name, creating it when it does not exist (unless it may
    // not make it: the store is then bad); journaled: whether its sessions keep an undo
    // journal (see the head of this file).
    MPersistentCompositeOnDiskImp(const KvCString& name, uint32_t key, bool journaled = true,
                                  bool mayMakeFile = true);
    MPersistentCompositeOnDiskImp(const MPersistentCompositeOnDiskImp&) = delete;
    MPersistentCompositeOnDiskImp& operator=(const MPersistentCompositeOnDiskImp&) = delete;

    // --- The collectable's operations ----------------------------------------------------
    MPersistentCompositeOnDiskImp* createSameKind() const override;
    // A second implementation on the same file would overwrite this one's work, so a copy
    // is an implementation without a file.
    MPersistentCompositeOnDiskImp* duplicate() const override;
    // Saves the index under "IndexOfRecords", then closes the directory and the file.
    ~MPersistentCompositeOnDiskImp() override;

    // --- The object interface --------------------------------------------------------------
    // Stores the object, each child of a composite in a region of its own. Ignores the null
    // reference; nothing is stored by a bad store, nor once the index holds more than
    // kMaxRecords records, unless the object ends what came before it: a page end, or a
    // kClosingClassId object right after one of kClosedClassIds.
    void AddChildRef(const GCountedPtr& reference) override;
    // The same: stored objects keep no order of insertion.
    void AddFirstChildRef(const GCountedPtr& reference) override;
    using MPersistentObject::AddChild;
    using MPersistentObject::AddFirstChild;
    // A composite takes what AddChild gives it: stored (and so copied) through AddChildRef.
    void AddChild(MPersistentObject* object) override;
    void AddFirstChild(MPersistentObject* object) override;
    // Take the first stored object that matches out of the store; out is the null
    // reference when none matches or it cannot be read.
    GCountedPtr& LoadEqualRef(GCountedPtr& out, const MPersistentObject* object) override;
    GCountedPtr& LoadByKeyRef(GCountedPtr& out, uint32_t key) override;
    GCountedPtr& LoadByClassIdRef(GCountedPtr& out, KvClassId id) override;
    // Replace the first stored object that matches by the object referred to: true when one
    // was replaced. The null reference replaces nothing.
    bool ReplaceChildByKeyRef(uint32_t key, const GCountedPtr& reference) override;
    bool ReplaceChildByClassIdRef(KvClassId id, const GCountedPtr& reference) override;
    // Empties the store: a new, empty file under the same name.
    void RemoveAllChildren() override;
    // Read a copy of the first stored object that matches, leaving it stored.
    GCountedPtr& FindByKeyRef(GCountedPtr& out, uint32_t key) override;
    GCountedPtr& FindByClassIdRef(GCountedPtr& out, KvClassId id) override;
    GCountedPtr& FindEqualRef(GCountedPtr& out, const MPersistentObject* other) override;
    MPersistentObject* AsComposite() override;
    // The number of stored objects (the children of a stored composite each count; the
    // composite itself does not).
    uint32_t ChildCount() const override;
    uint32_t TreeSize() const override;
    // A new MPersistentCompositeOnDiskIterator; the caller deletes it.
    MChildIterator* NewChildIterator() override;

    // The two operations that the on-disk classes add.
    virtual bool ReplaceEqualChildRef(const MPersistentObject* object,
                                      const GCountedPtr& reference);
    // Nothing: stored objects are not walked in place. Null.
    virtual MPersistentObject* FindFirst(MChildFunction function, void* argument);

    // --- Non-virtual ---------------------------------------------------------------------
    const KvCString& Name() const { return name_; }
    // True after a file error, damage found in the file, a session of the file undone, or
    // when the file could not be opened.
    bool IsBad() const;
    // The same, for a caller that holds the store lock already.
    bool IsBadHeld() const { return failed_ != 0 || FileFailed(); }
    // Why the store is bad, first reason first; empty while it is not.
    std::string Failure() const;
    // The first system call on the store's file that failed (unknown while none did), for
    // a caller that says which file could not be written and why.
    KvFileFailure FileFailure() const;
    // The same, for a caller that holds the store lock already.
    KvFileFailure FileFailureHeld() const;
    // The number of records in the index (a composite's record counts once).
    uint32_t RecordCount() const;
    // The file (a name resolved as MStoreFolder::FileName does) is gone or made anew: an
    // index its store left behind is dropped.
    static void ForgetKeptIndex(const std::string& fileName);

private:
    friend class MPersistentCompositeOnDiskIterator;
    class Operation;

    // The object base's part and the version word: nothing of the file travels.
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    // A stored object's region as the checksums know it.
    struct Sum {
        uint32_t length; // of the object graph
        uint32_t crc;
    };

    // Opening and closing the file. reopen: the file was emptied within this session;
    // leaveOpen: the file is flushed but stays open, for KeepIndex to leave behind.
    void OpenFile(bool reopen = false);
    // After a spool's file was made (mode "w...") or opened again with that mode: whether it
    // is its job's own (one made is told to the folder); otherwise the store is bad, naming it.
    bool OwnSpoolFile(const char* mode);
    void CloseFile(bool leaveOpen = false);
    void LoadIndex();
    // Reads the index saved at offset with its checksums; false when it is damaged.
    [[nodiscard]] bool ReadIndexAt(uint32_t offset);
    // Makes the index from the objects the directory holds.
    void RebuildIndex();
    void SaveIndex();
    // Leaves the index behind for the next opening of the file, with the file still open
    // (see the head of this file); TakeKeptFile takes what was left for this file, when the
    // file is as it was left, and TakeKeptIndex its index: false when it no longer fits.
    struct KeptIndex;
    void KeepIndex();
    std::unique_ptr<KeptIndex> TakeKeptFile();
    [[nodiscard]] bool TakeKeptIndex(KeptIndex& kept);
    // Makes the index usable: loads it when the file's index has not been read yet. False
    // when it cannot be now: a restore running on this thread would swallow the read.
    [[nodiscard]] bool Ready();
    // Starts the session of a change: the journal exists from now on. False (and the store
    // bad) when it cannot.
    [[nodiscard]] bool BeginChange();
    bool FileFailed() const;
    // Sets the failed flag after a file error; answers whether the store is bad.
    bool CheckFile();
    void Fail();
    // The store is bad for the reason given (kept with the reasons before it).
    void Damage(const std::string& reason);

    // The file work of the records.
    GCountedPtr& TakeObject(GCountedPtr& out, const GRecord& record) override;
    GCountedPtr& FetchObject(GCountedPtr& out, const GRecord& record) override;
    bool ReplaceObject(const GRecord& record, const GCountedPtr& replacement,
                       GRecordPtr& made) override;

    bool PassesCapacity(const MPersistentObject& object) const;
    // Stores object (its children too, for a composite) and answers its record; null when
    // nothing could be stored, in which case nothing of it stays in the file.
    GRecordPtr Store(MPersistentObject& object);
    // Saves body in a region of its own and files it under the record's key, giving the
    // record (and the body saved) a serial number of the store's own when another object
    // of the store has the record's.
    [[nodiscard]] bool SaveBody(const MPersistentObject& body, GRecord& record);
    // Files the bytes of body's save (whose CRC-32 is crc) in a region of their size under
    // record's key.
    [[nodiscard]] bool StoreBytes(const MPersistentObject& body, GRecord& record, const char* bytes,
                                  uint32_t size, uint32_t crc);
    // Writes body at offset within size bytes; length: what its graph took.
    [[nodiscard]] bool WriteAt(uint32_t offset, uint32_t size, const KvCollectable& body,
                               uint32_t& length);
    [[nodiscard]] bool FileUnderFreeKey(uint32_t offset, uint32_t size,
                                        const MPersistentObject& body, GRecord& record,
                                        uint32_t& length);
    bool KeyPresent(const char* key);
    // The CRC-32 of n bytes of the file at offset; false when they cannot be read.
    [[nodiscard]] bool CrcAt(uint32_t offset, uint32_t n, uint32_t& crc);
    // Reads n bytes of the file at offset into `into` and takes their CRC-32; false when
    // they cannot be read.
    [[nodiscard]] bool ReadSummed(uint32_t offset, char* into, uint32_t n, uint32_t& crc);
    // Reads the object of record (and its members') back, whole or not at all; take: and
    // removes them from the file.
    GCountedPtr& ReadObject(GCountedPtr& out, const GRecord& record, bool take);
    // A directory key with the region it names.
    struct Filed {
        GRecord::KeyText key;
        uint32_t offset;
    };
    // taken: a take, which removes each key from the directory as it finds it and lists it
    // there, a composite's after its members' (also when the read fails).
    GCountedPtr ReadTree(const GRecord& record, std::vector<Filed>* taken);
    // Reads every object's region from the directory in one walk, for an iterator that will
    // fetch them all; kept until the store changes.
    void ReadWalkOffsets();
    // The region the directory files key under, when the walk read it; kNone otherwise.
    uint32_t WalkOffsetOf(const GRecord::KeyText& key) const;
    void ForgetWalkOffsets();
    // The object at offset, checked against its checksum and, when given, its record;
    // null (the store bad) when it is damaged, or when it cannot be read now.
    MPersistentObject* ReadBody(uint32_t offset, const GRecord* record);
    // Removes what the file holds of record without reading it: true when its own key was
    // in the directory.
    bool Discard(const GRecord& record);
    // Gives a stored object's region back.
    void ReleaseRegion(uint32_t offset);

    // The room ReadObject lists a take's keys in, between takes.
    std::vector<Filed> takenRoom_;
    std::unique_ptr<KvUndoJournal> journal_;
    std::unique_ptr<KvFileAllocator> file_;
    std::unique_ptr<KvDiskBTree> directory_;
    GRecordComposite index_;
    KvCString name_;
    // The file system's name of name_ (MStoreFolder::FileName), resolved when the file opens.
    std::string fileName_;
    bool journaled_ = true;
    // The first opening may make the file; without it a missing file makes the store bad.
    bool mayMakeFile_ = true;
    uint32_t failed_ = 0;
    // The file's index is still in the file: it was opened while a restore ran.
    bool indexPending_ = false;
    // The next serial number the store gives a record whose own is taken: counted down
    // from the top, far from the numbers objects are made with.
    uint32_t nextOwnSerial_ = 0xFFFFFFFF;
    // The checksums of the stored objects' regions, by offset: one flat table, since every
    // add, take and look-up touches it.
    KvIntegerMap<uint32_t, Sum> sums_;
    // Every stored object has its checksum (false for a store saved without them).
    bool everyObjectSummed_ = true;
    // The regions of the stored objects by serial number, from one walk of the directory
    // (ReadWalkOffsets); emptied by every change, which may move or drop any of them.
    KvIntegerMap<uint32_t, uint32_t> walkOffsets_;
    bool walkOffsetsRead_ = false;
    // The number of this opening of the file, by which records know the regions they learnt
    // (GRecord::KnownPlace); a new one whenever the file is opened or emptied.
    uint32_t opening_ = 0;
    // The region of the index in the file, or none.
    uint32_t indexOffset_;
    // The index changed since it was read or saved.
    bool indexChanged_ = false;
    // The last words of the index's region as last read or written (all 0: not known).
    std::array<uint32_t, 6> footer_{};
    // A write to the file failed: the session is left to be undone.
    bool fileFailed_ = false;
    std::string failure_;
    // The first system call that failed on the file, kept when the file goes.
    KvFileFailure fileFailure_;
};

// The child iterator of the store: walks the index's records in order and hands out a
// copy of each record's object, read from the file. It keeps the store alive while it lives
// (when counted references hold the store; otherwise the store must outlive it).
class MPersistentCompositeOnDiskIterator : public MChildIterator {
public:
    explicit MPersistentCompositeOnDiskIterator(MPersistentCompositeOnDiskImp& store);
    ~MPersistentCompositeOnDiskIterator() override;

    // A copy of the current record's object, read when first asked for and kept until the
    // iterator moves; null before the first record or when it cannot be read.
    MPersistentObject* Current() override;
    // The same as a counted reference.
    GCountedPtr CurrentRef();
    // Replaces the current record's object by object, which the store takes (and deletes
    // once stored).
    void ReplaceCurrent(MPersistentObject* object) override;
    // The same from a counted reference: true when the current object was replaced.
    bool ReplaceCurrentRef(const GCountedPtr& reference);
    // Takes the current record's object out of the store and hands it over; the iterator
    // stands on the record before it, so Advance goes on with the next one.
    GCountedPtr RemoveCurrent();
    bool Advance() override;
    void Rewind() override;

private:
    MPersistentCompositeOnDiskImp& store_;
    GCountedPtr keep_;
    GRecordComposite::Cursor cursor_;
    GCountedPtr current_;
};
