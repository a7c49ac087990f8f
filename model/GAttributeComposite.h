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

#include "persist/GCountedPtrVector.h"
#include "persist/MFlaggedObject.h"
#include "persist/MPersistentComposite.h"

#include <cstdint>

class GAttributeComposite : public MFlaggedObject {
public:
    static constexpr KvClassId kClassId = 757;
    static constexpr char kClassName[] = "GAttributeComposite";
    static constexpr uint32_t kVersion = 1;
    // The room a new composite has for children.
    static constexpr uint32_t kInitialCapacity = 10;

    // Key 0, flag 1, no children.
    GAttributeComposite();
    explicit GAttributeComposite(uint32_t key);
    // The source's key, serial number, flag, capacity and children (shared, not copied).
    GAttributeComposite(const GAttributeComposite& other) = default;
    GAttributeComposite& operator=(const GAttributeComposite& other) = default;

    GAttributeComposite* createSameKind() const override;
    // Shares the children.
    GAttributeComposite* duplicate() const override;
    KvClassId classId() const override;
    // Releases every child.
    ~GAttributeComposite() override;
    uint32_t storedByteCount() const override;
    void readFieldsFromStream(KvVirtualInputStream& stream) override;
    void readFieldsFromFile(KvBinaryFile& file) override;
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;

    // 757, 753 and 751.
    bool IsClassId(KvClassId id) const override;
    // The same class, equal keys and, index by index, children that do not differ; the
    // changed flags take no part.
    bool IsSameContents(const MPersistentObject* other) const override;
    // Appends an attribute (IsClassId 753). Anything else is refused: the reference the
    // composite would have taken is released, which deletes an object nobody else holds.
    void AddChild(MPersistentObject* object) override;
    // Removals hand the child to the caller, or a copy while others still hold it.
    MPersistentObject* RemoveChild(const MPersistentObject* object) override;
    MPersistentObject* RemoveChildByKey(uint32_t key) override;
    MPersistentObject* RemoveChildByClassId(KvClassId id) override;
    // Replacements keep a CloneTree of the replacement, which stays the caller's.
    bool ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) override;
    bool ReplaceChildByClassId(KvClassId id, const MPersistentObject* replacement) override;
    bool ReplaceChild(const MPersistentObject* object,
                      const MPersistentObject* replacement) override;
    bool ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) override;
    // Releases every child; the capacity becomes 64.
    void RemoveAllChildren() override;
    // The first match in pre-order among the descendants, never the composite itself.
    MPersistentObject* FindByKey(uint32_t key) override;
    MPersistentObject* FindByClassId(KvClassId id) override;
    MPersistentObject* FindEqual(const MPersistentObject* other) override;
    MPersistentObject* FindKindOf(KvClassId id) override;
    MPersistentObject* CollectByClassId(KvClassId id, MPersistentObject* into) override;
    MPersistentObject* CollectByKey(uint32_t key, MPersistentObject* into) override;
    // A new GAttributeComposite holding the matches (shared with this tree), or null when
    // nothing matched; the caller deletes it.
    MPersistentObject* SelectByKey(uint32_t key) override;
    MPersistentObject* SelectByClassId(KvClassId id) override;
    MPersistentObject* CollectKindOf(KvClassId id, MPersistentObject* into) override;
    MPersistentObject* SelectKindOf(KvClassId id) override;
    MPersistentObject* AsComposite() override;
    uint32_t ChildCount() const override;
    uint32_t TreeSize() const override;
    // A new MChildArrayIterator over the children; the caller deletes it.
    MChildIterator* NewChildIterator() override;

    // The merge. A composite of the same ClassIdOf and key hands a duplicate of each of its
    // children to AddChild, in order; any other object hands a duplicate of itself. Null is
    // ignored. Answers 1 when something was handed on, else 0.
    int32_t AssignIfChanged(const MFlaggedObject* other) override;
    // Applies every child whose changed flag is set, in order, and then clears the
    // composite's own flag. Answers the last non-zero answer of a child, else 0.
    WORD Apply(GAttributeVisitor* visitor) override;

    // Flag 1 (or 0) on every direct child and on the composite.
    virtual void MarkAllChanged();
    virtual void MarkAllUnchanged();
    // Calls function(entry, argument) for each child entry in order.
    virtual void ForEach(MChildFunction function, void* argument);
    // The child of the first entry for which function(entry, argument) is non-zero; null
    // when there is none.
    virtual MPersistentObject* FindFirst(MChildFunction function, void* argument);

    uint32_t Capacity() const { return children_.Capacity(); }
    // The child at index (the index error and null when there is none).
    MPersistentObject* ChildAt(uint32_t index) const;

protected:
    GCountedPtrVector& Children() { return children_; }
    const GCountedPtrVector& Children() const { return children_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    // Sets the flag of every direct child that has one, and the composite's own.
    void MarkAll(int32_t flag);

    GCountedPtrVector children_;
};
