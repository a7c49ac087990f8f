/*
 * Keeps the rectangles in one heap array owned by rects_, whose first count_ of capacity_ slots
 * are in use. Copies go through Assign, which sizes the array to exactly the copied count. Append
 * grows only a full array. The removals shift or compact in place and reset freed slots to default
 * rectangles.
 */
#include "graphics/GShortRectList.h"

#include <algorithm>

GShortRectList::GShortRectList(uint32_t capacity)
    : rects_(capacity ? std::make_unique<GShortRect[]>(capacity) : nullptr), capacity_(capacity) {}

GShortRectList::GShortRectList(const GShortRectList& other) { Assign(other.Rects()); }

GShortRectList& GShortRectList::operator=(const GShortRectList& other) {
    if (&other != this)
        Assign(other.Rects());
    return *this;
}

GShortRectList::~GShortRectList() = default;

void GShortRectList::Assign(std::span<const GShortRect> rects) {
    const uint32_t count = uint32_t(rects.size());
    // An empty span leaves copy null, and std::copy of an empty range writes nothing.
    auto copy = count ? std::make_unique<GShortRect[]>(count) : nullptr;
    std::copy(rects.begin(), rects.end(), copy.get());
    rects_ = std::move(copy);
    capacity_ = count;
    count_ = count;
}

LONG GShortRectList::IndexOf(const GShortRect& rect) const {
    const std::span<const GShortRect> rects = Rects();
    const auto found = std::find(rects.begin(), rects.end(), rect);
    return found == rects.end() ? -1 : LONG(found - rects.begin());
}

void GShortRectList::Append(const GShortRect& rect) {
    if (count_ == capacity_) {
        // A list made with capacity 0 grows on its first append to 64; a full list of 64 grows to
        // 128, its rectangles copied across first.
        auto grown = std::make_unique<GShortRect[]>(size_t(count_) + kGrowth);
        std::copy_n(rects_.get(), count_, grown.get());
        rects_ = std::move(grown);
        capacity_ = count_ + kGrowth;
    }
    rects_[count_++] = rect;
}

uint32_t GShortRectList::CountOf(const GShortRect& rect) const {
    const std::span<const GShortRect> rects = Rects();
    return uint32_t(std::count(rects.begin(), rects.end(), rect));
}

BOOL GShortRectList::Remove(const GShortRect& rect) {
    const LONG index = IndexOf(rect);
    if (index < 0)
        return 0;
    // The later rectangles move down one slot; the slot freed at the end is then reset to a
    // default rectangle.
    std::copy(rects_.get() + index + 1, rects_.get() + count_, rects_.get() + index);
    rects_[--count_] = GShortRect{};
    return 1;
}

uint32_t GShortRectList::RemoveAll(const GShortRect& rect) {
    // std::remove moves the kept rectangles forward in order and answers the new end; the tail
    // past it is refilled with default rectangles.
    GShortRect* end = std::remove(rects_.get(), rects_.get() + count_, rect);
    const uint32_t removed = uint32_t(rects_.get() + count_ - end);
    std::fill(end, rects_.get() + count_, GShortRect{});
    count_ -= removed;
    return removed;
}
