#include "lightmap/run/SideNormals.h"

#include <Eigen/Geometry>

namespace vl {

std::array<Eigen::Vector3f, 3> SideNormals(const Mesh& mesh, std::size_t triangle, bool back) {
    const std::uint32_t* corner = &mesh.triangles[3 * triangle];
    const auto at = [&](std::size_t c) {
        const Vec4f& p = mesh.Positions()[corner[c]];
        return Eigen::Vector3f(p.x, p.y, p.z);
    };
    const Eigen::Vector3f face = (at(1) - at(0)).cross(at(2) - at(0));
    std::array<Eigen::Vector3f, 3> normals;
    for (std::size_t c = 0; c < 3; ++c) {
        const Vec4f& n = mesh.Normals()[corner[c]];
        Eigen::Vector3f normal(n.x, n.y, n.z);
        // Turned to the front's half of space first, then to the back's when that is baked.
        if (normal.dot(face) < 0.0f) normal = -normal;
        normals[c] = back ? Eigen::Vector3f(-normal) : normal;
    }
    return normals;
}

}  // namespace vl
