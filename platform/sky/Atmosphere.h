#pragma once
// The CPU sky: draws sky, sun, moon, stars and clouds for the conditions into
// an off-screen target through a camera and projection matrix, on all cores,
// and tells where the sun (or, at night, the moon) stands and what colour its
// light has.
//
// Frame: x east, y up, z south (right-handed). Matrices are 4 x 4 doubles in
// row-vector layout (a point p maps to p * M), as the caller's graphics
// conventions have them; the camera looks along its -z.

#include "platform/sky/AtmosphericConditions.h"
#include "platform/sky/ClearSky.h"

#include <cstdint>
#include <vector>

namespace vl::sky {

class RenderTarget;

class Atmosphere {
public:
    Atmosphere();
    ~Atmosphere();
    Atmosphere(const Atmosphere&) = delete;
    Atmosphere& operator=(const Atmosphere&) = delete;

    // `renderer` 1 is this CPU sky. The resource folder may be missing or
    // empty: everything is computed. There is no graphics device here, so
    // `device` is not used. Returns 0.
    int Initialize(int renderer, const char* resourcePath, bool rightHanded, void* device);

    AtmosphericConditions& GetConditions() { return conditions_; }
    const AtmosphericConditions& GetConditions() const { return conditions_; }
    std::uint32_t RandomSeed() const { return randomSeed_; }

    void SetCameraMatrix(const double matrix[16]);
    void SetProjectionMatrix(const double matrix[16]);

    // Brings sun, moon and stars up to the conditions' time and place and,
    // when a target is being drawn into, paints the sky (with a plain ground
    // below the horizon unless `lowerSkyBelowHorizon`) and the stars. The sky
    // is always infinitely far: `skyBoxSize` is not used.
    void DrawSky(bool drawSky, bool lowerSkyBelowHorizon, double skyBoxSize, bool drawStars, bool clearTarget);
    // Composites the cloud layers over the target, highest first when sorted.
    void DrawObjects(bool drawClouds, bool drawPrecipitation, bool sortByAltitude);

    // Light of the sun, or of the moon once the sun is well below the horizon,
    // dimmed by the clouds; about 1 at noon.
    void GetSunOrMoonColor(float* r, float* g, float* b) const;
    // Unit direction toward that body.
    void GetSunOrMoonPosition(float* x, float* y, float* z) const;

private:
    friend class RenderTarget;

    // Rays of one row of the target: homogeneous far-plane points, linear in
    // the column, seen from the eye.
    struct RowRays {
        float start[4];
        float step[4];
        float eye[3];
        Vec3 Direction(int col, float* pixelAngle) const;
    };
    RowRays Rays(int row) const;
    void UpdateSky();

    AtmosphericConditions conditions_;
    ClearSky sky_;
    double camera_[16];
    double projection_[16];
    std::uint32_t randomSeed_ = 0x6A09E667U;
    float turbidity_ = 2.2f;
    RenderTarget* target_ = nullptr;
};

// An off-screen image the atmosphere draws into between BeginDrawing and
// EndDrawing; read back as 8-bit display colour.
class RenderTarget {
public:
    RenderTarget(int width, int height);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    void BeginDrawing(Atmosphere& atmosphere);
    void EndDrawing();

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Bytes blue, green, red, alpha (255) per pixel, top row first, rows
    // `pitch` bytes apart (at least 4 x Width()).
    void ReadPixels(std::uint8_t* out, int pitch) const;

private:
    friend class Atmosphere;
    int width_;
    int height_;
    std::vector<Vec3> radiance_;
    float exposure_ = 0.1f;
    Atmosphere* atmosphere_ = nullptr;
};

}  // namespace vl::sky
