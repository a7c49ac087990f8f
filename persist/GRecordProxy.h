// The record of an object that is itself an on-disk store (another store's handle, or a
// command composite on disk). The record carries a copy of that object, and the look-ups
// that the object's own record does not answer go on into the store it names.
//
// Stored form after the GRecord part: version word 1 (4 bytes), then the carried object as
// an object graph (the nil object when there is none).
#pragma once

#include "persist/GCountedPtr.h"
#include "persist/GRecord.h"

#include <cstdint>

class GRecordProxy : public GRecord {
    KV_CLASS(GRecordProxy, 784, Trusted);
    M_STORED_FORM(GRecordProxy);

public:
    static constexpr uint32_t kVersion = 1;

    // No object and nothing carried.
    GRecordProxy();
    // Carries a copy (duplicate) of object.
    explicit GRecordProxy(const MPersistentObject& object);
    // The fields of other and a copy of what it carries.
    GRecordProxy(const GRecordProxy& other);
    GRecordProxy& operator=(const GRecordProxy&) = delete;

    ~GRecordProxy() override;

    // The carried object, held by a counted reference of the record's own; null when none.
    MPersistentObject* Carried() const { return carried_.Get(); }

protected:
    // Into the carried store: the take forms through its Load...Ref operations, the fetch
    // forms through its Find...Ref operations, the replacements by class id and key
    // through its ReplaceChildBy...Ref operations. A replacement by serial number goes no
    // further than the record itself: the object interface has no such operation.
    GCountedPtr& TakeBelow(GCountedPtr& out, const GRecordQuery& query,
                           GRecordStore& store) override;
    GCountedPtr& FetchBelow(GCountedPtr& out, const GRecordQuery& query,
                            GRecordStore& store) override;
    bool ReplaceBelow(const GRecordQuery& query, const GCountedPtr& replacement,
                      GRecordStore& store) override;

private:
    void Save(MFieldWriter out) const;
    // A version word of 1 replaces the carried object by the one stored.
    void Restore(MFieldReader in);
    // Whether the carried store may be entered now: not while a look-up is already inside
    // it, which happens when stores carry each other (or themselves).
    class Entry;

    // Counted, so that a carried object that answers a Find...Ref with itself hands out a
    // reference the record shares rather than one that deletes what the record owns.
    GCountedPtr carried_;
    bool entered_ = false;
};
