// Small persistent classes for the tests of the object framework, registered with the
// factory so that restores can make them, and counting their live instances so that tests
// see what was deleted.
#pragma once

#include "persist/MFlaggedObject.h"
#include "persist/MPersistentObject.h"
#include "tests/support/LiveCount.h"
#include "tests/support/ValueLeafBase.h"

#include <cstdint>

// The object base with nothing of its own.
class TestBare : public MPersistentObject {
    KV_CLASS(TestBare, 0x7F00, Trusted);

public:
    using MPersistentObject::MPersistentObject;
};

// A leaf with one 32-bit value of its own, which IsSameContents compares.
class TestLeaf : public ValueLeafBase {
    M_CLASS(TestLeaf, ValueLeafBase, 0x7F01, Trusted);

public:
    using ValueLeafBase::ValueLeafBase;
    bool IsSameContents(const MPersistentObject* other) const override;

private:
    LiveCount counted_;
};

// An attribute-like leaf: the flagged object with nothing of its own.
class TestFlagged : public MFlaggedObject {
    M_CLASS(TestFlagged, MFlaggedObject, 0x7F02, Trusted);

public:
    using MFlaggedObject::MFlaggedObject;
    WORD Apply(GAttributeVisitor*) override { return 7; }
};
