#pragma once
// Date, time and place records of the CPU sky. Callers start from the defaults
// and overwrite the fields they hold valid values for.

namespace vl::sky {

// A local clock time; universal time is this minus timeZone (and one hour more
// when daylightSaving is set).
struct LocalTime {
    int year = 2012;
    int month = 6;
    int day = 21;
    int hour = 12;
    int minute = 0;
    double seconds = 0.0;
    bool daylightSaving = false;
    double timeZone = 0.0;  // hours east of Greenwich
};

// Degrees; latitude positive north, longitude positive east.
struct Location {
    double latitude = 45.0;
    double longitude = 0.0;
};

}  // namespace vl::sky
