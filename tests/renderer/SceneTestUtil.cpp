/*
 * Implements the helpers declared in its header: PNG writers that copy RGBA bytes into FreeImage
 * bitmaps, a temporary folder that reports failure as a test failure, the vector paths this
 * machine supports, and small meshes added to a RenderScene. Each mesh helper calls the scene in
 * order: Start…, then AppendFaces with vertices flattened to ten floats and triangles given as
 * three indices plus a material word, then End…. LeaningEdge builds its mesh from kCorners and
 * kNormals and blends the same tables for expected points and normals.
 */
#include "SceneTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vl::test {

TempFolder::TempFolder() : folder_("scene-test") {
    // ADD_FAILURE marks the test failed without leaving the constructor, since the ASSERT macros
    // only work in functions returning void.
    if (!folder_.Valid()) ADD_FAILURE() << "no private temporary folder";
}

void WriteRgbaPng(const std::string& fileName, int width, int height, const std::vector<std::uint8_t>& rgba) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    ASSERT_NE(bitmap, nullptr);
    for (int row = 0; row < height; ++row) {
        // FreeImage keeps the bottom row first.
        BYTE* line = FreeImage_GetScanLine(bitmap, height - 1 - row);
        for (int x = 0; x < width; ++x) {
            // The index is computed in size_t so large images don't overflow int; e.g. width 64,
            // row 2, x 3 gives byte 4 × 131 = 524.
            const std::uint8_t* texel = &rgba[4 * (static_cast<std::size_t>(row) * width + x)];
            // FreeImage's byte order within a pixel may not be R, G, B, A, so each channel goes to
            // its FI_RGBA_* offset.
            line[4 * x + FI_RGBA_RED] = texel[0];
            line[4 * x + FI_RGBA_GREEN] = texel[1];
            line[4 * x + FI_RGBA_BLUE] = texel[2];
            line[4 * x + FI_RGBA_ALPHA] = texel[3];
        }
    }
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap, fileName.c_str(), 0));
    FreeImage_Unload(bitmap);
}

void WriteSolidPng(const std::string& fileName, int width, int height, std::array<std::uint8_t, 4> rgba) {
    std::vector<std::uint8_t> texels(4 * static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < texels.size(); i += 4) std::memcpy(&texels[i], rgba.data(), 4);
    WriteRgbaPng(fileName, width, height, texels);
}

std::vector<VectorPath> MachinePaths() {
    std::vector<VectorPath> paths;
    for (VectorPath path : {VectorPath::Baseline, VectorPath::Avx2, VectorPath::Avx512})
        if (static_cast<int>(path) <= static_cast<int>(MachineVectorPath())) paths.push_back(path);
    return paths;
}

const char* PathName(VectorPath path) {
    return path == VectorPath::Avx512 ? "AVX-512" : path == VectorPath::Avx2 ? "AVX2" : "baseline";
}

std::vector<float> Flatten(const std::vector<Vertex>& vertices) {
    std::vector<float> out;
    // Ten floats per vertex in field order: position, normal, then fu, fv, bu, bv.
    for (const Vertex& v : vertices) out.insert(out.end(), {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.fu, v.fv, v.bu, v.bv});
    return out;
}

namespace {
const float kGrey[3] = {0.5f, 0.5f, 0.5f};
}

int AddPlainMaterial(RenderScene& scene, float opacity) {
    return scene.AppendMaterial(kGrey, kGrey, kGrey, 1.0f, 0.0f, 0.0f, 0, 1.0f, 0, opacity, 0, "", 0.0f);
}

int AddTexturedMaterial(RenderScene& scene, const std::string& fileName, float opacity) {
    // Differs from AddPlainMaterial only in the texture flag 1 and the file name.
    return scene.AppendMaterial(kGrey, kGrey, kGrey, 1.0f, 0.0f, 0.0f, 0, 1.0f, 0, opacity, 1, fileName.c_str(), 0.0f);
}

void AddPaneAtX(RenderScene& scene, float depth, float half, std::int32_t word, bool billboard, float centerY) {
    const float y0 = centerY - half, y1 = centerY + half;
    const std::vector<Vertex> corners = {
        {depth, y0, -half, -1, 0, 0, 0, 0, 0, 0},
        {depth, y1, -half, -1, 0, 0, 1, 0, 1, 0},
        {depth, y1, half, -1, 0, 0, 1, 1, 1, 1},
        {depth, y0, half, -1, 0, 0, 0, 1, 0, 1},
    };
    const std::vector<float> vertices = Flatten(corners);
    // Both triangles share the diagonal 0–2 and carry the same material word.
    const std::int32_t triangles[] = {0, 1, 2, word, 0, 2, 3, word};
    if (billboard)
        scene.StartBillboard();
    else
        scene.StartStaticMesh();
    scene.AppendFaces(4, vertices.data(), 2, triangles);
    if (billboard) {
        // The pivot is the pane's centre, with the pane facing -x.
        const float pivot[3] = {depth, centerY, 0};
        const float facing[3] = {-1, 0, 0};
        scene.EndBillboard(pivot, facing);
    } else {
        scene.EndStaticMesh();
    }
}

namespace {

constexpr int kLeaningIndices[2][3] = {{0, 1, 2}, {2, 1, 3}};

std::array<float, 3> Blend(const std::array<std::array<float, 3>, 4>& values, int t, std::array<float, 3> w) {
    std::array<float, 3> out{0, 0, 0};
    for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis) out[axis] += w[k] * values[kLeaningIndices[t][k]][axis];
    return out;
}

}  // namespace

void LeaningEdge::Add(RenderScene& scene, std::int32_t word) {
    std::vector<Vertex> corners;
    for (int k = 0; k < 4; ++k)
        corners.push_back({kCorners[k][0], kCorners[k][1], kCorners[k][2], kNormals[k][0], kNormals[k][1], kNormals[k][2]});
    const std::vector<float> vertices = Flatten(corners);
    // These index triples must match kLeaningIndices so that Point and Normal describe the same
    // triangles.
    const std::int32_t triangles[] = {0, 1, 2, word, 2, 1, 3, word};
    scene.StartStaticMesh();
    scene.AppendFaces(4, vertices.data(), 2, triangles);
    scene.EndStaticMesh();
}

std::array<float, 3> LeaningEdge::Point(int t, std::array<float, 3> w) { return Blend(kCorners, t, w); }

std::array<float, 3> LeaningEdge::Normal(int t, std::array<float, 3> w) { return Blend(kNormals, t, w); }

}  // namespace vl::test
