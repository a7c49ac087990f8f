/*
 * Answers the Windows time calls from a wall clock and a time zone. A test can fix either one
 * through the machine functions, and resetTime returns both to the host's. Settings are read and
 * written under one shared lock. GetLocalTime shifts UTC milliseconds by the zone's current offset
 * before turning them into a calendar date.
 */
#include "platform/kernel/Time.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace {

struct TimeSettings {
    bool fixedZone = false;
    LONG bias = 0;
    bool daylight = false;
    bool fixedClock = false;
    int64_t clock = 0;
};

std::mutex& timeLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

TimeSettings& settings() {
    static TimeSettings s;
    return s;
}

// The zone in force at a moment: the set one, else the host's.
void zoneAt(int64_t milliseconds, LONG& bias, bool& daylight) {
    {
        std::lock_guard<std::mutex> guard(timeLock());
        if (settings().fixedZone) {
            bias = settings().bias;
            daylight = settings().daylight;
            return;
        }
    }
    time_t seconds = static_cast<time_t>(milliseconds / 1000);
    struct tm local {};
    localtime_r(&seconds, &local);
    daylight = local.tm_isdst > 0;
    // The offset includes daylight saving time; the bias is the standard one.
    bias = static_cast<LONG>(-local.tm_gmtoff / 60) + (daylight ? 60 : 0);
}

void toSystemTime(int64_t milliseconds, LPSYSTEMTIME out) {
    int64_t days = milliseconds / 86400000;
    int64_t rest = milliseconds % 86400000;
    // Negative times are floored to whole days. For example, -1 ms becomes day -1 at 23:59:59.999,
    // which is 1969-12-31.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    // Civil date from days since 1970-01-01.
    int64_t z = days + 719468;
    // Days are counted in 400-year eras of 146097 days, with each year starting on 1 March so that
    // leap days fall last.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    // Worked example for day 0: z = 719468, era = 4, doe = 135080, yoe = 369, doy = 306, mp = 10,
    // d = 1, m = 1.
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // The year is bumped for January and February, since the March-based year began the year
    // before. For day 0 this gives 1969 + 1 = 1970.
    out->wYear = static_cast<WORD>(y + (m <= 2));
    out->wMonth = static_cast<WORD>(m);
    out->wDay = static_cast<WORD>(d);
    // The result uses 0 for Sunday and holds for negative days. Day 0 gives 11 % 7 = 4 (Thursday),
    // and day -1 gives 10 % 7 = 3 (Wednesday).
    out->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    out->wHour = static_cast<WORD>(rest / 3600000);
    out->wMinute = static_cast<WORD>(rest / 60000 % 60);
    out->wSecond = static_cast<WORD>(rest / 1000 % 60);
    out->wMilliseconds = static_cast<WORD>(rest % 1000);
}

} // namespace

namespace platform {

int64_t wallClockMilliseconds() {
    {
        std::lock_guard<std::mutex> guard(timeLock());
        if (settings().fixedClock)
            return settings().clock;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace platform

extern "C" {

void WINAPI GetSystemTime(LPSYSTEMTIME time) {
    if (time)
        toSystemTime(platform::wallClockMilliseconds(), time);
}

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
    if (!time)
        return;
    int64_t now = platform::wallClockMilliseconds();
    LONG bias = 0;
    bool summer = false;
    zoneAt(now, bias, summer);
    // The current offset is the bias minus 60 in summer. For a bias of -60 in summer that is -120,
    // so local time is UTC plus 2 hours.
    toSystemTime(now - static_cast<int64_t>(bias - (summer ? 60 : 0)) * 60000, time);
}

DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone) {
    if (!zone)
        return TIME_ZONE_ID_INVALID;
    LONG bias = 0;
    bool inSummer = false;
    zoneAt(platform::wallClockMilliseconds(), bias, inSummer);
    *zone = TIME_ZONE_INFORMATION{};
    zone->Bias = bias;
    // The daylight bias is always -60, matching the 60 minutes that zoneAt adds in summer.
    zone->DaylightBias = -60;
    const char16_t standard[] = u"Standard Time", summer[] = u"Daylight Time";
    for (size_t i = 0; standard[i]; ++i)
        zone->StandardName[i] = standard[i];
    for (size_t i = 0; summer[i]; ++i)
        zone->DaylightName[i] = summer[i];
    return inSummer ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

} // extern "C"

namespace machine {

void setTimeZone(LONG bias, bool summer) {
    std::lock_guard<std::mutex> guard(timeLock());
    // A fixed zone overrides the host's for every moment, including its daylight flag.
    settings().fixedZone = true;
    settings().bias = bias;
    settings().daylight = summer;
}

void setSystemTime(int64_t milliseconds) {
    std::lock_guard<std::mutex> guard(timeLock());
    // The clock stays frozen at this value until resetTime is called.
    settings().fixedClock = true;
    settings().clock = milliseconds;
}

void resetTime() {
    std::lock_guard<std::mutex> guard(timeLock());
    settings() = TimeSettings();
}

} // namespace machine
