// The ordered container of attributes on which settings are built: enumerations, the
// settings state and the settings sub-composites derive from it, and since it is itself an
// attribute, composites nest. Children are held through counted references, so one child
// can sit in several composites and copies share children. Settings are found in it by key,
// depth first in pre-order, and applying it to a pipeline element hands on only the
// children that changed.
//
// Stored form after the flagged object's part: version word 1, the child count, then each
// child with its class identity.
#pragma once

#include "persist/MChildVectorComposite.h"
#include "persist/MFlaggedObject.h"

#include <cstdint>

class GAttributeComposite : public MChildVectorComposite<MFlaggedObject> {
    M_CLASS(GAttributeComposite, MFlaggedObject, 757, Data);
    M_STORED_FORM(GAttributeComposite);

public:
    static constexpr uint32_t kVersion = 1;
    // The room a new composite has for children.
    static constexpr uint32_t kInitialCapacity = 10;

    // Key 0, flag 1, no children.
    GAttributeComposite();
    explicit GAttributeComposite(uint32_t key);
    // The source's key, serial number, flag, capacity and children (shared, not copied).
    GAttributeComposite(const GAttributeComposite& other) = default;
    GAttributeComposite& operator=(const GAttributeComposite& other) = default;

    // Releases every child.
    ~GAttributeComposite() override;

    using MPersistentObject::AddChild;
    // Appends an attribute (IsClassId 753). Anything else is refused: the reference the
    // composite would have taken is released, which deletes an object nobody else holds.
    void AddChild(MPersistentObject* object) override;
    // At this level the test is identity; a leaf below answers itself when its contents
    // match.
    MPersistentObject* FindEqual(const MPersistentObject* other) override;
    // Replacements keep the composites' depth-first order, the order FindByKey looks in: a
    // setting is read where it is first found and must be written there too, even when the
    // same key stands again later as a direct child (585 does, inside 364 and beside it).

    // The merge. A composite of the same ClassIdOf and key hands a duplicate of each of its
    // children to AddChild, in order; any other object hands a duplicate of itself. Null is
    // ignored. Answers 1 when something was handed on, else 0.
    int32_t AssignIfChanged(const MFlaggedObject* other) override;
    // Applies every child whose changed flag is set, in order, and then clears the
    // composite's own flag. Answers the last non-zero answer of a child, else 0.
    WORD Apply(GAttributeVisitor* visitor) override;

    // The object base's deep copy: a new composite with the key (a new serial number) and a
    // copy of each child added in order. A plain attribute composite takes its children
    // straight from its array, with room for all of them taken at once; a class below it
    // that adds by rules of its own has the object base's walk.
    MPersistentObject* CloneTree() const override;

    // Flag 1 (or 0) on every direct child and on the composite.
    virtual void MarkAllChanged();
    virtual void MarkAllUnchanged();

protected:
    // Appends the child (last) without touching its count; first, the ordinary way.
    void AddTaken(GCountedPtr&& held, bool first) override;
    // Selections are attribute composites, whatever the class of the composite selected from.
    MPersistentObject* NewSelection() const override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    // Sets the flag of every direct child that has one, and the composite's own.
    void MarkAll(int32_t flag);
    // Appends the attribute held; anything else is released.
    void AppendAttribute(GCountedPtr held);
};
