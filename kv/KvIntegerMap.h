// A map from integer keys to small values, kept in one array (open addressing, linear
// probing): the indexes of the file-space manager and of the record store post and drop an
// entry on every change, and a table of nodes would allocate and free one each time. The
// array is at most half full, so a look-up usually reads one cache line; erasing moves the
// entries behind it back instead of leaving marks, so probes stay short however often
// entries come and go.
//
// References to values stay valid until the next insertion or erasure.
//
// A slot is free while a flag beside its key says so. A map whose keys never take some one
// value may name it instead (KvFreeKeySlots): its slots are smaller by the flag and what
// its alignment adds, and it may run fuller, as the record index's table of postings does,
// where that keeps a slot at half a cache line and the table at a third of the memory.
// The free key itself is never an entry: it is not found, and it cannot be entered.
#pragma once

#include "kv/KvPagedArray.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

// Free slots flagged; at most half full.
struct KvFlaggedSlots {
    static constexpr unsigned kQuartersFull = 2;
};

// Free slots hold kFree, a key no entry ever has; at most kQuarters quarters full.
template <class Key, Key kFree, unsigned kQuarters = 3>
struct KvFreeKeySlots {
    static_assert(kQuarters >= 1 && kQuarters <= 3);
    static constexpr Key kFreeKey = kFree;
    static constexpr unsigned kQuartersFull = kQuarters;
};

template <class Key, class Value, class Slots = KvFlaggedSlots>
class KvIntegerMap {
    static_assert(std::is_integral_v<Key> && std::is_unsigned_v<Key>);
    static constexpr bool kKeyed = requires { Slots::kFreeKey; };
    static constexpr Key kFree = [] {
        if constexpr (kKeyed)
            return Key(Slots::kFreeKey);
        else
            return Key{};
    }();

public:
    KvIntegerMap() = default;
    KvIntegerMap(const KvIntegerMap&) = delete;
    KvIntegerMap& operator=(const KvIntegerMap&) = delete;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The value of key, or null.
    Value* find(Key key) {
        if (size_ == 0 || (kKeyed && key == kFree))
            return nullptr;
        for (size_t at = home(key);; at = (at + 1) & mask_) {
            // A free key is never looked for, so its own slot answers before the mark.
            if constexpr (kKeyed) {
                if (slots_[at].key == key)
                    return &slots_[at].value;
                if (slots_[at].key == kFree)
                    return nullptr;
            } else {
                if (!slots_[at].used)
                    return nullptr;
                if (slots_[at].key == key)
                    return &slots_[at].value;
            }
        }
    }
    const Value* find(Key key) const { return const_cast<KvIntegerMap*>(this)->find(key); }

    // The value of key, made (value-initialised) when there is none.
    Value& operator[](Key key) {
        assert(!kKeyed || key != kFree);
        if ((size_ + 1) * 4 > capacity() * kQuarters)
            grow();
        size_t at = home(key);
        for (; used(slots_[at]); at = (at + 1) & mask_) {
            if (slots_[at].key == key)
                return slots_[at].value;
        }
        occupy(slots_[at], key);
        slots_[at].value = Value();
        ++size_;
        return slots_[at].value;
    }

    // True when key was there.
    bool erase(Key key) {
        if (size_ == 0 || (kKeyed && key == kFree))
            return false;
        size_t at = home(key);
        for (;; at = (at + 1) & mask_) {
            if (!used(slots_[at]))
                return false;
            if (slots_[at].key == key)
                break;
        }
        // Each entry after the gap whose probe would not pass the gap moves into it, until a
        // free slot ends the run.
        for (size_t next = (at + 1) & mask_; used(slots_[next]); next = (next + 1) & mask_) {
            const size_t wanted = home(slots_[next].key);
            const bool stays =
                at <= next ? at < wanted && wanted <= next : at < wanted || wanted <= next;
            if (stays)
                continue;
            slots_[at] = std::move(slots_[next]);
            at = next;
        }
        slots_[at] = Slot{};
        --size_;
        return true;
    }

    // Calls fn(key, value) for every entry, in no particular order.
    template <class Fn>
    void forEach(Fn&& fn) const {
        for (size_t i = 0; i < capacity(); ++i) {
            if (used(slots_[i]))
                fn(slots_[i].key, slots_[i].value);
        }
    }

    // Starts bringing the slot where key would be looked for into the cache, so that a
    // look-up made after some other work finds it there.
    void prefetch(Key key) const {
        if (slots_)
            __builtin_prefetch(&slots_[home(key)]);
    }

    // Room for n entries without growing.
    void reserve(size_t n) {
        if (n * 4 > capacity() * kQuarters)
            growTo(std::bit_ceil(std::max<size_t>((n * 4 + kQuarters - 1) / kQuarters, 16)));
    }

    void swap(KvIntegerMap& other) noexcept {
        std::swap(slots_, other.slots_);
        std::swap(mask_, other.mask_);
        std::swap(shift_, other.shift_);
        std::swap(size_, other.size_);
    }

    void clear() {
        slots_.reset();
        mask_ = 0;
        shift_ = 63;
        size_ = 0;
    }

private:
    static constexpr unsigned kQuarters = Slots::kQuartersFull;

    // A slot of more than half a cache line starts one, and one of exactly half a line
    // starts a half: a look-up then reads one line.
    // A map of pointers keeps the pointers themselves: their size is the one meant.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    static constexpr size_t kSlotBytes = sizeof(Key) + sizeof(Value) + (kKeyed ? 0 : 1);
    static constexpr size_t kSlotAlign = kSlotBytes > 32 && kSlotBytes <= 64 ? 64
                                         : kSlotBytes == 32                  ? 32
                                                                             : 1;
    struct alignas(Key) alignas(Value) alignas(kSlotAlign) FlaggedSlot {
        Key key{};
        Value value{};
        bool used = false;
    };
    struct alignas(Key) alignas(Value) alignas(kSlotAlign) KeyedSlot {
        Key key = kFree;
        Value value{};
    };
    using Slot = std::conditional_t<kKeyed, KeyedSlot, FlaggedSlot>;

    static bool used(const Slot& slot) {
        if constexpr (kKeyed)
            return slot.key != kFree;
        else
            return slot.used;
    }
    static void occupy(Slot& slot, Key key) {
        slot.key = key;
        if constexpr (!kKeyed)
            slot.used = true;
    }

    size_t capacity() const { return slots_ ? mask_ + 1 : 0; }

    size_t home(Key key) const {
        // Fibonacci hashing: the top bits of the product depend on every bit of the key.
        return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    void grow() { growTo(capacity() ? capacity() * 2 : 16); }

    // wanted: a power of two that holds every entry.
    void growTo(size_t wanted) {
        SlotArray slots = makeSlots(wanted);
        std::swap(slots, slots_);
        const size_t old = slots ? mask_ + 1 : 0;
        mask_ = wanted - 1;
        shift_ = 64 - std::countr_zero(wanted);
        for (size_t i = 0; i < old; ++i) {
            if (!used(slots[i]))
                continue;
            size_t at = home(slots[i].key);
            while (used(slots_[at]))
                at = (at + 1) & mask_;
            slots_[at] = std::move(slots[i]);
        }
    }

    // A large table is laid out in huge pages, where the system offers them.
    using SlotArray = KvPagedArray<Slot>;
    static SlotArray makeSlots(size_t count) { return KvMakePagedArray<Slot>(count); }

    SlotArray slots_;
    size_t mask_ = 0;
    int shift_ = 63;
    size_t size_ = 0;
};
