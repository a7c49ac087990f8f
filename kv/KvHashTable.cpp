#include "kv/KvHashTable.h"

#include "kv/KvFactory.h"
#include "kv/KvNestingGuard.h"
#include "kv/KvSlistCollectables.h"

#include <new>

KV_REGISTER_CLASS(KvHashTable);

KvHashTable::KvHashTable(uint32_t n) : buckets_(n ? n : 2, nullptr), count_(0) {}

KvHashTable::KvHashTable(const KvHashTable& other)
    : KvContainer(other), buckets_(other.buckets(), nullptr), count_(0) {
    copyBuckets(other);
}

KvHashTable& KvHashTable::operator=(const KvHashTable& other) {
    if (this != &other) {
        removeAll();
        buckets_.resize(other.buckets());
        copyBuckets(other);
    }
    return *this;
}

KvHashTable::~KvHashTable() { removeAll(); }

void KvHashTable::copyBuckets(const KvHashTable& other) {
    for (uint32_t i = 0; i < other.buckets(); ++i) {
        if (KvSlistCollectables* list = other.bucket(i))
            buckets_(i) = new (std::nothrow) KvSlistCollectables(*list);
    }
    count_ = other.count_;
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
    struct Check {
        const KvHashTable* self;
        const KvHashTable* other;
        bool held;
    } check{this, table, true};
    forEach(
        [](KvCollectable* element, void* data) {
            Check& c = *static_cast<Check*>(data);
            if (c.held && c.other->countOf(element) < c.self->countOf(element))
                c.held = false;
        },
        &check);
    return check.held;
}

void KvHashTable::forEach(KvApplyFunction fn, void* data) const {
    for (uint32_t i = 0; i < buckets(); ++i) {
        if (KvSlistCollectables* list = bucket(i))
            list->forEach(fn, data);
    }
}

void KvHashTable::removeAll() {
    for (uint32_t i = 0; i < buckets(); ++i) {
        delete bucket(i);
        buckets_(i) = nullptr;
    }
    count_ = 0;
}

namespace {

// What a bucket search looks for, as the bucket list's predicate sees it.
struct Probe {
    const KvHashTable* table;
    const KvCollectable* item;
};

} // namespace

bool KvHashTable::probeMatches(const void* element, void* probe) {
    const Probe& p = *static_cast<const Probe*>(probe);
    return p.table->matches(static_cast<const KvCollectable*>(element), p.item);
}

KvCollectable* KvHashTable::lookup(const KvCollectable* item) const {
    KvSlistCollectables* list = bucketFor(item);
    Probe probe{this, item};
    return list ? static_cast<KvCollectable*>(list->list_.find(&probeMatches, &probe)) : nullptr;
}

KvCollectable* KvHashTable::add(KvCollectable* item) {
    if (!item)
        return nullptr;
    uint32_t i = bucketOf(item);
    KvSlistCollectables* list = bucket(i);
    if (!list) {
        list = new (std::nothrow) KvSlistCollectables;
        if (!list)
            return nullptr;
        buckets_(i) = list;
    }
    list->append(item);
    ++count_;
    return item;
}

uint32_t KvHashTable::countOf(const KvCollectable* item) const {
    KvSlistCollectables* list = bucketFor(item);
    Probe probe{this, item};
    return list ? list->list_.countIf(&probeMatches, &probe) : 0;
}

KvCollectable* KvHashTable::take(const KvCollectable* item) {
    KvSlistCollectables* list = bucketFor(item);
    Probe probe{this, item};
    void* taken = list ? list->list_.removeIf(&probeMatches, &probe) : nullptr;
    if (taken)
        --count_;
    return static_cast<KvCollectable*>(taken);
}

void KvHashTable::rebuild(uint32_t n) {
    if (n == 0)
        n = count_ >= 12 ? count_ * 3 / 2 : 16;
    KvPtrVector old(buckets_);
    buckets_ = KvPtrVector(n, nullptr);
    count_ = 0;
    for (uint32_t i = 0; i < old.length(); ++i) {
        KvSlistCollectables* list = static_cast<KvSlistCollectables*>(old(i));
        if (!list)
            continue;
        list->forEach([](KvCollectable* element,
                         void* table) { static_cast<KvHashTable*>(table)->add(element); },
                      this);
        delete list;
    }
}

bool KvHashTable::matches(const KvCollectable* element, const KvCollectable* item) const {
    return element->equals(item);
}

uint32_t KvHashTable::bucketOf(const KvCollectable* item) const {
    return item->hashCode() % buckets();
}

KvSlistCollectables* KvHashTable::bucket(uint32_t i) const {
    return static_cast<KvSlistCollectables*>(buckets_(i));
}

KvSlistCollectables* KvHashTable::bucketFor(const KvCollectable* item) const {
    return item ? bucket(bucketOf(item)) : nullptr;
}

// ---------------------------------------------------------------------------------------

KvHashTableIterator::KvHashTableIterator(KvHashTable& table)
    : table_(&table), bucket_(0), inBucket_(nullptr) {}

KvHashTableIterator::KvHashTableIterator(const KvHashTableIterator& other)
    : table_(other.table_), bucket_(other.bucket_),
      inBucket_(other.inBucket_ ? new KvSlistCollectablesIterator(*other.inBucket_) : nullptr) {}

KvHashTableIterator& KvHashTableIterator::operator=(const KvHashTableIterator& other) {
    if (this != &other) {
        delete inBucket_;
        table_ = other.table_;
        bucket_ = other.bucket_;
        inBucket_ = other.inBucket_ ? new KvSlistCollectablesIterator(*other.inBucket_) : nullptr;
    }
    return *this;
}

KvHashTableIterator::~KvHashTableIterator() { delete inBucket_; }

void KvHashTableIterator::reset() {
    delete inBucket_;
    inBucket_ = nullptr;
    bucket_ = 0;
}

// Moves to the next used bucket, before its first element; false at the end.
bool KvHashTableIterator::enterNextBucket() {
    uint32_t i = inBucket_ ? bucket_ + 1 : bucket_;
    delete inBucket_;
    inBucket_ = nullptr;
    for (; i < table_->buckets(); ++i) {
        if (KvSlistCollectables* list = table_->bucket(i)) {
            bucket_ = i;
            inBucket_ = new KvSlistCollectablesIterator(*list);
            return true;
        }
    }
    bucket_ = table_->buckets();
    return false;
}

KvCollectable* KvHashTableIterator::next() {
    if (!inBucket_ && !enterNextBucket())
        return nullptr;
    for (;;) {
        if (KvCollectable* element = inBucket_->next())
            return element;
        if (!enterNextBucket())
            return nullptr;
    }
}

KvCollectable* KvHashTableIterator::findNext(const KvCollectable* item) {
    while (KvCollectable* element = next()) {
        if (table_->matches(element, item))
            return element;
    }
    return nullptr;
}

KvCollectable* KvHashTableIterator::key() const { return inBucket_ ? inBucket_->key() : nullptr; }

KvCollectable* KvHashTableIterator::remove() {
    KvCollectable* element = inBucket_ ? inBucket_->remove() : nullptr;
    if (element)
        --table_->count_;
    return element;
}

KvCollectable* KvHashTableIterator::removeNext(const KvCollectable* item) {
    return findNext(item) ? remove() : nullptr;
}
