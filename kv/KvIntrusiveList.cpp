/*
 * Implements the singly and doubly linked intrusive lists and their cursors, using a head and a
 * tail sentinel held inside each list. The sentinels are never counted, so inserting into and
 * removing from an empty list need no special case. The singly linked list also keeps last_, so
 * appending needs no walk. Positional operations first check the index with checkPosition or
 * checkInsertion, then find the link before the position with before(), then call linkAfter or the
 * unlink method. Cursors reach the sentinels as friends and change the list only through those
 * same methods, so count_ and last_ stay correct.
 */
#include "kv/KvIntrusiveList.h"

#include "kv/KvError.h"

namespace {

// True when i is a position of a list of count links; raises the index error otherwise.
bool checkPosition(uint32_t i, uint32_t count) {
    if (i < count)
        return true;
    // Out of range: the index and count go to KvRaiseIndexOutOfRange. If that returns (a replaced
    // handler), false tells the caller to change nothing.
    KvRaiseIndexOutOfRange(i, count);
    return false;
}

// Insertion also accepts the count itself (append).
bool checkInsertion(uint32_t i, uint32_t count) { return i == count || checkPosition(i, count); }

} // namespace

// Singly linked.

KvIntrusiveSList::KvIntrusiveSList(KvSLink* link) {
    // reset must run first: last_ and count_ hold nothing until it does, and linkAfter reads last_
    // and head_.next.
    reset();
    linkAfter(&head_, link);
}

void KvIntrusiveSList::reset() {
    head_.next = &tail_;
    // The tail points to itself, so any walk along next stops on it instead of reaching null.
    tail_.next = &tail_;
    // Keeping last_ on the head while empty makes appending after last_ the same as prepending.
    last_ = &head_;
    count_ = 0;
}

KvSLink* KvIntrusiveSList::before(uint32_t i) const {
    const KvSLink* link = &head_;
    // Takes i steps from the head without a bounds check; callers check first. For example, i = 2
    // passes link 0 and stops on link 1, whose next is link 2.
    while (i-- > 0)
        link = link->next;
    return const_cast<KvSLink*>(link);
}

KvSLink* KvIntrusiveSList::linkAt(uint32_t i) const {
    return checkPosition(i, count_) ? before(i)->next : nullptr;
}

bool KvIntrusiveSList::contains(const KvSLink* link) const {
    // Membership comes from the predecessor walk, so it costs a pass. The head sentinel has no
    // predecessor and is never contained.
    return link && predecessorOf(link) != nullptr;
}

void KvIntrusiveSList::linkAfter(KvSLink* previous, KvSLink* link) {
    link->next = previous->next;
    previous->next = link;
    // Only inserting after the current last link moves last_.
    if (previous == last_)
        last_ = link;
    ++count_;
}

KvSLink* KvIntrusiveSList::unlinkAfter(KvSLink* previous) {
    // previous == tail also lands here, because the tail's next is itself, and so does a previous
    // that is the last link.
    if (!previous || previous->next == &tail_)
        return nullptr;
    KvSLink* link = previous->next;
    previous->next = link->next;
    // Removing the last link makes its predecessor, possibly the head sentinel, the new last.
    if (link == last_)
        last_ = previous;
    // Clearing next leaves the removed record with no pointer into the list.
    link->next = nullptr;
    --count_;
    return link;
}

KvSLink* KvIntrusiveSList::insertAt(uint32_t i, KvSLink* link) {
    if (!checkInsertion(i, count_))
        return nullptr;
    // Appending links after last_ instead of walking with before(count_). For example, count_ = 3
    // and i = 3 links straight after last_.
    linkAfter(i == count_ ? last_ : before(i), link);
    return link;
}

KvSLink* KvIntrusiveSList::removeAt(uint32_t i) {
    return checkPosition(i, count_) ? unlinkAfter(before(i)) : nullptr;
}

KvSLink* KvIntrusiveSList::remove(KvSLink* link) {
    // An absent link gets a null predecessor, which unlinkAfter turns into a null answer with
    // nothing changed.
    return link ? unlinkAfter(predecessorOf(link)) : nullptr;
}

KvSLink* KvIntrusiveSList::predecessorOf(const KvSLink* link) const {
    if (!link || link == &tail_)
        return nullptr;
    // p never reaches the tail but p->next may be the tail, so the tail is never found. The first
    // link's predecessor is the head sentinel.
    for (const KvSLink* p = &head_; p != &tail_; p = p->next) {
        if (p->next == link)
            return const_cast<KvSLink*>(p);
    }
    return nullptr;
}

void KvIntrusiveSListCursor::attach(KvIntrusiveSList& list) {
    list_ = &list;
    // Standing on the head sentinel makes the first advance() land on link 0.
    current_ = &list.head_;
}

KvSLink* KvIntrusiveSListCursor::advance(uint32_t n) {
    // The tail sentinel's next is itself, so the walk stops there.
    while (n-- > 0 && current_ != &list_->tail_)
        current_ = current_->next;
    return current();
}

KvSLink* KvIntrusiveSListCursor::current() const { return onSentinel() ? nullptr : current_; }

bool KvIntrusiveSListCursor::atFirst() const {
    return !onSentinel() && current_ == list_->head_.next;
}

bool KvIntrusiveSListCursor::atLast() const { return !onSentinel() && current_ == list_->last_; }

KvSLink* KvIntrusiveSListCursor::toFirst() {
    current_ = list_->head_.next;
    return current_;
}

KvSLink* KvIntrusiveSListCursor::toLast() {
    // An empty list's last_ is the head sentinel, so the tail is chosen instead, putting the
    // cursor on the end.
    current_ = list_->isEmpty() ? &list_->tail_ : list_->last_;
    return current_;
}

void KvIntrusiveSListCursor::insertAfterCurrent(KvSLink* link) {
    // Nothing can follow the tail, so on it the link goes after last_. On the head sentinel it
    // goes to the front.
    list_->linkAfter(current_ == &list_->tail_ ? list_->last_ : current_, link);
}

KvSLink* KvIntrusiveSListCursor::removeCurrent() {
    if (onSentinel())
        return nullptr;
    // predecessorOf walks from the head, so removal through this cursor costs a pass over the
    // list.
    KvSLink* previous = list_->predecessorOf(current_);
    KvSLink* removed = list_->unlinkAfter(previous);
    if (removed)
        current_ = previous;
    return removed;
}

// Doubly linked.

KvIntrusiveDList::KvIntrusiveDList(KvDLink* link) {
    // reset fills the sentinels and count_ before linkAfter reads them.
    reset();
    linkAfter(&head_, link);
}

void KvIntrusiveDList::reset() {
    head_.next = &tail_;
    // Each sentinel points to itself on its outer side, so stepping past either end stays on it.
    head_.prev = &head_;
    tail_.next = &tail_;
    tail_.prev = &head_;
    count_ = 0;
}

KvDLink* KvIntrusiveDList::before(uint32_t i) const {
    // Walk from whichever end is nearer.
    const KvDLink* link;
    // Walks from the nearer end: forward i steps from the head, or back from the tail.
    if (i <= count_ / 2) {
        link = &head_;
        while (i-- > 0)
            link = link->next;
    } else {
        link = &tail_;
        // count_ - i + 1 steps back from the tail. For example, count_ = 4 and i = 3 takes two
        // steps, to link 2. i == count_ takes one step, to the last link.
        for (uint32_t k = count_ - i + 1; k > 0; --k)
            link = link->prev;
    }
    return const_cast<KvDLink*>(link);
}

KvDLink* KvIntrusiveDList::linkAt(uint32_t i) const {
    return checkPosition(i, count_) ? before(i)->next : nullptr;
}

bool KvIntrusiveDList::contains(const KvDLink* link) const {
    if (!link || link == &head_ || link == &tail_)
        return false;
    // A linear walk over the real links; the sentinels are refused above.
    for (const KvDLink* p = head_.next; p != &tail_; p = p->next) {
        if (p == link)
            return true;
    }
    return false;
}

void KvIntrusiveDList::linkAfter(KvDLink* previous, KvDLink* link) {
    link->next = previous->next;
    link->prev = previous;
    // The old successor's prev must be set while previous->next still points at it.
    previous->next->prev = link;
    previous->next = link;
    ++count_;
}

KvDLink* KvIntrusiveDList::unlink(KvDLink* link) {
    // Only null and the sentinels are refused here; membership is not checked, so link must belong
    // to this list.
    if (!link || link == &head_ || link == &tail_)
        return nullptr;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->next = nullptr;
    link->prev = nullptr;
    --count_;
    return link;
}

KvDLink* KvIntrusiveDList::insertAt(uint32_t i, KvDLink* link) {
    if (!checkInsertion(i, count_))
        return nullptr;
    // before(count_) steps once back from the tail to the last link, so appending needs no last_
    // field.
    linkAfter(before(i), link);
    return link;
}

KvDLink* KvIntrusiveDList::removeAt(uint32_t i) {
    return checkPosition(i, count_) ? unlink(before(i)->next) : nullptr;
}

// The contains walk refuses a link of another list before unlink touches its neighbours, at the
// cost of a pass.
KvDLink* KvIntrusiveDList::remove(KvDLink* link) { return contains(link) ? unlink(link) : nullptr; }

KvDLink* KvIntrusiveDList::predecessorOf(const KvDLink* link) const {
    return contains(link) ? link->prev : nullptr;
}

void KvIntrusiveDListCursor::attach(KvIntrusiveDList& list) {
    list_ = &list;
    current_ = &list.head_;
}

KvDLink* KvIntrusiveDListCursor::stepForward(uint32_t n) {
    // Stops on the tail, whose next is itself.
    while (n-- > 0 && current_ != &list_->tail_)
        current_ = current_->next;
    return current();
}

KvDLink* KvIntrusiveDListCursor::stepBack(uint32_t n) {
    // Stops on the head, whose prev is itself.
    while (n-- > 0 && current_ != &list_->head_)
        current_ = current_->prev;
    return current();
}

KvDLink* KvIntrusiveDListCursor::current() const { return onSentinel() ? nullptr : current_; }

bool KvIntrusiveDListCursor::atFirst() const {
    return !onSentinel() && current_ == list_->head_.next;
}

bool KvIntrusiveDListCursor::atLast() const {
    return !onSentinel() && current_ == list_->tail_.prev;
}

KvDLink* KvIntrusiveDListCursor::toFirst() {
    current_ = list_->head_.next;
    return current_;
}

KvDLink* KvIntrusiveDListCursor::toLast() {
    // tail_.prev of an empty list is the head sentinel, so the tail is chosen to end where the
    // singly linked cursor does.
    current_ = list_->isEmpty() ? &list_->tail_ : list_->tail_.prev;
    return current_;
}

void KvIntrusiveDListCursor::insertAfterCurrent(KvDLink* link) {
    // On the tail sentinel, linking after tail_.prev appends.
    list_->linkAfter(current_ == &list_->tail_ ? list_->tail_.prev : current_, link);
}

KvDLink* KvIntrusiveDListCursor::removeCurrent() {
    if (onSentinel())
        return nullptr;
    // prev must be read before unlink clears it. The cursor then stands on it, the head sentinel
    // if the first link went, so stepForward reaches the following link.
    KvDLink* previous = current_->prev;
    KvDLink* removed = list_->unlink(current_);
    current_ = previous;
    return removed;
}
