#include "persist/GCountedPtrVector.h"

#include "kv/KvError.h"
#include "kv/KvMessage.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <new>
#include <utility>

// --- GCountedPtrBuffer ----------------------------------------------------------------------

GCountedPtrBuffer::~GCountedPtrBuffer() { delete[] elements_; }

bool GCountedPtrBuffer::Resize(uint32_t n) {
    if (n == capacity_)
        return true;
    GCountedPtr* elements = nullptr;
    if (n != 0) {
        elements = new (std::nothrow) GCountedPtr[n];
        if (!elements)
            return false;
    }
    const uint32_t kept = std::min(capacity_, n);
    for (uint32_t i = 0; i < kept; ++i)
        elements[i] = std::move(elements_[i]);
    delete[] std::exchange(elements_, elements);
    capacity_ = n;
    return true;
}

void GCountedPtrBuffer::Swap(GCountedPtrBuffer& other) noexcept {
    std::swap(capacity_, other.capacity_);
    std::swap(elements_, other.elements_);
}

// --- GCountedPtrVector ----------------------------------------------------------------------

GCountedPtrVector::GCountedPtrVector(uint32_t capacity) { buffer_.Resize(capacity); }

GCountedPtrVector::GCountedPtrVector(const GCountedPtrVector& other) {
    if (!buffer_.Resize(other.Capacity()))
        return;
    std::copy(other.buffer_.Elements(), other.buffer_.Elements() + other.count_,
              buffer_.Elements());
    count_ = other.count_;
}

GCountedPtrVector& GCountedPtrVector::operator=(const GCountedPtrVector& other) {
    if (this != &other) {
        GCountedPtrVector copy(other);
        buffer_.Swap(copy.buffer_);
        std::swap(count_, copy.count_);
    }
    return *this;
}

GCountedPtrVector::~GCountedPtrVector() = default;

uint32_t GCountedPtrVector::IndexOf(const GCountedPtr& reference) const {
    const GCountedPtr* elements = buffer_.Elements();
    for (uint32_t i = 0; i < count_; ++i) {
        if (elements[i].Get() == reference.Get())
            return i;
    }
    return kNoIndex;
}

bool GCountedPtrVector::MakeRoom() {
    if (count_ < Capacity())
        return true;
    if (count_ > UINT32_MAX - kGrowth)
        return false;
    return buffer_.Resize(count_ + kGrowth);
}

bool GCountedPtrVector::Append(const GCountedPtr& reference) {
    if (!MakeRoom())
        return false;
    buffer_.Elements()[count_] = reference;
    ++count_;
    return true;
}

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
    for (uint32_t i = kept; i < oldCount; ++i)
        elements[i].Release();
    return gone;
}

bool GCountedPtrVector::CheckIndex(uint32_t index) const {
    if (index < count_)
        return true;
    KvFormattedMessage message(KvToolsMessages::IndexErr(), unsigned(index), unsigned(count_));
    KvRaiseIndexError(KvIndexError(message));
    return false;
}

GCountedPtr* GCountedPtrVector::At(uint32_t index) {
    return CheckIndex(index) ? buffer_.Elements() + index : nullptr;
}

const GCountedPtr* GCountedPtrVector::At(uint32_t index) const {
    return CheckIndex(index) ? buffer_.Elements() + index : nullptr;
}

GCountedPtr GCountedPtrVector::TakeEntryAt(uint32_t index) {
    if (!CheckIndex(index))
        return GCountedPtr();
    GCountedPtr* elements = buffer_.Elements();
    GCountedPtr taken = std::move(elements[index]);
    std::move(elements + index + 1, elements + count_, elements + index);
    elements[--count_].Release();
    return taken;
}

bool GCountedPtrVector::Insert(uint32_t index, const GCountedPtr& reference) {
    if (index != count_ && !CheckIndex(index))
        return false;
    // Held apart first: the reference may be one of the entries about to move.
    GCountedPtr held(reference);
    if (!MakeRoom())
        return false;
    GCountedPtr* elements = buffer_.Elements();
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
    buffer_.Resize(capacity);
}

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
    // The stored count is not trusted for room: the array grows as children arrive.
    for (ULONG i = 0; i < count; ++i) {
        GCountedPtr child;
        const bool whole = in.GetShared(child);
        if (child)
            Append(child);
        if (!whole)
            break;
    }
}
