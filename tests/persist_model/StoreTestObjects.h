// Small persistent classes for the tests of the on-disk store, registered with the factory
// so that the store can read them back.
#pragma once

#include "persist/MPersistentComposite.h"
#include "persist/MPersistentObject.h"

#include <cstdint>

class MFieldReader;
class MFieldWriter;

// A leaf with one 32-bit value of its own.
class StoreLeaf : public MPersistentObject {
public:
    static constexpr KvClassId kClassId = 0x7E01;
    static constexpr char kClassName[] = "StoreLeaf";
    static constexpr uint32_t kVersion = 1;

    StoreLeaf() = default;
    explicit StoreLeaf(uint32_t key, int32_t value = 0) : MPersistentObject(key), value(value) {}

    StoreLeaf* createSameKind() const override { return new StoreLeaf; }
    StoreLeaf* duplicate() const override { return new StoreLeaf(*this); }
    KvClassId classId() const override { return kClassId; }
    uint32_t storedByteCount() const override;
    void readFieldsFromStream(KvVirtualInputStream& stream) override { Restore(stream); }
    void readFieldsFromFile(KvBinaryFile& file) override { Restore(file); }
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override { Save(stream); }
    void writeFieldsToFile(KvBinaryFile& file) const override { Save(file); }

    int32_t value = 0;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};

// A composite class of its own, so that a taken-back composite shows its class was kept.
class StoreGroup : public MPersistentComposite {
public:
    static constexpr KvClassId kClassId = 0x7E02;
    static constexpr char kClassName[] = "StoreGroup";

    using MPersistentComposite::MPersistentComposite;
    StoreGroup* createSameKind() const override { return new StoreGroup; }
    StoreGroup* duplicate() const override { return new StoreGroup(*this); }
    KvClassId classId() const override { return kClassId; }
};
