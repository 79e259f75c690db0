#pragma once
// Small scenes and image files for the scene, intake and query tests.

#include "platform/fs/PrivateFolder.h"
#include "renderer/RenderScene.h"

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

inline std::int32_t Word(int front, int back) { return (back << 16) | front; }

// A square pane perpendicular to x at x = depth, spanning z in [-half, half] and y
// in centerY + [-half, half],
// as a static mesh of two triangles split along a diagonal through its centre.
void AddPaneAtX(RenderScene& scene, float depth, float half, std::int32_t word, bool billboard = false,
                float centerY = 0.0f);

}  // namespace vl::test
