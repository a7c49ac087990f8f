// Small persistent classes for the tests of the on-disk store, registered with the factory
// so that the store can read them back.
#pragma once

#include "persist/MPersistentComposite.h"
#include "persist/MPersistentObject.h"
#include "tests/support/ValueLeafBase.h"

#include <cstdint>

// A leaf with one 32-bit value of its own.
class StoreLeaf : public ValueLeafBase {
    KV_CLASS(StoreLeaf, 0x7E01, Trusted);

public:
    using ValueLeafBase::ValueLeafBase;
};

// A composite class of its own, so that a taken-back composite shows its class was kept.
class StoreGroup : public MPersistentComposite {
    KV_CLASS(StoreGroup, 0x7E02, Trusted);

public:
    using MPersistentComposite::MPersistentComposite;
};
