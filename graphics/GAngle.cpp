#include "graphics/GAngle.h"

#include <cmath>

float GAngle::Reduce(float degrees) {
    if (!std::isfinite(degrees))
        return 0.0f;
    // From here on a step of 360 moves the value (the half unit in the last place is below
    // 360), so the steps below end; past it they would not.
    if (degrees - 360.0f == degrees || degrees + 360.0f == degrees)
        degrees = std::fmod(degrees, 360.0f);
    while (degrees >= 360.0f)
        degrees -= 360.0f;
    // -0.0 compares equal to 0 and is kept as it is.
    while (degrees < 0.0f)
        degrees += 360.0f;
    // A value just below 0 rounds up to a whole turn when the turn is added.
    return degrees == 360.0f ? 0.0f : degrees;
}

double GAngle::Sin() const { return std::sin(double(degrees_) * kRadiansPerDegree); }

double GAngle::Cos() const { return std::cos(double(degrees_) * kRadiansPerDegree); }
