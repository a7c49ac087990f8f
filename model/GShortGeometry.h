// The 16-bit geometry of the model and the graphics: pairs (a size or a position), points
// and rectangles of signed 16-bit coordinates, as media, point lists and clips hold them.
// Point arrays are contiguous arrays of GShortPoint, 4 bytes each.
#pragma once

#include "platform/kernel/WinTypes.h"

// Two 16-bit values: a width and a height, or an x and a y.
struct GShortPair {
    SHORT x = 0;
    SHORT y = 0;
    bool operator==(const GShortPair&) const = default;
};

struct GShortPoint {
    SHORT x = 0;
    SHORT y = 0;
    bool operator==(const GShortPoint&) const = default;
};
static_assert(sizeof(GShortPoint) == 4);

struct GShortRect {
    SHORT left = 0;
    SHORT top = 0;
    SHORT right = 0;
    SHORT bottom = 0;
    bool operator==(const GShortRect&) const = default;

    // out = the area both rectangles cover (the larger left and top, the smaller right and
    // bottom) when it has a positive width and height, else all four 0; answers out.
    GShortRect& Intersect(const GShortRect& other, GShortRect& out) const;
};
static_assert(sizeof(GShortRect) == 8);
