// Records: the index cards of the objects kept in an on-disk store. A record names one
// stored object by its class id, serial number and key, and carries the look-ups that find,
// take out, read or replace that object; the file work itself is the store's
// (GRecordStore). The store's index is a GRecordComposite whose members are the records of
// the objects handed to the store.
//
// - GRecord: a plain object.
// - GRecordProxy (persist/GRecordProxy.h): an object that is itself an on-disk store; the
//   record carries a copy of it and passes the look-ups it does not answer itself on to it.
// - GRecordComposite (persist/GRecordComposite.h): a composite whose children were stored
//   one by one, each under a member record of its own.
//
// Stored form (file and virtual stream alike): version word 1 (4 bytes), class id (2),
// serial number (4), key (4). The store files the object under the serial number written
// in lower-case hexadecimal (DirectoryKey), so within one store no two records share a
// serial number.
#pragma once

#include "kv/KvCollectable.h"
#include "persist/GCountedPtr.h"
#include "persist/MClassTraits.h"
#include "platform/kernel/WinTypes.h"

#include <array>
#include <atomic>
#include <cstdint>

class GRecord;
class GRecordComposite;
class MFieldReader;
class MFieldWriter;
class MPersistentObject;

// A counted reference to a record: the last one deletes the record. Records count their
// references as persistent objects do: the reference word is the count minus one.
class GRecordPtr {
public:
    GRecordPtr() = default;
    // Refers to record (null allowed) and takes a reference on it.
    explicit GRecordPtr(GRecord* record);
    GRecordPtr(const GRecordPtr& other);
    GRecordPtr(GRecordPtr&& other) noexcept;
    GRecordPtr& operator=(const GRecordPtr& other);
    GRecordPtr& operator=(GRecordPtr&& other) noexcept;
    ~GRecordPtr();

    GRecord* Get() const { return record_; }
    GRecord* operator->() const { return record_; }
    GRecord& operator*() const { return *record_; }
    explicit operator bool() const { return record_ != nullptr; }

    // Lets go of the record, deleting it when this was the last reference.
    void Release();

private:
    static void Retain(GRecord* record);
    static void Drop(GRecord* record);

    GRecord* record_ = nullptr;
};

// What a look-up matches: the record's class id, its key, or (the Equal forms) the serial
// number of a given object.
struct GRecordQuery {
    enum class By { ClassId, Key, Serial };

    static GRecordQuery ClassId(KvClassId id) { return {By::ClassId, id, nullptr}; }
    static GRecordQuery Key(uint32_t key) { return {By::Key, key, nullptr}; }
    // Matches nothing when object is null.
    static GRecordQuery EqualTo(const MPersistentObject* object);

    bool Matches(const GRecord& record) const;

    By by;
    uint32_t value;
    const MPersistentObject* object; // the Serial form's object, null otherwise
};

// The file work behind the records' look-ups; the on-disk store implements it. Every call
// runs under the store's lock, which the caller of a look-up holds.
class GRecordStore {
public:
    // Takes the object of record out of the store: its directory entry and region go, and
    // out refers to the object read (for a composite record, with its members taken back
    // as children, in order). The null reference, with nothing changed, when the record's
    // key is not in the directory.
    virtual GCountedPtr& TakeObject(GCountedPtr& out, const GRecord& record) = 0;
    // The same, reading a copy and leaving the object stored.
    virtual GCountedPtr& FetchObject(GCountedPtr& out, const GRecord& record) = 0;
    // Drops the object of record and stores replacement in its place, without the capacity
    // test. False, with nothing changed, when the record's key is not in the directory.
    // made is the record of the replacement, or null when it could not be stored.
    virtual bool ReplaceObject(const GRecord& record, const GCountedPtr& replacement,
                               GRecordPtr& made) = 0;

protected:
    GRecordStore() = default;
    GRecordStore(const GRecordStore&) = default;
    GRecordStore& operator=(const GRecordStore&) = default;
    ~GRecordStore() = default;
};

class GRecord : public KvCollectable {
    KV_CLASS(GRecord, 783, Trusted);
    M_STORED_FORM(GRecord);

public:
    static constexpr uint32_t kVersion = 1;
    // A directory key: at most 8 hexadecimal digits and a terminator.
    using KeyText = std::array<char, 9>;

    // No object: class id 0, serial number 0, key 0.
    GRecord();
    // The object's class id, serial number and key.
    explicit GRecord(const MPersistentObject& object);
    // The fields of other; the copy's reference word is its own (-1).
    GRecord(const GRecord& other);
    GRecord& operator=(const GRecord& other);

    ~GRecord() override;

    // --- The record's own interface --------------------------------------------------------
    // Null; a composite record answers itself.
    virtual GRecordComposite* AsCompositeRecord();
    // Nothing; a composite record appends the member.
    virtual void AddMember(const GRecordPtr& member);
    // The number of stored objects the record stands for: 1; a composite record the sum of
    // its members' counts.
    virtual uint32_t ObjectCount() const;

    // The look-ups. Each tests this record first: on a match the store takes, reads or
    // replaces its object; when that gives nothing the look-up goes on below the record
    // (the members of a composite record, depth first; the store a proxy carries). A record
    // taken or replaced here is no concern of this record's own: the composite record that
    // holds it drops or swaps it. The take and fetch forms fill out and return it.
    GCountedPtr& TakeByClassId(GCountedPtr& out, KvClassId id, GRecordStore& store);
    GCountedPtr& TakeByKey(GCountedPtr& out, uint32_t key, GRecordStore& store);
    GCountedPtr& TakeEqual(GCountedPtr& out, const MPersistentObject* object, GRecordStore& store);
    bool ReplaceByClassId(KvClassId id, const GCountedPtr& replacement, GRecordStore& store);
    bool ReplaceByKey(uint32_t key, const GCountedPtr& replacement, GRecordStore& store);
    bool ReplaceEqual(const MPersistentObject* object, const GCountedPtr& replacement,
                      GRecordStore& store);
    GCountedPtr& FetchByClassId(GCountedPtr& out, KvClassId id, GRecordStore& store);
    GCountedPtr& FetchByKey(GCountedPtr& out, uint32_t key, GRecordStore& store);
    GCountedPtr& FetchEqual(GCountedPtr& out, const MPersistentObject* object, GRecordStore& store);

    // The general forms of the look-ups above.
    GCountedPtr& Take(GCountedPtr& out, const GRecordQuery& query, GRecordStore& store);
    GCountedPtr& Fetch(GCountedPtr& out, const GRecordQuery& query, GRecordStore& store);
    bool Replace(const GRecordQuery& query, const GCountedPtr& replacement, GRecordStore& store);

    // --- Non-virtual -------------------------------------------------------------------------
    KvClassId ObjectClassId() const { return classId_; }
    uint32_t SerialNumber() const { return serialNumber_; }
    uint32_t Key() const { return key_; }
    // The store gives a record another serial number when its own is taken in the store;
    // the record then forgets where its object was filed.
    void SetSerialNumber(uint32_t serialNumber) {
        serialNumber_ = serialNumber;
        ForgetPlace();
    }
    // The text the store files the object under: the serial number in lower-case
    // hexadecimal without leading zeros.
    KeyText DirectoryKey() const { return DirectoryKeyOf(serialNumber_); }
    static KeyText DirectoryKeyOf(uint32_t serialNumber);

    int32_t ReferenceWord() const { return referenceWord_.load(std::memory_order_acquire); }

    // Where the store holding the record filed its object: the region's offset, with the
    // length of the object's graph there and its CRC-32 when the store's checksums give them
    // (length 0: not known).
    struct Place {
        uint32_t offset = 0;
        uint32_t length = 0;
        uint32_t crc = 0;
    };
    // The place is known within one opening of the store's file (opening: a number the
    // store gives each opening, never 0, and anew when the file is emptied). A look-up within
    // the same opening goes straight to the region instead of asking the directory again;
    // any other opening finds nothing known and asks the directory. Regions never move nor
    // change while the record names them: the record leaves the index with its region. Kept
    // in memory only, the stored form has no place for it; a copy of a record knows nothing
    // of where the original's object lies.
    bool KnownPlace(uint32_t opening, Place& place) const {
        if (opening == 0 || placeOpening_ != opening)
            return false;
        place = place_;
        return true;
    }
    void RememberPlace(uint32_t opening, const Place& place) const {
        placeOpening_ = opening;
        place_ = place;
    }
    void ForgetPlace() const { placeOpening_ = 0; }

protected:
    // The part of a look-up below the record itself, after its own object gave nothing.
    // Nothing here; the composite record searches its members, the proxy its store.
    virtual GCountedPtr& TakeBelow(GCountedPtr& out, const GRecordQuery& query,
                                   GRecordStore& store);
    virtual GCountedPtr& FetchBelow(GCountedPtr& out, const GRecordQuery& query,
                                    GRecordStore& store);
    virtual bool ReplaceBelow(const GRecordQuery& query, const GCountedPtr& replacement,
                              GRecordStore& store);

private:
    friend class GRecordPtr;
    friend class GRecordComposite;

    void Save(MFieldWriter out) const;
    // Reads the class id, serial number and key only when the version word is 1.
    void Restore(MFieldReader in);

    // Atomic rather than changed under a lock, as the reference word of persistent objects.
    std::atomic<int32_t> referenceWord_;
    KvClassId classId_;
    uint32_t serialNumber_;
    uint32_t key_;
    // KnownPlace: changed under the store's lock by look-ups that only read the record.
    mutable uint32_t placeOpening_ = 0;
    mutable Place place_;
};
