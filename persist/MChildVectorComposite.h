// The child interface of the in-memory composites, once: a composite over Base (the object
// base, or the attribute for the attribute composites) that holds its children in a
// GCountedPtrVector and answers the removals, replacements, look-ups, collections,
// selections and the structure by walking them depth first in pre-order, never testing
// itself. What differs stays with each composite: its traits, its stored form, AddChild,
// FindEqual (contents or identity) and the class of the composite a selection makes
// (NewSelection).
#pragma once

#include "persist/GCountedPtrVector.h"
#include "persist/MChildArrayIterator.h"
#include "persist/MPersistentObject.h"

#include <cstdint>
#include <functional>

template <class Base>
class MChildVectorComposite : public Base {
public:
    // The same class, the base's comparison and, index by index, children that do not
    // differ.
    bool IsSameContents(const MPersistentObject* other) const override {
        if (other == this)
            return true;
        if (!other || this->classId() != other->classId() || !Base::IsSameContents(other))
            return false;
        const auto* composite = dynamic_cast<const MChildVectorComposite*>(other);
        return composite && children_.SameChildren(composite->children_);
    }

    // Removals hand the child to the caller, or a copy while others still hold it.
    MPersistentObject* RemoveChild(const MPersistentObject* object) override {
        return children_.RemoveChild(object);
    }
    MPersistentObject* RemoveChildByKey(uint32_t key) override {
        return children_.RemoveChildByKey(key);
    }
    MPersistentObject* RemoveChildByClassId(KvClassId id) override {
        return children_.RemoveChildByClassId(id);
    }
    // Replacements keep a CloneTree of the replacement, which stays the caller's; each goes
    // through Replacing.
    bool ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) override {
        return Replacing([&] { return children_.ReplaceChildByKey(key, replacement); });
    }
    bool ReplaceChildByClassId(KvClassId id, const MPersistentObject* replacement) override {
        return Replacing([&] { return children_.ReplaceChildByClassId(id, replacement); });
    }
    bool ReplaceChild(const MPersistentObject* object,
                      const MPersistentObject* replacement) override {
        return Replacing([&] { return children_.ReplaceChild(object, replacement); });
    }
    bool ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) override {
        return Replacing([&] { return children_.ReplaceChildKindOf(id, replacement); });
    }
    // Releases every child; the capacity becomes 64.
    void RemoveAllChildren() override { children_.Clear(GCountedPtrVector::kEmptiedCapacity); }

    // The first match in pre-order among the descendants, never the composite itself.
    MPersistentObject* FindByKey(uint32_t key) override { return children_.FindByKey(key); }
    MPersistentObject* FindByClassId(KvClassId id) override { return children_.FindByClassId(id); }
    MPersistentObject* FindKindOf(KvClassId id) override { return children_.FindKindOf(id); }
    MPersistentObject* CollectByClassId(KvClassId id, MPersistentObject* into) override {
        return children_.CollectByClassId(id, into);
    }
    MPersistentObject* CollectByKey(uint32_t key, MPersistentObject* into) override {
        return children_.CollectByKey(key, into);
    }
    MPersistentObject* CollectKindOf(KvClassId id, MPersistentObject* into) override {
        return children_.CollectKindOf(id, into);
    }
    // A new composite of NewSelection's class holding the matches (shared with this tree),
    // or null when nothing matched; the caller deletes it.
    MPersistentObject* SelectByKey(uint32_t key) override {
        return children_.SelectByKey(key, NewSelection());
    }
    MPersistentObject* SelectByClassId(KvClassId id) override {
        return children_.SelectByClassId(id, NewSelection());
    }
    MPersistentObject* SelectKindOf(KvClassId id) override {
        return children_.SelectKindOf(id, NewSelection());
    }

    MPersistentObject* AsComposite() override { return this; }
    uint32_t ChildCount() const override { return children_.Count(); }
    uint32_t TreeSize() const override { return children_.TreeSize(); }
    // A new MChildArrayIterator over the children; the caller deletes it.
    MChildIterator* NewChildIterator() override { return new MChildArrayIterator(this, children_); }

    // Calls function(entry, argument) for each child entry in order.
    virtual void ForEach(MChildFunction function, void* argument) {
        children_.ForEach(function, argument);
    }
    // The child of the first entry for which function(entry, argument) is non-zero; null
    // when there is none.
    virtual MPersistentObject* FindFirst(MChildFunction function, void* argument) {
        return children_.FindFirst(function, argument);
    }

    uint32_t Capacity() const { return children_.Capacity(); }
    // Takes memory at once for n children coming; the capacity becomes what n additions
    // would make it, and the children stay as they are. Only a saving: without it the
    // children still come, one growth at a time.
    void ReserveChildren(uint32_t n) { (void)children_.ReserveEntries(n); }
    // The child at index (the index error and null when there is none).
    MPersistentObject* ChildAt(uint32_t index) const { return children_.ChildAt(index); }

protected:
    // No key, room for capacity children.
    explicit MChildVectorComposite(uint32_t capacity) : children_(capacity) {}
    MChildVectorComposite(uint32_t key, uint32_t capacity) : Base(key), children_(capacity) {}
    // The source's base part, capacity and children (shared, not copied).
    MChildVectorComposite(const MChildVectorComposite& other) = default;
    MChildVectorComposite& operator=(const MChildVectorComposite& other) = default;

    // The empty composite a selection fills.
    virtual MPersistentObject* NewSelection() const = 0;
    // Runs one replacement and answers what it answers; a composite that keeps state about
    // its children (a selection) keeps it up to date here.
    virtual bool Replacing(const std::function<bool()>& replace) { return replace(); }

    GCountedPtrVector& Children() { return children_; }
    const GCountedPtrVector& Children() const { return children_; }

private:
    GCountedPtrVector children_;
};
