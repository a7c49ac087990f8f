// Small persistent classes for the tests of the object framework, registered with the
// factory so that restores can make them, and counting their live instances so that tests
// see what was deleted.
#pragma once

#include "persist/MFlaggedObject.h"
#include "persist/MPersistentObject.h"
#include "tests/support/ValueLeafBase.h"

#include <cstdint>

// Counts the live instances of the test classes.
struct LiveCount {
    LiveCount() { ++live; }
    LiveCount(const LiveCount&) { ++live; }
    LiveCount& operator=(const LiveCount&) = default;
    ~LiveCount() { --live; }
    static inline int live = 0;
};

// The object base with nothing of its own.
class TestBare : public MPersistentObject {
public:
    static constexpr KvClassId kClassId = 0x7F00;
    static constexpr char kClassName[] = "TestBare";

    using MPersistentObject::MPersistentObject;
    TestBare* createSameKind() const override { return new TestBare; }
    TestBare* duplicate() const override { return new TestBare(*this); }
    KvClassId classId() const override { return kClassId; }
};

// A leaf with one 32-bit value of its own, which IsSameContents compares.
class TestLeaf : public ValueLeafBase {
public:
    static constexpr KvClassId kClassId = 0x7F01;
    static constexpr char kClassName[] = "TestLeaf";

    using ValueLeafBase::ValueLeafBase;

    TestLeaf* createSameKind() const override { return new TestLeaf; }
    TestLeaf* duplicate() const override { return new TestLeaf(*this); }
    KvClassId classId() const override { return kClassId; }
    bool IsClassId(KvClassId id) const override {
        return id == kClassId || MPersistentObject::IsClassId(id);
    }
    bool IsSameContents(const MPersistentObject* other) const override;

private:
    LiveCount counted_;
};

// An attribute-like leaf: the flagged object with nothing of its own.
class TestFlagged : public MFlaggedObject {
public:
    static constexpr KvClassId kClassId = 0x7F02;
    static constexpr char kClassName[] = "TestFlagged";

    using MFlaggedObject::MFlaggedObject;
    TestFlagged* createSameKind() const override { return new TestFlagged; }
    TestFlagged* duplicate() const override { return new TestFlagged(*this); }
    KvClassId classId() const override { return kClassId; }
    bool IsClassId(KvClassId id) const override {
        return id == kClassId || MFlaggedObject::IsClassId(id);
    }
    WORD Apply(GAttributeVisitor*) override { return 7; }
};
