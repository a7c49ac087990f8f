// The ordered container of persistent objects on which the settings model is built. It holds
// its children through counted references, so one child can sit in several composites and
// copies share children; it answers the child interface by walking its children depth first
// in pre-order (never testing itself; persist/MChildVectorComposite.h), and saves and
// restores its children as object graphs.
//
// Stored form after the object base's part: version word 1, the child count, then each
// child with its class identity.
#pragma once

#include "persist/MChildVectorComposite.h"

#include <cstdint>

class MPersistentComposite : public MChildVectorComposite<MPersistentObject> {
    M_CLASS(MPersistentComposite, MPersistentObject, 752, Data);
    M_STORED_FORM(MPersistentComposite);

public:
    static constexpr uint32_t kVersion = 1;
    // The room a new composite has for children.
    static constexpr uint32_t kInitialCapacity = 10;
    // AddChild refuses children from this count on: the largest count whose grown array
    // size still fits in 32 bits.
    static constexpr uint32_t kMaxChildren = 536870847;

    MPersistentComposite();
    explicit MPersistentComposite(uint32_t key);
    // The source's key, serial number, capacity and children (shared, not copied).
    MPersistentComposite(const MPersistentComposite& other);
    // Nothing when other is this composite or does not differ from it; otherwise its key,
    // serial number, capacity and children (shared).
    MPersistentComposite& operator=(const MPersistentComposite& other);

    // Releases every child.
    ~MPersistentComposite() override;
    using MPersistentObject::AddChild;
    using MPersistentObject::AddFirstChild;
    // Appends a counted reference; null is ignored, and a child beyond kMaxChildren (or one
    // there is no room for) is released, which deletes an object nobody else holds.
    void AddChild(MPersistentObject* object) override;
    // Puts the child first; null is ignored.
    void AddFirstChild(MPersistentObject* object) override;
    // The first descendant in pre-order whose contents match.
    MPersistentObject* FindEqual(const MPersistentObject* other) override;
    // Releases every child that is not of class id or derived from it (IsClassId), keeping
    // the order of the others: for composites that hold only one kind, whatever a restore
    // read.
    void KeepOnlyKindOf(KvClassId id);

protected:
    MPersistentObject* NewSelection() const override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};
