/*
 * Tests the date and time helpers behind the sky: the time zone derived from a longitude, calendar
 * date and local hours to a Julian day and back, fractional hours rounded to a clock time, and the
 * packing of a Julian day, latitude, longitude and zone into the sky's time and location. The
 * round-trip tests pass the same longitude both ways, so the zone shift JulianDayFromDate applies
 * is taken off again by DateFromJulianDay.
 */
#include "renderer/SunDateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vl {
namespace {

// The zone is longitude / 15 rounded half away from zero: 7.5 / 15 = 0.5 gives 1, -97.5 / 15 =
// -6.5 gives -7, 22.49 / 15 ≈ 1.499 gives 1, and ±180 gives ±12.
TEST(LongitudeZone, RoundsHalfAwayFromZero) {
    const std::pair<double, double> cases[] = {{0, 0},     {7.4, 0},    {7.5, 1},     {-7.4, 0},   {-7.5, -1},
                                               {135, 9},   {-97.5, -7}, {180, 12},    {-180, -12}, {22.49, 1}};
    for (const auto& [longitude, zone] : cases) EXPECT_EQ(LongitudeZone(longitude), zone) << longitude;
}

TEST(JulianDay, KnownDates) {
    struct Case {
        double year, month, day, hours, longitude, julian;
    };
    // Hours are local clock hours in the longitude's zone: at 135 (zone 9) noon is 03:00 universal
    // time, so 2451545.0 - 9/24 = 2451544.625; at -7.5 (zone -1) noon is 13:00, adding 1/24 ≈
    // 0.0416667; at -7.4 the zone is 0 and nothing shifts.
    const Case cases[] = {
        {2000, 1, 1, 12, 0, 2451545.0},
        {2000, 1, 1, 12, 135, 2451544.625},
        {2000, 1, 1, 12, -7.4, 2451545.0},
        {2000, 1, 1, 12, -7.5, 2451545.0416667},
        {2024, 2, 29, 18.5, 0, 2460370.2708333},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(JulianDayFromDate(c.year, c.month, c.day, c.hours, c.longitude), c.julian, 1e-6)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hours << " at " << c.longitude;
}

TEST(JulianDay, BackToTheCalendar) {
    // At longitude 0 the zone is 0, so 2451545.0 reads back as noon of 1 January 2000.
    const CalendarDate j2000 = DateFromJulianDay(2451545.0, 0);
    EXPECT_EQ(j2000.year, 2000);
    EXPECT_EQ(j2000.month, 1);
    EXPECT_EQ(j2000.day, 1);
    EXPECT_EQ(j2000.hours, 12);

    // A leap day's evening plus six hours is the first of March.
    const CalendarDate next = DateFromJulianDay(JulianDayFromDate(2024, 2, 29, 18.5, 0) + 0.25, 0);
    EXPECT_EQ(next.year, 2024);
    EXPECT_EQ(next.month, 3);
    EXPECT_EQ(next.day, 1);
    EXPECT_NEAR(next.hours, 0.5, 1e-9);
}

TEST(JulianDay, EveryDayFrom1583To2200SurvivesTheRoundTrip) {
    const double longitudes[] = {-179.9, -97.5, -7.5, 0.0, 7.4, 135.0, 180.0};
    const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A linear congruential generator with a fixed seed gives each day a repeatable second; the
    // shift drops its low bits, whose cycles are short.
    std::uint32_t random = 12345;
    int checked = 0;
    for (int year = 1583; year <= 2200; ++year) {
        // The Gregorian rule: 2000 is a leap year, 1900 and 2100 are not.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        for (int month = 1; month <= 12; ++month) {
            const int days = monthDays[month - 1] + (month == 2 && leap ? 1 : 0);
            for (int day = 1; day <= days; ++day) {
                random = random * 1664525u + 1013904223u;
                const int second = static_cast<int>(random >> 8) % 86400;  // whole seconds: the clock's grain
                const double hours = second / 3600.0;
                // The seven longitudes include the zone edges -7.5 and 7.4 and both ends of the
                // range.
                const double longitude = longitudes[checked % 7];
                const CalendarDate date = DateFromJulianDay(JulianDayFromDate(year, month, day, hours, longitude), longitude);
                ASSERT_EQ(date.year, year) << year << "-" << month << "-" << day << " " << hours << " at " << longitude;
                ASSERT_EQ(date.month, month) << year << "-" << month << "-" << day;
                ASSERT_EQ(date.day, day) << year << "-" << month << "-" << day;
                // 1e-5 hours is 0.036 seconds.
                ASSERT_NEAR(date.hours, hours, 1e-5) << year << "-" << month << "-" << day;
                ++checked;
            }
        }
    }
    // 1583 to 2200 is 618 years; of the 155 years divisible by 4 from 1584 to 2200, five centuries
    // (1700, 1800, 1900, 2100, 2200) are not leap years, leaving 150.
    EXPECT_EQ(checked, 618 * 365 + 150);  // 150 leap days
}

TEST(JulianDay, WholeMinutesComeBackWholeToTheSecond) {
    // Truncating the day fraction turned 00:01 into 00:00:59; rounding keeps it.
    for (double longitude : {0.0, 135.0}) {
        for (int minute = 0; minute < 24 * 60; ++minute) {
            const double julian = JulianDayFromDate(2013, 7, 14, minute / 60.0, longitude);
            // minute / 60.0 is not exact in binary and the round trip adds error, so a value just
            // under the minute must still come back with second 0.
            const ClockTime clock = ClockTimeFromHours(DateFromJulianDay(julian, longitude).hours);
            ASSERT_EQ(clock.hour, minute / 60) << minute << " at " << longitude;
            ASSERT_EQ(clock.minute, minute % 60) << minute << " at " << longitude;
            ASSERT_EQ(clock.second, 0) << minute << " at " << longitude;
        }
    }
}

TEST(JulianDay, TheLastHalfSecondOfADayRoundsIntoTheNext) {
    // 23:59:59.7 rounds to 24:00:00, which carries into the next day: the date becomes 2000-01-01
    // with hours exactly 0, not a clock reading 24.
    const CalendarDate date = DateFromJulianDay(JulianDayFromDate(1999, 12, 31, 23 + 59 / 60.0 + 59.7 / 3600.0, 0), 0);
    EXPECT_EQ(date.year, 2000);
    EXPECT_EQ(date.month, 1);
    EXPECT_EQ(date.day, 1);
    EXPECT_EQ(date.hours, 0.0);
}

TEST(ClockTime, RoundsToTheNearestSecondAndRejectsNonsense) {
    struct Case {
        double hours;
        int hour, minute, second;
    };
    // 07:59:59.9 is nearer to 08:00:00; 07:59:58.9 to 07:59:59.
    const Case cases[] = {{7.99997, 8, 0, 0},  {7.9997, 7, 59, 59},  {12.5, 12, 30, 0},       {0.0, 0, 0, 0},  {23.99999, 23, 59, 59},
                          {-0.1, -1, 0, 0},       {24.0, -1, 0, 0},        {1.0 / 3600.0, 0, 0, 1},
                          {std::numeric_limits<double>::quiet_NaN(), -1, 0, 0}};
    // An hour of -1 marks a rejected input (negative, 24 or more, NaN), and then minute and second
    // are not checked. 7.99997 h is 28799.89 s, rounding to 08:00:00; 23.99999 h is 86399.96 s,
    // yet the case expects 23:59:59, not a carry to 24:00.
    for (const Case& c : cases) {
        const ClockTime clock = ClockTimeFromHours(c.hours);
        EXPECT_EQ(clock.hour, c.hour) << c.hours;
        if (c.hour < 0) continue;
        EXPECT_EQ(clock.minute, c.minute) << c.hours;
        EXPECT_EQ(clock.second, c.second) << c.hours;
    }
}

TEST(SkyTimeAndLocation, ValidFieldsAreSetAndTheRestKeepTheSkyDefaults) {
    const sky::LocalTime defaultTime;
    const sky::Location defaultPlace;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Everything valid.
    SkyTimeAndLocation m = MakeSkyTimeAndLocation(JulianDayFromDate(2024, 6, 21, 14.25, 11.6), 48.1f, 11.6f, 1.0f);
    // 14.25 hours reads as 14:15:00, with daylight saving off.
    EXPECT_EQ(m.time.year, 2024);
    EXPECT_EQ(m.time.month, 6);
    EXPECT_EQ(m.time.day, 21);
    EXPECT_EQ(m.time.hour, 14);
    EXPECT_EQ(m.time.minute, 15);
    EXPECT_EQ(m.time.seconds, 0.0);
    EXPECT_FALSE(m.time.daylightSaving);
    EXPECT_EQ(m.time.timeZone, 1.0);
    EXPECT_DOUBLE_EQ(m.location.latitude, 48.1f);
    EXPECT_DOUBLE_EQ(m.location.longitude, 11.6f);

    // Latitude 95 and time zone 13 are rejected; the limits themselves are not.
    m = MakeSkyTimeAndLocation(JulianDayFromDate(2024, 6, 21, 12, 0), 95.0f, 0.0f, 13.0f);
    // 95 lies outside -90 to 90 and 13 outside -12 to 12; the next call shows both limits are
    // accepted.
    EXPECT_EQ(m.location.latitude, defaultPlace.latitude);
    EXPECT_EQ(m.time.timeZone, defaultTime.timeZone);
    m = MakeSkyTimeAndLocation(JulianDayFromDate(2024, 6, 21, 12, 0), -90.0f, -180.0f, -12.0f);
    EXPECT_EQ(m.location.latitude, -90.0);
    EXPECT_EQ(m.location.longitude, -180.0);
    EXPECT_EQ(m.time.timeZone, -12.0);

    // A longitude out of range keeps the default but still shifts the clock.
    m = MakeSkyTimeAndLocation(JulianDayFromDate(2024, 6, 21, 12, 200.0), 10.0f, 200.0f, 0.0f);
    // 200 / 15 ≈ 13.3 gives zone 13 in JulianDayFromDate; hour 12 coming back shows the same zone
    // is still taken off here, though the longitude field keeps its default.
    EXPECT_EQ(m.location.longitude, defaultPlace.longitude);
    EXPECT_EQ(m.time.hour, 12);

    // Before 1582: the default year, the rest of the date and the time set.
    m = MakeSkyTimeAndLocation(JulianDayFromDate(1500, 3, 10, 7.5, 0), 0.0f, 0.0f, 0.0f);
    // 1500 is before the Gregorian calendar began, so only the year falls back.
    EXPECT_EQ(m.time.year, defaultTime.year);
    EXPECT_EQ(m.time.month, 3);
    EXPECT_EQ(m.time.day, 10);
    EXPECT_EQ(m.time.hour, 7);
    EXPECT_EQ(m.time.minute, 30);

    // 07:59:58.9 reads as 7:59:59 (to the nearest second, not truncated).
    m = MakeSkyTimeAndLocation(JulianDayFromDate(2020, 5, 5, 7.9997, 0), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(m.time.hour, 7);
    EXPECT_EQ(m.time.minute, 59);
    EXPECT_EQ(m.time.seconds, 59.0);

    // Not a number anywhere: every field keeps its default.
    m = MakeSkyTimeAndLocation(nan, static_cast<float>(nan), static_cast<float>(nan), static_cast<float>(nan));
    EXPECT_EQ(m.time.year, defaultTime.year);
    EXPECT_EQ(m.time.month, defaultTime.month);
    EXPECT_EQ(m.time.day, defaultTime.day);
    EXPECT_EQ(m.time.hour, defaultTime.hour);
    EXPECT_EQ(m.time.timeZone, defaultTime.timeZone);
    EXPECT_EQ(m.location.latitude, defaultPlace.latitude);
    EXPECT_EQ(m.location.longitude, defaultPlace.longitude);

    // A Julian day far past any calendar year the sky can hold.
    m = MakeSkyTimeAndLocation(1e15, 0.0f, 0.0f, 0.0f);
    // 1e15 days is about 2.7e12 years, far beyond any year field.
    EXPECT_EQ(m.time.year, defaultTime.year);
}

}  // namespace
}  // namespace vl
