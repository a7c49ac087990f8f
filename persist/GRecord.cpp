/*
 * Records stand for persistent objects by class id, serial number and key, and are held through
 * GRecordPtr, which keeps a shared count in the record itself and deletes the record when its last
 * holder lets go. A GRecordQuery picks records by one of those three values. Take, Fetch and
 * Replace test this record against the query and ask the store to act on it, and only when that
 * fails do they turn to the Below hooks, which a plain record answers with nothing. The named
 * wrappers at the end each build one query and pass it on.
 */
#include "persist/GRecord.h"

#include <bit>

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/MPersistentObject.h"

#include <cstdio>
#include <utility>

KV_REGISTER_CLASS(GRecord);

// --- GRecordPtr -----------------------------------------------------------------------------

void GRecordPtr::Retain(GRecord* record) {
    // referenceWord_ counts holders minus one: a new record holds -1, and its first GRecordPtr
    // brings it to 0.
    if (record)
        record->referenceWord_.fetch_add(1, std::memory_order_relaxed);
}

void GRecordPtr::Drop(GRecord* record) {
    // fetch_sub answers the value before the decrement, so 0 means the last holder is leaving:
    // with two holders the word goes 1, 0, -1, and the record is deleted on the second drop.
    if (record && record->referenceWord_.fetch_sub(1, std::memory_order_acq_rel) == 0)
        delete record;
}

GRecordPtr::GRecordPtr(GRecord* record) : record_(record) { Retain(record_); }

GRecordPtr::GRecordPtr(const GRecordPtr& other) : record_(other.record_) { Retain(record_); }

GRecordPtr::GRecordPtr(GRecordPtr&& other) noexcept
    : record_(std::exchange(other.record_, nullptr)) {}

GRecordPtr& GRecordPtr::operator=(const GRecordPtr& other) {
    // Assigning a pointer to the record already held changes nothing, so the count is left alone.
    if (this != &other && other.record_ != record_) {
        // The new record is held first: releasing the old one may delete what holds it.
        Retain(other.record_);
        Drop(std::exchange(record_, other.record_));
    }
    return *this;
}

GRecordPtr& GRecordPtr::operator=(GRecordPtr&& other) noexcept {
    if (this != &other) {
        GRecord* old = std::exchange(record_, std::exchange(other.record_, nullptr));
        // When both pointed at the same record it had two holders and now has one, so it is
        // decremented without the deletion check.
        if (old != record_)
            Drop(old);
        else if (old)
            old->referenceWord_.fetch_sub(1, std::memory_order_relaxed); // never the last
    }
    return *this;
}

GRecordPtr::~GRecordPtr() { Release(); }

void GRecordPtr::Release() { Drop(std::exchange(record_, nullptr)); }

// --- GRecordQuery ---------------------------------------------------------------------------

GRecordQuery GRecordQuery::EqualTo(const MPersistentObject* object) {
    // A null object gives serial 0 and no object, which Matches never accepts for a serial query.
    return {By::Serial, object ? object->SerialNumber() : 0, object};
}

bool GRecordQuery::Matches(const GRecord& record) const {
    switch (by) {
    case By::ClassId:
        return record.ObjectClassId() == value;
    case By::Key:
        return record.Key() == value;
    case By::Serial:
        return object && record.SerialNumber() == value;
    }
    // Reached only for a value of by outside the three cases.
    return false;
}

// --- GRecord --------------------------------------------------------------------------------

GRecord::GRecord() : referenceWord_(-1), classId_(0), serialNumber_(0), key_(0) {}

GRecord::GRecord(const MPersistentObject& object)
    : referenceWord_(-1), classId_(object.classId()), serialNumber_(object.SerialNumber()),
      key_(object.Key()) {}

// The copy starts with no holders of its own: counts from GRecordPtrs on the other record do not
// carry over.
GRecord::GRecord(const GRecord& other)
    : KvCollectable(other), referenceWord_(-1), classId_(other.classId_),
      serialNumber_(other.serialNumber_), key_(other.key_) {}

// Only class id, serial number and key are taken; referenceWord_ stays, because the holders of
// this record are unchanged.
GRecord& GRecord::operator=(const GRecord& other) {
    classId_ = other.classId_;
    serialNumber_ = other.serialNumber_;
    key_ = other.key_;
    ForgetPlace();
    return *this;
}

GRecord::~GRecord() = default;

void GRecord::Save(MFieldWriter out) const {
    out.WriteBase<KvCollectable>(*this)
        .Version(kVersion)
        .PutUShort(classId_)
        .PutULong(serialNumber_)
        .PutULong(key_);
}

void GRecord::Restore(MFieldReader in) {
    // Called before the base and version are read, so it runs whether or not the fields are then
    // replaced.
    ForgetPlace();
    if (!in.ReadBase<KvCollectable>(*this).Version(kVersion))
        return;
    in.GetUShort(classId_);
    in.GetULong(serialNumber_);
    in.GetULong(key_);
}

GRecord::KeyText GRecord::DirectoryKeyOf(uint32_t serialNumber) {
    // Base 16, lower-case digits, no leading zeros.
    KeyText text{};
    // Four bits per digit, rounded up: 0x1a3 (419) has bit width 9, so (9 + 3) / 4 = 3 digits,
    // written last to first as "1a3". Zero has bit width 0 and gets one digit, "0". The rest of
    // text stays zero.
    const int digits = serialNumber ? (std::bit_width(serialNumber) + 3) / 4 : 1;
    for (int i = digits - 1; i >= 0; --i, serialNumber >>= 4)
        text[size_t(i)] = "0123456789abcdef"[serialNumber & 15];
    return text;
}

// --- The record's own interface ------------------------------------------------------------

GRecordComposite* GRecord::AsCompositeRecord() { return nullptr; }

void GRecord::AddMember(const GRecordPtr&) {}

// A plain record stands for its one object.
uint32_t GRecord::ObjectCount() const { return 1; }

GCountedPtr& GRecord::Take(GCountedPtr& out, const GRecordQuery& query, GRecordStore& store) {
    // Found into a reference of its own: out may hold the very object the query names.
    GCountedPtr found;
    // This record is tried first. Only when the query does not name it, or the store takes nothing
    // for it, are the records below searched, and here TakeBelow leaves found empty.
    if (!(query.Matches(*this) && store.TakeObject(found, *this)))
        TakeBelow(found, query, store);
    out = std::move(found);
    return out;
}

GCountedPtr& GRecord::Fetch(GCountedPtr& out, const GRecordQuery& query, GRecordStore& store) {
    GCountedPtr found;
    // Same order as Take, with the store fetching instead of taking.
    if (!(query.Matches(*this) && store.FetchObject(found, *this)))
        FetchBelow(found, query, store);
    out = std::move(found);
    return out;
}

bool GRecord::Replace(const GRecordQuery& query, const GCountedPtr& replacement,
                      GRecordStore& store) {
    GRecordPtr made;
    // Answers true as soon as the store replaces the object for a matching record; otherwise
    // ReplaceBelow decides, and a plain record answers false.
    if (query.Matches(*this) && store.ReplaceObject(*this, replacement, made))
        return true;
    return ReplaceBelow(query, replacement, store);
}

// A plain record has nothing below it, so out is handed back as it came.
GCountedPtr& GRecord::TakeBelow(GCountedPtr& out, const GRecordQuery&, GRecordStore&) {
    return out;
}

GCountedPtr& GRecord::FetchBelow(GCountedPtr& out, const GRecordQuery&, GRecordStore&) {
    return out;
}

bool GRecord::ReplaceBelow(const GRecordQuery&, const GCountedPtr&, GRecordStore&) { return false; }

// Each wrapper below builds one query and goes through Take, Replace or Fetch, so which records
// match is decided only in GRecordQuery::Matches.
GCountedPtr& GRecord::TakeByClassId(GCountedPtr& out, KvClassId id, GRecordStore& store) {
    return Take(out, GRecordQuery::ClassId(id), store);
}

GCountedPtr& GRecord::TakeByKey(GCountedPtr& out, uint32_t key, GRecordStore& store) {
    return Take(out, GRecordQuery::Key(key), store);
}

GCountedPtr& GRecord::TakeEqual(GCountedPtr& out, const MPersistentObject* object,
                                GRecordStore& store) {
    return Take(out, GRecordQuery::EqualTo(object), store);
}

bool GRecord::ReplaceByClassId(KvClassId id, const GCountedPtr& replacement, GRecordStore& store) {
    return Replace(GRecordQuery::ClassId(id), replacement, store);
}

bool GRecord::ReplaceByKey(uint32_t key, const GCountedPtr& replacement, GRecordStore& store) {
    return Replace(GRecordQuery::Key(key), replacement, store);
}

bool GRecord::ReplaceEqual(const MPersistentObject* object, const GCountedPtr& replacement,
                           GRecordStore& store) {
    return Replace(GRecordQuery::EqualTo(object), replacement, store);
}

GCountedPtr& GRecord::FetchByClassId(GCountedPtr& out, KvClassId id, GRecordStore& store) {
    return Fetch(out, GRecordQuery::ClassId(id), store);
}

GCountedPtr& GRecord::FetchByKey(GCountedPtr& out, uint32_t key, GRecordStore& store) {
    return Fetch(out, GRecordQuery::Key(key), store);
}

GCountedPtr& GRecord::FetchEqual(GCountedPtr& out, const MPersistentObject* object,
                                 GRecordStore& store) {
    return Fetch(out, GRecordQuery::EqualTo(object), store);
}
