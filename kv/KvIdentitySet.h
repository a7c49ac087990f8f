// A set by object address: an element matches only the very same object, so two distinct
// objects that are equals are two entries.
#pragma once

#include "kv/KvClassTraits.h"
#include "kv/KvSet.h"

class KvIdentitySet : public KvSet {
    KV_CLASS(KvIdentitySet, 0x8025, Trusted);

public:
    explicit KvIdentitySet(uint32_t n = kDefaultBuckets) : KvSet(n, Matching::kByAddress) {}
};
