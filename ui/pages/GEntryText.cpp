/*
 * Text rules for number entries and held-job fields, working in place on terminated wide buffers.
 * GNumberRule turns a descriptor into a range with a step or a short ascending list, and Clamp and
 * Step keep every typed or spun value inside it. The readers accept the forms a person types,
 * reject text with no digits, and saturate rather than wrap. The job-name, user-name and PIN
 * checks share one walk that stops at the first unprintable character, and fill an empty field
 * only on completion.
 */
#include "ui/pages/GEntryText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The cap on a read whole number: far above any 16-bit value, yet small enough that value * 10 + 9
// still fits in a long long.
constexpr long long kSaturated = 1LL << 40;

// Length of the text, but never reading past limit characters, so an unterminated buffer is not
// overrun.
size_t BoundedLength(const WCHAR* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n])
        ++n;
    return n;
}

bool IsBlank(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// The job-name walk: letters upper-cased, the first character a printer cannot take ends
// the text, at most the field's length kept.
int WalkName(WCHAR* text, size_t capacity) {
    if (!text || capacity == 0)
        return 0;
    // capacity - 1 leaves room for the terminator; for a 10-character buffer only 9 characters are
    // kept.
    const size_t limit = std::min(capacity - 1, GEntryText::kJobFieldLength);
    int changed = 0;
    size_t i = 0;
    for (; i < capacity - 1 && text[i]; ++i) {
        const WCHAR c = text[i];
        if (c < 32 || c > 126 || c == u'"' || i >= limit) {
            changed = 1;
            break;
        }
        if (c >= u'a' && c <= u'z') {
            text[i] = WCHAR(c - u'a' + u'A');
            changed = 1;
        }
    }
    // The walk stopped before the end of the text, so the rest is being cut off.
    if (text[i])
        changed = 1;
    text[i] = 0;
    return changed;
}

void CopyBounded(WCHAR* out, size_t capacity, const WCHAR* from, size_t limit) {
    // A null source copies nothing and leaves an empty terminated text.
    const size_t n = from ? std::min(BoundedLength(from, limit), capacity - 1) : 0;
    std::copy(from, from + n, out);
    out[n] = 0;
}

} // namespace

// Negative bounds are raised to 0 and a reversed range is swapped, so minimum_ <= maximum_ holds
// afterwards. A list keeps at most kMaxListValues values and takes its bounds from the first and
// last entries, which relies on the ascending order.
GNumberRule::GNumberRule(WORD kind, const std::vector<SHORT>& data) {
    if (kind == kRange && data.size() >= 3) {
        minimum_ = std::max<SHORT>(data[0], 0);
        maximum_ = std::max<SHORT>(data[1], 0);
        if (maximum_ < minimum_)
            std::swap(minimum_, maximum_);
        // A step of 0 would divide by nothing when typed values are rounded to it.
        step_ = data[2] > 0 ? data[2] : 1;
    } else if (kind == kList && !data.empty()) {
        list_ = true;
        values_.assign(data.begin(),
                       data.begin() + std::ptrdiff_t(std::min(data.size(), kMaxListValues)));
        minimum_ = values_.front();
        maximum_ = values_.back();
    }
}

// In a list the answer is the largest allowed value not above the clamped value, falling back to
// the first entry. For {1, 2, 4} and 3 this gives 2.
SHORT GNumberRule::Clamp(long long value) const {
    value = std::clamp<long long>(value, minimum_, maximum_);
    if (list_) {
        SHORT kept = minimum_;
        for (SHORT allowed : values_)
            if (allowed <= value && allowed > kept)
                kept = allowed;
        return kept;
    }
    // Rounds down to a multiple of the step counted from 0, not from the minimum, and then lifts
    // the result back to the minimum. With range 16..384 and step 10, 123 becomes 120 and 17
    // becomes 16.
    value -= value % step_;
    return SHORT(std::max<long long>(value, minimum_));
}

SHORT GNumberRule::Step(SHORT current, int delta) const {
    if (!list_)
        return Clamp(static_cast<long long>(current) + (delta > 0 ? step_ : -step_));
    // In a list a step is the neighbouring allowed value: adding 1 and falling back to the
    // entry below would never leave the entry the spin started from.
    const SHORT at = Clamp(current);
    // With {1, 2, 4}, current 2 and a positive delta, the nearest larger value 4 is chosen. At
    // either end next stays at its start, so the value is unchanged.
    SHORT next = at;
    for (SHORT allowed : values_) {
        if (delta > 0 && allowed > at && (next == at || allowed < next))
            next = allowed;
        if (delta < 0 && allowed < at && (next == at || allowed > next))
            next = allowed;
    }
    return next;
}

namespace GEntryText {

// "  -42x" reads as -42. A sign with no digit after it, or text that starts with a letter, gives
// no value.
std::optional<long long> ReadWholeNumber(const WCHAR* text, size_t length) {
    if (!text)
        return std::nullopt;
    length = BoundedLength(text, length);
    size_t i = 0;
    while (i < length && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    if (i >= length || !IsDigit(text[i]))
        return std::nullopt;
    long long value = 0;
    for (; i < length && IsDigit(text[i]); ++i)
        value = std::min(value * 10 + (text[i] - u'0'), kSaturated);
    return negative ? -value : value;
}

std::optional<long> ReadHundredths(const WCHAR* text, size_t length, const WCHAR* separator) {
    if (!text)
        return std::nullopt;
    length = BoundedLength(text, std::min(length, kEntryLength));
    char narrow[kEntryLength + 1] = {};
    // Non-ASCII characters become '?', which stops the digit scan, so only ASCII digits count.
    for (size_t i = 0; i < length; ++i)
        narrow[i] = text[i] < 128 ? char(text[i]) : '?';
    const WCHAR mark = separator && separator[0] ? separator[0] : u'.';
    for (size_t i = length > 3 ? length - 3 : 0; i < length; ++i)
        if (text[i] == mark) {
            narrow[i] = '.';
            break;
        }
    // The number is read by hand: the library's reading follows the process locale and
    // takes "inf", "nan" and hexadecimal forms, none of which a person means here.
    size_t i = 0;
    while (i < length && (narrow[i] == ' ' || (narrow[i] >= '\t' && narrow[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < length && (narrow[i] == '-' || narrow[i] == '+'))
        negative = narrow[i++] == '-';
    double number = 0;
    bool digits = false;
    for (; i < length && narrow[i] >= '0' && narrow[i] <= '9'; ++i, digits = true)
        number = number * 10 + (narrow[i] - '0');
    if (i < length && narrow[i] == '.') {
        double scale = 0.1;
        for (++i; i < length && narrow[i] >= '0' && narrow[i] <= '9'; ++i, digits = true) {
            number += (narrow[i] - '0') * scale;
            scale /= 10;
        }
    }
    if (!digits)
        return std::nullopt;
    if (i < length && (narrow[i] == 'e' || narrow[i] == 'E')) {
        size_t j = i + 1;
        bool down = false;
        if (j < length && (narrow[j] == '-' || narrow[j] == '+'))
            down = narrow[j++] == '-';
        if (j < length && narrow[j] >= '0' && narrow[j] <= '9') {
            int exponent = 0;
            for (; j < length && narrow[j] >= '0' && narrow[j] <= '9'; ++j)
                exponent = std::min(exponent * 10 + (narrow[j] - '0'), 400);
            number *= std::pow(10.0, down ? -exponent : exponent);
        }
    }
    if (!std::isfinite(number))
        number = 1e300;
    const double hundredths = std::min(number * 100 + 0.5, 2147483647.0);
    const long value = long(hundredths);
    return negative ? -value : value;
}

void FormatHundredths(long value, const WCHAR* separator, WCHAR* out, size_t capacity) {
    if (!out || capacity == 0)
        return;
    char narrow[48];
    // Division truncates toward zero, so the hundredths are taken as a magnitude: -1250 gives
    // whole -12 and part 50. For -50 the whole part is 0, which prints with no sign, so the minus
    // is added by hand to give "-0.50".
    const long whole = value / 100, part = value < 0 ? -(value % 100) : value % 100;
    const int n =
        std::snprintf(narrow, sizeof narrow, "%s%ld", value < 0 && whole == 0 ? "-" : "", whole);
    size_t at = 0;
    // Each write checks at + 1 < capacity, so the output is cut short but always terminated,
    // however small the buffer.
    for (int k = 0; k < n && at + 1 < capacity; ++k)
        out[at++] = WCHAR(narrow[k]);
    // At most four characters of the separator are copied. A missing or empty separator falls back
    // to '.'.
    for (size_t k = 0; separator && separator[k] && k < 4 && at + 1 < capacity; ++k)
        out[at++] = separator[k];
    if (!separator || !separator[0])
        if (at + 1 < capacity)
            out[at++] = u'.';
    std::snprintf(narrow, sizeof narrow, "%02ld", part);
    for (int k = 0; k < 2 && at + 1 < capacity; ++k)
        out[at++] = WCHAR(narrow[k]);
    out[at] = 0;
}

int CheckJobName(WCHAR* text, size_t capacity, int complete, const WCHAR* untitled) {
    if (!text || capacity == 0)
        return 0;
    int changed = WalkName(text, capacity);
    // Only on completion does an emptied name become the untitled text, bounded to the field
    // length.
    if (complete == 1 && !text[0]) {
        CopyBounded(text, capacity, untitled, kJobFieldLength);
        changed = 1;
    }
    return changed;
}

int CheckUserName(WCHAR* text, size_t capacity, int complete, const WCHAR* untitled,
                  const WCHAR* loginName) {
    if (!text || capacity == 0)
        return 0;
    int changed = WalkName(text, capacity);
    // An empty field is filled from the login name only on completion. The login name is
    // upper-cased, and if any of its characters could not be printed, the untitled text is used
    // instead.
    if (complete != 1 || text[0])
        return changed;
    WCHAR name[kJobFieldLength + 1] = {};
    bool printable = true;
    size_t n = 0;
    for (; loginName && loginName[n] && n < kJobFieldLength; ++n) {
        WCHAR c = loginName[n];
        if (c < 32 || c > 126 || c == u'"')
            printable = false;
        name[n] = c >= u'a' && c <= u'z' ? WCHAR(c - u'a' + u'A') : c;
    }
    if (n > 0)
        CopyBounded(text, capacity, printable ? name : untitled, kJobFieldLength);
    return 1;
}

int CheckPin(WCHAR* text, size_t capacity, int complete) {
    if (!text || capacity == 0)
        return 0;
    // Non-digits and digits beyond the PIN length are dropped while the kept digits move to the
    // front. On completion a short PIN is padded, so "12a" becomes "1200".
    const size_t limit = std::min(capacity - 1, kPinLength);
    int changed = 0;
    size_t kept = 0;
    for (size_t i = 0; i < capacity - 1 && text[i]; ++i) {
        if (!IsDigit(text[i]) || kept >= limit) {
            changed = 1;
            continue;
        }
        text[kept++] = text[i];
    }
    if (text[kept])
        changed = 1;
    if (complete == 1)
        for (; kept < limit; ++kept, changed = 1)
            text[kept] = kPinPadding;
    text[kept] = 0;
    return changed;
}

} // namespace GEntryText
