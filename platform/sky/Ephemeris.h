#pragma once
// Where the sun, the moon and the stars stand for a local time and a place.
// Low-precision almanac formulas (about 0.01 degree for the sun, a few tenths
// for the moon): plenty for a sky picture and a light direction.
//
// Directions are unit vectors in the sky's frame: x east, y up, z south.

#include "platform/sky/LocalTime.h"
#include "platform/sky/SkyMath.h"

namespace vl::sky {

struct SkyPositions {
    Vec3 sun;
    Vec3 moon;                     // as seen from the ground (parallax included)
    float moonIlluminated = 0.0f;  // lit fraction of the moon's disc, 0 new .. 1 full
    // Rows of the rotation from the sky's frame into a frame fixed to the
    // celestial sphere, so that the stars turn with the hour.
    Vec3 toCelestial[3];
};

// Julian day of a calendar date and its hours of universal time (fractions
// allowed in every field): the Gregorian calendar from 15 October 1582, the Julian
// one before. Month 1 to 12.
double JulianDay(double year, double month, double day, double hours);
// Julian day (universal time) of a local time.
double JulianDayUT(const LocalTime& time);

SkyPositions ComputeSkyPositions(const LocalTime& time, const Location& place);

}  // namespace vl::sky
