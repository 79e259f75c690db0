// The per-packet shade step. Until the full shading lands: misses take the
// background, hits a grey lit by the angle between ray and surface.

#include "renderer/RaytraceImpl.h"

#include <cmath>

namespace vl {

void RaytraceImpl::AddBackground(RayPacket& p) const {
    float r[kPacketLanes];
    float g[kPacketLanes];
    float b[kPacketLanes];
    if (background) {
        background->ColoursOf(kPacketLanes, p.dirX, p.dirY, p.dirZ, r, g, b);
    } else {
        for (int lane = 0; lane < kPacketLanes; ++lane) {
            r[lane] = backgroundColor[0];
            g[lane] = backgroundColor[1];
            b[lane] = backgroundColor[2];
        }
    }
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        if (p.geometryId[lane] != -1) continue;
        p.colorR[lane] += p.throughput[lane] * r[lane];
        p.colorG[lane] += p.throughput[lane] * g[lane];
        p.colorB[lane] += p.throughput[lane] * b[lane];
    }
}

void RaytraceImpl::ShadePacket(RayPacket& p, int depth, bool topLevel, TileContext& tile) {
    (void)depth;
    (void)topLevel;
    (void)tile;
    AddBackground(p);
    const int meshCount = static_cast<int>(scene.meshes.size());
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        const int geometry = p.geometryId[lane];
        if (geometry < 0 || geometry >= meshCount) continue;
        const Mesh& mesh = *scene.meshes[geometry];
        const int primitive = p.primitiveId[lane];
        float shade = 0.5f;
        const auto& positions = mesh.Positions();
        const std::size_t first = 3 * static_cast<std::size_t>(primitive);
        const std::uint32_t* corner = primitive >= 0 && first + 2 < mesh.triangles.Size() ? mesh.triangles.Data() + first : nullptr;
        if (corner != nullptr && corner[0] < positions.Size() && corner[1] < positions.Size() &&
            corner[2] < positions.Size()) {
            const Vec4f& a = positions[corner[0]];
            const Vec4f& b = positions[corner[1]];
            const Vec4f& c = positions[corner[2]];
            const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
            const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length > 0.0f) {
                const float cosine = (n[0] * p.dirX[lane] + n[1] * p.dirY[lane] + n[2] * p.dirZ[lane]) / length;
                shade = 0.2f + 0.7f * std::fabs(cosine);
            }
        }
        p.colorR[lane] += p.throughput[lane] * shade;
        p.colorG[lane] += p.throughput[lane] * shade;
        p.colorB[lane] += p.throughput[lane] * shade;
    }
}

}  // namespace vl
