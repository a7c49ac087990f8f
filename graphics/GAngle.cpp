#include "graphics/GAngle.h"

#include <cmath>

float GAngle::Reduce(float degrees) {
    if (!std::isfinite(degrees))
        return 0.0f;
    // The exact remainder: the value that taking off whole turns one by one reaches wherever
    // each of those steps is exact, found at once for every magnitude.
    float reduced = std::fmod(degrees, 360.0f);
    if (reduced == 0.0f)
        // -0.0 keeps its sign; a whole number of turns below 0 is 0.
        return degrees == 0.0f ? degrees : 0.0f;
    if (reduced < 0.0f)
        reduced += 360.0f;
    // A value just below 0 rounds up to a whole turn when the turn is added.
    return reduced == 360.0f ? 0.0f : reduced;
}

double GAngle::Sin() const {
    return double(std::sin((long double)degrees_ * (long double)kRadiansPerDegree));
}

double GAngle::Cos() const {
    return double(std::cos((long double)degrees_ * (long double)kRadiansPerDegree));
}
