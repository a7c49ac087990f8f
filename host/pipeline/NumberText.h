// The numbers a person writes on the host's command line, read one way by every command: the
// job commands here, and the rest of the host program, which uses only the platform, through
// the same declarations in host/HostText.h.
#pragma once

#include <optional>
#include <string>

namespace hostjob {

// A decimal number, or a hexadecimal one after 0x (a leading 0 is no octal prefix); nullopt
// when malformed.
std::optional<long long> ParseNumber(const std::string& text);
// The same number when it lies in [low, high].
bool ParseNumber(const std::string& text, long low, long high, long& value);

} // namespace hostjob
