#include "kv/KvIdentitySet.h"

#include "kv/KvFactory.h"

KV_REGISTER_CLASS(KvIdentitySet);

bool KvIdentitySet::matches(const KvCollectable* element, const KvCollectable* item) const {
    return element == item;
}

uint32_t KvIdentitySet::hashOf(const KvCollectable* item) const {
    return static_cast<uint32_t>(KvIdentityHash(item) % buckets());
}
