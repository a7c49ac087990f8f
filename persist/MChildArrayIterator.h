// The child iterator of composites: walks the counted references of a composite's child
// array. It holds no reference on the composite, which must outlive it.
#pragma once

#include "persist/MChildIterator.h"

#include <cstdint>

class GCountedPtrVector;
class MPersistentObject;

class MChildArrayIterator : public MChildIterator {
public:
    MChildArrayIterator(MPersistentObject* composite, GCountedPtrVector& children);
    // Over the same children, at the same position; each moves on its own from there, so an
    // iterator can be handed on by value.
    MChildArrayIterator(const MChildArrayIterator& other) = default;

    // The child at the position; raises the index error before the first child.
    MPersistentObject* Current() override;
    // On a valid position, object takes the place of the child there (the old child is
    // released). On an empty array it is appended. An iterator before the first child of a
    // non-empty array raises the index error and changes nothing. The array takes the
    // object in every case: an object it does not keep is released.
    void ReplaceCurrent(MPersistentObject* object) override;
    bool Advance() override;
    void Rewind() override;

    MPersistentObject* Composite() const { return composite_; }

private:
    MPersistentObject* composite_;
    GCountedPtrVector& children_;
    int32_t position_ = -1;
};
