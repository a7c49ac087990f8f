// Small persistent classes for the tests of the on-disk store, registered with the factory
// so that the store can read them back.
#pragma once

#include "persist/MPersistentComposite.h"
#include "persist/MPersistentObject.h"
#include "tests/support/ValueLeafBase.h"

#include <cstdint>

// A leaf with one 32-bit value of its own.
class StoreLeaf : public ValueLeafBase {
public:
    static constexpr KvClassId kClassId = 0x7E01;
    static constexpr char kClassName[] = "StoreLeaf";

    using ValueLeafBase::ValueLeafBase;

    StoreLeaf* createSameKind() const override { return new StoreLeaf; }
    StoreLeaf* duplicate() const override { return new StoreLeaf(*this); }
    KvClassId classId() const override { return kClassId; }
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
