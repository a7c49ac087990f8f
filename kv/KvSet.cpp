/*
 * Gives the hash table set behaviour: add refuses items that an existing element already matches,
 * and counts are only 0 or 1. The subset and intersection operations ask another container's has
 * for each element walked.
 */
#include "kv/KvSet.h"

#include "kv/KvFactory.h"

KV_REGISTER_CLASS(KvSet);

void KvSet::deleteAll() {
    forEach([](KvCollectable* element, void*) { delete element; }, nullptr);
    removeAll();
}

KvCollectable* KvSet::add(KvCollectable* item) {
    if (!item)
        return nullptr;
    // The probe is computed once and serves both the lookup and the insert.
    const Probe probe = probeOf(item);
    if (KvCollectable* element = find(item, probe))
        return element;
    return insert(item, probe);
}

bool KvSet::keepsDuplicates() const { return false; }

uint32_t KvSet::countOf(const KvCollectable* item) const { return has(item) ? 1 : 0; }

namespace {

struct Subset {
    const KvContainer* other;
    bool held;
};

} // namespace

bool KvSet::isSubsetOf(const KvContainer& other) const {
    Subset subset{&other, true};
    // An empty set keeps held true and so is a subset of any container; after the first miss the
    // visitor stops asking other.
    forEach(
        [](KvCollectable* element, void* data) {
            Subset& s = *static_cast<Subset*>(data);
            if (s.held && !s.other->has(element))
                s.held = false;
        },
        &subset);
    return subset.held;
}

bool KvSet::isProperSubsetOf(const KvContainer& other) const {
    return count() < other.count() && isSubsetOf(other);
}

void KvSet::intersectWith(const KvContainer& other) {
    if (other.hasNone()) {
        removeAll();
        return;
    }
    KvHashTableIterator it(*this);
    while (KvCollectable* element = it.next()) {
        if (!other.has(element))
            it.remove();
    }
}

void KvSet::intersectionInto(const KvSet& other, KvContainer& target) const {
    struct Walk {
        const KvSet* holder;
        KvContainer* target;
    };
    // Walk the smaller set and ask the larger.
    const KvSet& walked = count() >= other.count() ? other : *this;
    Walk walk{&walked == this ? &other : this, &target};
    walked.forEach(
        [](KvCollectable* element, void* data) {
            Walk& w = *static_cast<Walk*>(data);
            if (w.holder->has(element))
                w.target->add(element);
        },
        &walk);
}
