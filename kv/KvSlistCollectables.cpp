/*
 * Adapts the untyped pointer list to the collectable sequence interface, casting items in and out
 * and matching them through each element's equals. The stack variant reuses that list with its
 * front as the top. The iterator drives two list cursors, one on the current element and one on
 * the element before it, so that remove can unlink the current node of a singly linked list.
 */
#include "kv/KvSlistCollectables.h"

#include "kv/KvFactory.h"
#include "kv/KvNestingGuard.h"

KV_REGISTER_CLASS(KvSlistCollectables);
KV_REGISTER_CLASS(KvSlistCollectablesStack);

namespace {

// A stored element matches item when it equals it; a null element matches nothing.
bool matches(const KvCollectable* element, const KvCollectable* item) {
    return element && element->equals(item);
}

// The list's predicate form of matches: data is the item sought.
bool matchesItem(const void* element, void* item) {
    return matches(static_cast<const KvCollectable*>(element),
                   static_cast<const KvCollectable*>(item));
}

// The list's predicate data is non-const, so the sought item loses const here; matchesItem reads
// it only through a const pointer again.
void* sought(const KvCollectable* item) { return const_cast<KvCollectable*>(item); }

} // namespace

bool KvSlistCollectables::equals(const KvCollectable* other) const {
    if (other == this)
        return true;
    if (!other || other->classId() != classId())
        return false;
    const auto* list = dynamic_cast<const KvSlistCollectables*>(other);
    KvNestingGuard guard;
    // Equal counts keep the two iterators in step, so theirs is not asked past its end while mine
    // still yields; a guard that is not within ends the comparison with false.
    if (!list || list->count() != count() || !guard.within())
        return false;
    KvSlistCollectablesIterator mine(const_cast<KvSlistCollectables&>(*this));
    KvSlistCollectablesIterator theirs(const_cast<KvSlistCollectables&>(*list));
    while (KvCollectable* element = mine.next()) {
        if (!matches(element, theirs.next()))
            return false;
    }
    return true;
}

void KvSlistCollectables::forEach(KvApplyFunction fn, void* data) const {
    // The caller's function and data travel together in Visit, and a captureless lambda matching
    // the list's visitor signature unpacks them for each item.
    struct Visit {
        KvApplyFunction fn;
        void* data;
    } visit{fn, data};
    list_.forEach(
        [](void* item, void* v) {
            const Visit& job = *static_cast<Visit*>(v);
            job.fn(static_cast<KvCollectable*>(item), job.data);
        },
        &visit);
}

void KvSlistCollectables::removeAll() { list_.clear(); }

KvCollectable* KvSlistCollectables::lookup(const KvCollectable* item) const {
    return static_cast<KvCollectable*>(list_.find(&matchesItem, sought(item)));
}

KvCollectable* KvSlistCollectables::add(KvCollectable* item) { return append(item); }

uint32_t KvSlistCollectables::countOf(const KvCollectable* item) const {
    return list_.countIf(&matchesItem, sought(item));
}

KvCollectable* KvSlistCollectables::take(const KvCollectable* item) {
    return static_cast<KvCollectable*>(list_.removeIf(&matchesItem, sought(item)));
}

KvCollectable* KvSlistCollectables::append(KvCollectable* item) {
    return static_cast<KvCollectable*>(list_.append(item));
}

KvCollectable* KvSlistCollectables::itemAt(uint32_t i) const {
    return static_cast<KvCollectable*>(list_.at(i));
}

KvCollectable*& KvSlistCollectables::itemAt(uint32_t i) {
    // The list keeps untyped pointers; a collectable pointer has the same representation,
    // since collectables derive singly from a base at offset 0.
    return reinterpret_cast<KvCollectable*&>(list_.at(i));
}

KvCollectable* KvSlistCollectables::first() const {
    return static_cast<KvCollectable*>(list_.first());
}

uint32_t KvSlistCollectables::indexOf(const KvCollectable* item) const {
    return list_.indexOf(&matchesItem, sought(item));
}

KvCollectable* KvSlistCollectables::insertAt(uint32_t i, KvCollectable* item) {
    return static_cast<KvCollectable*>(list_.insertAt(i, item));
}

KvCollectable* KvSlistCollectables::last() const {
    return static_cast<KvCollectable*>(list_.last());
}

KvCollectable* KvSlistCollectables::prepend(KvCollectable* item) {
    return static_cast<KvCollectable*>(list_.prepend(item));
}

KvCollectable* KvSlistCollectables::insertAfterIndex(uint32_t i, KvCollectable* item) {
    return static_cast<KvCollectable*>(list_.insertAfterIndex(i, item));
}

// ---------------------------------------------------------------------------------------

KvCollectable* KvSlistCollectablesStack::add(KvCollectable* item) { return push(item); }

KvCollectable* KvSlistCollectablesStack::take(const KvCollectable*) { return pop(); }

void KvSlistCollectablesStack::takeAndDelete(const KvCollectable*) {}

KvCollectable* KvSlistCollectablesStack::append(KvCollectable*) { return nullptr; }

KvCollectable* KvSlistCollectablesStack::pop() {
    return static_cast<KvCollectable*>(list_.removeFirst());
}

void KvSlistCollectablesStack::restoreElement(KvCollectable* element) {
    // The qualified call bypasses the stack's own append, which refuses everything, so restored
    // elements go to the back in the order they are given.
    KvSlistCollectables::append(element);
}

// ---------------------------------------------------------------------------------------

KvSlistCollectablesIterator::KvSlistCollectablesIterator(KvSlistCollectables& list)
    : list_(&list.list_), cursor_(list.list_), previous_(list.list_), position_(0),
      previousKnown_(true), atEnd_(false) {}

KvCollectable* KvSlistCollectablesIterator::key() const {
    // After the end the cursor still stands on the last element, so atEnd_ must hide it; before
    // the first element the cursor answers null itself.
    return atEnd_ ? nullptr : static_cast<KvCollectable*>(cursor_.item());
}

void KvSlistCollectablesIterator::reset() {
    cursor_.reset();
    position_ = 0;
    previousKnown_ = true;
    atEnd_ = false;
}

KvCollectable* KvSlistCollectablesIterator::next() {
    if (atEnd_)
        return nullptr;
    // The end is found by comparing the position with the count, not from the cursor; once set,
    // atEnd_ holds until reset.
    if (position_ == list_->count()) {
        atEnd_ = true;
        return nullptr;
    }
    // previous_ is copied before the advance, so it stays one element behind the new current
    // element.
    previous_ = cursor_;
    previousKnown_ = true;
    ++position_;
    return static_cast<KvCollectable*>(cursor_.advance(1));
}

KvCollectable* KvSlistCollectablesIterator::findNext(const KvCollectable* item) {
    while (KvCollectable* element = next()) {
        if (matches(element, item))
            return element;
    }
    return nullptr;
}

KvCollectable* KvSlistCollectablesIterator::remove() {
    if (atEnd_ || position_ == 0)
        return nullptr;
    KvCollectable* element = key();
    // After an earlier remove the predecessor is unknown and is found again by walking position_ -
    // 1 items from the head; at position 3 the walk advances 2 items and stands on element 2.
    if (!previousKnown_) {
        previous_.reset();
        previous_.advance(position_ - 1);
    }
    // The element right after previous_ is the current one.
    previous_.removeNextByAddress(element);
    // With a, b and c and b current, remove unlinks b and leaves the cursor on a at position 1, so
    // the next call to next answers c.
    cursor_ = previous_;
    --position_;
    previousKnown_ = false;
    return element;
}
