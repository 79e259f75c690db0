/*
 * Builds the inputs for the light-map builder tests: triangle records with derived area and flat
 * normals, charts carrying only a size and a binding, and kvz nodes whose single object part holds
 * unshared vertices under an identity transform.
 */
#include "BuilderFixtures.h"

#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"

#include <Eigen/Geometry>

namespace vl::test {

std::unique_ptr<LightMapTriangle> MakeTriangle(const Eigen::Vector3f& a, const Eigen::Vector3f& b,
                                               const Eigen::Vector3f& c, int material) {
    auto t = std::make_unique<LightMapTriangle>();
    t->position = {a, b, c};
    // The cross product gives both values. Half its length is the area, and its direction, by the
    // right-hand rule over a→b→c, is the face normal. For (0,0,0), (1,0,0), (0,1,0) the cross
    // product is (0,0,1), so the area is 0.5 and the normal is +z.
    const Eigen::Vector3f cross = (b - a).cross(c - a);
    t->area = 0.5f * cross.norm();
    t->faceNormal = cross.normalized();
    t->normal = {t->faceNormal, t->faceNormal, t->faceNormal};
    t->material = material;
    return t;
}

std::vector<std::unique_ptr<LightMapTriangle>> MakeQuad(const Eigen::Vector3f& o, const Eigen::Vector3f& u,
                                                        const Eigen::Vector3f& v) {
    std::vector<std::unique_ptr<LightMapTriangle>> list;
    // Both halves share the diagonal o→o+u+v and keep the same winding, so both normals point
    // along u×v and their areas add up to |u×v|.
    list.push_back(MakeTriangle(o, o + u, o + u + v));
    list.push_back(MakeTriangle(o, o + u + v, o + v));
    return list;
}

std::unique_ptr<LightMapChart> MakeSizedChart(int width, int height, NodeBinding* binding) {
    auto chart = std::make_unique<LightMapChart>();
    chart->width = width;
    chart->height = height;
    chart->binding = binding;
    return chart;
}

std::shared_ptr<kvz::Node> MakeNode(const std::vector<std::array<Eigen::Vector3f, 3>>& triangles,
                                    std::shared_ptr<kvz::Material> material) {
    std::vector<kvz::Vertex> vertices;
    std::vector<std::uint16_t> indices;
    for (const auto& t : triangles) {
        const Eigen::Vector3f n = (t[1] - t[0]).cross(t[2] - t[0]).normalized();
        for (int c = 0; c < 3; ++c) {
            kvz::Vertex v;
            v.position = t[c];
            v.normal = n;
            // The uv encodes the corner number and the running vertex index. The second triangle's
            // first vertex therefore gets (0, 3).
            v.uv = {float(c), float(vertices.size())};
            // Indices are 16-bit and every triangle adds three vertices, so the vertex count must
            // fit in 16 bits.
            indices.push_back(static_cast<std::uint16_t>(vertices.size()));
            vertices.push_back(v);
        }
    }
    auto object = std::make_shared<kvz::Object>();
    object->AddPart(0, vertices, indices, std::move(material));
    auto node = std::make_shared<kvz::Node>();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    node->SetObject(object, identity);
    return node;
}

}  // namespace vl::test
