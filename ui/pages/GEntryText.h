// The text rules of the configuration entries and of the held-job fields, kept apart from
// the controls so that anything a person can type (or a system call can hand back) meets
// them the same way: whole numbers typed into a number entry, decimals in hundredths with
// the locale's separator, and the job name, user name and PIN of a held job.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What a number entry allows: a range with a step, or a short list of values.
class GNumberRule {
public:
    enum Kind : WORD { kRange = 0, kList = 1 };
    // The most values a list keeps.
    static constexpr size_t kMaxListValues = 20;
    // The range of a descriptor of a kind nobody knows.
    static constexpr SHORT kFallbackMinimum = 16;
    static constexpr SHORT kFallbackMaximum = 384;

    // Kind 0 reads {min, max, step}; kind 1 the allowed values, ascending; any other kind
    // gives the fallback range with a step of 1.
    GNumberRule(WORD kind, const std::vector<SHORT>& data);

    // The value the entry keeps of a typed one.
    SHORT Clamp(long long value) const;
    // One step up (positive delta) or down from the value.
    SHORT Step(SHORT current, int delta) const;

    bool IsList() const { return list_; }
    SHORT Minimum() const { return minimum_; }
    SHORT Maximum() const { return maximum_; }
    SHORT StepSize() const { return step_; }
    const std::vector<SHORT>& Values() const { return values_; }

private:
    bool list_ = false;
    SHORT minimum_ = kFallbackMinimum;
    SHORT maximum_ = kFallbackMaximum;
    SHORT step_ = 1;
    std::vector<SHORT> values_;
};

namespace GEntryText {

// The most characters an entry reads.
inline constexpr size_t kEntryLength = 7;
// The job fields' length in characters; their buffers hold one more for the terminator.
inline constexpr size_t kJobFieldLength = 16;
inline constexpr size_t kPinLength = 4;
// What a short PIN is padded with when the field is left.
inline constexpr WCHAR kPinPadding = u'0';

// A whole number as "%d" reads it (leading blanks, a sign, digits), saturated far outside
// 16 bits so that a long run of digits cannot wrap back into range; nothing when the text
// does not start with a number.
std::optional<long long> ReadWholeNumber(const WCHAR* text, size_t length);
// A decimal in hundredths: the separator is taken in the last three characters, the number
// rounded half up; infinities, not-a-numbers and text that holds no number are not read,
// and huge numbers are clamped to the 32-bit range before they are converted.
std::optional<long> ReadHundredths(const WCHAR* text, size_t length, const WCHAR* separator);
// "12,50" for 1250 with the separator ",".
void FormatHundredths(long value, const WCHAR* separator, WCHAR* out, size_t capacity);

// The job-field checks edit a terminated text of a buffer of `capacity` characters in place
// and answer 1 when they changed it. `untitled` is what an empty name becomes on
// completion; `loginName` the system's user name (null when it gave none).
int CheckJobName(WCHAR* text, size_t capacity, int complete, const WCHAR* untitled);
int CheckUserName(WCHAR* text, size_t capacity, int complete, const WCHAR* untitled,
                  const WCHAR* loginName);
int CheckPin(WCHAR* text, size_t capacity, int complete);

} // namespace GEntryText
