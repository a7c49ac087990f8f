/*
 * Intersects rectangles: an overlap without positive width and height becomes the all-zero
 * rectangle.
 */
#include "model/GShortGeometry.h"

#include <algorithm>

GShortRect& GShortRect::Intersect(const GShortRect& other, GShortRect& out) const {
    const GShortRect common{std::max(left, other.left), std::max(top, other.top),
                            std::min(right, other.right), std::min(bottom, other.bottom)};
    // {0,0,10,10} and {5,5,20,20} give {5,5,10,10}.
    out = common.right > common.left && common.bottom > common.top ? common : GShortRect{};
    return out;
}
