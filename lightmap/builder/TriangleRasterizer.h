#pragma once
// Draws one triangle into a light-map page's position, normal and material
// arrays: its three edges as lines first (so a triangle thinner than a texel
// still marks the texels it crosses), then the spans between the edges. Texel
// points are real; texel centres sit at integers. Values are interpolated
// linearly in texel space; normals are not renormalised.

#include <Eigen/Core>

#include <cstdint>

namespace vl {

class TriangleRasterizer {
public:
    struct Corner {
        Eigen::Vector3f position;
        Eigen::Vector3f normal;
        Eigen::Vector2f texel;
    };

    // Arrays of width x height texels: 3 floats of position and of normal, one index.
    TriangleRasterizer(float* positions, float* normals, std::int32_t* materials, int width, int height)
        : positions_(positions), normals_(normals), materials_(materials), width_(width), height_(height) {}

    void Draw(const Corner corners[3], std::int32_t material);

private:
    struct Edge {
        Corner start, end;
        float dy() const { return end.texel.y() - start.texel.y(); }
    };
    void Line(const Edge& edge, std::int32_t material);
    void Spans(const Edge& longEdge, const Edge& shortEdge, std::int32_t material);
    void Put(int x, int y, const Eigen::Vector3f& position, const Eigen::Vector3f& normal, std::int32_t material);

    float* positions_;
    float* normals_;
    std::int32_t* materials_;
    int width_;
    int height_;
};

}  // namespace vl
