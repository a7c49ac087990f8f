// An ordered vector of plain values (numbers, texts) with the growth rule of the composites'
// child arrays: the owner sets the room, and an addition that finds the array full grows it
// by 64 entries, or by half the count once that is more, so that n additions cost O(n). Entries at
// and after the count hold the default value (0, the empty text). The symbol-set codes of a device
// font, the text lines of the printer-description version record and the form lists of the
// form-to-tray database are such vectors.
#pragma once

#include "kv/KvError.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

template <class T>
class GValueVector {
public:
    // The least growth beyond the count whenever an addition finds the array full.
    static constexpr uint32_t kGrowth = 64;
    // What IndexOf answers for a value that is not there (-1).
    static constexpr uint32_t kNoIndex = 0xFFFFFFFF;

    // Room that cannot be had leaves none: Append grows from there.
    explicit GValueVector(uint32_t capacity = 0) { (void)SetCapacity(capacity); }
    // The source's capacity and values.
    GValueVector(const GValueVector& other) : GValueVector(other.capacity_) { AppendAll(other); }
    GValueVector& operator=(const GValueVector& other) {
        if (this != &other)
            AssignFrom(other, other.capacity_);
        return *this;
    }
    virtual ~GValueVector() = default;

    // The index of the first entry equal to value, else kNoIndex.
    virtual uint32_t IndexOf(const T& value) const {
        for (uint32_t i = 0; i < count_; ++i) {
            if (elements_[i] == value)
                return i;
        }
        return kNoIndex;
    }
    // Adds a copy of value at the end, growing when full (Grow). False when the array could
    // not grow.
    [[nodiscard]] virtual bool Append(const T& value) {
        if (count_ == capacity_ && !Grow())
            return false;
        elements_[count_++] = value;
        return true;
    }
    // The number of entries equal to value.
    virtual uint32_t Occurrences(const T& value) const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < count_; ++i)
            n += elements_[i] == value ? 1 : 0;
        return n;
    }
    // Removes the first entry equal to value, moving the later ones down: true when there
    // was one.
    virtual bool Remove(const T& value) {
        const uint32_t index = IndexOf(value);
        if (index == kNoIndex)
            return false;
        for (uint32_t i = index + 1; i < count_; ++i)
            elements_[i - 1] = std::move(elements_[i]);
        elements_[--count_] = T();
        return true;
    }
    // Removes every entry equal to value, keeping the order of the others; answers how many
    // went.
    virtual uint32_t RemoveAll(const T& value) {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count_; ++i) {
            if (elements_[i] == value)
                continue;
            if (kept != i)
                elements_[kept] = std::move(elements_[i]);
            ++kept;
        }
        const uint32_t removed = count_ - kept;
        for (uint32_t i = kept; i < count_; ++i)
            elements_[i] = T();
        count_ = kept;
        return removed;
    }

    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return capacity_; }
    // The entry at index. At or beyond the count: the library's index error, and the default
    // value.
    const T& At(uint32_t index) const {
        if (index < count_)
            return elements_[index];
        KvRaiseIndexOutOfRange(index, count_);
        static const T kNone{};
        return kNone;
    }
    const T* begin() const { return elements_.get(); }
    const T* end() const { return elements_.get() + count_; }

    // No entries, and room for capacity of them.
    void Clear(uint32_t capacity) {
        count_ = 0;
        capacity_ = 0;
        elements_.reset();
        // Room that cannot be had leaves none: Append grows from there.
        (void)SetCapacity(capacity);
    }
    // Room for n entries: nothing when that is the room already; otherwise a new array takes
    // the first entries (as many as fit). False, with nothing changed, when the new array
    // cannot be had.
    [[nodiscard]] bool SetCapacity(uint32_t n) {
        if (n == capacity_)
            return true;
        std::unique_ptr<T[]> array(new (std::nothrow) T[n]());
        if (!array)
            return false;
        const uint32_t kept = count_ < n ? count_ : n;
        for (uint32_t i = 0; i < kept; ++i)
            array[i] = std::move(elements_[i]);
        elements_ = std::move(array);
        capacity_ = n;
        count_ = kept;
        return true;
    }
    // Exchanges entries, count and room with the other: no entry is copied.
    void Swap(GValueVector& other) noexcept {
        std::swap(capacity_, other.capacity_);
        std::swap(elements_, other.elements_);
        std::swap(count_, other.count_);
    }
    // Appends the other's values in order, one by one.
    void AppendAll(const GValueVector& other) {
        if (this == &other) {
            const GValueVector copy(other);
            AppendAll(copy);
            return;
        }
        for (const T& value : other) {
            if (!Append(value))
                break;
        }
    }
    // Empties the vector to the room given, then appends the other's values in order.
    void AssignFrom(const GValueVector& other, uint32_t capacity) {
        if (this == &other)
            return;
        Clear(capacity);
        AppendAll(other);
    }

private:
    // By kGrowth, or by half the count once that is more.
    [[nodiscard]] bool Grow() {
        const uint32_t growth = count_ / 2 > kGrowth ? count_ / 2 : kGrowth;
        if (count_ > UINT32_MAX - kGrowth)
            return false;
        return SetCapacity(count_ > UINT32_MAX - growth ? UINT32_MAX : count_ + growth);
    }

    uint32_t capacity_ = 0;
    std::unique_ptr<T[]> elements_;
    uint32_t count_ = 0;
};
