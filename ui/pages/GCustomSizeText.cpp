/*
 * Converts one custom dimension between its ULONG value and the entry's text. Format works in
 * whole numbers only. Read narrows the text to ASCII with the separator turned into ".", skips
 * leading blanks and a sign, and parses with std::from_chars. It saturates at the 32-bit maximum
 * instead of wrapping.
 */
#include "ui/pages/GCustomSizeText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace CustomSizeText {

namespace {

// Always gives at least one digit, padded on the left with zeros up to width. For example,
// Digits(5, 2) is "05" and Digits(123, 2) is "123".
std::u16string Digits(uint64_t value, int width) {
    std::u16string text;
    do {
        text.insert(text.begin(), char16_t(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    while (int(text.size()) < width)
        text.insert(text.begin(), u'0');
    return text;
}

// The text narrowed for the number parsers: the separator becomes "."; anything outside
// ASCII ends the number.
std::string Narrow(std::u16string_view text, std::u16string_view separator) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < kMaxText;) {
        if (!separator.empty() && text.substr(i, separator.size()) == separator) {
            out += '.';
            i += separator.size();
            continue;
        }
        const char16_t c = text[i++];
        // 0x7F is not part of any number, so from_chars stops at the first character outside
        // ASCII.
        out += c < 0x80 ? char(c) : '\x7F';
    }
    return out;
}

// Leading blanks go, as the C library's scanning skips them; a "+" is taken.
const char* SkipLead(const char* first, const char* last, bool& negative) {
    while (first != last && (*first == ' ' || *first == '\t' || *first == '\n' || *first == '\r' ||
                             *first == '\v' || *first == '\f'))
        ++first;
    negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    return first;
}

} // namespace

std::u16string Format(ULONG value, LONG unit, std::u16string_view separator) {
    if (unit == kMillimetres)
        return Digits((uint64_t{value} + 500) / 1000, 1);
    // For example, 850 gives "8", the separator and "50", which is "8.50".
    std::u16string text = Digits(value / 100, 1);
    text.append(separator);
    text += Digits(value % 100, 2);
    return text;
}

std::optional<ULONG> Read(std::u16string_view text, LONG unit, std::u16string_view separator) {
    const std::string narrow = Narrow(text.substr(0, std::min(text.size(), kMaxText)),
                                      unit == kMillimetres ? u"" : separator);
    const char* last = narrow.data() + narrow.size();
    bool negative = false;
    const char* first = SkipLead(narrow.data(), last, negative);
    if (unit == kMillimetres) {
        uint64_t millimetres = 0;
        const auto [end, error] = std::from_chars(first, last, millimetres);
        // Any minus sign is refused, even on "-0". A leading "+" is allowed, so "+5" reads as 5
        // mm.
        if (end == first || negative)
            return std::nullopt;
        // Checked before the multiplication: a huge number must not wrap into a small size.
        if (error == std::errc::result_out_of_range || millimetres > UINT32_MAX / 1000)
            return ULONG(UINT32_MAX);
        return ULONG(millimetres * 1000);
    }
    double inches = 0;
    const auto [end, error] = std::from_chars(first, last, inches, std::chars_format::general);
    if (end == first || negative)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return inches < 1 ? ULONG(0) : ULONG(UINT32_MAX);
    if (!std::isfinite(inches) || inches < 0)
        return std::nullopt;
    // Clamped while still a floating number: converting one past 32 bits is undefined.
    const double hundredths = inches * 100 + 0.5;
    if (hundredths >= double(UINT32_MAX))
        return ULONG(UINT32_MAX);
    // Rounds half up by truncation: "8.5" gives 850.5, which becomes 850.
    return ULONG(hundredths);
}

} // namespace CustomSizeText
