#include "output/postscript/GPSPageWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kLowest = std::numeric_limits<SHORT>::min();
constexpr double kHighest = std::numeric_limits<SHORT>::max();

SHORT Clamped(double value) {
    if (!(value > kLowest))
        return SHORT(kLowest);
    return value < kHighest ? SHORT(value) : SHORT(kHighest);
}

} // namespace

void GPSPageWindow::Reset() { *this = GPSPageWindow(); }

// Each operator's matrix [p q r s t u] goes before the set-up so far: the new matrix maps a
// point first through the operator, then through what was there.
void GPSPageWindow::Mirror(double width) {
    e_ += a_ * width;
    f_ += b_ * width;
    a_ = -a_;
    b_ = -b_;
    setUp_ = true;
}

void GPSPageWindow::Translate(double x, double y) {
    e_ += a_ * x + c_ * y;
    f_ += b_ * x + d_ * y;
    setUp_ = true;
}

void GPSPageWindow::Rotate(double degrees) {
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    const double cosine = std::cos(radians), sine = std::sin(radians);
    const double a = a_ * cosine + c_ * sine, b = b_ * cosine + d_ * sine;
    const double c = -a_ * sine + c_ * cosine, d = -b_ * sine + d_ * cosine;
    a_ = a;
    b_ = b;
    c_ = c;
    d_ = d;
    setUp_ = true;
}

void GPSPageWindow::Scale(double x, double y) {
    a_ *= x;
    b_ *= x;
    c_ *= y;
    d_ *= y;
    setUp_ = true;
}

GShortRect GPSPageWindow::Window(double width, double height) const {
    const GShortRect whole{SHORT(kLowest), SHORT(kLowest), SHORT(kHighest), SHORT(kHighest)};
    const double determinant = a_ * d_ - b_ * c_;
    if (!setUp_ || !std::isfinite(determinant) || std::fabs(determinant) < 1e-12 || !(width > 0) ||
        !(height > 0))
        return whole;
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (const double x : {0.0, width}) {
        for (const double y : {0.0, height}) {
            // The point of driver space that lands on this corner of the sheet.
            const double dx = x - e_, dy = y - f_;
            const double px = (d_ * dx - c_ * dy) / determinant;
            const double py = (a_ * dy - b_ * dx) / determinant;
            left = std::min(left, px);
            right = std::max(right, px);
            top = std::min(top, py);
            bottom = std::max(bottom, py);
        }
    }
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom))
        return whole;
    // Every dot the sheet touches, however little; what the arithmetic adds to an edge that
    // falls on a dot's boundary gains no dot.
    constexpr double kSlack = 1e-6;
    return {Clamped(std::floor(left + kSlack)), Clamped(std::floor(top + kSlack)),
            Clamped(std::ceil(right - kSlack)), Clamped(std::ceil(bottom - kSlack))};
}
