// A set by object address: an element matches only the very same object, so two distinct
// objects that are equals are two entries.
#pragma once

#include "kv/KvSet.h"

class KvIdentitySet : public KvSet {
public:
    static constexpr KvClassId kClassId = 0x8025;
    static constexpr char kClassName[] = "KvIdentitySet";

    explicit KvIdentitySet(uint32_t n = kDefaultBuckets) : KvSet(n) {}

    KvCollectable* createSameKind() const override;
    KvCollectable* duplicate() const override;
    KvClassId classId() const override;

protected:
    bool matches(const KvCollectable* element, const KvCollectable* item) const override;
    // The identity hash of the whole address, already taken modulo the bucket count (the
    // 64-bit hash would lose its upper half as a 32-bit code).
    uint32_t hashOf(const KvCollectable* item) const override;
};
