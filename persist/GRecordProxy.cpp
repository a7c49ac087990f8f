/*
 * Each look-up into the carried object is forwarded by query kind: by class id, by key, or by
 * serial number. Construction and copying duplicate the carried object. The stored form writes the
 * GRecord part, the version word and the carried object, and reads them back in that order. Each
 * look-up first builds an Entry that marks the proxy as entered while it lives, so a look-up that
 * comes back into the same proxy answers nothing instead of recursing.
 */
#include "persist/GRecordProxy.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/MPersistentObject.h"

KV_REGISTER_CLASS(GRecordProxy);

class GRecordProxy::Entry {
public:
    // Only the outermost Entry gets entered_ true. A nested Entry finds the flag already set, so
    // it neither sets it nor, later, clears it.
    explicit Entry(GRecordProxy& proxy) : proxy_(proxy), entered_(!proxy.entered_) {
        proxy_.entered_ = true;
    }
    ~Entry() {
        // Only the Entry that set the flag clears it, so when an inner look-up ends, the outer one
        // still counts as inside the store.
        if (entered_)
            proxy_.entered_ = false;
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // The carried object, when the look-up may go into it.
    MPersistentObject* Store() const { return entered_ ? proxy_.carried_.Get() : nullptr; }

private:
    GRecordProxy& proxy_;
    bool entered_;
};

GRecordProxy::GRecordProxy() = default;

GRecordProxy::GRecordProxy(const MPersistentObject& object)
    : GRecord(object), carried_(object.duplicate()) {}

GRecordProxy::GRecordProxy(const GRecordProxy& other)
    : GRecord(other), carried_(other.carried_ ? other.carried_->duplicate() : nullptr) {}

GRecordProxy::~GRecordProxy() = default;

// --- Stored form ----------------------------------------------------------------------------

void GRecordProxy::Save(MFieldWriter out) const {
    out.WriteBase<GRecord>(*this).Version(kVersion).PutObject(carried_.Get());
}

void GRecordProxy::Restore(MFieldReader in) {
    if (!in.ReadBase<GRecord>(*this).Version(kVersion))
        return;
    // The old carried object goes before the stored one is read; carried stays null unless
    // GetOwned sets it.
    carried_.Release();
    MPersistentObject* carried = nullptr;
    in.GetOwned(carried);
    carried_.Assign(carried);
}

// --- Look-ups -------------------------------------------------------------------------------

GCountedPtr& GRecordProxy::TakeBelow(GCountedPtr& out, const GRecordQuery& query, GRecordStore&) {
    const Entry entry(*this);
    MPersistentObject* store = entry.Store();
    // A re-entered proxy, or one carrying nothing, hands back out untouched.
    if (!store)
        return out;
    // A class-id or key query passes query.value on. A serial query matches by query.object
    // instead.
    switch (query.by) {
    case GRecordQuery::By::ClassId:
        return store->LoadByClassIdRef(out, static_cast<KvClassId>(query.value));
    case GRecordQuery::By::Key:
        return store->LoadByKeyRef(out, query.value);
    case GRecordQuery::By::Serial:
        return store->LoadEqualRef(out, query.object);
    }
    // Reached only for a query kind outside the three cases above.
    return out;
}

GCountedPtr& GRecordProxy::FetchBelow(GCountedPtr& out, const GRecordQuery& query, GRecordStore&) {
    const Entry entry(*this);
    MPersistentObject* store = entry.Store();
    if (!store)
        return out;
    switch (query.by) {
    case GRecordQuery::By::ClassId:
        return store->FindByClassIdRef(out, static_cast<KvClassId>(query.value));
    case GRecordQuery::By::Key:
        return store->FindByKeyRef(out, query.value);
    case GRecordQuery::By::Serial:
        return store->FindEqualRef(out, query.object);
    }
    return out;
}

bool GRecordProxy::ReplaceBelow(const GRecordQuery& query, const GCountedPtr& replacement,
                                GRecordStore&) {
    const Entry entry(*this);
    MPersistentObject* store = entry.Store();
    if (!store)
        return false;
    switch (query.by) {
    case GRecordQuery::By::ClassId:
        return store->ReplaceChildByClassIdRef(static_cast<KvClassId>(query.value), replacement);
    case GRecordQuery::By::Key:
        return store->ReplaceChildByKeyRef(query.value, replacement);
    case GRecordQuery::By::Serial:
        return false;
    }
    return false;
}
