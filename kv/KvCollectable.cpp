#include "kv/KvCollectable.h"

#include "kv/KvFactory.h"
#include "kv/kvstore.h"

#include <mutex>

// Constant-initialised, so that its address is good during any static initialisation.
constinit KvCollectable KvNilObject;

KV_REGISTER_CLASS(KvCollectable);

KvCollectable* KvCollectable::createSameKind() const { return new KvCollectable; }

KvCollectable* KvCollectable::duplicate() const { return new KvCollectable(*this); }

KvClassId KvCollectable::classId() const { return kClassId; }

KvCollectable::~KvCollectable() {
    // A restore on this thread may still hold a number for this object that a later
    // reference names.
    if (KvRestoreTable* table = KvRestoreTableScope::current())
        table->forget(this);
}

uint32_t KvCollectable::storedByteCount() const { return 0; }

int KvCollectable::compareWith(const KvCollectable* other) const {
    if (this == other)
        return 0;
    return reinterpret_cast<uintptr_t>(this) > reinterpret_cast<uintptr_t>(other) ? 1 : -1;
}

uint32_t KvCollectable::hashCode() const { return KvIdentityHashCode(this); }

bool KvCollectable::equals(const KvCollectable* other) const { return this == other; }

void KvCollectable::readFieldsFromStream(KvVirtualInputStream&) {}

void KvCollectable::readFieldsFromFile(KvBinaryFile&) {}

void KvCollectable::writeFieldsToStream(KvVirtualOutputStream&) const {}

void KvCollectable::writeFieldsToFile(KvBinaryFile&) const {}

namespace {

// Constant-initialised like the counter, so that classes may draw their ids during any
// static initialisation.
constinit std::mutex gClassIdLock;
constinit uint32_t gGeneratedCount = 0;

} // namespace

KvClassId KvNewClassId() {
    std::lock_guard<std::mutex> guard(gClassIdLock);
    return static_cast<KvClassId>(KV_FIRST_GENERATED_CLASS_ID + gGeneratedCount++);
}
