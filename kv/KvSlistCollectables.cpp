#include "kv/KvSlistCollectables.h"

#include "kv/KvError.h"
#include "kv/KvFactory.h"

KV_REGISTER_CLASS(KvSlistCollectables);
KV_REGISTER_CLASS(KvSlistCollectablesStack);

namespace {

// A stored element matches item when it equals it; a null element matches nothing.
bool matches(const KvCollectable* element, const KvCollectable* item) {
    return element && element->equals(item);
}

} // namespace

KvSlistCollectables::KvSlistCollectables() : head_(nullptr), tail_(nullptr), count_(0) {}

KvSlistCollectables::KvSlistCollectables(const KvSlistCollectables& other)
    : KvSequence(other), head_(nullptr), tail_(nullptr), count_(0) {
    for (Node* n = other.head_; n; n = n->next)
        linkAfter(tail_, n->item);
}

KvSlistCollectables& KvSlistCollectables::operator=(const KvSlistCollectables& other) {
    if (this != &other) {
        removeAll();
        for (Node* n = other.head_; n; n = n->next)
            linkAfter(tail_, n->item);
    }
    return *this;
}

KvSlistCollectables::~KvSlistCollectables() { removeAll(); }

KvCollectable* KvSlistCollectables::createSameKind() const { return new KvSlistCollectables; }

KvCollectable* KvSlistCollectables::duplicate() const { return new KvSlistCollectables(*this); }

KvClassId KvSlistCollectables::classId() const { return kClassId; }

bool KvSlistCollectables::equals(const KvCollectable* other) const {
    if (!other || other->classId() != classId())
        return false;
    const auto* list = dynamic_cast<const KvSlistCollectables*>(other);
    if (!list || list->count_ != count_)
        return false;
    for (Node *a = head_, *b = list->head_; a; a = a->next, b = b->next) {
        if (a->item != b->item && !matches(a->item, b->item))
            return false;
    }
    return true;
}

void KvSlistCollectables::forEach(KvApplyFunction fn, void* data) const {
    for (Node* n = head_; n; n = n->next)
        fn(n->item, data);
}

void KvSlistCollectables::removeAll() {
    while (head_)
        unlinkAfter(nullptr);
}

KvCollectable* KvSlistCollectables::lookup(const KvCollectable* item) const {
    Node* previous;
    Node* n = find(item, previous);
    return n ? n->item : nullptr;
}

KvCollectable* KvSlistCollectables::add(KvCollectable* item) { return append(item); }

uint32_t KvSlistCollectables::countOf(const KvCollectable* item) const {
    uint32_t found = 0;
    for (Node* n = head_; n; n = n->next)
        found += matches(n->item, item);
    return found;
}

KvCollectable* KvSlistCollectables::take(const KvCollectable* item) {
    Node* previous;
    return find(item, previous) ? unlinkAfter(previous) : nullptr;
}

KvCollectable* KvSlistCollectables::append(KvCollectable* item) { return linkAfter(tail_, item); }

KvCollectable* KvSlistCollectables::itemAt(uint32_t i) const {
    if (i >= count_) {
        KvRaiseIndexOutOfRange(i, count_);
        return nullptr;
    }
    return nodeAt(i)->item;
}

KvCollectable*& KvSlistCollectables::itemAt(uint32_t i) {
    if (i >= count_) {
        KvRaiseIndexOutOfRange(i, count_);
        // The handler returned: hand out a slot of no list.
        static thread_local KvCollectable* scratch;
        scratch = nullptr;
        return scratch;
    }
    return nodeAt(i)->item;
}

KvCollectable* KvSlistCollectables::first() const { return head_ ? head_->item : nullptr; }

int32_t KvSlistCollectables::indexOf(const KvCollectable* item) const {
    int32_t i = 0;
    for (Node* n = head_; n; n = n->next, ++i) {
        if (matches(n->item, item))
            return i;
    }
    return -1;
}

KvCollectable* KvSlistCollectables::insertAt(uint32_t i, KvCollectable* item) {
    if (i > count_) {
        KvRaiseIndexOutOfRange(i, count_);
        return nullptr;
    }
    return linkAfter(i == 0 ? nullptr : nodeAt(i - 1), item);
}

KvCollectable* KvSlistCollectables::last() const { return tail_ ? tail_->item : nullptr; }

KvCollectable* KvSlistCollectables::prepend(KvCollectable* item) {
    return linkAfter(nullptr, item);
}

KvCollectable* KvSlistCollectables::insertAfterIndex(uint32_t i, KvCollectable* item) {
    if (i >= count_) {
        KvRaiseIndexOutOfRange(i, count_);
        return nullptr;
    }
    return linkAfter(nodeAt(i), item);
}

KvSlistCollectables::Node* KvSlistCollectables::nodeAt(uint32_t i) const {
    Node* n = head_;
    while (i--)
        n = n->next;
    return n;
}

KvCollectable* KvSlistCollectables::linkAfter(Node* previous, KvCollectable* item) {
    Node*& link = previous ? previous->next : head_;
    link = new Node{link, item};
    if (previous == tail_)
        tail_ = link;
    ++count_;
    return item;
}

KvCollectable* KvSlistCollectables::unlinkAfter(Node* previous) {
    Node*& link = previous ? previous->next : head_;
    Node* n = link;
    link = n->next;
    if (n == tail_)
        tail_ = previous;
    --count_;
    KvCollectable* item = n->item;
    delete n;
    return item;
}

KvSlistCollectables::Node* KvSlistCollectables::find(const KvCollectable* item,
                                                     Node*& previous) const {
    previous = nullptr;
    for (Node* n = head_; n; previous = n, n = n->next) {
        if (matches(n->item, item))
            return n;
    }
    return nullptr;
}

KvSlistCollectables::Node* KvSlistCollectables::predecessorOf(const Node* node) const {
    Node* previous = nullptr;
    for (Node* n = head_; n && n != node; n = n->next)
        previous = n;
    return previous;
}

// ---------------------------------------------------------------------------------------

KvCollectable* KvSlistCollectablesStack::createSameKind() const {
    return new KvSlistCollectablesStack;
}

KvCollectable* KvSlistCollectablesStack::duplicate() const {
    return new KvSlistCollectablesStack(*this);
}

KvClassId KvSlistCollectablesStack::classId() const { return kClassId; }

KvCollectable* KvSlistCollectablesStack::add(KvCollectable* item) { return push(item); }

KvCollectable* KvSlistCollectablesStack::take(const KvCollectable*) { return pop(); }

void KvSlistCollectablesStack::takeAndDelete(const KvCollectable*) {}

KvCollectable* KvSlistCollectablesStack::append(KvCollectable*) { return nullptr; }

KvCollectable* KvSlistCollectablesStack::pop() {
    return hasNone() ? nullptr : KvSlistCollectables::take(first());
}

void KvSlistCollectablesStack::restoreElement(KvCollectable* element) {
    KvSlistCollectables::append(element);
}

// ---------------------------------------------------------------------------------------

KvSlistCollectablesIterator::KvSlistCollectablesIterator(KvSlistCollectables& list) : list_(&list) {
    reset();
}

void KvSlistCollectablesIterator::reset() {
    cursor_ = nullptr;
    previous_ = nullptr;
    previousKnown_ = true;
    atEnd_ = false;
}

KvCollectable* KvSlistCollectablesIterator::next() {
    if (atEnd_)
        return nullptr;
    Node* n = cursor_ ? cursor_->next : list_->head_;
    if (!n) {
        atEnd_ = true;
        return nullptr;
    }
    previous_ = cursor_;
    previousKnown_ = true;
    cursor_ = n;
    return n->item;
}

KvCollectable* KvSlistCollectablesIterator::findNext(const KvCollectable* item) {
    while (KvCollectable* element = next()) {
        if (matches(element, item))
            return element;
    }
    return nullptr;
}

KvCollectable* KvSlistCollectablesIterator::remove() {
    if (!cursor_ || atEnd_)
        return nullptr;
    if (!previousKnown_)
        previous_ = list_->predecessorOf(cursor_);
    KvCollectable* item = list_->unlinkAfter(previous_);
    cursor_ = previous_;
    previousKnown_ = false;
    return item;
}
