// Integer geometry for the VQL driver's arcs and text rotation: angles in tenths of a degree
// (a full turn is 3600), sines and cosines as fixed-point numbers scaled by 32768, read from
// tables with no floating point and no allocation, and elliptical arcs turned into cubic
// Bezier control points in the caller's array.
//
// Directions are counter-clockwise from the positive x axis as seen on the page, where y
// grows downward.
#pragma once

#include "model/GShortGeometry.h"

#include <cstdint>

// What the largest arc needs: a sweep of at most one turn has at most four segments,
// 13 points.
constexpr int32_t kArcPointCapacity = 13;

// sin(angle) x 32768, -32768..32768, for any angle.
int32_t Sine(int16_t angle);
// Sine(angle + 900).
int32_t Cosine(uint16_t angle);
// The direction of the vector (dx, dy), 0..3599; 0 for (0, 0).
int16_t Direction(int32_t dx, int32_t dy);
// Splits the sweep from start to end (a negative sweep goes round once more; a sweep of
// more than a turn keeps only its last turn) into segments of at most 90 degrees: step and
// segments, and the Bezier handle of a segment, 4/3 tan(step / 4) in 1/5000 of the radius,
// which is also the answer.
int32_t ArcSteps(int32_t start, int32_t end, int32_t& step, int32_t& segments, int32_t& handle);
// The arc of the ellipse centred at (cx, cy) with radii rx and ry from angle2 back to
// angle1, as a start point and three points per segment: count := 3 x segments + 1 (1 for
// an arc of no sweep, which is its start point alone). Answers 1; 0, with count 0 and
// nothing written, when the points would not fit in `capacity`.
int ArcToBeziers(GShortPoint* points, int32_t capacity, int32_t& count, int32_t cx, int32_t cy,
                 int32_t rx, int32_t ry, int32_t angle1, int32_t angle2);
// The arc of the ellipse inside `bounds` from the direction of one point to that of the other
// (from `second` when direction is set, else from `first`), reversed when direction is 1;
// equal points make a whole ellipse. The points go into the caller's array as with
// ArcToBeziers, which the answer is (null when they did not fit).
GShortPoint* EllipseArcToBeziers(const GShortRect& bounds, GShortPoint first, GShortPoint second,
                                 int32_t direction, GShortPoint* points, int32_t capacity,
                                 int32_t& count);
