// An angle in degrees, held as a float reduced into [0, 360): the orientation of a font and
// the angle of its escapements. The reduction takes off whole turns by an exact remainder, so
// an angle reduces to the same float to the bit as stepping by 360 gives wherever each step is
// exact (-0.0 stays -0.0), and it ends at once for any value, however large. Angles come from
// files too: a value that is no number or infinite becomes 0. A value just below 0, which the
// added turn rounds up to a whole turn, is 0: the angle never reaches 360.
#pragma once

class GAngle {
public:
    // The radians of one degree, as the angle functions take it: the float nearest to pi / 180.
    static constexpr float kRadiansPerDegree = 0.017453292f;

    GAngle() = default;
    GAngle(float degrees) : degrees_(Reduce(degrees)) {}
    GAngle& operator=(float degrees) {
        degrees_ = Reduce(degrees);
        return *this;
    }

    float Degrees() const { return degrees_; }
    // Computed in extended precision from the float constant, then rounded to a double.
    double Sin() const;
    double Cos() const;

    // degrees reduced into [0, 360) as described above.
    static float Reduce(float degrees);

private:
    float degrees_ = 0.0f;
};
