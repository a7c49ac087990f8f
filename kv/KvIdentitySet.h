// A set by object address: an element matches only the very same object, so two distinct
// objects that are equals are two entries.
#pragma once

#include "kv/KvClassTraits.h"
#include "kv/KvSet.h"

class KvIdentitySet : public KvSet {
    KV_CLASS(KvIdentitySet, 0x8025, Trusted);

public:
    explicit KvIdentitySet(uint32_t n = kDefaultBuckets) : KvSet(n) {}

protected:
    bool matches(const KvCollectable* element, const KvCollectable* item) const override;
    // The identity hash code; the bucket comes from the identity hash of the whole address
    // (the 64-bit hash would lose its upper half as a 32-bit code).
    uint32_t hashOf(const KvCollectable* item) const override;
    uint32_t bucketAmong(const KvCollectable* element, uint32_t hash, uint32_t n) const override;
};
