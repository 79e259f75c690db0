#pragma once
// Small scenes and image files for the scene, intake and query tests, and the
// vector paths they run on.

#include "platform/fs/PrivateFolder.h"
#include "renderer/RenderScene.h"
#include "renderer/VectorPath.h"

#include <FreeImage.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vl::test {

// A folder of its own under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    std::string File(const std::string& name) const { return (folder_.Path() / name).string(); }

private:
    platform::PrivateFolder folder_;
};

// Writes a 32-bit PNG; `rgba` holds width x height texels R, G, B, A, top row first.
void WriteRgbaPng(const std::string& fileName, int width, int height, const std::vector<std::uint8_t>& rgba);
// A PNG of one colour.
void WriteSolidPng(const std::string& fileName, int width, int height, std::array<std::uint8_t, 4> rgba);

// One vertex in the face layout.
struct Vertex {
    float x, y, z;
    float nx = 0, ny = 0, nz = 1;
    float fu = 0, fv = 0, bu = 0, bv = 0;
};
std::vector<float> Flatten(const std::vector<Vertex>& vertices);

// An untextured material of the given opacity; returns its id.
int AddPlainMaterial(RenderScene& scene, float opacity = 1.0f);
// A material with a texture file; returns its id.
int AddTexturedMaterial(RenderScene& scene, const std::string& fileName, float opacity = 1.0f);

// Every path this machine runs, the baseline first.
std::vector<VectorPath> MachinePaths();
const char* PathName(VectorPath path);

// Scenes (and renderers) started while it lives take the given path; the limit
// before comes back after.
class PathLimit {
public:
    explicit PathLimit(VectorPath path) : before_(ActiveVectorPath()) { LimitVectorPath(path); }
    ~PathLimit() { LimitVectorPath(before_); }
    PathLimit(const PathLimit&) = delete;
    PathLimit& operator=(const PathLimit&) = delete;

private:
    VectorPath before_;
};

inline std::int32_t Word(int front, int back) { return (back << 16) | front; }

// A square pane perpendicular to x at x = depth, spanning z in [-half, half] and y
// in centerY + [-half, half],
// as a static mesh of two triangles split along a diagonal through its centre.
void AddPaneAtX(RenderScene& scene, float depth, float half, std::int32_t word, bool billboard = false,
                float centerY = 0.0f);

// Two triangles of one static mesh meeting at a hard edge along z at (10, 0), both
// wound to face the eye at the origin: A in the plane x = 10 from the edge down to
// y = -2, B bending back from the edge to (13, 2, 0). The vertex normals on the
// edge lean away from the eye, as normals smoothed across a hard edge may: over
// the part of A next to the edge (where the edge's corners weigh more than 3/8)
// the blended normal faces away from the eye although A's front faces it.
struct LeaningEdge {
    static constexpr int kTriangleA = 0;
    static constexpr int kTriangleB = 1;
    // The corners of A and B (A's far corner first, B's last); A is (0, 1, 2), B (2, 1, 3).
    static constexpr std::array<std::array<float, 3>, 4> kCorners = {
        {{10, -2, 0}, {10, 0, 2}, {10, 0, -2}, {13, 2, 0}}};
    // Their vertex normals: A's own at its far corner, B's own at B's, and on the edge
    // one that leans away from the eye.
    static constexpr std::array<std::array<float, 3>, 4> kNormals = {
        {{-1, 0, 0}, {0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}, {-0.5547002f, 0.8320503f, 0}}};
    static void Add(RenderScene& scene, std::int32_t word);
    // The point of triangle t with barycentric weights w of its corners, and the
    // vertex normals blended there (not unit).
    static std::array<float, 3> Point(int t, std::array<float, 3> w);
    static std::array<float, 3> Normal(int t, std::array<float, 3> w);
};

}  // namespace vl::test
