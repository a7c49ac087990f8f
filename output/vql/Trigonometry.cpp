/*
 * Computes sines, cosines and directions in tenths of a degree from integer tables, and turns
 * elliptical arcs into cubic Bezier control points. Sine folds every angle onto a quarter-wave
 * table and interpolates between whole degrees; Cosine calls it a quarter turn on. Direction
 * reduces a vector to a ratio of at most one, reads an arctangent table and unfolds the octant.
 * EllipseArcToBeziers derives centre, radii and end angles from a rectangle and two points, then
 * ArcToBeziers sizes the segments with ArcSteps and walks from angle2 back toward angle1.
 */
#include "output/vql/Trigonometry.h"

#include <algorithm>
#include <cstdlib>

namespace {

// 65536 x sin(d degrees) rounded down, for d = 0..90, with the entries the printer's own
// tables carry one higher (38, 45, 47, 55, 68, 75, 79, 84); entry 30 is the exact half, which
// a computation in doubles misses by one. 65536 does not fit entry 90: Sine supplies it.
constexpr uint16_t kSineTable[91] = {
    0,     1143,  2287,  3429,  4571,  5711,  6850,  7986,  9120,  10252, 11380, 12504, 13625,
    14742, 15854, 16961, 18064, 19160, 20251, 21336, 22414, 23486, 24550, 25606, 26655, 27696,
    28729, 29752, 30767, 31772, 32768, 33753, 34728, 35693, 36647, 37589, 38521, 39440, 40348,
    41243, 42125, 42995, 43852, 44695, 45525, 46341, 47142, 47930, 48702, 49460, 50203, 50931,
    51643, 52339, 53019, 53684, 54331, 54963, 55577, 56175, 56755, 57319, 57864, 58393, 58903,
    59395, 59870, 60326, 60764, 61183, 61583, 61965, 62328, 62672, 62997, 63303, 63589, 63856,
    64103, 64332, 64540, 64729, 64898, 65047, 65177, 65286, 65376, 65446, 65496, 65526, 0};

// 100 x atan(i / 100) in degrees, truncated, for i = 0..100, after a 0 for i = -1.
constexpr int16_t kArctangentTable[102] = {
    0,    0,    57,   114,  171,  229,  286,  343,  400,  457,  514,  571,  627,  684,  740,
    796,  853,  909,  964,  1020, 1075, 1130, 1185, 1240, 1295, 1349, 1403, 1457, 1510, 1564,
    1617, 1669, 1722, 1774, 1826, 1877, 1929, 1979, 2030, 2080, 2130, 2180, 2229, 2278, 2326,
    2374, 2422, 2470, 2517, 2564, 2610, 2656, 2702, 2747, 2792, 2836, 2881, 2924, 2968, 3011,
    3054, 3096, 3138, 3179, 3221, 3261, 3302, 3342, 3382, 3421, 3460, 3499, 3537, 3575, 3612,
    3650, 3686, 3723, 3759, 3795, 3830, 3865, 3900, 3935, 3969, 4003, 4036, 4069, 4102, 4134,
    4166, 4198, 4230, 4261, 4292, 4322, 4353, 4383, 4412, 4442, 4471, 4500};
// Offset by one, so kArctangent[i] is the entry for i and kArctangent[-1] is a valid zero.
constexpr const int16_t* kArctangent = kArctangentTable + 1;

constexpr int32_t kTurn = 3600;

// A point of the ellipse at angle theta.
GShortPoint OnEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t theta) {
    const int32_t s = Sine(int16_t(theta));
    const int32_t c = Cosine(uint16_t(theta));
    // The tables scale by 32768 but this divides by 32767, which integer division absorbs: theta
    // 900 with ry 100 gives cy - 100. y is subtracted because page y grows downward.
    return {SHORT(cx + c * rx / 32767), SHORT(cy - s * ry / 32767)};
}

// The direction of a point seen from the centre, with the ellipse made a circle first.
int16_t DirectionOnCircle(GShortPoint point, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
    int32_t dx = point.x - cx;
    int32_t dy = point.y - cy;
    // The shorter radius's axis is stretched to the longer one, so the ellipse becomes a circle.
    // Example: rx 200, ry 100, point 50 above the centre: dy becomes -100, and the direction is
    // 900.
    if (ry < rx && ry != 0)
        dy = int32_t(int64_t(dy) * rx / ry);
    else if (rx != 0)
        dx = int32_t(int64_t(dx) * ry / rx);
    return Direction(dx, dy);
}

} // namespace

int32_t Sine(int16_t angle) {
    // % keeps the sign of a negative angle, so -900 becomes 2700 here.
    int32_t a = angle % kTurn;
    if (a < 0)
        a += kTurn;
    // Quadrants 1 to 3 are mirrored or shifted into 0..900. Quadrants 2 and 3 flip the sign: 2100
    // becomes 300, giving -16384.
    const int32_t quadrant = a / 900;
    if (quadrant == 1)
        a = 1800 - a;
    else if (quadrant == 2)
        a = a - 1800;
    else if (quadrant == 3)
        a = kTurn - a;
    const int32_t degrees = a / 10;
    const int32_t tenths = a % 10;
    int32_t s0 = kSineTable[degrees];
    int32_t s1 = 0;
    // Entry 90 holds 0 because 65536 does not fit, so from 89 degrees on, 65536 replaces it at
    // either end.
    if (a >= 890) {
        s1 = 65536;
        if (s0 == 0)
            s0 = 65536;
    } else {
        s1 = kSineTable[degrees + 1];
    }
    // Interpolates at 65536 scale, then halves. Example a = 305: (985 x 5 / 10 + 32768) / 2 =
    // 16630.
    const int32_t value = ((s1 - s0) * tenths / 10 + s0) / 2;
    return quadrant >= 2 ? -value : value;
}

int32_t Cosine(uint16_t angle) { return Sine(int16_t(uint16_t(angle + 900))); }

int16_t Direction(int32_t dx, int32_t dy) {
    // A positive dy points down the page, hence 2700; (0, 0) answers 0.
    if (dx == 0)
        return dy > 0 ? 2700 : (dy < 0 ? 900 : 0);
    if (dy == 0)
        return dx > 0 ? 0 : 1800;
    int quadrant = 0;
    if (dx > 0)
        quadrant = dy < 0 ? 1 : 4;
    else
        quadrant = dy < 0 ? 2 : 3;
    const int64_t ax = std::llabs(dx);
    const int64_t ay = std::llabs(dy);
    const int64_t small = std::min(ax, ay);
    const int64_t large = std::max(ax, ay);
    const bool swapped = ay > ax;
    // The ratio is in thousandths, 0..1000. index rounds it to the nearest hundredth, and rest
    // (-5..4) interpolates toward the neighbour. Example: (100, -37) gives ratio 370, t 2030,
    // angle 203.
    const auto ratio = int32_t(small * 1000 / large);
    const int32_t index = (ratio + 5) / 10;
    const int32_t rest = ratio - 10 * index;
    int32_t t = kArctangent[index];
    if (rest > 0)
        t += (kArctangent[index + 1] - kArctangent[index]) * rest / 10;
    else if (rest < 0)
        t += (kArctangent[index] - kArctangent[index - 1]) * rest / 10;
    // t is in hundredths of a degree. When dy was the larger, the ratio was dx/dy, so the
    // complement is taken.
    int32_t angle = t / 10;
    if (swapped)
        angle = 900 - angle;
    if (quadrant == 2)
        angle = 1800 - angle;
    else if (quadrant == 3)
        angle = 1800 + angle;
    else if (quadrant == 4)
        angle = kTurn - angle;
    // A tiny angle in quadrant 4 gives 3600; % turns it to 0.
    return int16_t(angle % kTurn);
}

int32_t ArcSteps(int32_t start, int32_t end, int32_t& step, int32_t& segments, int32_t& handle) {
    // Equal angles give a sweep of 0, so no segments and only a start point.
    int32_t sweep = end - start;
    if (sweep < 0)
        sweep += kTurn;
    // Angles that were never reduced would ask for more than a turn of segments; the last
    // turn ends at the same angle.
    if (sweep < 0 || sweep > kTurn)
        sweep = (sweep % kTurn + kTurn - 1) % kTurn + 1;
    // At most 900 per segment: a sweep of 1000 gives 2 segments of 500.
    segments = (sweep + 899) / 900;
    step = segments == 0 ? 1 : sweep / segments;
    // 4/3 tan(step/4) x 5000: a step of 900 gives 12539 x 20000 / 30272 / 3 = 2761.
    handle = Sine(int16_t(step / 4)) * 20000 / Cosine(uint16_t(step / 4)) / 3;
    return handle;
}

int ArcToBeziers(GShortPoint* points, int32_t capacity, int32_t& count, int32_t cx, int32_t cy,
                 int32_t rx, int32_t ry, int32_t angle1, int32_t angle2) {
    int32_t step = 0;
    int32_t segments = 0;
    int32_t handle = 0;
    ArcSteps(angle1, angle2, step, segments, handle);
    count = 0;
    // Capacity is checked before anything is written.
    if (points == nullptr || capacity < 3 * segments + 1)
        return 0;
    int32_t theta = angle2;
    GShortPoint start = OnEllipse(cx, cy, rx, ry, theta);
    points[0] = start;
    for (int32_t segment = 0; segment < segments; ++segment) {
        int32_t s = Sine(int16_t(theta));
        int32_t c = Cosine(uint16_t(theta));
        GShortPoint* out = points + 1 + 3 * size_t(segment);
        // The tangent for decreasing theta is (sin x rx, cos x ry), so the first handle leaves the
        // start along it.
        out[0] = {SHORT(start.x + (handle * rx / 5000) * s / 32767),
                  SHORT(start.y + (handle * ry / 5000) * c / 32767)};
        // Keeps theta non-negative when angle2 is small.
        theta -= step;
        if (theta < 0)
            theta += kTurn;
        s = Sine(int16_t(theta));
        c = Cosine(uint16_t(theta));
        const GShortPoint end = OnEllipse(cx, cy, rx, ry, theta);
        // The second handle lies behind the end point, against the same tangent direction.
        out[1] = {SHORT(end.x + (handle * rx / -5000) * s / 32767),
                  SHORT(end.y + (handle * ry / -5000) * c / 32767)};
        out[2] = end;
        start = end;
    }
    count = 3 * segments + 1;
    return 1;
}

GShortPoint* EllipseArcToBeziers(const GShortRect& bounds, GShortPoint first, GShortPoint second,
                                 int32_t direction, GShortPoint* points, int32_t capacity,
                                 int32_t& count) {
    const int32_t cx = (bounds.left + bounds.right) / 2;
    const int32_t cy = (bounds.top + bounds.bottom) / 2;
    const int32_t rx = (bounds.right - bounds.left) / 2;
    const int32_t ry = (bounds.bottom - bounds.top) / 2;
    const GShortPoint from = direction != 0 ? second : first;
    const GShortPoint to = direction != 0 ? first : second;
    const int32_t a1 = DirectionOnCircle(from, cx, cy, rx, ry);
    // Equal points add a full turn, making four segments.
    const int32_t a2 = first == second ? a1 + kTurn : DirectionOnCircle(to, cx, cy, rx, ry);
    if (!ArcToBeziers(points, capacity, count, cx, cy, rx, ry, a1, a2))
        return nullptr;
    // Only the value 1 reverses the points; any other non-zero value swaps the end points but
    // keeps the order.
    if (direction == 1)
        std::reverse(points, points + count);
    return points;
}
