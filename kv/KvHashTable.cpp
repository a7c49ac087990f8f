#include "kv/KvHashTable.h"

#include "kv/KvFactory.h"
#include "kv/KvNestingGuard.h"

#include <algorithm>
#include <new>

KV_REGISTER_CLASS(KvHashTable);

namespace {

// At most four slots in five used, so that runs of used slots stay short.
constexpr uint64_t kUsed = 4, kOfSlots = 5;

// Far more buckets than any table of this process can fill; past it buckets grow longer.
constexpr uint64_t kMostBuckets = uint64_t{1} << 28;

// The slots per bucket, fixed point with 16 bits of fraction: home slots rise with the
// bucket index, never reaching capacity.
uint64_t spreadOf(size_t capacity, uint32_t buckets) {
    return (uint64_t{capacity} << 16) / buckets;
}

size_t homeIn(uint32_t bucket, uint64_t spread) {
    return size_t((uint64_t{bucket} * spread) >> 16);
}

} // namespace

KvHashTable::KvHashTable(uint32_t n) : KvHashTable(n, Matching::kByEquals) {}

KvHashTable::KvHashTable(uint32_t n, Matching matching) : matching_(matching) {
    setBuckets(n ? n : 2);
}

KvHashTable::KvHashTable(const KvHashTable& other)
    : KvContainer(other), matching_(other.matching_) {
    setBuckets(other.buckets_);
    try {
        slots_ = other.slots_;
        capacity_ = other.capacity_;
        spread_ = other.spread_;
        count_ = other.count_;
    } catch (const std::bad_alloc&) {
        // No room for the copy: it stays empty, with the same buckets.
    }
}

KvHashTable& KvHashTable::operator=(const KvHashTable& other) {
    if (this != &other) {
        removeAll();
        try {
            slots_ = other.slots_;
            capacity_ = other.capacity_;
            spread_ = other.spread_;
            count_ = other.count_;
            setBuckets(other.buckets_);
        } catch (const std::bad_alloc&) {
            removeAll(); // as it was: empty
        }
    }
    return *this;
}

KvHashTable::~KvHashTable() = default;

void KvHashTable::setBuckets(uint32_t n) {
    buckets_ = n;
    inverse_ = inverseOf(n);
    spread_ = spreadOf(capacity_, n);
}

uint64_t KvHashTable::inverseOf(uint32_t n) {
    return UINT64_MAX / n + 1; // wraps to 0 for 1, whose remainder is always 0
}

uint32_t KvHashTable::remainderOf(uint32_t hash, uint32_t n, uint64_t inverse) {
    // hash % n from the fraction hash / n: its 64-bit fraction part times n, the top 32
    // bits of a 96-bit product taken in two halves.
    const uint64_t fraction = inverse * hash;
    const uint64_t high = (fraction >> 32) * n;
    const uint64_t low = ((fraction & 0xFFFFFFFFu) * n) >> 32;
    return static_cast<uint32_t>((high + low) >> 32);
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
    for (const Slot& slot : slots_) {
        if (slot.item && table->countOf(slot.item) < countOf(slot.item))
            return false;
    }
    return true;
}

void KvHashTable::forEach(KvApplyFunction fn, void* data) const {
    for (size_t at = 0; at < slots_.size();) {
        KvCollectable* item = slots_[at].item;
        if (!item) {
            ++at;
            continue;
        }
        const uint32_t before = count_;
        fn(item, data);
        // When fn took its element out, the next one has moved into its slot or the slot
        // is free: look at the same slot again.
        if (count_ >= before)
            ++at;
    }
}

void KvHashTable::removeAll() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    count_ = 0;
}

KvHashTable::Probe KvHashTable::probeOf(const KvCollectable* item) const {
    const uint32_t hash = hashOf(item);
    return {hash, bucketAmong(item, hash, buckets_, inverse_)};
}

size_t KvHashTable::startOf(uint32_t bucket) const {
    size_t at = homeOf(bucket);
    // Elements of earlier buckets may have been pushed on past this home.
    while (at < slots_.size() && slots_[at].item && slots_[at].bucket < bucket)
        ++at;
    return at;
}

size_t KvHashTable::freeFrom(size_t at) const {
    while (at < slots_.size() && slots_[at].item)
        ++at;
    return at;
}

KvCollectable* KvHashTable::find(const KvCollectable* item, const Probe& probe) const {
    for (size_t at = startOf(probe.bucket); at < slots_.size(); ++at) {
        const Slot& slot = slots_[at];
        if (!slot.item || slot.bucket != probe.bucket)
            break;
        if (slot.hash == probe.hash && matches(slot.item, item))
            return slot.item;
    }
    return nullptr;
}

KvCollectable* KvHashTable::lookup(const KvCollectable* item) const {
    return item ? find(item, probeOf(item)) : nullptr;
}

KvCollectable* KvHashTable::add(KvCollectable* item) {
    return item ? insert(item, probeOf(item)) : nullptr;
}

KvCollectable* KvHashTable::insert(KvCollectable* item, const Probe& probe) {
    if (!roomForOneMore())
        return nullptr;
    size_t at = startOf(probe.bucket);
    while (at < slots_.size() && slots_[at].item && slots_[at].bucket == probe.bucket)
        ++at;
    if (!openAt(at))
        return nullptr;
    slots_[at] = Slot{item, probe.hash, probe.bucket};
    ++count_;
    // Grown after the add, so that the new element keeps its place in forEach's order.
    const uint64_t wanted = uint64_t{buckets_} * 2 + 1;
    if (!rebuilding_ && uint64_t{count_} > uint64_t{kMostPerBucket} * buckets_ &&
        wanted <= kMostBuckets)
        // Room for as many elements as make it grow again, so that the array is laid out
        // once per growth; without memory it stays as it is.
        relayOut(static_cast<uint32_t>(wanted),
                 std::max(capacity_, capacityFor(kMostPerBucket * wanted + 1)));
    return item;
}

bool KvHashTable::roomForOneMore() {
    const uint64_t used = uint64_t{count_} + 1;
    if (used * kOfSlots <= uint64_t{capacity_} * kUsed)
        return true;
    return relayOut(buckets_, std::max<size_t>(8, used * 2)) || count_ < slots_.size();
}

size_t KvHashTable::capacityFor(uint64_t elements) {
    // The fewest slots that hold that many elements, at most four slots in five used.
    return static_cast<size_t>((elements * kOfSlots + kUsed - 1) / kUsed);
}

bool KvHashTable::openAt(size_t at) {
    const size_t free = freeFrom(at);
    if (free == slots_.size()) {
        try {
            slots_.push_back(Slot{});
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    std::move_backward(slots_.begin() + ptrdiff_t(at), slots_.begin() + ptrdiff_t(free),
                       slots_.begin() + ptrdiff_t(free) + 1);
    return true;
}

void KvHashTable::removeAt(size_t at) {
    size_t to = at;
    for (size_t from = at + 1;
         from < slots_.size() && slots_[from].item && homeOf(slots_[from].bucket) < from; ++from) {
        slots_[to] = slots_[from];
        to = from;
    }
    slots_[to] = Slot{};
    --count_;
}

bool KvHashTable::relayOut(uint32_t n, size_t capacity) {
    try {
        std::vector<Slot> laid = n == buckets_ ? spreadOut(capacity) : regroup(n, capacity);
        slots_.swap(laid);
    } catch (const std::bad_alloc&) {
        return false;
    }
    capacity_ = capacity;
    setBuckets(n);
    return true;
}

std::vector<KvHashTable::Slot> KvHashTable::spreadOut(size_t capacity) const {
    // The same buckets in the same order: each element at its new home, or right behind
    // the one before it.
    const uint64_t spread = spreadOf(capacity, buckets_);
    std::vector<Slot> laid(capacity, Slot{});
    size_t at = 0;
    for (const Slot& slot : slots_) {
        if (!slot.item)
            continue;
        at = std::max(at, homeIn(slot.bucket, spread));
        if (at == laid.size())
            laid.push_back(slot);
        else
            laid[at] = slot;
        ++at;
    }
    return laid;
}

std::vector<KvHashTable::Slot> KvHashTable::regroup(uint32_t n, size_t capacity) const {
    // A stable counting sort by new bucket: each bucket's run starts at its home, or behind
    // the run before it when that reaches further. A bucket is worked out twice rather than
    // kept: it costs a few multiplications, keeping it an array as long as the elements.
    const uint64_t spread = spreadOf(capacity, n);
    const uint64_t inverse = inverseOf(n);
    std::vector<size_t> next(size_t{n}, 0);
    for (const Slot& slot : slots_) {
        if (slot.item)
            ++next[bucketAmong(slot.item, slot.hash, n, inverse)];
    }
    size_t end = 0;
    for (uint32_t bucket = 0; bucket < n; ++bucket) {
        const size_t start = std::max(homeIn(bucket, spread), end);
        end = start + next[bucket];
        next[bucket] = start;
    }
    std::vector<Slot> laid(std::max(capacity, end), Slot{});
    for (const Slot& slot : slots_) {
        if (slot.item) {
            const uint32_t bucket = bucketAmong(slot.item, slot.hash, n, inverse);
            laid[next[bucket]++] = Slot{slot.item, slot.hash, bucket};
        }
    }
    return laid;
}

uint32_t KvHashTable::countOf(const KvCollectable* item) const {
    if (!item)
        return 0;
    const Probe probe = probeOf(item);
    uint32_t n = 0;
    for (size_t at = startOf(probe.bucket); at < slots_.size(); ++at) {
        const Slot& slot = slots_[at];
        if (!slot.item || slot.bucket != probe.bucket)
            break;
        n += slot.hash == probe.hash && matches(slot.item, item) ? 1 : 0;
    }
    return n;
}

KvCollectable* KvHashTable::take(const KvCollectable* item) {
    if (!item)
        return nullptr;
    const Probe probe = probeOf(item);
    for (size_t at = startOf(probe.bucket); at < slots_.size(); ++at) {
        const Slot& slot = slots_[at];
        if (!slot.item || slot.bucket != probe.bucket)
            break;
        if (slot.hash == probe.hash && matches(slot.item, item)) {
            KvCollectable* taken = slot.item;
            removeAt(at);
            return taken;
        }
    }
    return nullptr;
}

void KvHashTable::rebuild(uint32_t n) {
    if (n == 0)
        n = count_ >= 12 ? count_ * 3 / 2 : 16;
    // Adding the elements one by one in forEach order through add gives each new bucket
    // its elements in the order forEach met them, which the counting sort of relayOut
    // gives at once. What a set's add would refuse, an element matching one before it in
    // the same bucket, goes first; equal elements share a hash and so a bucket, old or new.
    if (!keepsDuplicates())
        dropRepeats();
    rebuilding_ = true;
    relayOut(n, std::max(capacity_, capacityFor(count_)));
    rebuilding_ = false;
}

void KvHashTable::dropRepeats() {
    for (size_t start = 0; start < slots_.size();) {
        if (!slots_[start].item) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < slots_.size() && slots_[end].item &&
               slots_[end].bucket == slots_[start].bucket)
            ++end;
        for (size_t at = start + 1; at < end; ++at) {
            for (size_t kept = start; kept < at; ++kept) {
                const Slot& k = slots_[kept];
                if (k.item && k.hash == slots_[at].hash && matches(k.item, slots_[at].item)) {
                    slots_[at].item = nullptr; // relayOut closes the gap
                    --count_;
                    break;
                }
            }
        }
        start = end;
    }
}

bool KvHashTable::keepsDuplicates() const { return true; }

uint32_t KvHashTable::bucketAmong(const KvCollectable* element, uint32_t hash, uint32_t n,
                                  uint64_t inverse) const {
    if (matching_ == Matching::kByAddress)
        return static_cast<uint32_t>(KvIdentityHash(element) % n);
    return remainderOf(hash, n, inverse);
}

// ---------------------------------------------------------------------------------------

KvHashTableIterator::KvHashTableIterator(KvHashTable& table) : table_(&table) { reset(); }

void KvHashTableIterator::reset() {
    at_ = KvHashTable::kNone;
    from_ = 0;
    ended_ = false;
}

KvCollectable* KvHashTableIterator::next() {
    if (ended_)
        return nullptr;
    const std::vector<KvHashTable::Slot>& slots = table_->slots_;
    for (size_t at = from_; at < slots.size(); ++at) {
        if (slots[at].item) {
            at_ = at;
            from_ = at + 1;
            return slots[at].item;
        }
    }
    at_ = KvHashTable::kNone;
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

KvCollectable* KvHashTableIterator::key() const {
    return at_ != KvHashTable::kNone && !ended_ ? table_->slots_[at_].item : nullptr;
}

KvCollectable* KvHashTableIterator::remove() {
    if (at_ == KvHashTable::kNone || ended_)
        return nullptr;
    std::vector<KvHashTable::Slot>& slots = table_->slots_;
    const KvHashTable::Slot gone = slots[at_];
    table_->removeAt(at_);
    // The elements behind it have moved up by one slot or stand where they stood: the walk
    // goes on from the slot it left.
    from_ = at_;
    const bool before = at_ > 0 && slots[at_ - 1].item && slots[at_ - 1].bucket == gone.bucket;
    at_ = before ? at_ - 1 : KvHashTable::kNone;
    return gone.item;
}

KvCollectable* KvHashTableIterator::removeNext(const KvCollectable* item) {
    return findNext(item) ? remove() : nullptr;
}
