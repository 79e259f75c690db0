/*
 * Renders the CPU sky into a RenderTarget's float radiance buffer and reads it back as display
 * bytes. Rays turns the inverse of camera x projection into per-row ray setups. DrawSky fills each
 * pixel from ClearSky and gives the target its exposure. DrawObjects blends cloud layers over what
 * is already there, so it must follow DrawSky. Atmosphere and RenderTarget point at each other
 * while drawing, and BeginDrawing, EndDrawing and both destructors keep the two pointers matched.
 */
#include "platform/sky/Atmosphere.h"

#include "platform/sky/Ephemeris.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vl::sky {
namespace {

void Identity(double m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// Row-major a x b; with row vectors, camera x projection applies the camera first. out is written
// while a and b are still read, so it must be a separate array.
void Multiply(const double a[16], const double b[16], double out[16]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
}

// Gauss-Jordan with partial pivoting; a singular matrix gives the identity.
void Invert(const double in[16], double out[16]) {
    // Works on [in | I]: once the left half is reduced to the identity, the right half holds the
    // inverse.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? in[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // The negated test also sends a NaN pivot to the identity.
        if (!(std::fabs(a[pivot][col]) > 1e-300)) {
            Identity(out);
            return;
        }
        if (pivot != col)
            for (int c = 0; c < 8; ++c) std::swap(a[col][c], a[pivot][c]);
        const double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] *= inv;
        // Clears the pivot column in every other row, above and below, so no back substitution is
        // needed.
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = a[r][c + 4];
}

// A per-pixel offset of the cloud march, hashed from the pixel.
float PixelJitter(int col, int row) { return HashUnit(Hash(col, row, 0x1A77E5U)); }

// Radiance x exposure to sRGB-encoded display value x 255, by table: the
// read-back runs over millions of pixels. The display value is 1 - exp(-x);
// the table is indexed by sqrt(x / kRange) so that it is finest in the dark.
struct EncodeTable {
    // kSize + 1 entries, so x = kRange, whose index is exactly kSize, stays in range.
    static constexpr int kSize = 16384;
    static constexpr float kRange = 9.0f;  // 1 - exp(-9) is white to the byte
    std::array<float, kSize + 1> value;
    EncodeTable() {
        for (int i = 0; i <= kSize; ++i) {
            const double q = static_cast<double>(i) / kSize;
            const double v = 1.0 - std::exp(-q * q * kRange);
            const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
            value[i] = static_cast<float>(s * 255.0);
        }
    }
    float Encode(float exposed) const {
        const float x = exposed > 0.0f ? std::min(exposed, kRange) : 0.0f;  // NaN reads as black
        // Truncates rather than rounds. Example: exposed 1 gives sqrt(1/9) x 16384 = 5461, where q
        // is 1/3 and the display value is 1 - exp(-1) = 0.63.
        return value[static_cast<int>(std::sqrt(x * (1.0f / kRange)) * kSize)];
    }
};
// Built once, on first use, even when the parallel read-back threads reach it together.
const EncodeTable& Encoder() {
    static const EncodeTable table;
    return table;
}

}  // namespace

// Identity matrices and a prepared sky let rays and light queries work before the caller sets
// anything.
Atmosphere::Atmosphere() {
    Identity(camera_);
    Identity(projection_);
    UpdateSky();
}

// Unlinks the bound target so its EndDrawing or destructor does not reach this object.
Atmosphere::~Atmosphere() {
    if (target_) target_->atmosphere_ = nullptr;
}

int Atmosphere::Initialize(int /*renderer*/, const char* /*resourcePath*/, bool /*rightHanded*/, void* /*device*/) {
    UpdateSky();
    return 0;
}

void Atmosphere::SetCameraMatrix(const double matrix[16]) { std::memcpy(camera_, matrix, sizeof camera_); }
void Atmosphere::SetProjectionMatrix(const double matrix[16]) { std::memcpy(projection_, matrix, sizeof projection_); }

void Atmosphere::UpdateSky() {
    const SkyPositions positions = ComputeSkyPositions(conditions_.GetTime(), conditions_.GetLocation());
    sky_.Prepare(positions, turbidity_, conditions_.GetHaze());
}

// Needs a bound target. The inverse view-projection maps device points to homogeneous world
// points, linear in x along a row: start is column 0, step one column. The eye is the inverse
// camera's translation row over its w.
Atmosphere::RowRays Atmosphere::Rays(int row) const {
    double viewProjection[16], inverse[16], inverseView[16];
    Multiply(camera_, projection_, viewProjection);
    Invert(viewProjection, inverse);
    Invert(camera_, inverseView);
    const int width = target_->width_, height = target_->height_;
    // Pixel centres in normalised device coordinates, on the far plane (z 1).
    const double y = 1.0 - (row + 0.5) / height * 2.0;
    // Width 4 gives x0 -0.75 and dx 0.5: centres at -0.75, -0.25, 0.25 and 0.75.
    const double x0 = 1.0 / width - 1.0, dx = 2.0 / width;
    RowRays rays{};
    for (int c = 0; c < 4; ++c) {
        // Row vector (x, y, 1, 1) x M: component c is x M[0][c] + y M[1][c] + M[2][c] + M[3][c].
        const double rowPart = y * inverse[4 + c] + inverse[8 + c] + inverse[12 + c];
        rays.start[c] = static_cast<float>(x0 * inverse[c] + rowPart);
        rays.step[c] = static_cast<float>(dx * inverse[c]);
    }
    for (int c = 0; c < 3; ++c) rays.eye[c] = static_cast<float>(inverseView[12 + c] / inverseView[15]);
    return rays;
}

// Divides by w for the world point, subtracts the eye and normalises. pixelAngle is one column's
// world step over the distance to the point: a pixel's angular width in radians.
Vec3 Atmosphere::RowRays::Direction(int col, float* pixelAngle) const {
    const float w = start[3] + step[3] * col;
    const float inv = std::fabs(w) > 1e-30f ? 1.0f / w : 1.0f;
    const Vec3 d{(start[0] + step[0] * col) * inv - eye[0], (start[1] + step[1] * col) * inv - eye[1],
                 (start[2] + step[2] * col) * inv - eye[2]};
    const float length = Length(d);
    if (!(length > 0.0f)) return {0.0f, 1.0f, 0.0f};
    if (pixelAngle) *pixelAngle = Length(Vec3{step[0], step[1], step[2]}) * std::fabs(inv) / length;
    return d * (1.0f / length);
}

// The sky is updated even without a target, so the light queries follow the conditions. With
// drawSky every pixel is assigned, so clearTarget only matters when the sky is not drawn.
void Atmosphere::DrawSky(bool drawSky, bool lowerSkyBelowHorizon, double /*skyBoxSize*/, bool drawStars,
                         bool clearTarget) {
    UpdateSky();
    if (!target_) return;
    RenderTarget& target = *target_;
    target.exposure_ = sky_.Exposure();
    if (clearTarget) std::fill(target.radiance_.begin(), target.radiance_.end(), Vec3{});
    if (!drawSky) return;
    const int width = target.width_, height = target.height_;
#pragma omp parallel for schedule(dynamic, 4)
    // Each row writes only its own slice of radiance_, so rows run in parallel without locks.
    for (int row = 0; row < height; ++row) {
        const RowRays rays = Rays(row);
        Vec3* out = &target.radiance_[static_cast<std::size_t>(row) * width];
        for (int col = 0; col < width; ++col) {
            float pixelAngle = 0.0f;
            const Vec3 dir = rays.Direction(col, &pixelAngle);
            Vec3 radiance = sky_.Radiance(dir, !lowerSkyBelowHorizon);
            if (drawStars) radiance += sky_.Stars(dir, pixelAngle);
            out[col] = sky_.AddDiscs(dir, radiance, pixelAngle);
        }
    }
}

// Only seeded layers are drawn. Sorting puts the highest layer first, so lower layers are
// composited over it. Samples are premultiplied: the pixel keeps (1 - alpha) of itself and gains
// the sample's radiance.
void Atmosphere::DrawObjects(bool drawClouds, bool /*drawPrecipitation*/, bool sortByAltitude) {
    if (!target_ || !drawClouds) return;
    std::vector<const CloudLayer*> layers;
    for (const auto& layer : conditions_.CloudLayers())
        if (layer->Seeded()) layers.push_back(layer.get());
    if (layers.empty()) return;
    if (sortByAltitude)
        std::stable_sort(layers.begin(), layers.end(), [](const CloudLayer* a, const CloudLayer* b) {
            return a->BaseAltitude() > b->BaseAltitude();
        });

    const CloudLighting lighting{sky_.SunDirection(), sky_.SunRadiance(), sky_.MoonDirection(), sky_.MoonRadiance(),
                                 sky_.AmbientRadiance()};
    RenderTarget& target = *target_;
    const int width = target.width_, height = target.height_;
    const Vec3 haze = sky_.HazeRadiance();
#pragma omp parallel for schedule(dynamic, 4)
    for (int row = 0; row < height; ++row) {
        const RowRays rays = Rays(row);
        Vec3* out = &target.radiance_[static_cast<std::size_t>(row) * width];
        for (int col = 0; col < width; ++col) {
            const Vec3 dir = rays.Direction(col, nullptr);
            if (dir.y <= 0.0f) continue;
            const float jitter = PixelJitter(col, row);
            const float hazeAmount = sky_.HazeAmount(dir);
            Vec3 pixel = out[col];
            for (const CloudLayer* layer : layers) {
                CloudSample sample = layer->Trace(dir, lighting, jitter);
                if (sample.alpha <= 0.0f) continue;
                // Hazes toward haze x alpha rather than haze, so the premultiplied sample still
                // covers only its alpha.
                if (hazeAmount > 0.0f) sample.radiance = Lerp(sample.radiance, haze * sample.alpha, hazeAmount);
                pixel = pixel * (1.0f - sample.alpha) + sample.radiance;
            }
            out[col] = pixel;
        }
    }
}

void Atmosphere::GetSunOrMoonColor(float* r, float* g, float* b) const {
    float keep = 1.0f;
    // Each layer passes 1 - SunDimming: layers dimming 0.5 and 0.2 leave 0.5 x 0.8 = 0.4.
    for (const auto& layer : conditions_.CloudLayers()) keep *= 1.0f - layer->SunDimming();
    const Vec3 colour = sky_.LightColour() * keep;
    *r = colour.x;
    *g = colour.y;
    *b = colour.z;
}

void Atmosphere::GetSunOrMoonPosition(float* x, float* y, float* z) const {
    const Vec3 dir = sky_.LightDirection();
    *x = dir.x;
    *y = dir.y;
    *z = dir.z;
}

// Sizes are at least 1, so the buffer is never empty and Rays never divides by zero.
RenderTarget::RenderTarget(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      radiance_(static_cast<std::size_t>(width_) * height_) {}

RenderTarget::~RenderTarget() { EndDrawing(); }

// Binds one to one: ends this target's old binding, unlinks the atmosphere's old target, then
// links both ways.
void RenderTarget::BeginDrawing(Atmosphere& atmosphere) {
    EndDrawing();
    if (atmosphere.target_) atmosphere.target_->atmosphere_ = nullptr;
    atmosphere.target_ = this;
    atmosphere_ = &atmosphere;
}

void RenderTarget::EndDrawing() {
    // Clears the atmosphere's pointer only if it still names this target; another target may have
    // taken it since.
    if (atmosphere_ && atmosphere_->target_ == this) atmosphere_->target_ = nullptr;
    atmosphere_ = nullptr;
}

// out must hold Height() x pitch bytes. Row 0 of the output is radiance row 0, which Rays puts at
// the top. Radiance x, y and z go to bytes 2, 1 and 0.
void RenderTarget::ReadPixels(std::uint8_t* out, int pitch) const {
    const EncodeTable& table = Encoder();
    const float k = exposure_;
#pragma omp parallel for schedule(static)
    for (int row = 0; row < height_; ++row) {
        const Vec3* in = &radiance_[static_cast<std::size_t>(row) * width_];
        std::uint8_t* dst = out + static_cast<std::size_t>(row) * pitch;
        for (int col = 0; col < width_; ++col) {
            // A little hashed dither keeps smooth gradients free of bands.
            const float dither = HashUnit(Hash(col, row, 0x00D17E5U)) - 0.5f;
            const float channel[3] = {in[col].z, in[col].y, in[col].x};
            for (int c = 0; c < 3; ++c) {
                // The dither stays within half a code value either way; adding 0.5 before the
                // clamped cast rounds to nearest.
                const float encoded = table.Encode(k * channel[c]) + dither;
                dst[col * 4 + c] = static_cast<std::uint8_t>(std::clamp(encoded + 0.5f, 0.0f, 255.0f));
            }
            dst[col * 4 + 3] = 255;
        }
    }
}

}  // namespace vl::sky
