// The kernel's arithmetic helpers.
#include "platform/kernel/Kernel.h"

#include <cstdint>
#include <limits>

extern "C" {

int WINAPI MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    // The product is taken in 64 bits, so no product of two ints overflows.
    const int64_t product = int64_t{number} * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const uint64_t magnitude = product < 0 ? uint64_t(-product) : uint64_t(product);
    const uint64_t divisor =
        denominator < 0 ? uint64_t(-int64_t{denominator}) : uint64_t(denominator);
    // Rounds half away from zero: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives -3.
    const uint64_t rounded = (magnitude + divisor / 2) / divisor;
    // A negative result may reach one more than INT_MAX in magnitude (INT_MIN); beyond that, as
    // with a zero denominator, the answer is -1.
    if (rounded > uint64_t(std::numeric_limits<int>::max()) + (negative ? 1 : 0))
        return -1;
    return negative ? static_cast<int>(-static_cast<int64_t>(rounded)) : static_cast<int>(rounded);
}

} // extern "C"
