// The text of one custom paper dimension as the size entry shows and reads it: hundredths
// of an inch as "8.50" with the locale's decimal separator, thousandths of a millimetre as
// whole millimetres. Reading never wraps: what is too large for 32 bits comes back as the
// largest value, which the caller then clamps to its maximum.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace CustomSizeText {

// The unit codes of a custom size that the entry knows.
inline constexpr LONG kInches = 0;      // hundredths of an inch
inline constexpr LONG kMillimetres = 3; // thousandths of a millimetre
// The entry reads at most this many characters.
inline constexpr size_t kMaxText = 16;

// "%lu%s%02lu" of v / 100, the separator and v mod 100 in inches; "%lu" of (v + 500) / 1000
// in millimetres.
std::u16string Format(ULONG value, LONG unit, std::u16string_view separator);
// The value the text names in the unit: inches as a decimal number (the separator stands
// for the point), millimetres as a whole number. Nothing for an empty, negative, non-numeric
// or non-finite text.
std::optional<ULONG> Read(std::u16string_view text, LONG unit, std::u16string_view separator);

} // namespace CustomSizeText
