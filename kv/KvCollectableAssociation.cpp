/*
 * Pairs a key with a value and makes the pair stand in for its key in comparison, hashing and
 * equality, so a collection finds the pair by the key object. The pair is saved and restored as
 * two object graphs, key first. The ID variant swaps key-based comparison for address identity.
 */
#include "kv/KvCollectableAssociation.h"

#include "kv/KvBinaryFile.h"
#include "kv/KvFactory.h"
#include "kv/KvNestingGuard.h"
#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"

#include <type_traits>

KV_REGISTER_CLASS(KvCollectableAssociation);
KV_REGISTER_CLASS(KvCollectableIDAssociation);

uint32_t KvCollectableAssociation::storedByteCount() const {
    return KvGraphStoredByteCount(key_) + KvGraphStoredByteCount(value_);
}

// A restored pair may have a nil key, which hashes as 0 and orders before every key, or a
// key that leads back to the pair itself, which the nesting guard stops.
int KvCollectableAssociation::compareWith(const KvCollectable* other) const {
    // A null other ranks below a pair with a key and equal to a pair without one.
    if (!other)
        return key_ ? 1 : 0;
    KvNestingGuard guard;
    // The sign is flipped because the call runs from other's side against the key.
    return guard.within() ? -other->compareWith(key_) : 0;
}

uint32_t KvCollectableAssociation::hashCode() const {
    KvNestingGuard guard;
    return key_ && guard.within() ? key_->hashCode() : 0;
}

bool KvCollectableAssociation::equals(const KvCollectable* other) const {
    KvNestingGuard guard;
    return other && guard.within() && other->equals(key_);
}

template <class Source>
void KvCollectableAssociation::readPair(Source& source) {
    // Both are cleared first, so a failed key read leaves the value null as well; the value is
    // read only after the key succeeds.
    key_ = nullptr;
    value_ = nullptr;
    if constexpr (std::is_same_v<Source, KvBinaryFile>) {
        // A value read short fails the running restore, which its caller sees.
        if (KvRestoreObjectFromFile(source, key_))
            (void)KvRestoreObjectFromFile(source, value_);
    } else {
        if (KvRestoreObjectFromStream(source, key_))
            (void)KvRestoreObjectFromStream(source, value_);
    }
}

void KvCollectableAssociation::readFieldsFromStream(KvVirtualInputStream& stream) {
    readPair(stream);
}

void KvCollectableAssociation::readFieldsFromFile(KvBinaryFile& file) { readPair(file); }

void KvCollectableAssociation::writeFieldsToStream(KvVirtualOutputStream& stream) const {
    KvSaveObjectToStream(stream, key_);
    KvSaveObjectToStream(stream, value_);
}

void KvCollectableAssociation::writeFieldsToFile(KvBinaryFile& file) const {
    KvSaveObjectToFile(file, key_);
    KvSaveObjectToFile(file, value_);
}

KvCollectable* KvCollectableAssociation::setValue(KvCollectable* v) {
    KvCollectable* previous = value_;
    value_ = v;
    // The association owns neither pointer, so the previous value is only handed back.
    return previous;
}

int KvCollectableIDAssociation::compareWith(const KvCollectable* other) const {
    uintptr_t a = reinterpret_cast<uintptr_t>(key());
    uintptr_t b = reinterpret_cast<uintptr_t>(other);
    // The key's address is set against other itself, not against other's key.
    return a < b ? -1 : a == b ? 0 : 1;
}

uint32_t KvCollectableIDAssociation::hashCode() const { return KvIdentityHashCode(key()); }

bool KvCollectableIDAssociation::equals(const KvCollectable* other) const {
    // Two ID associations match on key identity; any other object matches only when it is the key.
    if (const auto* pair = dynamic_cast<const KvCollectableIDAssociation*>(other))
        return pair->key() == key();
    return key() == other;
}
