/*
 * Builds tiny scenes and drives one page run for the solver tests. Geometry goes in as quads, each
 * passed to AddTriangles as four vertices of ten floats (position, normal, UV, two zeros) and two
 * triangles carrying the material index. Pages are sized with SetPageSize, marked empty with
 * material -1, filled per texel in row-major order with three floats per position and normal, then
 * run with Start and polled until Busy is false. Results are read back from pageColours with the
 * same indexing.
 */
#include "SolverScene.h"

#include <chrono>
#include <thread>

namespace vl::lm::test {
namespace {

// Corners must be given in order around the quad: the two triangles (0, 1, 2) and (0, 2, 3) share
// the diagonal from corner 0 to corner 2, and the UVs run from (0, 0) at corner 0 to (1, 1) at
// corner 2.
void AddQuad(Lighting& lighting, const std::array<std::array<float, 3>, 4>& corners, const std::array<float, 3>& normal,
             int material) {
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<float> vertices;
    for (int i = 0; i < 4; ++i) {
        // Ten floats per vertex; the last two are always zero here.
        vertices.insert(vertices.end(), {corners[i][0], corners[i][1], corners[i][2], normal[0], normal[1], normal[2],
                                         uv[i][0], uv[i][1], 0.0f, 0.0f});
    }
    const std::int32_t triangles[8] = {0, 1, 2, material, 0, 2, 3, material};
    lighting.AddTriangles(4, vertices.data(), 2, triangles);
}

}  // namespace

void AddPane(Lighting& lighting, float z, float x0, float x1, float y0, float y1, int material, bool faceDown) {
    // The two corner orders run opposite ways round the pane, matching the normal given with each.
    if (faceDown)
        AddQuad(lighting, {{{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}}}, {0, 0, -1}, material);
    else
        AddQuad(lighting, {{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}}, {0, 0, 1}, material);
}

void AddBox(Lighting& lighting, const std::array<float, 3>& c, float h, int material) {
    const float x0 = c[0] - h, x1 = c[0] + h, y0 = c[1] - h, y1 = c[1] + h, z0 = c[2] - h, z1 = c[2] + h;
    // The top faces down and the bottom up, and each side's normal points toward the centre, so
    // all six faces look inward at c.
    AddPane(lighting, z1, x0, x1, y0, y1, material, true);
    AddPane(lighting, z0, x0, x1, y0, y1, material, false);
    AddQuad(lighting, {{{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}}}, {1, 0, 0}, material);
    AddQuad(lighting, {{{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}}}, {-1, 0, 0}, material);
    AddQuad(lighting, {{{x0, y0, z0}, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}}}, {0, 1, 0}, material);
    AddQuad(lighting, {{{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}}, {0, -1, 0}, material);
}

int AddPlainMaterial(Lighting& lighting, float opacity) {
    const float white[3] = {1, 1, 1};
    return lighting.AddTexture(white, white, 1.0f, opacity, false, 0, 0, nullptr, nullptr);
}

void EmptyPage(Lighting& lighting, int width, int height) {
    lighting.SetPageSize(width, height);
    // -1 marks each texel as holding no surface; SetTexel later gives the texels it fills material
    // 0 unless told otherwise.
    std::fill(lighting.pageMaterials.begin(), lighting.pageMaterials.end(), -1);
}

void SetTexel(Lighting& lighting, int x, int y, const std::array<float, 3>& position,
              const std::array<float, 3>& normal, int material) {
    // Row-major: texel (3, 4) on a 32-wide page is entry 4 * 32 + 3 = 131, and its floats start at
    // 393.
    const std::size_t i = static_cast<std::size_t>(y) * lighting.pageWidth + x;
    for (int k = 0; k < 3; ++k) {
        lighting.pagePositions[i * 3 + k] = position[k];
        lighting.pageNormals[i * 3 + k] = normal[k];
    }
    lighting.pageMaterials[i] = material;
}

std::array<float, 3> TexelColor(const Lighting& lighting, int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y) * lighting.pageWidth + x;
    return {lighting.pageColours[i * 3], lighting.pageColours[i * 3 + 1], lighting.pageColours[i * 3 + 2]};
}

RunOutcome RunPage(Lighting& lighting) {
    lighting.Start();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lighting.Busy() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A run still busy after 30 seconds reports None instead of its outcome, so a hung run fails
    // the caller's Finished check rather than blocking the test.
    return lighting.Busy() ? RunOutcome::None : lighting.Outcome();
}

}  // namespace vl::lm::test
