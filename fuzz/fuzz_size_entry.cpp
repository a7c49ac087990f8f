// The number entries of the paper and layout pages over any text: a custom paper dimension
// read in inches (with any decimal separator) or millimetres never wraps and never converts
// a non-finite or huge floating number to an integer, and what it reads shows again as a
// text that reads back to the same size (to the hundredth or the millimetre); a pages-per-
// sheet count of any width rounds to an allowed one and steps round the cycle.
#include "ui/pages/GCustomSizeText.h"
#include "ui/pages/GPagesPerSheetWrapper.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr SHORT kAllowed[] = {1, 2, 4, 6, 9, 16};

bool Allowed(SHORT count) {
    for (SHORT allowed : kAllowed)
        if (count == allowed)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first code unit is the separator (none when it is 0), the rest the typed text.
    std::u16string separator;
    if (data[0] != 0)
        separator += char16_t(data[0] | (data[1] << 8));
    std::u16string text;
    for (size_t i = 2; i + 1 < size; i += 2)
        text += char16_t(data[i] | (data[i + 1] << 8));
    for (LONG unit : {CustomSizeText::kInches, CustomSizeText::kMillimetres}) {
        const std::optional<ULONG> read = CustomSizeText::Read(text, unit, separator);
        if (!read)
            continue;
        if (unit == CustomSizeText::kMillimetres && *read != UINT32_MAX && *read % 1000 != 0)
            __builtin_trap();
        const std::u16string shown = CustomSizeText::Format(*read, unit, separator);
        if (separator == u"." || unit == CustomSizeText::kMillimetres) {
            const std::optional<ULONG> again = CustomSizeText::Read(shown, unit, separator);
            if (shown.size() <= CustomSizeText::kMaxText &&
                (!again || (unit == CustomSizeText::kInches && *again != *read) ||
                 (unit == CustomSizeText::kMillimetres && *read != UINT32_MAX && *again != *read)))
                __builtin_trap();
        }
    }
    long typed = 0;
    for (size_t i = 0; i < size && i < sizeof typed; ++i)
        typed = long((unsigned long)typed << 8 | data[i]);
    const SHORT count = GPagesPerSheetWrapper::RoundToAllowed(typed);
    if (!Allowed(count) || !Allowed(GPagesPerSheetWrapper::Next(count, true)) ||
        GPagesPerSheetWrapper::Next(GPagesPerSheetWrapper::Next(count, true), false) != count)
        __builtin_trap();
    return 0;
}
