/*
 * Implements a list of untyped item pointers over KvIntrusiveSList, allocating one Node per item
 * to carry the link. The list owns its nodes, made in insertAfter and insertAt and deleted in
 * removeAfter and clear, but never the items. Searches take a predicate and a data pointer.
 * beforeMatch answers the link before a match, so removal can unlink it without a second walk, and
 * both the list and its cursor build finding and removing on it. By-address variants pass
 * sameAddress with the item itself as data.
 */
#include "kv/KvPtrSList.h"

#include "kv/KvUtility.h"

namespace {

bool sameAddress(const void* item, void* data) { return item == data; }

// What a bounds-tested reference hands out after the error handler returned.
void*& scratchItem() {
    // Reset to null on every call, so each refused reference starts from null. Writes through it
    // land here, not in the list.
    thread_local void* slot;
    slot = nullptr;
    return slot;
}

} // namespace

// Delegating to the default constructor resets links_ before the assignment clears and refills it.
KvPtrSList::KvPtrSList(const KvPtrSList& other) : KvPtrSList() { *this = other; }

KvPtrSList& KvPtrSList::operator=(const KvPtrSList& other) {
    if (this == &other)
        return *this;
    clear();
    // Only the item pointers are copied; both lists then point at the same items.
    for (KvSLink* link = other.links_.first(); link && link != other.links_.tail();
         link = link->next)
        append(node(link)->item);
    return *this;
}

void* KvPtrSList::first() const { return isEmpty() ? nullptr : node(links_.first())->item; }

void* KvPtrSList::last() const { return isEmpty() ? nullptr : node(links_.last())->item; }

void*& KvPtrSList::at(uint32_t i) {
    KvSLink* link = links_.linkAt(i);
    return link ? node(link)->item : scratchItem();
}

void* KvPtrSList::at(uint32_t i) const {
    KvSLink* link = links_.linkAt(i);
    return link ? node(link)->item : nullptr;
}

void* KvPtrSList::insertAfter(KvSLink* previous, void* item) {
    if (!previous)
        return nullptr;
    // previous may be the head sentinel or any link; a refused position gives null before anything
    // is allocated.
    Node* fresh = new Node;
    fresh->item = item;
    links_.linkAfter(previous, fresh);
    return item;
}

// On an empty list lastLink() is the head sentinel, so appending there prepends.
void* KvPtrSList::append(void* item) { return insertAfter(links_.lastLink(), item); }

void* KvPtrSList::prepend(void* item) { return insertAfter(links_.head(), item); }

void* KvPtrSList::insertAt(uint32_t i, void* item) {
    // The node is made before the index check and deleted again when insertAt refuses i.
    Node* fresh = new Node;
    fresh->item = item;
    if (links_.insertAt(i, fresh))
        return item;
    delete fresh;
    return nullptr;
}

void* KvPtrSList::insertAfterIndex(uint32_t i, void* item) {
    // An out-of-range i makes linkAt raise and answer null, which insertAfter then refuses.
    return insertAfter(links_.linkAt(i), item);
}

void KvPtrSList::forEach(KvPtrVisitor visit, void* data) const {
    for (KvSLink* link = links_.first(); link && link != links_.tail(); link = link->next)
        visit(node(link)->item, data);
}

void KvPtrSList::clear() {
    // Unlinks from the front until unlinkAfter answers null for an empty list, deleting nodes but
    // not items.
    while (KvSLink* link = links_.unlinkAfter(links_.head()))
        delete node(link);
}

KvSLink* KvPtrSList::beforeMatch(KvSLink* from, KvPtrPredicate matches, void* data) const {
    // from itself is never tested, only the links after it. Starting from the tail ends at once,
    // because its next is the tail.
    for (KvSLink* p = from; p->next != links_.tail(); p = p->next) {
        if (matches(node(p->next)->item, data))
            return p;
    }
    return nullptr;
}

void* KvPtrSList::find(KvPtrPredicate matches, void* data) const {
    // head() is not const, hence the cast; starting there tests every link.
    KvSLink* previous = beforeMatch(const_cast<KvIntrusiveSList&>(links_).head(), matches, data);
    return previous ? node(previous->next)->item : nullptr;
}

void* KvPtrSList::findByAddress(const void* item) const {
    return find(sameAddress, const_cast<void*>(item));
}

// KV_NPOS when no item matches.
uint32_t KvPtrSList::indexOf(KvPtrPredicate matches, void* data) const {
    uint32_t i = 0;
    for (KvSLink* link = links_.first(); link && link != links_.tail(); link = link->next, ++i) {
        if (matches(node(link)->item, data))
            return i;
    }
    return KV_NPOS;
}

uint32_t KvPtrSList::countIf(KvPtrPredicate matches, void* data) const {
    uint32_t n = 0;
    for (KvSLink* link = links_.first(); link && link != links_.tail(); link = link->next)
        n += matches(node(link)->item, data) ? 1 : 0;
    return n;
}

uint32_t KvPtrSList::countByAddress(const void* item) const {
    return countIf(sameAddress, const_cast<void*>(item));
}

void* KvPtrSList::removeAfter(KvSLink* previous) {
    KvSLink* link = links_.unlinkAfter(previous);
    if (!link)
        return nullptr;
    void* item = node(link)->item;
    delete node(link);
    return item;
}

void* KvPtrSList::removeIf(KvPtrPredicate matches, void* data) {
    // With no match beforeMatch answers null, which removeAfter turns into a null answer.
    return removeAfter(beforeMatch(links_.head(), matches, data));
}

void* KvPtrSList::removeByAddress(const void* item) {
    return removeIf(sameAddress, const_cast<void*>(item));
}

void* KvPtrSList::removeFirst() { return removeAfter(links_.head()); }

void* KvPtrSListCursor::advance(uint32_t n) {
    // Stops at the end, so extra steps are ignored.
    while (n-- > 0 && !atEnd())
        current_ = current_->next;
    return item();
}

void* KvPtrSListCursor::item() const {
    // Both sentinels have no item.
    if (atEnd() || current_ == list_->links_.head())
        return nullptr;
    return KvPtrSList::node(current_)->item;
}

void* KvPtrSListCursor::findNext(KvPtrPredicate matches, void* data) {
    KvSLink* previous = list_->beforeMatch(current_, matches, data);
    // Starts after the current link. With no match the cursor moves to the tail and answers null.
    current_ = previous ? previous->next : const_cast<KvSLink*>(list_->links_.tail());
    return item();
}

void* KvPtrSListCursor::findNextByAddress(const void* item) {
    return findNext(sameAddress, const_cast<void*>(item));
}

void* KvPtrSListCursor::insertAfterCurrent(void* item) {
    // At the end, the item is appended after the last link.
    return list_->insertAfter(atEnd() ? list_->links_.lastLink() : current_, item);
}

void* KvPtrSListCursor::removeNextIf(KvPtrPredicate matches, void* data) {
    // Removes the first match after the cursor; the cursor itself does not move.
    return list_->removeAfter(list_->beforeMatch(current_, matches, data));
}

void* KvPtrSListCursor::removeNextByAddress(const void* item) {
    return removeNextIf(sameAddress, const_cast<void*>(item));
}
