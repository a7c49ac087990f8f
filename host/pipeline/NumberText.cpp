#include "host/pipeline/NumberText.h"

#include <cstdlib>

namespace hostjob {

std::optional<long long> ParseNumber(const std::string& text) {
    // A leading zero is no octal prefix: 010 is ten, as a person reads it, not eight.
    const size_t digits = text.find_first_not_of("+-");
    if (digits == std::string::npos)
        return std::nullopt;
    const bool hexadecimal =
        text.compare(digits, 2, "0x") == 0 || text.compare(digits, 2, "0X") == 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, hexadecimal ? 16 : 10);
    return *end ? std::nullopt : std::optional<long long>(value);
}

bool ParseNumber(const std::string& text, long low, long high, long& value) {
    const std::optional<long long> number = ParseNumber(text);
    if (!number || *number < low || *number > high)
        return false;
    value = static_cast<long>(*number);
    return true;
}

} // namespace hostjob
