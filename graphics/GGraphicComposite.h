// A graphic made of other graphics, in order: the base of the path graphic. The children are
// held by counted references in a member composite, so a copy lists the same child objects.
// A pipeline element never dispatches the composite itself (its Apply visits nothing); it
// reaches the children through the child iterator.
//
// Stored form after the graphic's part: version word 1, then the child composite as one
// object graph (its version word, the count and each child as an object graph).
#pragma once

#include "graphics/GGraphic.h"
#include "persist/MPersistentComposite.h"

#include <cstdint>

class GGraphicComposite : public GGraphic {
    M_CLASS(GGraphicComposite, GGraphic, 607, Trusted);
    M_STORED_FORM(GGraphicComposite);

public:
    static constexpr uint32_t kVersion = 1;

    // No bundle, key 0, no children.
    GGraphicComposite();
    // Takes a reference on the bundle (null: none).
    GGraphicComposite(GGraphicBundle* bundle, uint32_t key);
    // The graphic's copy (the body shared); the children shared, none copied.
    GGraphicComposite(const GGraphicComposite& other);

    // Releases every child, then the body.
    ~GGraphicComposite() override;
    // The same class, the command's test (keys and bodies) and child composites that do not
    // differ.
    bool IsSameContents(const MPersistentObject* other) const override;

    // A graphic (IsClassId 602) is appended, or put first; anything else is released, and so
    // deleted unless others hold it. Null and the composite itself are ignored.
    void AddChild(MPersistentObject* object) override;
    void AddFirstChild(MPersistentObject* object) override;
    // The child operations, forwarded to the child composite.
    MPersistentObject* RemoveChild(const MPersistentObject* object) override;
    MPersistentObject* RemoveChildByKey(uint32_t key) override;
    MPersistentObject* RemoveChildByClassId(KvClassId id) override;
    bool ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) override;
    bool ReplaceChildByClassId(KvClassId id, const MPersistentObject* replacement) override;
    bool ReplaceChild(const MPersistentObject* object,
                      const MPersistentObject* replacement) override;
    bool ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) override;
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
    // The child composite.
    MPersistentObject* AsComposite() override;
    uint32_t ChildCount() const override;
    uint32_t TreeSize() const override;
    // A new iterator over the children, standing before the first; the caller deletes it.
    MChildIterator* NewChildIterator() override;

    // Every child's, in order.
    void OwnBorrowedData() override;
    // Nothing: answers 0.
    WORD Apply(GCommandVisitor* visitor) override;

    // The child at index (the index error and null when there is none).
    MPersistentObject* MemberAt(uint32_t index) const { return members_.ChildAt(index); }
    // A new iterator over the children that every kind of composite answers, the path too;
    // the caller deletes it.
    MChildIterator* NewMemberIterator() { return members_.NewChildIterator(); }

protected:
    // Restores this part; true when its version word (and the graphic's) was 1.
    bool RestoreComposite(MFieldReader& in);

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the children by those read; objects among them that are
    // no graphics are let go of.
    void Restore(MFieldReader in);

    MPersistentComposite members_;
};
