// An ordered, growable list of rectangles: the rectangles a clip is limited to. When it is
// full, appending grows its room by 64 rectangles.
#pragma once

#include "model/GShortGeometry.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <span>

class GShortRectList {
public:
    // The room appending adds to a full list.
    static constexpr uint32_t kGrowth = 64;

    // Empty, with room for capacity rectangles.
    explicit GShortRectList(uint32_t capacity = 0);
    // The other's rectangles, with room for exactly their number.
    GShortRectList(const GShortRectList& other);
    GShortRectList& operator=(const GShortRectList& other);
    virtual ~GShortRectList();

    // The index of the first rectangle equal to rect (all four coordinates), or -1.
    virtual LONG IndexOf(const GShortRect& rect) const;
    // Stores rect after the last rectangle, first growing a full list by kGrowth.
    virtual void Append(const GShortRect& rect);
    // The number of rectangles equal to rect.
    virtual uint32_t CountOf(const GShortRect& rect) const;
    // Removes the first rectangle equal to rect, moving the later ones down; 1, or 0 when
    // there is none.
    virtual BOOL Remove(const GShortRect& rect);
    // Removes every rectangle equal to rect, keeping the order of the rest; answers how many.
    virtual uint32_t RemoveAll(const GShortRect& rect);

    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return capacity_; }
    std::span<const GShortRect> Rects() const { return {rects_.get(), count_}; }
    // Replaces the rectangles by those given, with room for exactly their number.
    void Assign(std::span<const GShortRect> rects);

private:
    std::unique_ptr<GShortRect[]> rects_;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
};
