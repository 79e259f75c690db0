/*
 * Models the clear sky from sun and moon positions, turbidity and haze. Prepare does the per-frame
 * work: Perez coefficients for a sun-lit and a moon-lit sky, spectral optical depth, twilight
 * dimming and exposure, the light reaching clouds, a cosine-weighted ambient, ground and haze
 * radiance, and the light handed to the renderer. The per-direction queries only read these
 * results, so Prepare must run first.
 */
#include "platform/sky/ClearSky.h"

#include <algorithm>
#include <cmath>

namespace vl::sky {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;

// Display exposure by day, and how far a camera opens up at night.
constexpr float kDayExposure = 0.05f;
constexpr float kNightAdaptation = 30000.0f;
constexpr float kNightExposure = kDayExposure * kNightAdaptation;

constexpr float kSunRadius = 0.267f * kDeg;
constexpr float kMoonRadius = 0.259f * kDeg;
constexpr float kMoonToSun = 2.5e-6f;       // full-moon light relative to sunlight
constexpr float kSunlitWhite = 30.0f;       // white diffuse surface facing the noon sun, kcd/m2
constexpr float kSunDisc = 400.0f;          // white at noon, orange when low, above its glow
constexpr std::uint32_t kStarSeed = 0x5EED0001U;
constexpr std::uint32_t kMoonSeed = 0x5EED0002U;

// Converts chromaticity x, y and luminance Y to XYZ, then applies the XYZ-to-linear-sRGB matrix.
// Out-of-gamut negatives clamp to 0, and y near 0 gives black instead of huge X and Z.
Vec3 XyyToRgb(float x, float y, float luminance) {
    if (y <= 1e-4f || luminance <= 0.0f) return {};
    const float X = x / y * luminance;
    const float Z = (1.0f - x - y) / y * luminance;
    const float Y = luminance;
    return {std::max(0.0f, 3.2406f * X - 1.5372f * Y - 0.4986f * Z),
            std::max(0.0f, -0.9689f * X + 1.8758f * Y + 0.0415f * Z),
            std::max(0.0f, 0.0557f * X - 0.2040f * Y + 1.0570f * Z)};
}

float Luminance(Vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

// Relative optical air mass (Kasten and Young) for an elevation in degrees.
float AirMass(float elevationDegrees) {
    // Below the horizon the horizon value is used. Elevation 0 gives about 38, and the zenith
    // gives about 1.
    const float zenith = 90.0f - std::max(elevationDegrees, 0.0f);
    return 1.0f / (std::cos(zenith * kDeg) + 0.50572f * std::pow(96.07995f - zenith, -1.6364f));
}

float Elevation(Vec3 dir) { return std::asin(std::clamp(dir.y, -1.0f, 1.0f)) / kDeg; }

}  // namespace

// Computes (1 + a e^(b / cos theta)) (1 + c e^(d gamma) + e cos^2 gamma). Radiance keeps cosTheta
// at least 0.02 so that b / cosTheta stays finite.
float ClearSky::Perez::Value(float cosTheta, float gamma, float cosGamma) const {
    return (1.0f + a * std::exp(b / cosTheta)) * (1.0f + c * std::exp(d * gamma) + e * cosGamma * cosGamma);
}

// The coefficients are linear in turbidity t. The zenith values come from the body's zenith angle,
// capped at 90 degrees. The norms are the distributions at the zenith, so Radiance returns zenith
// value x F(dir) / F(zenith).
void ClearSky::Daylight::Prepare(Vec3 lightBody, float t) {
    body = lightBody;
    const float thetaS = std::min(std::acos(std::clamp(body.y, -1.0f, 1.0f)), 0.5f * kPi);
    y = {0.1787f * t - 1.4630f, -0.3554f * t + 0.4275f, -0.0227f * t + 5.3251f, 0.1206f * t - 2.5771f,
         -0.0670f * t + 0.3703f};
    cx = {-0.0193f * t - 0.2592f, -0.0665f * t + 0.0008f, -0.0004f * t + 0.2125f, -0.0641f * t - 0.8989f,
          -0.0033f * t + 0.0452f};
    cy = {-0.0167f * t - 0.2608f, -0.0950f * t + 0.0092f, -0.0079f * t + 0.2102f, -0.0441f * t - 1.6537f,
          -0.0109f * t + 0.0529f};
    const float chi = (4.0f / 9.0f - t / 120.0f) * (kPi - 2.0f * thetaS);
    zenithY = std::max(0.05f, (4.0453f * t - 4.9710f) * std::tan(chi) - 0.2155f * t + 2.4192f);
    const float th = thetaS, th2 = th * th, th3 = th2 * th, t2 = t * t;
    zenithX = t2 * (0.00166f * th3 - 0.00375f * th2 + 0.00209f * th) +
              t * (-0.02903f * th3 + 0.06377f * th2 - 0.03202f * th + 0.00394f) +
              (0.11693f * th3 - 0.21196f * th2 + 0.06052f * th + 0.25886f);
    zenithYc = t2 * (0.00275f * th3 - 0.00610f * th2 + 0.00317f * th) +
               t * (-0.04214f * th3 + 0.08970f * th2 - 0.04153f * th + 0.00516f) +
               (0.15346f * th3 - 0.26756f * th2 + 0.06670f * th + 0.26688f);
    const float cosS = std::cos(thetaS);
    normY = y.Value(1.0f, thetaS, cosS);
    normX = cx.Value(1.0f, thetaS, cosS);
    normYc = cy.Value(1.0f, thetaS, cosS);
}

Vec3 ClearSky::Daylight::Radiance(Vec3 dir) const {
    const float cosTheta = std::max(dir.y, 0.02f);
    const float cosGamma = std::clamp(Dot(dir, body), -1.0f, 1.0f);
    const float gamma = FastAcos(cosGamma);
    const float lum = zenithY * y.Value(cosTheta, gamma, cosGamma) / normY;
    const float x = zenithX * cx.Value(cosTheta, gamma, cosGamma) / normX;
    const float yc = zenithYc * cy.Value(cosTheta, gamma, cosGamma) / normYc;
    return XyyToRgb(x, yc, lum);
}

// Per channel, exp(-(m - 1) depth) is relative to the zenith, where it is 1. It is then scaled by
// a Smoothstep of elevation between -0.6 and 0.3 degrees.
Vec3 ClearSky::Transmittance(float elevationDegrees) const {
    const float m = AirMass(elevationDegrees) - 1.0f;
    const float belowHorizon = Smoothstep(-0.6f, 0.3f, elevationDegrees);
    return Vec3{std::exp(-m * opticalDepth_.x), std::exp(-m * opticalDepth_.y), std::exp(-m * opticalDepth_.z)} *
           belowHorizon;
}

void ClearSky::Prepare(const SkyPositions& positions, float turbidity, const Haze& haze) {
    haze_ = haze;
    sun_ = positions.sun;
    moon_ = positions.moon;
    moonLit_ = positions.moonIlluminated;
    for (int i = 0; i < 3; ++i) toCelestial_[i] = positions.toCelestial[i];
    sunElevation_ = Elevation(sun_);
    moonElevation_ = Elevation(moon_);

    // Rayleigh plus Angstrom aerosol optical depth at 680, 550 and 440 nm.
    const float beta = std::max(0.0f, 0.04608f * turbidity - 0.04586f);
    // Rayleigh depth goes as wavelength^-4, aerosol as beta x wavelength^-1.3; beta is 0 below
    // turbidity about 0.995. At 0.55 um and turbidity 2.2 the two depths are 0.097 and 0.121.
    auto depth = [beta](float um) {
        const float inv2 = 1.0f / (um * um);
        return 0.008569f * inv2 * inv2 * (1.0f + 0.0113f * inv2 + 0.00013f * inv2 * inv2) + beta * std::pow(um, -1.3f);
    };
    opticalDepth_ = {depth(0.68f), depth(0.55f), depth(0.44f)};

    day_.Prepare(sun_, turbidity);
    night_.Prepare(moon_, turbidity);
    // Below the horizon the sky dims by about a decade per two degrees while
    // the exposure opens up; the zenith turns blue as the ozone takes the red.
    dayScale_ = sunElevation_ >= 0.0f ? 1.0f : std::exp(1.2f * sunElevation_);
    twilightTint_ = Lerp(Vec3{1, 1, 1}, Vec3{0.5f, 0.72f, 1.25f}, Smoothstep(3.0f, -7.0f, sunElevation_));
    // exp(log k x s) is k^s, so exposure moves geometrically: s 0 gives 0.05, s 1 gives 1500, and
    // s 0.5 gives about 8.7.
    exposure_ = kDayExposure * std::exp(std::log(kNightAdaptation) * Smoothstep(0.0f, -13.0f, sunElevation_));
    moonScale_ = kMoonToSun * moonLit_ * Smoothstep(-1.0f, 4.0f, moonElevation_);
    airglow_ = Vec3{0.55f, 0.75f, 1.5f} * (0.012f / kNightExposure);
    // At night exposure 1500, starScale_ x 1500 is ln 4. The read-back's 1 - exp(-x) shows that as
    // 0.75 for a star of intensity 1; the moon disc likewise reaches 0.93.
    starScale_ = -std::log(1.0f - 0.75f) / kNightExposure;
    moonDiscNight_ = -std::log(1.0f - 0.93f) / kNightExposure;

    // Clouds high up see the sun through less air, and still see it for a few
    // degrees after it has set below.
    const float sunAloft = Smoothstep(-3.5f, 0.0f, sunElevation_);
    // Evaluated 2.5 degrees higher and never below 0, so clouds at sunset still get the light of a
    // sun 2.5 degrees up, faded by sunAloft.
    const Vec3 sunT = Transmittance(std::max(sunElevation_, 0.0f) + 2.5f);
    sunRadiance_ = sunT * (kSunlitWhite * sunAloft);
    moonRadiance_ = Transmittance(moonElevation_) * (kSunlitWhite * kMoonToSun * moonLit_) * Vec3{0.9f, 0.95f, 1.0f};

    // Mean sky radiance over the upper hemisphere, cosine weighted.
    ambient_ = {};
    float weight = 0.0f;
    // 8 azimuths at each of 8, 30 and 60 degrees, plus one zenith sample, each weighted by its y.
    // The weights total about 13.0.
    for (float elevation : {8.0f, 30.0f, 60.0f, 90.0f}) {
        const int azimuths = elevation < 89.0f ? 8 : 1;
        for (int i = 0; i < azimuths; ++i) {
            const float az = (i + 0.5f) * 2.0f * kPi / azimuths;
            const float ce = std::cos(elevation * kDeg);
            const Vec3 dir{ce * std::sin(az), std::sin(elevation * kDeg), ce * std::cos(az)};
            const float w = dir.y;
            ambient_ += SkyAbove(dir) * w;
            weight += w;
        }
    }
    ambient_ *= 1.0f / weight;
    // A fixed dull albedo times the light on level ground: sun and moon by their cosines, plus the
    // ambient.
    groundRadiance_ = Vec3{0.09f, 0.085f, 0.075f} *
                      (sunRadiance_ * std::max(sun_.y, 0.0f) + moonRadiance_ * std::max(moon_.y, 0.0f) + ambient_);
    hazeRadiance_ = haze_.colour * (Luminance(ambient_) + 0.15f * Luminance(sunRadiance_) * std::max(sun_.y, 0.0f));

    // The light handed to the renderer: the sun through twilight, then the moon.
    if (sunElevation_ > -6.0f) {
        // Down to 6 degrees below the horizon the sun lights the renderer; below that the moon
        // does, scaled by its lit fraction.
        lightDirection_ = sun_;
        lightColour_ = Transmittance(sunElevation_);
    } else {
        lightDirection_ = moon_;
        lightColour_ = Transmittance(moonElevation_) * (0.15f * moonLit_) * Vec3{0.85f, 0.9f, 1.0f};
    }
}

// The moonlit sky is added only when its scale at the current exposure can show. Airglow grows
// toward the horizon, to 2.5 times at it.
Vec3 ClearSky::SkyAbove(Vec3 dir) const {
    Vec3 radiance = day_.Radiance(dir) * dayScale_ * twilightTint_;
    if (moonScale_ * exposure_ > 1e-6f) radiance += night_.Radiance(dir) * moonScale_;
    const float low = 1.0f - std::max(dir.y, 0.0f);
    radiance += airglow_ * (1.0f + 1.5f * low * low * low * low);
    return radiance;
}

// Gives 1 - exp(-density x extinction x air mass). With density x extinction 0.1, that is 0.095 at
// the zenith and about 0.98 at the horizon.
float ClearSky::HazeAmount(Vec3 dir) const {
    if (haze_.density <= 0.0) return 0.0f;
    const float m = AirMass(Elevation(dir));
    return 1.0f - std::exp(-static_cast<float>(haze_.density * haze_.extinction) * m);
}

Vec3 ClearSky::Radiance(Vec3 dir, bool drawGround) const {
    Vec3 radiance;
    if (dir.y >= 0.0f) {
        radiance = SkyAbove(dir);
    } else {
        // Below the horizon: the horizon's haze gives way to the ground (or to
        // a darker lower sky) within a few degrees.
        const float blend = std::exp(50.0f * dir.y);
        // exp(50 y) drops under 1e-3 below y of about -0.138, where the ground is used directly.
        // Above that, the horizon sky at the same azimuth fades into the ground or into 0.45 of
        // itself.
        if (drawGround && blend < 1e-3f) {
            radiance = groundRadiance_;
        } else {
            const Vec3 horizon = SkyAbove(Normalize(Vec3{dir.x, 0.0f, dir.z}));
            radiance = Lerp(horizon, drawGround ? groundRadiance_ : horizon * 0.45f, 1.0f - blend);
        }
    }
    const float haze = HazeAmount(dir);
    return haze > 0.0f ? Lerp(radiance, hazeRadiance_, haze) : radiance;
}

// Each disc is tested within its radius plus two pixel widths. cover is 0.5 on the rim and ramps
// over one pixel width, which antialiases the edge. The sun's limb term runs from 1 at the centre
// to 0.4 at the rim.
Vec3 ClearSky::AddDiscs(Vec3 dir, Vec3 behind, float pixelAngle) const {
    if (dir.y < -0.002f) return behind;
    Vec3 out = behind;
    const float sunCos = Dot(dir, sun_);
    if (sunCos > std::cos(kSunRadius + 2.0f * pixelAngle)) {
        const float angle = std::acos(std::min(sunCos, 1.0f));
        const float cover = Clamp01((kSunRadius - angle) / pixelAngle + 0.5f);
        const float rho = std::min(angle / kSunRadius, 1.0f);
        const float limb = 1.0f - 0.6f * (1.0f - std::sqrt(1.0f - rho * rho));
        const Vec3 disc = Transmittance(sunElevation_) * (kSunDisc * limb);
        out = Lerp(out, disc + behind, cover);
    }
    const float moonCos = Dot(dir, moon_);
    if (moonCos > std::cos(kMoonRadius + 2.0f * pixelAngle)) {
        const float angle = std::acos(std::min(moonCos, 1.0f));
        const float cover = Clamp01((kMoonRadius - angle) / pixelAngle + 0.5f);
        // A point of the moon's near face: its normal from the tangent offset.
        const Vec3 tangent = (dir - moon_ * moonCos) * (1.0f / std::sin(kMoonRadius));
        // The tangent offset is scaled so the rim has length 1. The normal leans back toward the
        // viewer by sqrt(1 - rho^2), and its angle to the sun gives the phase.
        const float rho2 = std::min(Dot(tangent, tangent), 1.0f);
        const Vec3 normal = tangent - moon_ * std::sqrt(1.0f - rho2);
        const float lit = Smoothstep(-0.03f, 0.08f, Dot(normal, sun_));
        const Vec3 e1 = Normalize(Cross(moon_, Vec3{0.0f, 1.0f, 0.0f}));
        const Vec3 e2 = Cross(e1, moon_);
        const float u = Dot(tangent, e1), v = Dot(tangent, e2);
        const float maria = 0.6f * ValueNoise(u * 2.5f + 8.0f, v * 2.5f + 8.0f, kMoonSeed) +
                            0.4f * ValueNoise(u * 7.0f + 8.0f, v * 7.0f + 8.0f, kMoonSeed + 1);
        const float albedo = 0.62f + 0.38f * Smoothstep(0.35f, 0.6f, maria);
        const float fade = Smoothstep(-0.5f, 1.0f, moonElevation_);
        // Adds 0.6 of the background's luminance so the moon shows against a day sky; 0.015 keeps
        // the unlit part faintly visible.
        const Vec3 moonLight = Vec3{1.0f, 0.97f, 0.92f} *
                               ((moonDiscNight_ + 0.6f * Luminance(behind)) * (lit * albedo + 0.015f) * fade);
        out = Lerp(out, out + moonLight, cover);
    }
    return out;
}

// The direction is rotated into the celestial frame, so stars turn with the sky, and cut into
// cells of 1/160. A cell holds a star when its hash is at most 0.06. The star is placed in the
// cell's middle 30 percent and drawn as a Gaussian. Nothing is drawn below the horizon or when
// stars are too faint for the exposure.
Vec3 ClearSky::Stars(Vec3 dir, float pixelAngle) const {
    if (dir.y < 0.0f || starScale_ * exposure_ < 0.002f) return {};
    const Vec3 c{Dot(toCelestial_[0], dir), Dot(toCelestial_[1], dir), Dot(toCelestial_[2], dir)};
    constexpr float kCells = 160.0f;
    const int ix = static_cast<int>(std::floor(c.x * kCells));
    const int iy = static_cast<int>(std::floor(c.y * kCells));
    const int iz = static_cast<int>(std::floor(c.z * kCells));
    const std::uint32_t h = Hash(ix, iy, iz, kStarSeed);
    if (HashUnit(h) > 0.06f) return {};
    const std::uint32_t h2 = Hash(h);
    const std::uint32_t h3 = Hash(h2);
    const Vec3 star = Normalize(Vec3{(ix + 0.35f + 0.3f * HashUnit(h2)) / kCells,
                                     (iy + 0.35f + 0.3f * HashUnit(h3)) / kCells,
                                     (iz + 0.35f + 0.3f * HashUnit(Hash(h3))) / kCells});
    const Vec3 d = c - star;
    const float sigma = std::max(0.6f * pixelAngle, 0.0004f);
    // This is (0.0011 / sigma)^2, capped at 4. It brightens a star narrower than 0.0011 and dims a
    // wider one as sigma follows the pixel size.
    const float spread = (0.0011f * 0.0011f) / (sigma * sigma);
    const float magnitude = std::pow(HashUnit(Hash(h2 ^ 0xA5A5A5A5U)), 5.0f);
    const float intensity = magnitude * std::min(spread, 4.0f) * std::exp(-Dot(d, d) / (sigma * sigma));
    const float extinction = std::exp(-0.3f * (AirMass(Elevation(dir)) - 1.0f));
    const float warmth = HashUnit(h3);
    const Vec3 tint = Lerp(Vec3{0.8f, 0.88f, 1.0f}, Vec3{1.0f, 0.9f, 0.75f}, warmth);
    return tint * (starScale_ * intensity * extinction);
}

}  // namespace vl::sky
