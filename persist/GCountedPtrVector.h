// The growable array of counted references that every composite embeds, with the child
// rules that composites share: the depth-first search, removal, insertion, the child
// interface answered through them and the stored form of the children.
//
// Entries below the count are in use; entries at and after it are null references. The
// owner sets the capacity (a composite starts with 10, and emptying or restoring it sets
// 64); an addition that finds the array full grows it by 64 entries, or by half the count
// once that is more, so that n additions cost O(n). The capacity says when the array grows;
// the memory behind it is taken as entries arrive, so that the many small composites of a
// restored page do not each hold room for 64.
#pragma once

#include "persist/GCountedPtr.h"
#include "persist/MPersistentObject.h"

#include <cstdint>

class MFieldReader;
class MFieldWriter;

// Called with a child's entry and the caller's argument; non-zero stops FindFirst there.
typedef int (*MChildFunction)(GCountedPtr& entry, void* argument);

class GCountedPtrBuffer {
public:
    GCountedPtrBuffer() = default;
    GCountedPtrBuffer(const GCountedPtrBuffer&) = delete;
    GCountedPtrBuffer& operator=(const GCountedPtrBuffer&) = delete;
    // Releases every entry.
    ~GCountedPtrBuffer();

    // Nothing when n is the capacity. Otherwise n becomes the capacity, and entries at and
    // beyond n go (releasing what they still held). False, with nothing changed, when memory
    // for the entries kept cannot be had.
    [[nodiscard]] bool Resize(uint32_t n);
    // Makes the first n entries (n at most the capacity) addressable through Elements; the
    // entries already there keep their places. False, with nothing changed, when the memory
    // cannot be had.
    [[nodiscard]] bool Reserve(uint32_t n);

    uint32_t Capacity() const { return capacity_; }
    // The entries; those from the last Reserve on may not exist yet.
    GCountedPtr* Elements() const { return elements_; }
    void Swap(GCountedPtrBuffer& other) noexcept;

private:
    // Moves the entries into a new array of n (false when it cannot be had).
    [[nodiscard]] bool Reallocate(uint32_t n);

    uint32_t capacity_ = 0;
    uint32_t allocated_ = 0;
    GCountedPtr* elements_ = nullptr;
};

class GCountedPtrVector {
public:
    // The least growth beyond the count whenever an addition finds the array full.
    static constexpr uint32_t kGrowth = 64;
    // The capacity of a composite's children after emptying or restoring it.
    static constexpr uint32_t kEmptiedCapacity = 64;
    // What IndexOf answers for an object that is not there.
    static constexpr uint32_t kNoIndex = 0xFFFFFFFF;

    explicit GCountedPtrVector(uint32_t capacity = 0);
    // The source's capacity and count; every entry refers to the same object (shared).
    GCountedPtrVector(const GCountedPtrVector& other);
    GCountedPtrVector& operator=(const GCountedPtrVector& other);

    // Releases every entry.
    virtual ~GCountedPtrVector();
    // The index of the first entry that refers to reference's object, else kNoIndex.
    virtual uint32_t IndexOf(const GCountedPtr& reference) const;
    // Adds an entry at the end, growing when full (MakeRoom). False when the array could not
    // grow; the reference given keeps its object either way.
    [[nodiscard]] virtual bool Append(const GCountedPtr& reference);
    // The same, the new entry taking over the reference's hold, which spares the count a
    // rise and a fall; the reference keeps its object when the array could not grow.
    [[nodiscard]] bool AppendTaken(GCountedPtr&& reference);
    // Takes memory for the first n entries at once, for an owner that knows how many
    // children are coming: the capacity grows as the additions up to n would grow it
    // (MakeRoom), and their memory is taken now instead of one growth at a time. False
    // when it cannot be had.
    [[nodiscard]] bool ReserveEntries(uint32_t n);
    // The number of entries that refer to reference's object.
    virtual uint32_t Occurrences(const GCountedPtr& reference) const;
    // Removes the first entry that refers to reference's object: true when there was one.
    virtual bool Remove(const GCountedPtr& reference);
    // Removes every entry that refers to reference's object, keeping the order of the
    // others; answers how many went.
    virtual uint32_t RemoveAll(const GCountedPtr& reference);

    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return buffer_.Capacity(); }

    // True when index is below the count; otherwise raises the library's index error
    // [INDEXERR] with index and count and answers false. Inline, as every walk of the
    // children asks it for each child.
    bool CheckIndex(uint32_t index) const { return index < count_ || RaiseIndexError(index); }
    // The entry at index, or null (after the index error) when there is none.
    GCountedPtr* At(uint32_t index) {
        return CheckIndex(index) ? buffer_.Elements() + index : nullptr;
    }
    const GCountedPtr* At(uint32_t index) const {
        return CheckIndex(index) ? buffer_.Elements() + index : nullptr;
    }
    // Takes the entry at index out, moving the later entries down one place, and hands
    // back its reference (null after the index error).
    GCountedPtr TakeEntryAt(uint32_t index);

    // --- The child rules of composites -------------------------------------------------
    // Inserts an entry at index (at most the count), moving the later entries up one
    // place; grows when full (MakeRoom). False when the array could not grow.
    [[nodiscard]] bool Insert(uint32_t index, const GCountedPtr& reference);
    // Removes the child at index and hands it to the caller: the child itself when this
    // vector held its only reference, else a copy (the child stays with its other holders).
    MPersistentObject* DetachEntryAt(uint32_t index);
    // Releases every entry and sets the capacity.
    void Clear(uint32_t capacity);
    // True when both have as many entries and no child differs from the other's child at
    // the same index.
    bool SameChildren(const GCountedPtrVector& other) const;
    // The stored form of the children: the count, then each child as an object graph.
    void WriteEntries(MFieldWriter& out) const;
    // Replaces the children with those stored: empties the vector to kEmptiedCapacity, then
    // reads the count and each child (a stored nil child is left out). Stops at the end of
    // the input.
    void ReadEntries(MFieldReader& in);

    // The depth-first rule of composites. For each entry in order (the count read once), a
    // child that `matches` is handed to `act` with its index; any other child is asked to
    // `descend` into its own children. The first non-empty answer wins, so the first match
    // in pre-order is the one acted on; an empty answer (null, false) when none matches.
    template <class Matches, class Descend, class Act>
    auto SearchPreOrder(Matches matches, Descend descend, Act act) {
        using Answer = decltype(act(uint32_t{}, static_cast<MPersistentObject*>(nullptr)));
        const uint32_t count = count_;
        for (uint32_t i = 0; i < count; ++i) {
            GCountedPtr* entry = At(i);
            if (!entry)
                break;
            MPersistentObject* child = entry->Get();
            if (!child)
                continue;
            if (matches(*child))
                return act(i, child);
            if (Answer answer = descend(*child))
                return answer;
        }
        return Answer{};
    }

    // --- The child interface of composites ---------------------------------------------
    // The in-memory composites answer MPersistentObject's child operations with these, so
    // that they all walk, take out and replace children by one rule: depth first in
    // pre-order through SearchPreOrder, never testing the composite itself.

    // The first match hands the child to the caller (DetachEntryAt); null when nothing
    // matches, and for a null object.
    MPersistentObject* RemoveChild(const MPersistentObject* object);
    MPersistentObject* RemoveChildByKey(uint32_t key);
    MPersistentObject* RemoveChildByClassId(KvClassId id);
    // The first match's entry takes a CloneTree of the replacement, which stays the
    // caller's; false when nothing matches, and for a null object or replacement.
    bool ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement);
    bool ReplaceChildByClassId(KvClassId id, const MPersistentObject* replacement);
    bool ReplaceChild(const MPersistentObject* object, const MPersistentObject* replacement);
    bool ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement);
    // The first match, or null.
    MPersistentObject* FindByKey(uint32_t key);
    MPersistentObject* FindByClassId(KvClassId id);
    // A child matches when its contents are other's (IsSameContents).
    MPersistentObject* FindEqual(const MPersistentObject* other);
    // The same search, but a child matches only when it is other itself.
    MPersistentObject* FindIdentical(const MPersistentObject* other);
    MPersistentObject* FindKindOf(KvClassId id);
    // Only the children answer: each passes the collector on, and the last answer is
    // returned.
    MPersistentObject* CollectByClassId(KvClassId id, MPersistentObject* into);
    MPersistentObject* CollectByKey(uint32_t key, MPersistentObject* into);
    MPersistentObject* CollectKindOf(KvClassId id, MPersistentObject* into);
    // Collects into selection, a new empty composite the caller made: answers it when it
    // holds a match, else deletes it and answers null.
    MPersistentObject* SelectByKey(uint32_t key, MPersistentObject* selection);
    MPersistentObject* SelectByClassId(KvClassId id, MPersistentObject* selection);
    MPersistentObject* SelectKindOf(KvClassId id, MPersistentObject* selection);
    // The sum of the children's TreeSize, and 1 for the composite itself.
    uint32_t TreeSize() const;
    // Calls function(entry, argument) for each entry in order.
    void ForEach(MChildFunction function, void* argument);
    // The child of the first entry for which function(entry, argument) is non-zero; null
    // when there is none.
    MPersistentObject* FindFirst(MChildFunction function, void* argument);
    // The child at index (the index error and null when there is none).
    MPersistentObject* ChildAt(uint32_t index) const {
        const GCountedPtr* entry = At(index);
        return entry ? entry->Get() : nullptr;
    }

private:
    // Raises the index error for index: false.
    bool RaiseIndexError(uint32_t index) const;
    // Room for one entry more: a full array grows by kGrowth, or by half the count once that
    // is more.
    [[nodiscard]] bool MakeRoom();

    // Hands each entry in order (the count read once) to visit until it answers true, and
    // answers that entry; null when none did or an entry was gone.
    template <class Visit>
    GCountedPtr* VisitEntries(Visit visit);
    template <class Matches, class Descend>
    MPersistentObject* RemoveFirst(Matches matches, Descend descend);
    template <class Matches, class Descend>
    bool ReplaceFirst(Matches matches, Descend descend, const MPersistentObject* replacement);
    template <class Matches, class Descend>
    MPersistentObject* FindFirstMatch(Matches matches, Descend descend);
    template <class Collect>
    MPersistentObject* CollectThrough(MPersistentObject* into, Collect collect);
    template <class Collect>
    MPersistentObject* SelectThrough(MPersistentObject* selection, Collect collect);

    GCountedPtrBuffer buffer_;
    uint32_t count_ = 0;
};
