#pragma once
// Everything a ray sees when it leaves the scene: six 1024 x 1024 cube faces,
// drawn by the sky for the current date, time, place and cloud preset, or read
// from a cube-map folder; the sun (or moon) those faces imply, which becomes
// the scene's light 0; and the lookups of a direction in the faces.
//
// The owner makes one per renderer with the program's folder and hands it to
// RaytraceImpl::background, keeping a plain pointer to set the fields below.
// Threads: the main frame writes the sky fields, the ids and the dirty flags
// at any time (they are atomic). UpdateEnvironment (UpdateForFrame) runs on the
// render thread before a frame's passes; the lookups run on worker threads
// during the passes and never overlap an update. InitEnvironment (Prepare) runs
// once before the first frame.

#include "renderer/RenderBackground.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl {

namespace sky {
class Atmosphere;
class RenderTarget;
}  // namespace sky

struct BackgroundId {
    enum : int { ClearSky = 0, Fine1 = 1, Fine2 = 2, Cloudy1 = 3, Cloudy2 = 4, Texture = 8 };
};

struct BackgroundPreset {
    float hazeDensity = 0.0f;  // read only for Cloudy2
    std::string displayName;   // UTF-8, already looked up in the message catalogue
};

// Face order of cubeFaces and of the cube-map files.
enum CubeFace : int { FaceFR = 0, FaceLF = 1, FaceBK = 2, FaceRT = 3, FaceUP = 4, FaceDN = 5 };
inline constexpr const char* kCubeFaceNames[6] = {"FR", "LF", "BK", "RT", "UP", "DN"};
inline constexpr const char* kDefaultCubeMapFolder = "asphalt_morning";

// The texel a direction (any length) reads; zero and NaN directions read a
// texel of the DN face, never outside a face.
struct CubeTexel {
    int face = FaceDN;
    int column = 0;
    int row = 0;
};
CubeTexel AddressCubeFace(float x, float y, float z, int faceWidth, int faceHeight);
// The other way: a direction (not unit length) through the point (u, v) of a
// face, u and v in [0, 1] as AddressCubeFace computes them.
Float3 CubeFaceDirection(int face, float u, float v);

// What light 0 becomes: a directional light with this colour, travelling
// along `direction` (unit, from the sun or moon into the scene).
struct SunLight {
    Float3 color{};
    Float3 direction{};
};
// The sky's colour and direction toward the body (its frame: x east, y up,
// z south) to the scene's frame (z up, north at northAngle about +z).
SunLight SunLightFromSky(const float color[3], const float towardBody[3], float northAngle);

class Background : public RenderBackground {
public:
    static constexpr int faceWidth = 1024;
    static constexpr int faceHeight = 1024;
    static constexpr int kEnvironmentRows = 181;     // elevation 90 .. -90 degrees
    static constexpr int kEnvironmentColumns = 361;  // azimuth 0 .. 360 degrees

    // Looks a user-visible text up in the message catalogue; empty = as written.
    using TextLookup = std::function<std::string(const std::string&)>;

    // programFolder holds "CubeMaps" and "Resources".
    explicit Background(std::filesystem::path programFolder = {}, TextLookup lookup = {});
    ~Background() override;
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // The renderer's side: InitEnvironment with the folder given at construction;
    // UpdateEnvironment, placing the sun in light 0; the texels of directions.
    void Prepare(void* window) override;
    void UpdateForFrame(RenderLight& sun, const std::atomic<bool>& stop) override;
    void ColoursOf(int count, const float* dirX, const float* dirY, const float* dirZ, float* outR, float* outG,
                   float* outB) const override;

    void InitEnvironment(const std::filesystem::path& programFolder, const TextLookup& lookup = {});
    void ReleaseEnvironment();
    // Rebuilds the faces when marked; returns what light 0 becomes when the
    // rebuild placed the sun (or moon), nothing otherwise. A set `stop`, looked at
    // before each cloud layer is seeded and each face drawn, ends it early: what is
    // left undone stays marked for the next call.
    std::optional<SunLight> UpdateEnvironment(const std::atomic<bool>* stop = nullptr);

    // The direction's texel as (red, green, blue) / 255, or (blue, green, red)
    // when blueFirst; black where a face is missing.
    Float3 LookupEnvironment(const float direction[3], bool blueFirst) const;
    // Appends 181 x 361 blue-first colours: row r is elevation 90 - r degrees,
    // column a azimuth a degrees (0 along +y, 90 along -x); column 360 repeats column 0.
    void BuildEnvironmentTable(std::vector<Float3>& list) const;

    // Steps of InitEnvironment and UpdateEnvironment, open for tests.
    void InitBackgroundPresets(const TextLookup& lookup = {});
    // False when `stop` came before the last layer was seeded.
    bool ApplyCloudPreset(const std::atomic<bool>* stop = nullptr);
    void ApplySkyTimeAndLocation();
    std::optional<SunLight> UpdateSunLight() const;
    const sky::Atmosphere* SkyAtmosphere() const { return atmosphere.get(); }

    // Pixel blocks of faceHeight rows of faceWidth x 4 bytes (B, G, R, A), top
    // row first; null while not built or when the file could not be read.
    std::array<std::unique_ptr<std::uint8_t[]>, 6> cubeFaces;
    std::atomic<std::uint8_t> backgroundDirty{0};
    std::atomic<std::uint8_t> cloudsDirty{1};
    std::atomic<float> northAngle{0.0f};  // radians, turns the sky about +z
    std::atomic<float> latitude{0.0f};    // degrees, north positive
    std::atomic<float> longitude{0.0f};   // degrees, east positive
    std::atomic<double> julianDate{0.0};  // see SunDateTime.h
    std::atomic<float> timeZone{0.0f};    // hours, handed to the sky unchanged
    std::map<int, BackgroundPreset> backgroundPresets;
    std::atomic<int> backgroundId{BackgroundId::Fine2};
    std::vector<std::string> cubeMapFolders;  // UTF-8 names under "CubeMaps", sorted
    std::atomic<int> cubeMapIndex{-1};        // -1 until chosen

private:
    void SetSkyCamera(float pitch, float yaw);
    void RenderSkyFace(int face, float pitch, float yaw);
    std::optional<SunLight> SunFromSky(float north) const;
    void ClearSkyConditions();
    int DefaultCubeMapIndex() const;
    void LoadCubeMapFaces();
    const std::uint8_t* Texel(float x, float y, float z) const;

    std::unique_ptr<sky::Atmosphere> atmosphere;
    std::unique_ptr<sky::RenderTarget> skyTarget;
    // The preset whose cloud layers and haze the sky holds (-1: none yet).
    int cloudsOf_ = -1;
    float hazeOf_ = 0.0f;
    std::filesystem::path programFolder;
    TextLookup textLookup;
};

}  // namespace vl
