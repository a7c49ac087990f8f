// The clock is the host's real-time clock; the zone is the C library's (the TZ variable or
// the host's zone file). Daylight-saving rules are read off the zone by finding the next two
// changes of daylight saving within a year from now.
#include "platform/kernel/Time.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

constexpr time_t kDay = 24 * 60 * 60;

SYSTEMTIME fieldsOf(const tm& t, long nanoseconds) {
    SYSTEMTIME s{};
    s.wYear = static_cast<WORD>(t.tm_year + 1900);
    s.wMonth = static_cast<WORD>(t.tm_mon + 1);
    s.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    s.wDay = static_cast<WORD>(t.tm_mday);
    s.wHour = static_cast<WORD>(t.tm_hour);
    s.wMinute = static_cast<WORD>(t.tm_min);
    s.wSecond = static_cast<WORD>(std::min(t.tm_sec, 59)); // a leap second shows as :59
    s.wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
    return s;
}

tm localAt(time_t t) {
    tm out{};
    localtime_r(&t, &out);
    return out;
}

bool daylightAt(time_t t) { return localAt(t).tm_isdst > 0; }

// The first second after from at which daylight saving goes on or off, looked for within a
// year; 0 when it does not change.
time_t nextChange(time_t from) {
    const bool daylight = daylightAt(from);
    for (time_t before = from, after = from + kDay; after <= from + 367 * kDay;
         before = after, after += kDay) {
        if (daylightAt(after) == daylight)
            continue;
        while (after - before > 1) {
            time_t middle = before + (after - before) / 2;
            (daylightAt(middle) == daylight ? before : after) = middle;
        }
        return after;
    }
    return 0;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) { // month 0-11
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[month] + (month == 1 && isLeapYear(year) ? 1 : 0);
}

// A change of daylight saving at the instant t as a yearly rule, in the local time that was
// in force before it (offsetBefore seconds east of universal time).
SYSTEMTIME ruleOf(time_t t, long offsetBefore) {
    time_t shifted = t + offsetBefore;
    tm f{};
    gmtime_r(&shifted, &f);
    SYSTEMTIME rule{};
    rule.wMonth = static_cast<WORD>(f.tm_mon + 1);
    rule.wDayOfWeek = static_cast<WORD>(f.tm_wday);
    const bool last = f.tm_mday + 7 > daysInMonth(f.tm_year + 1900, f.tm_mon);
    rule.wDay = static_cast<WORD>(last ? 5 : (f.tm_mday - 1) / 7 + 1);
    rule.wHour = static_cast<WORD>(f.tm_hour);
    rule.wMinute = static_cast<WORD>(f.tm_min);
    rule.wSecond = static_cast<WORD>(f.tm_sec);
    return rule;
}

void copyName(WCHAR (&target)[32], const char* name) {
    std::u16string wide = platform::Unicode::fromUtf8(name ? name : "");
    size_t n = std::min<size_t>(wide.size(), 31);
    std::copy_n(wide.begin(), n, target);
    target[n] = 0;
}

} // namespace

extern "C" {

void WINAPI GetSystemTime(LPSYSTEMTIME time) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm t{};
    gmtime_r(&now.tv_sec, &t);
    *time = fieldsOf(t, now.tv_nsec);
}

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tzset();
    *time = fieldsOf(localAt(now.tv_sec), now.tv_nsec);
}

DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    tzset();
    *info = TIME_ZONE_INFORMATION{};
    const time_t now = time(nullptr);
    const tm current = localAt(now);
    const time_t first = nextChange(now);
    const time_t second = first ? nextChange(first) : 0;
    if (!first || !second) {
        info->Bias = static_cast<LONG>(-current.tm_gmtoff / 60);
        copyName(info->StandardName, current.tm_zone);
        copyName(info->DaylightName, current.tm_zone);
        return TIME_ZONE_ID_UNKNOWN;
    }
    // One of the two changes starts daylight saving, the other ends it.
    const time_t start = daylightAt(first) ? first : second;
    const time_t end = start == first ? second : first;
    const tm standard = localAt(end);
    const tm daylight = localAt(start);
    info->Bias = static_cast<LONG>(-standard.tm_gmtoff / 60);
    info->DaylightBias = static_cast<LONG>(-(daylight.tm_gmtoff - standard.tm_gmtoff) / 60);
    copyName(info->StandardName, standard.tm_zone);
    copyName(info->DaylightName, daylight.tm_zone);
    info->DaylightDate = ruleOf(start, standard.tm_gmtoff);
    info->StandardDate = ruleOf(end, daylight.tm_gmtoff);
    return current.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

} // extern "C"
