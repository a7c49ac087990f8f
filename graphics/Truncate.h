// The one way a floating-point value becomes an integer of the graphics and the page
// filters: truncated toward zero in 64 bits (a value that is no number or infinite gives 0,
// one beyond the 64-bit range the nearest end of it), then wrapped to the width asked for.
// No conversion is left to what the language leaves undefined.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>

// value truncated toward zero; 0 when it is not finite; saturated at the ends of the range.
int64_t TruncateToInt64(double value);

// TruncateToInt64, wrapped to 16 bits.
SHORT TruncateToShort(double value);

// a + b wrapped to 16 bits.
inline SHORT AddWrapped(SHORT a, SHORT b) { return SHORT(uint16_t(uint16_t(a) + uint16_t(b))); }
