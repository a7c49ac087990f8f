/*
 * Keeps a composite's children as a counted array in two layers. GCountedPtrBuffer owns the raw
 * entries and keeps two sizes apart: the capacity, which decides when the array grows, and the
 * allocated length, which is only the memory taken so far. GCountedPtrVector keeps the count over
 * that buffer and grows it through MakeRoom before each addition. It keeps every slot from the
 * count on a null reference by releasing each slot it vacates. The composite child operations are
 * lambdas handed to SearchPreOrder, VisitEntries or CollectThrough, and the stored form is a count
 * followed by each child.
 */
#include "persist/GCountedPtrVector.h"

#include "kv/KvError.h"
#include "kv/KvMessage.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <new>
#include <utility>

// --- GCountedPtrBuffer ----------------------------------------------------------------------

GCountedPtrBuffer::~GCountedPtrBuffer() { delete[] elements_; }

// Raising the capacity, or lowering it to no less than what is allocated, only changes the number;
// memory is reallocated only when n cuts into the allocated entries.
bool GCountedPtrBuffer::Resize(uint32_t n) {
    if (n == capacity_)
        return true;
    if (n < allocated_ && !Reallocate(n))
        return false;
    capacity_ = n;
    return true;
}

// Example: with 4 allocated, capacity 10 and n 5, doubling gives 8, which stays under the
// capacity, so 8 entries are allocated; with 8 allocated and n 9, doubling gives 16, capped to 10.
bool GCountedPtrBuffer::Reserve(uint32_t n) {
    if (n <= allocated_)
        return true;
    // Doubling from a few entries, never beyond the capacity.
    constexpr uint32_t kFirstRoom = 4;
    // Computed in 64 bits so that doubling a large allocation cannot wrap before the capacity caps
    // it.
    const uint64_t doubled = allocated_ ? uint64_t(allocated_) * 2 : kFirstRoom;
    const uint64_t room = std::min<uint64_t>(std::max<uint64_t>(doubled, n), capacity_);
    // The final max keeps at least n entries even when the capacity is below n.
    return Reallocate(uint32_t(std::max<uint64_t>(room, n)));
}

bool GCountedPtrBuffer::Reallocate(uint32_t n) {
    GCountedPtr* elements = nullptr;
    if (n != 0) {
        // With nothrow, a failed allocation answers false and leaves the old array and both sizes
        // untouched.
        elements = new (std::nothrow) GCountedPtr[n];
        if (!elements)
            return false;
    }
    // Only the entries that fit are moved; the rest go with the old array, and deleting it
    // releases what they held.
    const uint32_t kept = std::min(allocated_, n);
    for (uint32_t i = 0; i < kept; ++i)
        elements[i] = std::move(elements_[i]);
    // An n of 0 leaves elements_ null and frees the old array.
    delete[] std::exchange(elements_, elements);
    allocated_ = n;
    return true;
}

// Lets the vector's assignment exchange buffers without copying any entry.
void GCountedPtrBuffer::Swap(GCountedPtrBuffer& other) noexcept {
    std::swap(capacity_, other.capacity_);
    std::swap(allocated_, other.allocated_);
    std::swap(elements_, other.elements_);
}

// --- GCountedPtrVector ----------------------------------------------------------------------

GCountedPtrVector::GCountedPtrVector(uint32_t capacity) {
    // No entry is held yet, so setting the room takes no memory and cannot fail.
    (void)buffer_.Resize(capacity);
}

// If either step cannot get memory, the new vector is left with no entries.
GCountedPtrVector::GCountedPtrVector(const GCountedPtrVector& other) {
    if (!buffer_.Resize(other.Capacity()) || !buffer_.Reserve(other.count_))
        return;
    // Copy-assigning each entry shares the source's objects rather than cloning them.
    std::copy(other.buffer_.Elements(), other.buffer_.Elements() + other.count_,
              buffer_.Elements());
    count_ = other.count_;
}

GCountedPtrVector& GCountedPtrVector::operator=(const GCountedPtrVector& other) {
    if (this != &other) {
        // A copy that could not get memory holds nothing, and swapping it in leaves this vector
        // empty; the old entries are released with the copy.
        GCountedPtrVector copy(other);
        buffer_.Swap(copy.buffer_);
        std::swap(count_, copy.count_);
    }
    return *this;
}

GCountedPtrVector::~GCountedPtrVector() = default;

// Compares object addresses, not contents; a null reference matches the first null entry.
uint32_t GCountedPtrVector::IndexOf(const GCountedPtr& reference) const {
    const GCountedPtr* elements = buffer_.Elements();
    for (uint32_t i = 0; i < count_; ++i) {
        if (elements[i].Get() == reference.Get())
            return i;
    }
    return kNoIndex;
}

// Example: a full array of 64 gets capacity 128 (the larger of 64 and 32), and a full one of 200
// gets 300; the memory itself then grows through Reserve's doubling.
bool GCountedPtrVector::MakeRoom() {
    if (count_ >= Capacity()) {
        // Refuses to grow when even the least step of kGrowth would pass UINT32_MAX.
        if (count_ > UINT32_MAX - kGrowth)
            return false;
        // A fixed step would copy the whole array once every 64 additions.
        const uint32_t growth = std::max(kGrowth, count_ / 2);
        // Capped at UINT32_MAX when adding half the count would overflow.
        if (!buffer_.Resize(count_ > UINT32_MAX - growth ? UINT32_MAX : count_ + growth))
            return false;
    }
    return buffer_.Reserve(count_ + 1);
}

bool GCountedPtrVector::Append(const GCountedPtr& reference) {
    if (!MakeRoom())
        return false;
    // The slot at count_ is a null reference, so assigning into it only takes hold of the object.
    buffer_.Elements()[count_] = reference;
    ++count_;
    return true;
}

bool GCountedPtrVector::AppendTaken(GCountedPtr&& reference) {
    if (!MakeRoom())
        return false;
    buffer_.Elements()[count_] = std::move(reference);
    ++count_;
    return true;
}

// Example: from capacity 10 and n 100, the loop goes 10, 74, 138, then memory for 100 entries is
// allocated under that capacity.
bool GCountedPtrVector::ReserveEntries(uint32_t n) {
    // The capacity that additions up to n would reach, one growth of MakeRoom at a time.
    uint32_t capacity = Capacity();
    while (capacity < n) {
        if (capacity > UINT32_MAX - kGrowth)
            return false;
        const uint32_t growth = std::max(kGrowth, capacity / 2);
        capacity = capacity > UINT32_MAX - growth ? UINT32_MAX : capacity + growth;
    }
    return buffer_.Resize(capacity) && buffer_.Reserve(n);
}

// Counts by address, as IndexOf does.
uint32_t GCountedPtrVector::Occurrences(const GCountedPtr& reference) const {
    const GCountedPtr* elements = buffer_.Elements();
    return static_cast<uint32_t>(
        std::count_if(elements, elements + count_,
                      [&](const GCountedPtr& entry) { return entry.Get() == reference.Get(); }));
}

bool GCountedPtrVector::Remove(const GCountedPtr& reference) {
    const uint32_t index = IndexOf(reference);
    if (index == kNoIndex)
        return false;
    TakeEntryAt(index);
    return true;
}

// Example: removing A from [A, B, A, C] moves B to 0 and C to 1, answers 2, and releases slots 2
// and 3 so that they are null again.
uint32_t GCountedPtrVector::RemoveAll(const GCountedPtr& reference) {
    // Compared by address only, so the reference may be one of the entries moved below.
    const MPersistentObject* removed = reference.Get();
    GCountedPtr* elements = buffer_.Elements();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count_; ++i) {
        if (elements[i].Get() == removed)
            continue;
        if (i != kept)
            elements[kept] = std::move(elements[i]);
        ++kept;
    }
    const uint32_t gone = count_ - kept;
    const uint32_t oldCount = std::exchange(count_, kept);
    // The moved-from slots past the new count are released to keep them null.
    for (uint32_t i = kept; i < oldCount; ++i)
        elements[i].Release();
    return gone;
}

// Answers false so that CheckIndex can chain it after ||.
bool GCountedPtrVector::RaiseIndexError(uint32_t index) const {
    KvFormattedMessage message(KvToolsMessages::IndexErr(), unsigned(index), unsigned(count_));
    KvRaiseIndexError(KvIndexError(message));
    return false;
}

// A bad index raises the index error through CheckIndex and answers a null reference.
GCountedPtr GCountedPtrVector::TakeEntryAt(uint32_t index) {
    if (!CheckIndex(index))
        return GCountedPtr();
    GCountedPtr* elements = buffer_.Elements();
    GCountedPtr taken = std::move(elements[index]);
    // Shifting keeps the order of the later entries; the vacated last slot is then released to
    // keep it null.
    std::move(elements + index + 1, elements + count_, elements + index);
    elements[--count_].Release();
    return taken;
}

bool GCountedPtrVector::Insert(uint32_t index, const GCountedPtr& reference) {
    // An index equal to the count is accepted without the index error and appends at the end.
    if (index != count_ && !CheckIndex(index))
        return false;
    // Held apart first: the reference may be one of the entries about to move.
    GCountedPtr held(reference);
    // MakeRoom may reallocate the array, so the copy is taken before it.
    if (!MakeRoom())
        return false;
    GCountedPtr* elements = buffer_.Elements();
    // Moves from the back into the slot MakeRoom made, so no entry is overwritten before it has
    // moved.
    std::move_backward(elements + index, elements + count_, elements + count_ + 1);
    elements[index] = std::move(held);
    ++count_;
    return true;
}

MPersistentObject* GCountedPtrVector::DetachEntryAt(uint32_t index) {
    return TakeEntryAt(index).Detach();
}

void GCountedPtrVector::Clear(uint32_t capacity) {
    GCountedPtr* elements = buffer_.Elements();
    const uint32_t oldCount = std::exchange(count_, 0);
    for (uint32_t i = 0; i < oldCount; ++i)
        elements[i].Release();
    // Only a smaller array can fail to be had; the larger one kept serves as well.
    (void)buffer_.Resize(capacity);
}

// Two children pass when they are the same object, both null included; a null child against a
// non-null one fails, and otherwise Differs decides.
bool GCountedPtrVector::SameChildren(const GCountedPtrVector& other) const {
    if (count_ != other.count_)
        return false;
    const GCountedPtr* mine = buffer_.Elements();
    const GCountedPtr* theirs = other.buffer_.Elements();
    for (uint32_t i = 0; i < count_; ++i) {
        const MPersistentObject* child = mine[i].Get();
        if (child != theirs[i].Get() && (!child || child->Differs(theirs[i].Get())))
            return false;
    }
    return true;
}

void GCountedPtrVector::WriteEntries(MFieldWriter& out) const {
    // Every entry up to the count is handed to PutObject, null ones included, so the count written
    // equals the entries that follow it.
    out.PutULong(count_);
    const GCountedPtr* elements = buffer_.Elements();
    for (uint32_t i = 0; i < count_; ++i)
        out.PutObject(elements[i].Get());
}

void GCountedPtrVector::ReadEntries(MFieldReader& in) {
    Clear(kEmptiedCapacity);
    ULONG count = 0;
    if (!in.GetULong(count))
        return;
    // The stored count is trusted for room only up to a few entries, so that the usual small
    // composite is read into one array; beyond that the array grows as children arrive.
    constexpr ULONG kRoomAhead = 16;
    // Room ahead only saves copies: Append takes what it still needs.
    (void)buffer_.Reserve(uint32_t(std::min(count, kRoomAhead)));
    // Example: a stored count of 1000 reserves 16 entries first; the rest arrive through Append's
    // growth.
    for (ULONG i = 0; i < count; ++i) {
        GCountedPtr child;
        // A false answer marks a child not read in full; the loop stops after handling it.
        const bool whole = in.GetShared(child);
        // A child read whole that cannot be kept would leave the composite short unseen.
        if (child && !Append(child)) {
            // Failing the reader tells the caller the input was not taken in whole.
            in.Fail();
            break;
        }
        if (!whole)
            break;
    }
}

// --- The child interface of composites ------------------------------------------------------

template <class Matches, class Descend>
MPersistentObject* GCountedPtrVector::RemoveFirst(Matches matches, Descend descend) {
    // The act detaches the matching entry from this vector, the level that holds the child.
    return SearchPreOrder(matches, descend, [this](uint32_t index, MPersistentObject*) {
        return DetachEntryAt(index);
    });
}

template <class Matches, class Descend>
bool GCountedPtrVector::ReplaceFirst(Matches matches, Descend descend,
                                     const MPersistentObject* replacement) {
    // A null replacement ends the call before any search.
    if (!replacement)
        return false;
    return SearchPreOrder(matches, descend,
                          [this, replacement](uint32_t index, MPersistentObject*) {
                              GCountedPtr* entry = At(index);
                              if (!entry)
                                  return false;
                              // The entry takes a fresh CloneTree, so the caller's replacement is
                              // never shared into the tree.
                              entry->Assign(replacement->CloneTree());
                              return true;
                          });
}

template <class Matches, class Descend>
MPersistentObject* GCountedPtrVector::FindFirstMatch(Matches matches, Descend descend) {
    // The act answers the matching child itself.
    return SearchPreOrder(matches, descend,
                          [](uint32_t, MPersistentObject* child) { return child; });
}

MPersistentObject* GCountedPtrVector::RemoveChild(const MPersistentObject* object) {
    if (!object)
        return nullptr;
    // Matching is by address; a child that does not match is asked to do the same removal among
    // its own children.
    return RemoveFirst([object](const MPersistentObject& child) { return &child == object; },
                       [object](MPersistentObject& child) { return child.RemoveChild(object); });
}

MPersistentObject* GCountedPtrVector::RemoveChildByKey(uint32_t key) {
    return RemoveFirst([key](const MPersistentObject& child) { return child.Key() == key; },
                       [key](MPersistentObject& child) { return child.RemoveChildByKey(key); });
}

MPersistentObject* GCountedPtrVector::RemoveChildByClassId(KvClassId id) {
    return RemoveFirst([id](const MPersistentObject& child) { return child.classId() == id; },
                       [id](MPersistentObject& child) { return child.RemoveChildByClassId(id); });
}

bool GCountedPtrVector::ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) {
    return ReplaceFirst([key](const MPersistentObject& child) { return child.Key() == key; },
                        [key, replacement](MPersistentObject& child) {
                            return child.ReplaceChildByKey(key, replacement);
                        },
                        replacement);
}

bool GCountedPtrVector::ReplaceChildByClassId(KvClassId id, const MPersistentObject* replacement) {
    return ReplaceFirst([id](const MPersistentObject& child) { return child.classId() == id; },
                        [id, replacement](MPersistentObject& child) {
                            return child.ReplaceChildByClassId(id, replacement);
                        },
                        replacement);
}

bool GCountedPtrVector::ReplaceChild(const MPersistentObject* object,
                                     const MPersistentObject* replacement) {
    if (!object)
        return false;
    return ReplaceFirst([object](const MPersistentObject& child) { return &child == object; },
                        [object, replacement](MPersistentObject& child) {
                            return child.ReplaceChild(object, replacement);
                        },
                        replacement);
}

bool GCountedPtrVector::ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) {
    // IsClassId matches a kind, unlike the exact classId test of ReplaceChildByClassId.
    return ReplaceFirst([id](const MPersistentObject& child) { return child.IsClassId(id); },
                        [id, replacement](MPersistentObject& child) {
                            return child.ReplaceChildKindOf(id, replacement);
                        },
                        replacement);
}

MPersistentObject* GCountedPtrVector::FindByKey(uint32_t key) {
    return FindFirstMatch([key](const MPersistentObject& child) { return child.Key() == key; },
                          [key](MPersistentObject& child) { return child.FindByKey(key); });
}

MPersistentObject* GCountedPtrVector::FindByClassId(KvClassId id) {
    return FindFirstMatch([id](const MPersistentObject& child) { return child.classId() == id; },
                          [id](MPersistentObject& child) { return child.FindByClassId(id); });
}

// IsSameContents decides the match, so a child equal in contents to other but at another address
// is found.
MPersistentObject* GCountedPtrVector::FindEqual(const MPersistentObject* other) {
    return FindFirstMatch(
        [other](const MPersistentObject& child) { return child.IsSameContents(other); },
        [other](MPersistentObject& child) { return child.FindEqual(other); });
}

MPersistentObject* GCountedPtrVector::FindIdentical(const MPersistentObject* other) {
    return FindFirstMatch([other](const MPersistentObject& child) { return &child == other; },
                          [other](MPersistentObject& child) { return child.FindEqual(other); });
}

MPersistentObject* GCountedPtrVector::FindKindOf(KvClassId id) {
    return FindFirstMatch([id](const MPersistentObject& child) { return child.IsClassId(id); },
                          [id](MPersistentObject& child) { return child.FindKindOf(id); });
}

namespace {

// How a child passes a collector on, for each kind of match.
auto ByClassId(KvClassId id) {
    // Each lambda takes the collector so far and answers the one to carry on, which CollectThrough
    // threads through the children.
    return [id](MPersistentObject& child, MPersistentObject* into) {
        return child.CollectByClassId(id, into);
    };
}

auto ByKey(uint32_t key) {
    return [key](MPersistentObject& child, MPersistentObject* into) {
        return child.CollectByKey(key, into);
    };
}

auto KindOf(KvClassId id) {
    return [id](MPersistentObject& child, MPersistentObject* into) {
        return child.CollectKindOf(id, into);
    };
}

} // namespace

template <class Visit>
GCountedPtr* GCountedPtrVector::VisitEntries(Visit visit) {
    // The count is read once; should a visit shrink the vector, At raises the index error for the
    // missing entry and the walk stops.
    const uint32_t count = count_;
    for (uint32_t i = 0; i < count; ++i) {
        GCountedPtr* entry = At(i);
        if (!entry)
            break;
        if (visit(*entry))
            return entry;
    }
    return nullptr;
}

template <class Collect>
MPersistentObject* GCountedPtrVector::CollectThrough(MPersistentObject* into, Collect collect) {
    // The visit answers false each time, so every entry is visited; null children are skipped.
    VisitEntries([&into, &collect](GCountedPtr& entry) {
        if (MPersistentObject* child = entry.Get())
            into = collect(*child, into);
        return false;
    });
    return into;
}

template <class Collect>
MPersistentObject* GCountedPtrVector::SelectThrough(MPersistentObject* selection, Collect collect) {
    CollectThrough(selection, collect);
    // An empty selection is deleted here, so the caller must not use it once null comes back.
    if (selection->ChildCount() != 0)
        return selection;
    delete selection;
    return nullptr;
}

MPersistentObject* GCountedPtrVector::CollectByClassId(KvClassId id, MPersistentObject* into) {
    return CollectThrough(into, ByClassId(id));
}

MPersistentObject* GCountedPtrVector::CollectByKey(uint32_t key, MPersistentObject* into) {
    return CollectThrough(into, ByKey(key));
}

MPersistentObject* GCountedPtrVector::CollectKindOf(KvClassId id, MPersistentObject* into) {
    return CollectThrough(into, KindOf(id));
}

MPersistentObject* GCountedPtrVector::SelectByKey(uint32_t key, MPersistentObject* selection) {
    return SelectThrough(selection, ByKey(key));
}

MPersistentObject* GCountedPtrVector::SelectByClassId(KvClassId id, MPersistentObject* selection) {
    return SelectThrough(selection, ByClassId(id));
}

MPersistentObject* GCountedPtrVector::SelectKindOf(KvClassId id, MPersistentObject* selection) {
    return SelectThrough(selection, KindOf(id));
}

uint32_t GCountedPtrVector::TreeSize() const {
    uint32_t size = 1;
    const uint32_t count = count_;
    for (uint32_t i = 0; i < count; ++i) {
        // Null children add nothing; At cannot fail, as i stays below the count.
        if (const MPersistentObject* child = At(i)->Get())
            size += child->TreeSize();
    }
    return size;
}

void GCountedPtrVector::ForEach(MChildFunction function, void* argument) {
    VisitEntries([function, argument](GCountedPtr& entry) {
        function(entry, argument);
        // Answering false keeps the walk going through every entry.
        return false;
    });
}

MPersistentObject* GCountedPtrVector::FindFirst(MChildFunction function, void* argument) {
    const GCountedPtr* found = VisitEntries(
        [function, argument](GCountedPtr& entry) { return function(entry, argument) != 0; });
    return found ? found->Get() : nullptr;
}
