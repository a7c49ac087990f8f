#include "persist/MChildArrayIterator.h"

#include "persist/GCountedPtrVector.h"

MChildArrayIterator::MChildArrayIterator(MPersistentObject* composite, GCountedPtrVector& children)
    : composite_(composite), children_(children) {}

MPersistentObject* MChildArrayIterator::Current() {
    const GCountedPtr* entry = children_.At(static_cast<uint32_t>(position_));
    return entry ? entry->Get() : nullptr;
}

void MChildArrayIterator::ReplaceCurrent(MPersistentObject* object) {
    const GCountedPtr held(object);
    const auto position = static_cast<uint32_t>(position_);
    if (position_ >= 0 && position < children_.Count())
        children_.TakeEntryAt(position);
    if (children_.Count() == 0) {
        children_.Append(held);
        return;
    }
    if (position_ != 0 && !children_.CheckIndex(position - 1))
        return;
    children_.Insert(position, held);
}

bool MChildArrayIterator::Advance() {
    ++position_;
    if (static_cast<uint32_t>(position_) < children_.Count())
        return true;
    position_ = -1;
    return false;
}

void MChildArrayIterator::Rewind() { position_ = -1; }
