#include "kv/KvHashTable.h"

#include "kv/KvFactory.h"
#include "kv/KvNestingGuard.h"

#include <new>

KV_REGISTER_CLASS(KvHashTable);

KvHashTable::KvHashTable(uint32_t n) : buckets_(n ? n : 2), count_(0) {}

KvHashTable::KvHashTable(const KvHashTable& other)
    : KvContainer(other), buckets_(other.buckets()), count_(0) {
    copyBuckets(other);
}

KvHashTable& KvHashTable::operator=(const KvHashTable& other) {
    if (this != &other) {
        removeAll();
        buckets_.assign(other.buckets(), Bucket{});
        copyBuckets(other);
    }
    return *this;
}

KvHashTable::~KvHashTable() { removeAll(); }

void KvHashTable::copyBuckets(const KvHashTable& other) {
    for (uint32_t i = 0; i < other.buckets(); ++i) {
        for (Node* node = other.buckets_[i].first; node; node = node->next) {
            Node* copy = new (std::nothrow) Node{nullptr, node->item};
            if (!copy)
                continue;
            append(buckets_[i], copy);
            ++count_;
        }
    }
}

bool KvHashTable::equals(const KvCollectable* other) const {
    if (other == this)
        return true;
    if (!other || other->classId() != classId())
        return false;
    const KvHashTable* table = dynamic_cast<const KvHashTable*>(other);
    KvNestingGuard guard;
    if (!table || table->count() != count() || !guard.within())
        return false;
    // An element held n times here must be held at least n times there; checking each
    // occurrence answers the same as checking each distinct element once.
    for (const Bucket& bucket : buckets_) {
        for (Node* node = bucket.first; node; node = node->next) {
            if (table->countOf(node->item) < countOf(node->item))
                return false;
        }
    }
    return true;
}

void KvHashTable::forEach(KvApplyFunction fn, void* data) const {
    for (const Bucket& bucket : buckets_) {
        for (Node* node = bucket.first; node;) {
            Node* next = node->next; // fn may take the element out of a list of its own
            fn(node->item, data);
            node = next;
        }
    }
}

void KvHashTable::removeAll() {
    for (Bucket& bucket : buckets_) {
        for (Node* node = bucket.first; node;) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        bucket = Bucket{};
    }
    count_ = 0;
}

void KvHashTable::append(Bucket& bucket, Node* node) {
    node->next = nullptr;
    if (bucket.last)
        bucket.last->next = node;
    else
        bucket.first = node;
    bucket.last = node;
}

void KvHashTable::unlink(Bucket& bucket, Node* previous, Node* node) {
    (previous ? previous->next : bucket.first) = node->next;
    if (bucket.last == node)
        bucket.last = previous;
    --count_;
}

KvCollectable* KvHashTable::find(const KvCollectable* item, uint32_t bucket) const {
    for (Node* node = buckets_[bucket].first; node; node = node->next) {
        if (matches(node->item, item))
            return node->item;
    }
    return nullptr;
}

KvCollectable* KvHashTable::lookup(const KvCollectable* item) const {
    return item ? find(item, bucketOf(item)) : nullptr;
}

KvCollectable* KvHashTable::add(KvCollectable* item) {
    return item ? insert(item, bucketOf(item)) : nullptr;
}

KvCollectable* KvHashTable::insert(KvCollectable* item, uint32_t bucket) {
    Node* node = new (std::nothrow) Node{nullptr, item};
    if (!node)
        return nullptr;
    append(buckets_[bucket], node);
    ++count_;
    if (!rebuilding_ && uint64_t{count_} > uint64_t{kMostPerBucket} * buckets())
        grow();
    return item;
}

void KvHashTable::grow() {
    // Far more buckets than any table of this process can fill; past it chains grow.
    constexpr uint64_t kMostBuckets = uint64_t{1} << 28;
    uint64_t wanted = uint64_t{buckets()} * 2 + 1;
    if (wanted > kMostBuckets)
        return;
    std::vector<Bucket> old(static_cast<size_t>(wanted));
    old.swap(buckets_);
    for (Bucket& bucket : old) {
        for (Node* node = bucket.first; node;) {
            Node* next = node->next;
            append(buckets_[bucketOf(node->item)], node);
            node = next;
        }
    }
}

uint32_t KvHashTable::countOf(const KvCollectable* item) const {
    if (!item)
        return 0;
    uint32_t n = 0;
    for (Node* node = buckets_[bucketOf(item)].first; node; node = node->next)
        n += matches(node->item, item) ? 1 : 0;
    return n;
}

KvCollectable* KvHashTable::take(const KvCollectable* item) {
    if (!item)
        return nullptr;
    Bucket& bucket = buckets_[bucketOf(item)];
    for (Node *node = bucket.first, *previous = nullptr; node; previous = node, node = node->next) {
        if (matches(node->item, item)) {
            KvCollectable* taken = node->item;
            unlink(bucket, previous, node);
            delete node;
            return taken;
        }
    }
    return nullptr;
}

void KvHashTable::rebuild(uint32_t n) {
    if (n == 0)
        n = count_ >= 12 ? count_ * 3 / 2 : 16;
    std::vector<Bucket> old(n);
    old.swap(buckets_);
    count_ = 0;
    rebuilding_ = true;
    for (Bucket& bucket : old) {
        for (Node* node = bucket.first; node;) {
            Node* next = node->next;
            add(node->item);
            delete node;
            node = next;
        }
    }
    rebuilding_ = false;
}

bool KvHashTable::matches(const KvCollectable* element, const KvCollectable* item) const {
    return element->equals(item);
}

uint32_t KvHashTable::hashOf(const KvCollectable* item) const { return item->hashCode(); }

// ---------------------------------------------------------------------------------------

KvHashTableIterator::KvHashTableIterator(KvHashTable& table) : table_(&table) { reset(); }

void KvHashTableIterator::reset() {
    bucket_ = 0;
    at_ = nullptr;
    previous_ = nullptr;
    previousKnown_ = true;
    started_ = false;
    ended_ = false;
}

KvCollectable* KvHashTableIterator::next() {
    if (ended_)
        return nullptr;
    if (started_ && at_) {
        if (at_->next) {
            previous_ = at_;
            previousKnown_ = true;
            at_ = at_->next;
            return at_->item;
        }
        ++bucket_;
    } else if (started_ && bucket_ < table_->buckets() && table_->buckets_[bucket_].first) {
        // Before the first element of the bucket stood in (after a remove).
        at_ = table_->buckets_[bucket_].first;
        previous_ = nullptr;
        previousKnown_ = true;
        return at_->item;
    } else if (started_) {
        ++bucket_;
    }
    started_ = true;
    for (; bucket_ < table_->buckets(); ++bucket_) {
        if (KvHashTable::Node* first = table_->buckets_[bucket_].first) {
            at_ = first;
            previous_ = nullptr;
            previousKnown_ = true;
            return at_->item;
        }
    }
    at_ = nullptr;
    ended_ = true;
    return nullptr;
}

KvCollectable* KvHashTableIterator::findNext(const KvCollectable* item) {
    while (KvCollectable* element = next()) {
        if (table_->matches(element, item))
            return element;
    }
    return nullptr;
}

KvCollectable* KvHashTableIterator::key() const { return at_ && !ended_ ? at_->item : nullptr; }

KvCollectable* KvHashTableIterator::remove() {
    if (!at_ || ended_)
        return nullptr;
    KvHashTable::Bucket& bucket = table_->buckets_[bucket_];
    if (!previousKnown_) {
        previous_ = nullptr;
        for (Node* node = bucket.first; node != at_; node = node->next)
            previous_ = node;
    }
    Node* gone = at_;
    KvCollectable* element = gone->item;
    table_->unlink(bucket, previous_, gone);
    delete gone;
    // On the element before it: the next walk goes on after that one.
    at_ = previous_;
    previousKnown_ = false;
    return element;
}

KvCollectable* KvHashTableIterator::removeNext(const KvCollectable* item) {
    return findNext(item) ? remove() : nullptr;
}
