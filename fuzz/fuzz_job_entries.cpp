// The held-job checks and the configuration entries over any wide text: the job and user
// names come out upper-case, printable, without quotes and at most 16 characters, the PIN
// at most four digits (exactly four when completed), every result terminated inside its
// buffer whatever it held before; a decimal entry never converts a non-finite or huge
// number, and a number entry over a list or a range keeps an allowed value.
#include "ui/pages/GEntryText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

size_t Length(const WCHAR* text, size_t capacity) {
    size_t n = 0;
    while (n < capacity && text[n])
        ++n;
    Check(n < capacity);
    return n;
}

void CheckName(const WCHAR* text, size_t capacity) {
    const size_t n = Length(text, capacity);
    Check(n <= GEntryText::kJobFieldLength);
    for (size_t i = 0; i < n; ++i)
        Check(text[i] >= 32 && text[i] <= 126 && text[i] != u'"' &&
              !(text[i] >= u'a' && text[i] <= u'z'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    std::vector<WCHAR> units;
    for (size_t i = 2; i + 1 < size; i += 2)
        units.push_back(WCHAR(data[i] | (data[i + 1] << 8)));
    const size_t capacity = 1 + data[0] % 24;
    const int complete = data[1] & 1;

    // The buffer as an edit or the system might leave it: filled to the end, maybe not
    // terminated.
    std::vector<WCHAR> buffer(capacity, u'x');
    std::copy_n(units.begin(), std::min(units.size(), capacity), buffer.begin());
    std::vector<WCHAR> login(units);
    login.push_back(0);

    std::vector<WCHAR> name(buffer);
    GEntryText::CheckJobName(name.data(), capacity, complete, u"UNTITLED");
    CheckName(name.data(), capacity);
    std::vector<WCHAR> user(buffer);
    GEntryText::CheckUserName(user.data(), capacity, complete, u"UNTITLED",
                              data[1] & 2 ? login.data() : nullptr);
    CheckName(user.data(), capacity);
    std::vector<WCHAR> pin(buffer);
    GEntryText::CheckPin(pin.data(), capacity, complete);
    const size_t digits = Length(pin.data(), capacity);
    Check(digits <= GEntryText::kPinLength);
    if (complete)
        Check(digits == std::min(capacity - 1, GEntryText::kPinLength));
    for (size_t i = 0; i < digits; ++i)
        Check(pin[i] >= u'0' && pin[i] <= u'9');

    const WCHAR separator[] = {data[0] & 1 ? u',' : u'.', 0};
    if (auto hundredths = GEntryText::ReadHundredths(units.data(), units.size(), separator)) {
        WCHAR shown[32];
        GEntryText::FormatHundredths(*hundredths, separator, shown, 32);
        Length(shown, 32);
    }
    if (auto whole = GEntryText::ReadWholeNumber(units.data(), units.size())) {
        const GNumberRule list(GNumberRule::kList, {64, 128});
        const SHORT kept = list.Clamp(*whole);
        Check(kept == 64 || kept == 128);
        const SHORT stepped = list.Step(kept, data[1] & 4 ? 1 : -1);
        Check(stepped == 64 || stepped == 128);
        std::vector<SHORT> range;
        for (size_t i = 0; i < 3; ++i)
            range.push_back(SHORT(i < units.size() ? units[i] : 0));
        const GNumberRule rule(GNumberRule::kRange, range);
        const SHORT clamped = rule.Clamp(*whole);
        Check(clamped >= rule.Minimum() && clamped <= rule.Maximum());
        const SHORT next = rule.Step(clamped, 1);
        Check(next >= rule.Minimum() && next <= rule.Maximum());
    }
    return 0;
}
