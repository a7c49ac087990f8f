// The ordered container of persistent objects on which the settings model is built. It holds
// its children through counted references, so one child can sit in several composites and
// copies share children; it answers the child interface by walking its children depth first
// in pre-order (never testing itself), and saves and restores its children as object graphs.
//
// Stored form after the object base's part: version word 1, the child count, then each
// child with its class identity.
#pragma once

#include "persist/GCountedPtrVector.h"
#include "persist/MPersistentObject.h"

#include <cstdint>

class MPersistentComposite : public MPersistentObject {
public:
    static constexpr KvClassId kClassId = 752;
    static constexpr char kClassName[] = "MPersistentComposite";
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

    MPersistentComposite* createSameKind() const override;
    // Shares the children.
    MPersistentComposite* duplicate() const override;
    KvClassId classId() const override;
    // Releases every child.
    ~MPersistentComposite() override;
    uint32_t storedByteCount() const override;
    void readFieldsFromStream(KvVirtualInputStream& stream) override;
    void readFieldsFromFile(KvBinaryFile& file) override;
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;
    // 752 and 751.
    bool IsClassId(KvClassId id) const override;
    // The same class, equal keys and, index by index, children that do not differ.
    bool IsSameContents(const MPersistentObject* other) const override;
    // Appends a counted reference; null is ignored, and a child beyond kMaxChildren (or one
    // there is no room for) is released, which deletes an object nobody else holds.
    void AddChild(MPersistentObject* object) override;
    // Puts the child first; null is ignored.
    void AddFirstChild(MPersistentObject* object) override;
    MPersistentObject* RemoveChild(const MPersistentObject* object) override;
    MPersistentObject* RemoveChildByKey(uint32_t key) override;
    MPersistentObject* RemoveChildByClassId(KvClassId id) override;
    bool ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) override;
    bool ReplaceChildByClassId(KvClassId id, const MPersistentObject* replacement) override;
    bool ReplaceChild(const MPersistentObject* object,
                      const MPersistentObject* replacement) override;
    bool ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) override;
    // Releases every child; the capacity becomes 64.
    void RemoveAllChildren() override;
    MPersistentObject* FindByKey(uint32_t key) override;
    MPersistentObject* FindByClassId(KvClassId id) override;
    MPersistentObject* FindEqual(const MPersistentObject* other) override;
    MPersistentObject* FindKindOf(KvClassId id) override;
    MPersistentObject* CollectByClassId(KvClassId id, MPersistentObject* into) override;
    MPersistentObject* CollectByKey(uint32_t key, MPersistentObject* into) override;
    MPersistentObject* SelectByKey(uint32_t key) override;
    MPersistentObject* SelectByClassId(KvClassId id) override;
    MPersistentObject* CollectKindOf(KvClassId id, MPersistentObject* into) override;
    MPersistentObject* SelectKindOf(KvClassId id) override;
    MPersistentObject* AsComposite() override;
    uint32_t ChildCount() const override;
    uint32_t TreeSize() const override;
    // A new MChildArrayIterator over the children; the caller deletes it.
    MChildIterator* NewChildIterator() override;

    // Calls function(entry, argument) for each child entry in order.
    virtual void ForEach(MChildFunction function, void* argument);
    // The child of the first entry for which function(entry, argument) is non-zero; null
    // when there is none.
    virtual MPersistentObject* FindFirst(MChildFunction function, void* argument);

    uint32_t Capacity() const { return children_.Capacity(); }
    // The child at index (the index error and null when there is none).
    MPersistentObject* ChildAt(uint32_t index) const;
    // Releases every child that is not of class id or derived from it (IsClassId), keeping
    // the order of the others: for composites that hold only one kind, whatever a restore
    // read.
    void KeepOnlyKindOf(KvClassId id);

protected:
    GCountedPtrVector& Children() { return children_; }
    const GCountedPtrVector& Children() const { return children_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    GCountedPtrVector children_;
};
