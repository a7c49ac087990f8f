#include "kv/KvIdentitySet.h"

#include "kv/KvFactory.h"

KV_REGISTER_CLASS(KvIdentitySet);

bool KvIdentitySet::matches(const KvCollectable* element, const KvCollectable* item) const {
    return element == item;
}

uint32_t KvIdentitySet::hashOf(const KvCollectable* item) const { return KvIdentityHashCode(item); }

uint32_t KvIdentitySet::bucketAmong(const KvCollectable* element, uint32_t, uint32_t n) const {
    return static_cast<uint32_t>(KvIdentityHash(element) % n);
}
