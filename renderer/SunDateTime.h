#pragma once
// The sun's moment as one Julian day, and back to calendar and clock. Both
// directions shift by the longitude's own time zone, so that a local clock time
// survives every round trip whatever the longitude.

#include "platform/sky/LocalTime.h"

namespace vl {

// Whole hours east of Greenwich for a longitude in degrees, rounded half away from zero.
double LongitudeZone(double longitude);

// hours = hour + minute / 60 + second / 3600; fractions allowed.
double JulianDayFromDate(double year, double month, double day, double hours, double longitude);

struct CalendarDate {
    double year = 0.0;
    double month = 0.0;
    double day = 0.0;
    double hours = 0.0;  // whole seconds: the day is rounded to the nearest second
};
CalendarDate DateFromJulianDay(double julianDate, double longitude);

// Clock fields of an hour value, rounded to the nearest second (23:59:59.5 and
// later stay at 23:59:59). Hours outside [0, 24) or not a number give hour -1.
struct ClockTime {
    int hour = -1;
    int minute = 0;
    int second = 0;
};
ClockTime ClockTimeFromHours(double hours);

// What the sky is told for the renderer's sky fields: every field that is
// out of range keeps the sky's own default.
struct SkyTimeAndLocation {
    sky::LocalTime time;
    sky::Location location;
};
SkyTimeAndLocation MakeSkyTimeAndLocation(double julianDate, float latitude, float longitude, float timeZone);

}  // namespace vl
