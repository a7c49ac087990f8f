// UTF-16 helpers the platform shares: UTF-8 to and from UTF-16 (POSIX names are UTF-8),
// and the case-insensitive comparison that Windows applies to file, registry, printer
// and form names (upper-case mapping of the Unicode tables, unit by unit).
#pragma once

#include "platform/kernel/WinTypes.h"

#include <string>
#include <string_view>

namespace platform {

class TARN_PLATFORM_API Unicode {
public:
    static std::u16string fromUtf8(std::string_view text);
    static std::string toUtf8(std::u16string_view text);
    // Text of the machine's ANSI code page to UTF-16 and back (the A functions' view).
    static std::u16string fromAnsi(std::string_view text);
    static std::string toAnsi(std::u16string_view text);
    static char16_t upper(char16_t c);
    static char16_t lower(char16_t c);
    static std::u16string upper(std::u16string_view text);
    static bool isSpace(char16_t c);
    // <0, 0, >0 as a and b compare with both in upper case.
    static int compareIgnoreCase(std::u16string_view a, std::u16string_view b);
    static bool equalIgnoreCase(std::u16string_view a, std::u16string_view b) {
        return a.size() == b.size() && compareIgnoreCase(a, b) == 0;
    }
};

} // namespace platform
