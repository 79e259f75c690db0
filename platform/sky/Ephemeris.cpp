/*
 * Computes the sun's and moon's directions and the moon's lit fraction for a local time and place,
 * and a rotation that carries sky-frame directions onto the celestial sphere. JulianDayUT turns
 * the local clock into a universal Julian day. ComputeSkyPositions counts days from that, builds
 * ecliptic positions from mean-motion series, and turns them into equatorial vectors with
 * EclipticToEquatorial. It then moves them into the sky frame with EquatorialToSky and normalises
 * them with ToFloat; no state is kept between calls.
 */
#include "platform/sky/Ephemeris.h"

#include <cmath>

namespace vl::sky {
namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct Vec3d {
    double x, y, z;
};

// Equatorial unit vector (x toward the equinox, z toward the north pole) to
// the sky's frame, for a local sidereal angle and a latitude in radians.
Vec3d EquatorialToSky(Vec3d e, double lst, double lat) {
    // Turning by the sidereal angle gives a frame where xh points at the local meridian and yh
    // grows westward; tilting by the latitude then lifts the pole to sin(lat) on the up axis.
    const double xh = std::cos(lst) * e.x + std::sin(lst) * e.y;  // hour-angle frame
    const double yh = std::sin(lst) * e.x - std::cos(lst) * e.y;
    const double zh = e.z;
    const double up = std::sin(lat) * zh + std::cos(lat) * xh;
    const double north = std::cos(lat) * zh - std::sin(lat) * xh;
    const double east = -yh;
    return {east, up, -north};
}

Vec3d EclipticToEquatorial(double lambda, double beta, double obliquity) {
    const double x = std::cos(beta) * std::cos(lambda);
    const double y = std::cos(beta) * std::sin(lambda);
    const double z = std::sin(beta);
    return {x, std::cos(obliquity) * y - std::sin(obliquity) * z,
            std::sin(obliquity) * y + std::cos(obliquity) * z};
}

Vec3 ToFloat(Vec3d v) {
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {static_cast<float>(v.x / len), static_cast<float>(v.y / len), static_cast<float>(v.z / len)};
}

}  // namespace

double JulianDay(double year, double month, double day, double hours) {
    // January and February count as months 13 and 14 of the year before, so a leap day falls at
    // the end of the counted year.
    if (month < 3.0) {
        month += 12.0;
        year -= 1.0;
    }
    // Worked: 1 January 2000 at 0 h becomes month 13 of 1999, giving 336 + 730134 + 1 + 1721086.5
    // = 2451557.5; the Gregorian correction then adds 4 - 19 + 2 = -13, for 2451544.5.
    double j = std::floor((month - 2.0) * 30.59) + std::floor(year * 365.25) + day + hours / 24.0 + 1721086.5;
    if (j > 2299150.0) j += std::floor(year / 400.0) - std::floor(year / 100.0) + 2.0;
    return j;
}

// Hours outside 0..24 after the zone shift need no handling, since they enter as hours / 24: -3
// hours lands on the evening of the day before.
double JulianDayUT(const LocalTime& time) {
    return JulianDay(time.year, time.month, time.day,
                     time.hour + time.minute / 60.0 + time.seconds / 3600.0 - time.timeZone -
                         (time.daylightSaving ? 1.0 : 0.0));
}

SkyPositions ComputeSkyPositions(const LocalTime& time, const Location& place) {
    // n counts days from Julian day 2451545.0, and t is the same span in centuries of 36525 days,
    // on which the moon's series run.
    const double n = JulianDayUT(time) - 2451545.0;
    const double t = n / 36525.0;
    const double lat = place.latitude * kDeg;
    const double lst = (280.46061837 + 360.98564736629 * n + place.longitude) * kDeg;
    const double obliquity = (23.439 - 0.0000004 * n) * kDeg;

    // Sun: mean longitude and anomaly with the equation of centre.
    const double meanLongitude = (280.460 + 0.9856474 * n) * kDeg;
    const double anomaly = (357.528 + 0.9856003 * n) * kDeg;
    const double sunLongitude = meanLongitude + (1.915 * std::sin(anomaly) + 0.020 * std::sin(2.0 * anomaly)) * kDeg;
    const Vec3d sunEq = EclipticToEquatorial(sunLongitude, 0.0, obliquity);

    // Moon: the principal periodic terms.
    auto s = [t](double a, double b) { return std::sin((a + b * t) * kDeg); };
    auto c = [t](double a, double b) { return std::cos((a + b * t) * kDeg); };
    const double moonLongitude = (218.32 + 481267.881 * t + 6.29 * s(135.0, 477198.87) - 1.27 * s(259.3, -413335.36) +
                                  0.66 * s(235.7, 890534.22) + 0.21 * s(269.9, 954397.74) - 0.19 * s(357.5, 35999.05) -
                                  0.11 * s(186.5, 966404.03)) * kDeg;
    const double moonLatitude = (5.13 * s(93.3, 483202.02) + 0.28 * s(228.2, 960400.89) - 0.28 * s(318.3, 6003.15) -
                                 0.17 * s(217.6, -407332.21)) * kDeg;
    const double parallax = (0.9508 + 0.0518 * c(135.0, 477198.87) + 0.0095 * c(259.3, -413335.36) +
                             0.0078 * c(235.7, 890534.22) + 0.0028 * c(269.9, 954397.74)) * kDeg;
    const Vec3d moonEq = EclipticToEquatorial(moonLongitude, moonLatitude, obliquity);

    SkyPositions result;
    const Vec3d sun = EquatorialToSky(sunEq, lst, lat);
    Vec3d moon = EquatorialToSky(moonEq, lst, lat);
    // Worked: the constant term alone, 0.9508 degrees, gives 1 / sin(0.9508°), about 60.3 earth
    // radii.
    const double distance = 1.0 / std::sin(parallax);  // in earth radii
    // Scaling to distance and taking one earth radius off the up axis moves the viewpoint from the
    // earth's centre to the observer; the sun is left geocentric.
    moon = {moon.x * distance, moon.y * distance - 1.0, moon.z * distance};
    result.sun = ToFloat(sun);
    result.moon = ToFloat(moon);
    const float elongationCos = Dot(result.sun, result.moon);
    // Half of one minus the cosine of the sun-moon angle: 0 with the moon beside the sun, 1
    // opposite it, 0.5 at a right angle.
    result.moonIlluminated = 0.5f * (1.0f - elongationCos);

    // The inverse of EquatorialToSky as matrix rows over (east, up, south).
    const double sl = std::sin(lat), cl = std::cos(lat), ss = std::sin(lst), cs = std::cos(lst);
    // xh = cl*up + sl*south ; yh = -east ; zh = sl*up - cl*south
    result.toCelestial[0] = {static_cast<float>(-ss), static_cast<float>(cs * cl), static_cast<float>(cs * sl)};
    result.toCelestial[1] = {static_cast<float>(cs), static_cast<float>(ss * cl), static_cast<float>(ss * sl)};
    result.toCelestial[2] = {0.0f, static_cast<float>(sl), static_cast<float>(-cl)};
    return result;
}

}  // namespace vl::sky
