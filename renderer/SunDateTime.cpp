/*
 * Converts between a local date and clock time and a Julian day, shifting by the whole-hour zone
 * of the longitude in both directions. It also turns a Julian day into the sky's time and location
 * fields. JulianDayFromDate defers to sky::JulianDay, and DateFromJulianDay inverts it with
 * whole-day arithmetic on a rounded count of seconds.
 */
#include "renderer/SunDateTime.h"

#include "platform/sky/Ephemeris.h"

#include <cmath>

namespace vl {

double LongitudeZone(double longitude) {
    // For example, -97.5 gives 97.5 / 15 + 0.5 = 7, whose floor is 7, so the result is -7; 7.4
    // gives about 0.99, so 0.
    const double zone = std::floor(std::fabs(longitude) / 15.0 + 0.5);
    return longitude < 0.0 ? -zone : zone;
}

double JulianDayFromDate(double year, double month, double day, double hours, double longitude) {
    // At longitude 30 (zone 2), a local 14:00 is passed on as 12:00.
    return sky::JulianDay(year, month, day, hours - LongitudeZone(longitude));
}

CalendarDate DateFromJulianDay(double julianDate, double longitude) {
    // Round to the nearest second before splitting day and time, so that 00:01
    // never comes back as 00:00:59 and 23:59:59.7 moves to the next day.
    const double seconds = std::round((julianDate + LongitudeZone(longitude) / 24.0 + 0.5) * 86400.0);
    // The + 0.5 moves the day boundary from noon, where a Julian day starts, to midnight. z is
    // then the whole day and secondOfDay lies in 0 to 86399.
    const double z = std::floor(seconds / 86400.0);
    const double secondOfDay = seconds - z * 86400.0;
    const double f = secondOfDay / 86400.0;

    double a = z;
    // From day 2299161 on, the count gets the century leap-year correction alpha; earlier days are
    // used as they stand.
    if (z >= 2299161.0) {
        const double alpha = std::floor((z - 1867216.25) / 36524.25);
        a = z + 1.0 + alpha - std::floor(alpha * 0.25);
    }
    const double b = a + 1524.0;
    const double g = std::floor((b - 122.1) / 365.25);
    const double e0 = std::floor(g * 365.25);
    const double e = std::floor((b - e0) / 30.6001);

    CalendarDate date;
    date.day = std::floor(b - e0 - std::floor(e * 30.60001) + f);
    date.hours = secondOfDay / 3600.0;
    // e runs from 4 to 15: 4 to 13 give months 3 to 12, and 14 and 15 give 1 and 2. Those last two
    // fall in the following year, hence g - 4715 for them.
    date.month = e < 14.0 ? e - 1.0 : e - 13.0;
    date.year = date.month > 2.0 ? g - 4716.0 : g - 4715.0;
    return date;
}

ClockTime ClockTimeFromHours(double hours) {
    // The test is negated so that NaN also returns the default hour of -1.
    if (!(hours >= 0.0 && hours < 24.0)) return {};
    double total = std::round(hours * 3600.0);
    // For example, 23.99999 hours rounds to 86400 seconds, which is held at 86399, that is
    // 23:59:59.
    if (total > 86399.0) total = 86399.0;
    const int seconds = static_cast<int>(total);
    return {seconds / 3600, seconds / 60 % 60, seconds % 60};
}

SkyTimeAndLocation MakeSkyTimeAndLocation(double julianDate, float latitude, float longitude, float timeZone) {
    SkyTimeAndLocation result;
    if (latitude >= -90.0f && latitude <= 90.0f) result.location.latitude = latitude;
    if (longitude >= -180.0f && longitude <= 180.0f) result.location.longitude = longitude;

    // The stored longitude even when it was out of range above.
    const CalendarDate date = DateFromJulianDay(julianDate, longitude);
    sky::LocalTime& time = result.time;
    // Years past what an int holds are as invalid as those before 1582.
    if (date.year >= 1582.0 && date.year <= 2147483647.0) time.year = static_cast<int>(date.year);
    if (date.month >= 1.0 && date.month <= 12.0) time.month = static_cast<int>(date.month);
    if (date.day >= 1.0 && date.day <= 31.0) time.day = static_cast<int>(date.day);
    const ClockTime clock = ClockTimeFromHours(date.hours);
    // When the hour is -1, hour, minute and second all keep the sky's defaults together.
    if (clock.hour >= 0 && clock.hour <= 23) {
        time.hour = clock.hour;
        time.minute = clock.minute;
        time.seconds = clock.second;
    }
    // Always false: only timeZone sets the offset, with no daylight-saving shift added.
    time.daylightSaving = false;
    if (timeZone >= -12.0f && timeZone <= 12.0f) time.timeZone = timeZone;
    return result;
}

}  // namespace vl
