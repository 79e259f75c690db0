#pragma once
// The cloudless sky for one moment: daylight from the Perez/Preetham analytic
// model (luminance and chromaticity by sun position and turbidity), a twilight
// fall-off with a bluer zenith, the night sky (airglow, stars turning with the
// hour, moonlit sky), sun and moon discs, and the sunlight and moonlight that
// reach the ground. Radiances are in kcd/m2 per linear sRGB channel; the
// exposure turns them into display values, adapting toward night as a camera
// would.

#include "platform/sky/Ephemeris.h"
#include "platform/sky/SkyMath.h"

namespace vl::sky {

struct Haze {
    Vec3 colour{0.8f, 0.8f, 0.8f};
    double density = 0.0;
    double extinction = 0.001;  // per unit density and unit air mass
};

class ClearSky {
public:
    ClearSky() = default;
    void Prepare(const SkyPositions& positions, float turbidity, const Haze& haze);

    // Sky (and, below the horizon, ground or lower sky) seen along a unit direction.
    Vec3 Radiance(Vec3 dir, bool drawGround) const;
    // Sun and moon discs over `behind`; unchanged outside them.
    Vec3 AddDiscs(Vec3 dir, Vec3 behind, float pixelAngle) const;
    Vec3 Stars(Vec3 dir, float pixelAngle) const;
    // Fraction of a far object's light replaced by haze along dir, and the haze's radiance.
    float HazeAmount(Vec3 dir) const;
    Vec3 HazeRadiance() const { return hazeRadiance_; }

    // What lights clouds: a white diffuse surface facing the sun (or moon) has
    // this radiance; `ambient` is the mean sky radiance.
    Vec3 SunRadiance() const { return sunRadiance_; }
    Vec3 MoonRadiance() const { return moonRadiance_; }
    Vec3 AmbientRadiance() const { return ambient_; }
    Vec3 SunDirection() const { return sun_; }
    Vec3 MoonDirection() const { return moon_; }

    // Exposure factor k: a display value is 1 - exp(-k L).
    float Exposure() const { return exposure_; }

    // The colour of the directional light that stands in for the sun or, at
    // night, the moon, scaled for the renderer (about 1 at noon); and its
    // direction (toward the body).
    Vec3 LightColour() const { return lightColour_; }
    Vec3 LightDirection() const { return lightDirection_; }

private:
    struct Perez {
        float a, b, c, d, e;
        float Value(float cosTheta, float gamma, float cosGamma) const;
    };
    struct Daylight {
        Perez y, cx, cy;
        float zenithY = 0, zenithX = 0, zenithYc = 0;
        float normY = 1, normX = 1, normYc = 1;
        Vec3 body;  // direction of the lighting body
        void Prepare(Vec3 body, float turbidity);
        Vec3 Radiance(Vec3 dir) const;
    };

    Vec3 SkyAbove(Vec3 dir) const;
    Vec3 Transmittance(float elevationDegrees) const;

    Daylight day_, night_;
    Vec3 sun_, moon_;
    float sunElevation_ = 0, moonElevation_ = 0, moonLit_ = 0;
    float dayScale_ = 1, moonScale_ = 0;
    Vec3 twilightTint_{1, 1, 1};
    Vec3 airglow_;
    Vec3 sunRadiance_, moonRadiance_, ambient_, groundRadiance_, hazeRadiance_;
    Vec3 opticalDepth_;
    Vec3 lightColour_, lightDirection_;
    Vec3 toCelestial_[3];
    float exposure_ = 0.1f;
    float starScale_ = 0;
    float moonDiscNight_ = 0;
    Haze haze_;
};

}  // namespace vl::sky
