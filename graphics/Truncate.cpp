#include "graphics/Truncate.h"

#include <cmath>
#include <limits>

int64_t TruncateToInt64(double value) {
    if (!std::isfinite(value))
        return 0;
    // 2^63 is exact as a double; every double below it truncates into range.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (value < -kLimit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

SHORT TruncateToShort(double value) { return SHORT(uint16_t(uint64_t(TruncateToInt64(value)))); }
