// The system clock and the time zone, as Windows reports them: calendar fields of the
// current time in universal and in local time, and the zone's biases and daylight-saving
// rules (in minutes: universal time = local time + bias).
#pragma once

#include "platform/kernel/WinTypes.h"

#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;     // 1-12
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// A transition date with wYear 0 is a yearly rule: wDay is the week of the month (1-4, 5 for
// the last) on which the weekday wDayOfWeek falls, at wHour:wMinute of the time then in force.
// A zone without daylight saving has wMonth 0 in both dates.
typedef struct _TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);

extern "C" {
TARN_PLATFORM_API void WINAPI GetSystemTime(LPSYSTEMTIME time);
TARN_PLATFORM_API void WINAPI GetLocalTime(LPSYSTEMTIME time);
// TIME_ZONE_ID_DAYLIGHT or TIME_ZONE_ID_STANDARD as daylight saving is or is not in force
// now, TIME_ZONE_ID_UNKNOWN for a zone without daylight saving.
TARN_PLATFORM_API DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info);
}
