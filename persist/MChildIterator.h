// Iterators over the direct children of a persistent object. An iterator starts before the
// first child, so the first Advance moves to child 0.
#pragma once

#include <memory>
#include <vector>

class MPersistentObject;

class MChildIterator {
public:
    MChildIterator() = default;
    MChildIterator& operator=(const MChildIterator&) = delete;
    virtual ~MChildIterator();

    // The child at the position; the iterator keeps no reference on it.
    virtual MPersistentObject* Current() = 0;
    // Puts object in place of the child at the position; the iterated object takes it.
    virtual void ReplaceCurrent(MPersistentObject* object) = 0;
    // Moves on: true while a child is there; else false, and back before the first child.
    virtual bool Advance() = 0;
    // Back before the first child.
    virtual void Rewind() = 0;

protected:
    // Only a concrete iterator copies itself, so that no copy is sliced.
    MChildIterator(const MChildIterator&) = default;
};

// The iterator of an object without children.
class MEmptyChildIterator : public MChildIterator {
public:
    MPersistentObject* Current() override;
    // Nothing: the object given stays the caller's.
    void ReplaceCurrent(MPersistentObject* object) override;
    bool Advance() override;
    void Rewind() override;
};

// Calls visit(child) with a reference to every direct child of object, in order; nothing for
// null or a leaf. (A template on the object's class so that this header needs only the
// iterator: the object's class is complete where it is called.)
template <class Object, class Visit>
void ForEachChild(Object* object, Visit visit) {
    if (!object)
        return;
    const std::unique_ptr<MChildIterator> children(object->NewChildIterator());
    while (children && children->Advance())
        if (MPersistentObject* child = children->Current())
            visit(*child);
}

// The direct children of object in order; none for null or a leaf.
template <class Object>
std::vector<MPersistentObject*> ChildrenOf(Object* object) {
    std::vector<MPersistentObject*> children;
    ForEachChild(object, [&](MPersistentObject& child) { children.push_back(&child); });
    return children;
}
