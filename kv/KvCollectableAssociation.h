// A key and a value, neither owned. Stored in a hash collection or a B-tree, an
// association is found by its key: looking up the key object matches the association.
#pragma once

#include "kv/KvClassTraits.h"
#include "kv/KvCollectable.h"

class KvCollectableAssociation : public KvCollectable {
    KV_CLASS(KvCollectableAssociation, 0x8008, Trusted);

public:
    // Both null.
    KvCollectableAssociation() : key_(nullptr), value_(nullptr) {}
    KvCollectableAssociation(KvCollectable* key, KvCollectable* value) : key_(key), value_(value) {}

    // The graph sizes of key and value.
    uint32_t storedByteCount() const override;
    // As the key compares with other, from this side: -(other.compareWith(key)).
    int compareWith(const KvCollectable* other) const override;
    uint32_t hashCode() const override;
    // Whether other equals the key.
    bool equals(const KvCollectable* other) const override;
    // The key, then the value, each as an object graph (either may be null).
    void readFieldsFromStream(KvVirtualInputStream& stream) override;
    void readFieldsFromFile(KvBinaryFile& file) override;
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;

    KvCollectable* key() const { return key_; }
    KvCollectable* value() const { return value_; }
    // Stores v and answers the previous value.
    KvCollectable* setValue(KvCollectable* v);

private:
    template <class Source>
    void readPair(Source& source);

    KvCollectable* key_;
    KvCollectable* value_;
};

// An association whose key is compared by address.
class KvCollectableIDAssociation : public KvCollectableAssociation {
    KV_CLASS(KvCollectableIDAssociation, 0x805f, Trusted);

public:
    KvCollectableIDAssociation() = default;
    KvCollectableIDAssociation(KvCollectable* key, KvCollectable* value)
        : KvCollectableAssociation(key, value) {}

    // By the key's address against other's address.
    int compareWith(const KvCollectable* other) const override;
    // The identity hash of the key's address.
    uint32_t hashCode() const override;
    // Another ID association: the same key object; anything else: other is the key.
    bool equals(const KvCollectable* other) const override;
};
