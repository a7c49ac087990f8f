// The shared implementation behind every handle (MPersistentCompositeOnDisk) on one store
// file: the file as a heap of regions (KvFileAllocator), a directory B-tree from record
// keys to regions (KvDiskBTree), and the index of records (GRecordComposite) that says
// which objects the store holds.
//
// Store file: the allocator's header and first free-space block; at its start region the
// directory's information record (16-byte text keys, order 10, at least 10 entries per
// node); the directory's nodes; one region per stored object, holding the object as an
// object graph and filed under its record's directory key; and, while no implementation
// has the file open, one region holding the index, filed under "IndexOfRecords". The index
// lives in memory while the implementation lives: the first operation reads it (and
// releases its region), and it is saved again when the implementation goes.
//
// Every operation runs under the one store lock of the process (StoreLock), which also
// guards the list of open stores. File errors do not raise errors of this class: they make
// the store bad (IsBad), and a bad store stores nothing more.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvCounted.h"
#include "persist/GCountedPtr.h"
#include "persist/GRecordComposite.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentComposite.h"
#include "persist/MPersistentObject.h"

#include <cstdint>
#include <memory>

class KvDiskBTree;
class KvFileAllocator;

class MPersistentCompositeOnDiskImp : public MPersistentObject, private GRecordStore {
    KV_CLASS_IDENTITY(MPersistentCompositeOnDiskImp, 782, Trusted);
    M_CLASS_CHAIN(MPersistentObject);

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
    // Opens the store file of that name, creating it when it does not exist.
    MPersistentCompositeOnDiskImp(const KvCString& name, uint32_t key);
    MPersistentCompositeOnDiskImp(const MPersistentCompositeOnDiskImp&) = delete;
    MPersistentCompositeOnDiskImp& operator=(const MPersistentCompositeOnDiskImp&) = delete;

    // --- The collectable's operations ----------------------------------------------------
    MPersistentCompositeOnDiskImp* createSameKind() const override;
    // A second implementation on the same file would overwrite this one's work, so a copy
    // is an implementation without a file.
    MPersistentCompositeOnDiskImp* duplicate() const override;
    // Saves the index under "IndexOfRecords", then closes the directory and the file.
    ~MPersistentCompositeOnDiskImp() override;
    // The object base's part and the version word: nothing of the file travels.
    uint32_t storedByteCount() const override;
    void readFieldsFromStream(KvVirtualInputStream& stream) override;
    void readFieldsFromFile(KvBinaryFile& file) override;
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;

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
    // True after a file error, or when the file could not be opened.
    bool IsBad() const;
    // The number of records in the index (a composite's record counts once).
    uint32_t RecordCount() const;

private:
    friend class MPersistentCompositeOnDiskIterator;
    class Operation;

    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    // Opening and closing the file.
    void OpenFile();
    void CloseFile();
    void LoadIndex();
    void SaveIndex();
    // Makes the index usable: loads it when the file's index has not been read yet. False
    // when it cannot be now: a restore running on this thread would swallow the read.
    bool Ready();
    bool FileFailed() const;
    // Sets the failed flag after a file error; answers whether there was one.
    bool CheckFile();
    void Fail();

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
    bool SaveBody(const MPersistentObject& body, GRecord& record);
    bool WriteAt(uint32_t offset, uint32_t size, const KvCollectable& body);
    bool FileUnderFreeKey(uint32_t offset, uint32_t size, const MPersistentObject& body,
                          GRecord& record);
    bool KeyPresent(const char* key);
    // Reads the object of record (and its members') back; take: and removes them.
    GCountedPtr& ReadObject(GCountedPtr& out, const GRecord& record, bool take);
    MPersistentObject* ReadBody(uint32_t offset);
    // Removes what the file holds of record without reading it: true when its own key was
    // in the directory.
    bool Discard(const GRecord& record);

    std::unique_ptr<KvFileAllocator> file_;
    std::unique_ptr<KvDiskBTree> directory_;
    GRecordComposite index_;
    KvCString name_;
    uint32_t failed_ = 0;
    // The file's index is still in the file: it was opened while a restore ran.
    bool indexPending_ = false;
    // The next serial number the store gives a record whose own is taken: counted down
    // from the top, far from the numbers objects are made with.
    uint32_t nextOwnSerial_ = 0xFFFFFFFF;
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
