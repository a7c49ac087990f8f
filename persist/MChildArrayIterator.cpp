/*
 * A signed index into the composite's child array stays at -1 before the first child.
 * ReplaceCurrent takes out the entry at that index and inserts the replacement at the same index.
 */
#include "persist/MChildArrayIterator.h"

#include "persist/GCountedPtrVector.h"

MChildArrayIterator::MChildArrayIterator(MPersistentObject* composite, GCountedPtrVector& children)
    : composite_(composite), children_(children) {}

MPersistentObject* MChildArrayIterator::Current() {
    // At -1 the cast gives the largest index, which lies beyond any count.
    const GCountedPtr* entry = children_.At(static_cast<uint32_t>(position_));
    return entry ? entry->Get() : nullptr;
}

void MChildArrayIterator::ReplaceCurrent(MPersistentObject* object) {
    const GCountedPtr held(object);
    const auto position = static_cast<uint32_t>(position_);
    if (position_ >= 0 && position < children_.Count())
        children_.TakeEntryAt(position);
    // A replacement the array has no room for is released, as the child interface releases
    // every child it does not keep.
    if (children_.Count() == 0) {
        (void)children_.Append(held);
        return;
    }
    // Example: replacing child 2 of 3 leaves 2 entries, CheckIndex(1) passes, and Insert(2) puts
    // the replacement at the end. At -1 the wrapped index fails the check.
    if (position_ != 0 && !children_.CheckIndex(position - 1))
        return;
    (void)children_.Insert(position, held);
}

bool MChildArrayIterator::Advance() {
    ++position_;
    if (static_cast<uint32_t>(position_) < children_.Count())
        return true;
    position_ = -1;
    return false;
}

void MChildArrayIterator::Rewind() { position_ = -1; }
