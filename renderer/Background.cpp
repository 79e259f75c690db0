/*
 * Produces the scene's sky background as six cube faces, together with the sun light that goes
 * with them. When cloudsDirty or backgroundDirty is marked, UpdateEnvironment either draws the
 * faces with the atmosphere (cloud preset, date, place and north angle) or, for the Texture
 * background, loads six images from a cube map folder. A process-wide cache of the last drawn sky
 * lets a new background for the same inputs copy the faces instead of drawing them. Renderers read
 * colours by direction through AddressCubeFace and Texel, one at a time or as an elevation-azimuth
 * table. Prepare, through InitEnvironment, must run before any drawing.
 */
#include "renderer/Background.h"

#include "platform/sky/Atmosphere.h"
#include "renderer/ImageFile.h"
#include "renderer/SunDateTime.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>

namespace vl {
namespace {

constexpr double kPi = 3.14159265358979323846;

// 4 x 4 matrices in row-vector layout, as the sky takes them.
using Matrix = std::array<double, 16>;

// Row-major product a·b; with row vectors, a is applied first.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) out[r * 4 + c] += a[r * 4 + k] * b[k * 4 + c];
    return out;
}

Matrix RotationX(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

Matrix RotationY(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

// In row-vector layout the offset sits in the last row.
Matrix Translation(double x, double y, double z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// Right-handed perspective: the camera looks along -z, depth maps to [0, 1].
Matrix PerspectiveFovRH(double fieldOfView, double aspect, double nearPlane, double farPlane) {
    // Example: a field of view of π/2 gives yScale = 1/tan(π/4) = 1. With near 2 and far 200000,
    // depth = 200000 / (2 − 200000) ≈ −1.00001.
    const double yScale = 1.0 / std::tan(fieldOfView / 2.0);
    const double xScale = yScale / aspect;
    const double depth = farPlane / (nearPlane - farPlane);
    return {xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depth, -1, 0, 0, nearPlane * depth, 0};
}

float ClampUnit(float v) {
    // A 0/0 from a degenerate direction maps to the face centre instead of reaching the int
    // conversion as NaN.
    if (std::isnan(v)) return 0.5f;
    return std::clamp(v, 0.0f, 1.0f);
}

// Null on any load, convert or scale failure; a null face makes Texel return null, and its colours
// then read as black.
std::unique_ptr<std::uint8_t[]> LoadCubeFace(const std::filesystem::path& file, int width, int height) {
    FIBITMAP* image = LoadImageFile(file.string().c_str());
    if (!image) return nullptr;
    FIBITMAP* pixels = FreeImage_ConvertTo32Bits(image);
    FreeImage_Unload(image);
    if (!pixels) return nullptr;
    // A face of another size is scaled to the face size: the block holds
    // exactly faceWidth x faceHeight pixels, and the lookups rely on it.
    if (static_cast<int>(FreeImage_GetWidth(pixels)) != width || static_cast<int>(FreeImage_GetHeight(pixels)) != height) {
        FIBITMAP* scaled = FreeImage_Rescale(pixels, width, height, FILTER_BILINEAR);
        FreeImage_Unload(pixels);
        pixels = scaled;
        if (!pixels) return nullptr;
    }
    auto block = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * height * 4);
    // Rows are written top first (last argument TRUE), 4 bytes per pixel with blue in byte 0. This
    // is why every reader takes byte 2 as red.
    FreeImage_ConvertToRawBits(block.get(), pixels, width * 4, 32, 0xFF0000, 0xFF00, 0xFF, TRUE);
    FreeImage_Unload(pixels);
    return block;
}

std::vector<std::string> ListCubeMapFolders(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // Any iteration error ends the listing, so a missing folder gives an empty list.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) continue;
        std::string name = it->path().filename().string();
        // Empty and dot-prefixed names are skipped.
        if (name.empty() || name[0] == '.') continue;
        names.push_back(std::move(name));
    }
    // Sorted, so that a stored index names the same folder on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The face is the axis of largest magnitude. A tie between x and y goes to y, and z wins when it
// is at least as large as y. Example: (1, 0.5, 0) picks FaceRT with u = 0.5 − 0.5/2 = 0.25 and v =
// 0.5; on a 256-wide face this gives column 255 × 0.25 = 63 and row 127.
CubeTexel AddressCubeFace(float x, float y, float z, int faceWidth, int faceHeight) {
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    int face;
    float u, v;
    if (ay < ax && az < ax) {
        if (x > 0.0f) {
            face = FaceRT;
            u = 0.5f - y / (2.0f * x);
            v = 0.5f + z / (2.0f * x);
        } else {
            face = FaceLF;
            u = 0.5f + y / (2.0f * ax);
            v = 0.5f + z / (2.0f * ax);
        }
    } else if (ay >= ax && az < ay) {
        if (y > 0.0f) {
            face = FaceFR;
            u = 0.5f + x / (2.0f * y);
            v = 0.5f + z / (2.0f * y);
        } else {
            face = FaceBK;
            u = 0.5f - x / (2.0f * ay);
            v = 0.5f + z / (2.0f * ay);
        }
    } else if (z > 0.0f) {
        face = FaceUP;
        u = 0.5f + x / (2.0f * z);
        v = 0.5f - y / (2.0f * z);
    } else {
        face = FaceDN;
        u = 0.5f + x / (2.0f * az);
        v = 0.5f + y / (2.0f * az);
    }
    u = ClampUnit(u);
    v = ClampUnit(v);
    // Face rows run top down, so row counts from 1 − v; both coordinates are truncated toward 0.
    return {face, static_cast<int>((faceWidth - 1) * u), static_cast<int>((faceHeight - 1) * (1.0f - v))};
}

// Inverts AddressCubeFace's u and v for each face into a direction on the unit cube, not
// normalized. Example: FaceRT with u = 0.25 maps back to y = −a = 0.5.
Float3 CubeFaceDirection(int face, float u, float v) {
    const float a = 2.0f * u - 1.0f, b = 2.0f * v - 1.0f;
    switch (face) {
        case FaceRT: return {1.0f, -a, b};
        case FaceLF: return {-1.0f, a, b};
        case FaceFR: return {a, 1.0f, b};
        case FaceBK: return {-a, -1.0f, b};
        case FaceUP: return {a, -b, 1.0f};
        default: return {a, b, -1.0f};
    }
}

SunLight SunLightFromSky(const float color[3], const float towardBody[3], float northAngle) {
    // The sky's (east, up, south) toward the body, reversed, in the scene's
    // (x, y north, z up), then turned by the north angle about +z.
    const double vx = -towardBody[0], vy = towardBody[2], vz = -towardBody[1];
    const double c = std::cos(northAngle), s = std::sin(northAngle);
    double x = c * vx - s * vy, y = s * vx + c * vy, z = vz;
    const double length = std::sqrt(x * x + y * y + z * z);
    // A zero or non-finite length gives a straight-down light.
    if (length > 0.0 && std::isfinite(length)) {
        x /= length;
        y /= length;
        z /= length;
    } else {
        x = 0.0;
        y = 0.0;
        z = -1.0;  // straight down rather than a NaN light
    }
    SunLight light;
    light.color = {color[0], color[1], color[2]};
    light.direction = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    return light;
}

Background::Background(std::filesystem::path folder, TextLookup lookup)
    : programFolder(std::move(folder)), textLookup(std::move(lookup)) {}
Background::~Background() = default;

void Background::Prepare(void* /*window*/) { InitEnvironment(programFolder, textLookup); }

void Background::UpdateForFrame(RenderLight& sun, const std::atomic<bool>& stop) {
    const std::optional<SunLight> light = UpdateEnvironment(&stop);
    // With nothing marked, or a draw cut short, the renderer's sun is left as it was.
    if (!light) return;
    sun.kind = LightKind::Directional;
    sun.color = light->color;
    sun.direction = light->direction;
}

void Background::ColoursOf(int count, const float* dirX, const float* dirY, const float* dirZ, float* outR,
                           float* outG, float* outB) const {
    constexpr float kByte = 1.0f / 255.0f;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* texel = Texel(dirX[i], dirY[i], dirZ[i]);
        // Texel bytes are blue, green, red, so red comes from byte 2; a missing face gives black.
        outR[i] = texel ? texel[2] * kByte : 0.0f;
        outG[i] = texel ? texel[1] * kByte : 0.0f;
        outB[i] = texel ? texel[0] * kByte : 0.0f;
    }
}

void Background::InitBackgroundPresets(const TextLookup& lookup) {
    auto text = [&lookup](const char* name) { return lookup ? lookup(name) : std::string(name); };
    backgroundPresets.clear();
    backgroundPresets[BackgroundId::ClearSky] = {0.0f, text("ClearSky")};
    backgroundPresets[BackgroundId::Fine1] = {0.0f, text("Fine1")};
    backgroundPresets[BackgroundId::Fine2] = {0.0f, text("Fine2")};
    backgroundPresets[BackgroundId::Cloudy1] = {0.0f, text("Cloudy1")};
    backgroundPresets[BackgroundId::Cloudy2] = {0.0f, text("Cloudy2")};
    backgroundPresets[BackgroundId::Texture] = {10000.0f, text("Texture")};
}

void Background::InitEnvironment(const std::filesystem::path& folder, const TextLookup& lookup) {
    programFolder = folder;
    textLookup = lookup;
    atmosphere = std::make_unique<sky::Atmosphere>();
    const std::string resources = (programFolder / "Resources").string();
    atmosphere->Initialize(1, resources.c_str(), true, nullptr);
    InitBackgroundPresets(lookup);
    skyTarget = std::make_unique<sky::RenderTarget>(faceWidth, faceHeight);
    cubeMapFolders = ListCubeMapFolders(programFolder / "CubeMaps");
    // A stored index of 0 or more is kept; only an unset, negative one takes the default.
    if (cubeMapIndex < 0) cubeMapIndex = DefaultCubeMapIndex();
}

void Background::ReleaseEnvironment() {
    for (auto& face : cubeFaces) face.reset();
    skyTarget.reset();
    atmosphere.reset();
}

int Background::DefaultCubeMapIndex() const {
    const auto it = std::find(cubeMapFolders.begin(), cubeMapFolders.end(), kDefaultCubeMapFolder);
    // When the default folder is missing, index 0 is used, which is the first name in sorted
    // order.
    return it == cubeMapFolders.end() ? 0 : static_cast<int>(it - cubeMapFolders.begin());
}

void Background::ClearSkyConditions() {
    sky::AtmosphericConditions& conditions = atmosphere->GetConditions();
    // Resets the sky to no precipitation, clouds or wind, and haze of density 0.
    conditions.SetPrecipitation(0, 0.0, -1.0, -1.0);
    conditions.RemoveAllCloudLayers();
    conditions.RemoveAllWind();
    conditions.SetHaze({0.8f, 0.8f, 0.8f}, 0.0, 0.001);
    // The conditions of the clear sky preset.
    cloudsOf_ = BackgroundId::ClearSky;
    hazeOf_ = 0.0f;
}

bool Background::ApplyCloudPreset(const std::atomic<bool>* stop) {
    const int id = backgroundId;
    // The Texture background and a missing atmosphere need no clouds; true lets the clouds mark be
    // consumed.
    if (id == BackgroundId::Texture || !atmosphere) return true;
    ClearSkyConditions();
    sky::AtmosphericConditions& conditions = atmosphere->GetConditions();
    // A stop ends the seeding (seconds for a large layer) on its way; the sky keeps
    // the layers it seeded whole for the next try.
    bool whole = true;
    auto addLayer = [&](int type, bool flag, double base, double thickness, double extent, double coverage) {
        // Once a layer fails to seed, the layers after it are skipped.
        if (!whole) return;
        std::unique_ptr<sky::CloudLayer> layer = sky::CreateCloudLayer(type);
        layer->SetVolumetric(flag);
        layer->SetBaseAltitude(base);
        layer->SetThickness(thickness);
        layer->SetBaseLength(extent);
        layer->SetBaseWidth(extent);
        layer->SetCoverage(coverage);
        layer->SetLayerPosition(0.0, 0.0);
        layer->SetRotation(0.0);
        if (auto* cirrus = dynamic_cast<sky::CirrusCloudLayer*>(layer.get())) cirrus->wispOpacity = 1.0;
        // A layer is added only when it is seeded whole; a partly seeded one is dropped.
        whole = layer->SeedClouds(*atmosphere, stop);
        if (whole) conditions.AddCloudLayer(std::move(layer));
    };
    switch (id) {
        case BackgroundId::Fine1:
            addLayer(1, false, 8000, 0, 200000, 1.0);
            break;
        case BackgroundId::Fine2:
            addLayer(1, false, 8000, 0, 200000, 1.0);
            addLayer(3, true, 1000, 500, 30000, 0.15);
            break;
        case BackgroundId::Cloudy1:
            addLayer(2, false, 2500, 0, 300000, 0.6);
            addLayer(4, true, 1000, 500, 30000, 0.5);
            break;
        case BackgroundId::Cloudy2: {
            addLayer(2, false, 2000, 100, 300000, 0.85);
            addLayer(4, true, 500, 1000, 30000, 0.5);
            const auto preset = backgroundPresets.find(BackgroundId::Cloudy2);
            const double density = preset == backgroundPresets.end() ? 0.0 : preset->second.hazeDensity;
            conditions.SetHaze({0.8f, 0.8f, 0.8f}, density, 0.001);
            // The density is recorded in hazeOf_, so the cache key tells a changed density apart.
            hazeOf_ = static_cast<float>(density);
            break;
        }
        default:
            break;  // ClearSky and unknown ids: no clouds
    }
    if (!whole) return false;
    // cloudsOf_ names the preset only when all of its layers are in, so a sky that was cut short
    // is never cached as that preset's sky.
    cloudsOf_ = id;
    return true;
}

void Background::ApplySkyTimeAndLocation() {
    if (!atmosphere) return;
    const SkyTimeAndLocation moment = MakeSkyTimeAndLocation(julianDate, latitude, longitude, timeZone);
    atmosphere->GetConditions().SetTime(moment.time);
    atmosphere->GetConditions().SetLocation(moment.location);
}

void Background::SetSkyCamera(float pitch, float yaw) {
    // The yaw is applied first, then the pitch; the translation is the identity.
    const Matrix view = Multiply(Multiply(Translation(0, 0, 0), RotationY(-yaw)), RotationX(-pitch));
    const double aspect = static_cast<double>(skyTarget->Width()) / skyTarget->Height();
    // A 90° field of view, so four side faces a quarter turn apart, plus up and down, cover the
    // whole cube.
    const Matrix projection = PerspectiveFovRH(1.570796, aspect, 2.0, 200000.0);
    atmosphere->SetCameraMatrix(view.data());
    atmosphere->SetProjectionMatrix(projection.data());
}

void Background::RenderSkyFace(int face, float pitch, float yaw) {
    SetSkyCamera(pitch, yaw);
    atmosphere->DrawSky(true, false, 0.0, true, true);
    atmosphere->DrawObjects(true, true, true);
    auto block = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(faceWidth) * faceHeight * 4);
    // Each row is faceWidth × 4 bytes long, matching the face block's layout.
    skyTarget->ReadPixels(block.get(), faceWidth * 4);
    cubeFaces[face] = std::move(block);
}

std::optional<SunLight> Background::SunFromSky(float north) const {
    if (!atmosphere) return std::nullopt;
    float color[3], toward[3];
    atmosphere->GetSunOrMoonColor(&color[0], &color[1], &color[2]);
    atmosphere->GetSunOrMoonPosition(&toward[0], &toward[1], &toward[2]);
    return SunLightFromSky(color, toward, north);
}

std::optional<SunLight> Background::UpdateSunLight() const { return SunFromSky(northAngle); }

namespace {

// Everything the six faces and the sun of a drawn sky depend on: the sky draws
// the same faces from the same inputs (its clouds are seeded from fixed seeds).
struct SkyInputs {
    int clouds = -1;  // the preset whose cloud layers and haze the sky holds
    float haze = 0.0f;
    float north = 0.0f, latitude = 0.0f, longitude = 0.0f, timeZone = 0.0f;
    double julianDate = 0.0;
    // The defaulted comparison is exact, so any change in a float input draws the sky again.
    bool operator==(const SkyInputs&) const = default;
};

using CubeFaces = std::array<std::unique_ptr<std::uint8_t[]>, 6>;

// The faces and the sun of the last sky drawn in this process, by whichever
// background drew it: Reload makes a new renderer, and with it a new background,
// for the same sky, and six faces take the better part of a second to draw.
class LastSky {
public:
    // Copies of the faces drawn from these inputs, and their sun; false when the
    // last sky was drawn from others.
    bool Take(const SkyInputs& inputs, std::size_t faceBytes, CubeFaces& faces, std::optional<SunLight>& sun) {
        std::lock_guard guard(lock_);
        // The faces are copied, not shared, so each background owns its faces and Keep can replace
        // the cache at any time.
        if (!valid_ || !(inputs_ == inputs)) return false;
        for (int face = 0; face < 6; ++face) {
            faces[face] = std::make_unique<std::uint8_t[]>(faceBytes);
            std::memcpy(faces[face].get(), faces_[face].data(), faceBytes);
        }
        sun = sun_;
        return true;
    }

    void Keep(const SkyInputs& inputs, std::size_t faceBytes, const CubeFaces& faces, const std::optional<SunLight>& sun) {
        std::lock_guard guard(lock_);
        // valid_ is cleared first: a sky with a missing face leaves the cache empty instead of
        // mixing old faces with new ones.
        valid_ = false;
        for (int face = 0; face < 6; ++face) {
            if (!faces[face]) return;
            faces_[face].assign(faces[face].get(), faces[face].get() + faceBytes);
        }
        inputs_ = inputs;
        sun_ = sun;
        valid_ = true;
    }

    static LastSky& Instance() {
        static LastSky* last = new LastSky;  // never destroyed: backgrounds may outlive statics
        return *last;
    }

private:
    std::mutex lock_;
    bool valid_ = false;
    SkyInputs inputs_;
    std::array<std::vector<std::uint8_t>, 6> faces_;
    std::optional<SunLight> sun_;
};

}  // namespace

std::optional<SunLight> Background::UpdateEnvironment(const std::atomic<bool>* stop) {
    // Take the marks first: a change that arrives while the faces are being
    // built marks them again for the next frame instead of being lost.
    const bool clouds = cloudsDirty.exchange(0) != 0;
    const bool marked = backgroundDirty.exchange(0) != 0;
    if (!clouds && !marked) return std::nullopt;
    const auto stopped = [stop] { return stop != nullptr && stop->load(); };
    // Cut short: the next call does it again.
    const auto leftUndone = [this](bool cloudsToo) {
        if (cloudsToo) cloudsDirty = 1;
        backgroundDirty = 1;
        return std::optional<SunLight>();
    };

    // The faces are cleared on every path, so a draw that is cut short leaves none rather than
    // stale ones.
    for (auto& face : cubeFaces) face.reset();
    std::optional<SunLight> sun;
    if (atmosphere && skyTarget && backgroundId != BackgroundId::Texture) {
        // A cloud seeding that was stopped marks both again, so the next call seeds again.
        if (clouds && !ApplyCloudPreset(stop)) return leftUndone(true);
        ApplySkyTimeAndLocation();
        const std::size_t faceBytes = static_cast<std::size_t>(faceWidth) * faceHeight * 4;
        const SkyInputs inputs{cloudsOf_, hazeOf_, northAngle, latitude, longitude, timeZone, julianDate};
        // On a cache hit, both the faces and the sun come from the last sky drawn with these
        // inputs.
        if (LastSky::Instance().Take(inputs, faceBytes, cubeFaces, sun)) return sun;
        const float n = northAngle;
        const struct {
            int face;
            float pitch, yaw;
        } faces[6] = {{FaceFR, 0.0f, -n},           {FaceLF, 0.0f, 1.570796f - n}, {FaceBK, 0.0f, 3.141592f - n},
                      {FaceRT, 0.0f, 4.712388f - n}, {FaceUP, 1.570796f, -n},       {FaceDN, -1.570796f, -n}};
        skyTarget->BeginDrawing(*atmosphere);
        for (const auto& face : faces) {
            // Stop is checked between faces. EndDrawing pairs with BeginDrawing on both exits, and
            // faces already drawn are discarded with the rest.
            if (stopped()) {
                skyTarget->EndDrawing();
                // The clouds are already applied, so only the faces need drawing again.
                return leftUndone(false);
            }
            RenderSkyFace(face.face, face.pitch, face.yaw);
        }
        // The sun is read while drawing is still open, after the six faces.
        sun = SunFromSky(n);
        skyTarget->EndDrawing();
        // The cache is updated only after all six faces have been drawn.
        LastSky::Instance().Keep(inputs, faceBytes, cubeFaces, sun);
    } else {
        if (atmosphere) ClearSkyConditions();
        ApplySkyTimeAndLocation();
        if (atmosphere) {
            // The sky is drawn only so that its sun position follows the new date; nothing is kept
            // from the drawing itself.
            atmosphere->DrawSky(true, false, 0.0, true, true);  // brings sun and moon up to date
            sun = UpdateSunLight();
        }
        LoadCubeMapFaces();
    }
    return sun;
}

void Background::LoadCubeMapFaces() {
    if (cubeMapFolders.empty()) return;
    int index = cubeMapIndex;
    // An index out of range, such as one for a folder that no longer exists, falls back to the
    // default and is stored.
    if (index < 0 || index >= static_cast<int>(cubeMapFolders.size())) {
        index = DefaultCubeMapIndex();
        cubeMapIndex = index;
    }
    const std::filesystem::path folder = programFolder / "CubeMaps" / cubeMapFolders[index];
    for (int face = 0; face < 6; ++face)
        cubeFaces[face] = LoadCubeFace(folder / (std::string(kCubeFaceNames[face]) + ".jpg"), faceWidth, faceHeight);
}

const std::uint8_t* Background::Texel(float x, float y, float z) const {
    const CubeTexel texel = AddressCubeFace(x, y, z, faceWidth, faceHeight);
    const std::uint8_t* face = cubeFaces[texel.face].get();
    if (!face) return nullptr;
    // Example: row 2 and column 3 on a 256-wide face start at byte (2 × 256 + 3) × 4 = 2060.
    return face + (static_cast<std::size_t>(texel.row) * faceWidth + texel.column) * 4;
}

Float3 Background::LookupEnvironment(const float direction[3], bool blueFirst) const {
    const std::uint8_t* texel = Texel(direction[0], direction[1], direction[2]);
    if (!texel) return {0.0f, 0.0f, 0.0f};
    constexpr float kByte = 1.0f / 255.0f;
    const float b = texel[0] * kByte, g = texel[1] * kByte, r = texel[2] * kByte;
    return blueFirst ? Float3{b, g, r} : Float3{r, g, b};
}

void Background::BuildEnvironmentTable(std::vector<Float3>& list) const {
    list.reserve(list.size() + static_cast<std::size_t>(kEnvironmentRows) * kEnvironmentColumns);
    for (int row = 0; row < kEnvironmentRows; ++row) {
        // Row r is at elevation 90 − r degrees and column c at azimuth c degrees. Azimuth 0 points
        // along +y and 90 along −x.
        const double elevation = (90.0 - row) * kPi / 180.0;
        const std::size_t rowStart = list.size();
        for (int column = 0; column < kEnvironmentColumns - 1; ++column) {
            const double azimuth = column * kPi / 180.0;
            const float direction[3] = {static_cast<float>(-std::cos(elevation) * std::sin(azimuth)),
                                        static_cast<float>(std::cos(elevation) * std::cos(azimuth)),
                                        static_cast<float>(std::sin(elevation))};
            // blueFirst makes each table entry blue, green, red.
            list.push_back(LookupEnvironment(direction, true));
        }
        // The last column copies the row's first entry, so the seam at 360° matches exactly.
        list.push_back(list[rowStart]);  // azimuth 360 is azimuth 0, exactly
    }
}

}  // namespace vl
