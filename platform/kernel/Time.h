// The wall clock and the local time with its offset from UTC. Both run on one reading of
// the system's clock (machine::setSystemTime stops it at a given moment) and on the
// machine's time zone, the host's unless a test sets one.
#pragma once

#include "platform/kernel/WinTypes.h"

#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

typedef struct _TIME_ZONE_INFORMATION {
    LONG Bias; // minutes: UTC = local time + bias
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
} TIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

static_assert(sizeof(SYSTEMTIME) == 16 && sizeof(TIME_ZONE_INFORMATION) == 172);

extern "C" {
TARN_PLATFORM_API void WINAPI GetSystemTime(LPSYSTEMTIME time);
TARN_PLATFORM_API void WINAPI GetLocalTime(LPSYSTEMTIME time);
TARN_PLATFORM_API DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone);
}

namespace platform {
// Milliseconds since 1970-01-01 UTC: the one reading every time function takes.
TARN_PLATFORM_API int64_t wallClockMilliseconds();
} // namespace platform

namespace machine {
// The time zone: its bias in minutes (UTC = local + bias; UTC+3 is -180) and whether
// daylight saving time (one hour) is in force now.
TARN_PLATFORM_API void setTimeZone(LONG bias, bool daylight);
// The wall clock stopped at a moment (milliseconds since 1970 UTC).
TARN_PLATFORM_API void setSystemTime(int64_t milliseconds);
// The host's clock and time zone again (machine::reset calls it).
TARN_PLATFORM_API void resetTime();
} // namespace machine
