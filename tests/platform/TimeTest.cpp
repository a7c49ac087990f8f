/*
 * Checks GetSystemTime, GetLocalTime and GetTimeZoneInformation against the C library's time
 * zones, chosen through the TZ environment variable in its POSIX form. UseZone sets TZ and calls
 * tzset so the library rereads it, and TearDown restores the value TZ had before the first
 * UseZone. SecondsOf turns a SYSTEMTIME back into UTC seconds, so the results can be compared with
 * time().
 */
#include "platform/kernel/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Runs the test body in a time zone of the C library's TZ form, and puts the zone back.
class TimeTest : public ::testing::Test {
protected:
    // If TZ was unset before the test, it is removed again rather than left holding the last test
    // zone.
    void TearDown() override {
        saved_ ? setenv("TZ", saved_->c_str(), 1) : unsetenv("TZ");
        tzset();
    }
    void UseZone(const char* zone) {
        // Only the first call saves TZ; later calls in the same test would otherwise save a zone
        // that the test itself had set.
        if (!saving_) {
            saving_ = true;
            if (const char* tz = std::getenv("TZ"))
                saved_ = tz;
        }
        setenv("TZ", zone, 1);
        tzset();
    }

    // timegm reads the fields as UTC and fills in tm_wday, so the weekday check comes for free.
    static time_t SecondsOf(const SYSTEMTIME& t) {
        tm fields{};
        fields.tm_year = t.wYear - 1900;
        fields.tm_mon = t.wMonth - 1;
        fields.tm_mday = t.wDay;
        fields.tm_hour = t.wHour;
        fields.tm_min = t.wMinute;
        fields.tm_sec = t.wSecond;
        time_t seconds = timegm(&fields);
        EXPECT_EQ(fields.tm_wday, t.wDayOfWeek);
        return seconds;
    }

private:
    bool saving_ = false;
    std::optional<std::string> saved_;
};

TEST_F(TimeTest, LocalTimeIsUniversalTimeShiftedByTheZone) {
    // In TZ notation the sign is inverted: IST-5:30 is UTC+5:30, so local time is 330 minutes
    // ahead. Taking time() before and after absorbs a second ticking over between the calls.
    UseZone("IST-5:30");
    const time_t before = time(nullptr);
    SYSTEMTIME universal{}, local{};
    GetSystemTime(&universal);
    GetLocalTime(&local);
    const time_t after = time(nullptr);
    EXPECT_GE(SecondsOf(universal), before);
    EXPECT_LE(SecondsOf(universal), after);
    EXPECT_GE(SecondsOf(local) - 330 * 60, before);
    EXPECT_LE(SecondsOf(local) - 330 * 60, after);
    EXPECT_LT(local.wMilliseconds, 1000);
}

TEST_F(TimeTest, AZoneWithoutDaylightSavingHasOneBias) {
    // Bias is UTC minus local, in minutes: XYZ+3 is UTC−3, giving +180, and IST-5:30 gives −330.
    for (auto [zone, bias] : {std::pair{"UTC0", 0}, {"IST-5:30", -330}, {"XYZ+3", 180}}) {
        UseZone(zone);
        TIME_ZONE_INFORMATION info{};
        // A zone with no daylight saving rule reports TIME_ZONE_ID_UNKNOWN.
        EXPECT_EQ(GetTimeZoneInformation(&info), TIME_ZONE_ID_UNKNOWN) << zone;
        EXPECT_EQ(info.Bias, bias) << zone;
        EXPECT_EQ(info.DaylightBias, 0);
        EXPECT_EQ(info.StandardDate.wMonth, 0);
        EXPECT_EQ(info.DaylightDate.wMonth, 0);
    }
    EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
}

TEST_F(TimeTest, DaylightSavingRulesAreReadOffTheZone) {
    struct Rule {
        WORD month, week, hour;
    };
    struct Case {
        const char* zone;
        LONG bias;
        Rule daylight, standard;
        const char16_t* standardName;
        const char16_t* daylightName;
    };
    // In Mm.w.d, w is the week of the month (5 meaning the last) and d=0 is Sunday. The change
    // happens at 2:00 unless a /hour follows it. In the southern zone, daylight saving starts in
    // month 10 and ends in month 4.
    const Case cases[] = {
        {"EST5EDT,M3.2.0,M11.1.0", 300, {3, 2, 2}, {11, 1, 2}, u"EST", u"EDT"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", -60, {3, 5, 2}, {10, 5, 3}, u"CET", u"CEST"},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600, {10, 1, 2}, {4, 1, 3}, u"AEST", u"AEDT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        UseZone(c.zone);
        TIME_ZONE_INFORMATION info{};
        const DWORD which = GetTimeZoneInformation(&info);
        const time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        // The expected answer comes from the C library's own daylight flag for the present moment.
        EXPECT_EQ(which, local.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD);
        EXPECT_EQ(info.Bias, c.bias);
        EXPECT_EQ(info.StandardBias, 0);
        EXPECT_EQ(info.DaylightBias, -60);
        EXPECT_EQ(std::u16string(info.StandardName), c.standardName);
        EXPECT_EQ(std::u16string(info.DaylightName), c.daylightName);
        const SYSTEMTIME& on = info.DaylightDate;
        const SYSTEMTIME& off = info.StandardDate;
        EXPECT_EQ(on.wYear, 0);
        EXPECT_EQ(on.wDayOfWeek, 0);
        EXPECT_EQ(on.wMonth, c.daylight.month);
        // Here wDay holds the week of the month and wDayOfWeek the weekday, not a calendar date.
        EXPECT_EQ(on.wDay, c.daylight.week);
        EXPECT_EQ(on.wHour, c.daylight.hour);
        EXPECT_EQ(off.wMonth, c.standard.month);
        EXPECT_EQ(off.wDayOfWeek, 0);
        EXPECT_EQ(off.wDay, c.standard.week);
        EXPECT_EQ(off.wHour, c.standard.hour);
        EXPECT_EQ(on.wMinute + off.wMinute, 0);
    }
}

} // namespace
