// The baked pages and per-vertex light-map coordinates written back into the
// renderer's scene. A node that page packing split no longer keeps its part and
// triangle numbers; its triangles are found again by their vertices, on their own
// side only.

#include "lightmap/run/LightMapGenerator.h"

#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Renderable.h"
#include "lightmap/kvz/Texture.h"
#include "lightmap/run/SideNormals.h"
#include "renderer/RenderScene.h"

#include <array>
#include <cstring>

namespace vl {
namespace {

// Copies the baked pages into the renderer's light-map textures, then writes each baked triangle's
// light-map UVs, colours and page index into the mesh it came from. HandBack drives this:
// AppendPages runs first so that WriteTriangle can look up each node's page index, and then one
// cursor over the node list and one over triangleOrigins advance together. The origins are grouped
// by node in the scene's node order. Each group either matches its node directly, is matched by
// the nodes split from it (whose GetOrigin names it), or belongs to a node the builder dropped.
// Split triangles are found again by comparing all three corners exactly with SameCorner.
struct Corner {
    Eigen::Vector3f position;
    Eigen::Vector3f normal;
    Eigen::Vector2f uv;
};

// The same corner on the same side: the normal matches as converted, so a face and
// the face back to back with it (the same positions and UVs, the negated normal)
// never take each other's texels.
bool SameCorner(const kvz::Vertex& vertex, const Corner& corner) {
    return vertex.position == corner.position && vertex.uv == corner.uv && vertex.normal == corner.normal;
}

}  // namespace

void LightMapGenerator::AppendPages(const NodeList& nodes) {
    for (const auto& node : nodes) {
        const std::shared_ptr<kvz::Texture> page = node->GetLightMap();
        // A page shared by several nodes is copied only once, because pageTextureIndex remembers
        // its index in lightMapTextures; a node with no page adds nothing.
        if (!page || pageTextureIndex.count(page.get()) != 0) continue;
        RenderTexture texture;
        texture.hasAlpha = 1;
        TextureLevel level;
        level.width = page->GetWidth();
        level.height = page->GetHeight();
        level.pitch = page->GetRowBytes();
        // A negative data length counts as zero; the buffer is still allocated, so the level
        // always has a pixel array.
        const auto length = static_cast<std::size_t>(std::max(page->GetDataLength(), 0));
        level.pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[length]);
        if (length > 0) std::memcpy(level.pixels.get(), page->GetData(), length);
        texture.levels.push_back(std::move(level));
        scene->lightMapTextures.push_back(std::move(texture));
        pageTextureIndex[page.get()] = static_cast<int>(scene->lightMapTextures.size()) - 1;
    }
}

// Three UVs and three colours per triangle, plus one page index; for example, 500 triangles give
// 1500 UVs and 500 indices. Arrays that are already large enough are left alone, so values written
// from an earlier chunk of the same mesh remain.
Mesh& LightMapGenerator::MeshOf(const TriangleOrigin& origin) {
    Mesh& mesh = *scene->meshes.at(static_cast<std::size_t>(origin.mesh));
    const auto triangles = static_cast<std::size_t>(std::max(mesh.triangleCount, 0));
    if (mesh.lightMapUVs.Empty() || mesh.lightMapUVs.Size() < 3 * triangles) {
        mesh.lightMapUVs.Resize(3 * triangles);
        mesh.lightMapColors.Resize(3 * triangles);
        mesh.lightMapIndex.Resize(triangles);
    }
    return mesh;
}

void LightMapGenerator::WriteTriangle(Mesh& mesh, const TriangleOrigin& origin, const kvz::Node& node, int part,
                                      int triangle) {
    const auto page = pageTextureIndex.find(node.GetLightMap().get());
    const auto& records = node.GetUVRecords();
    // When the node's page was never appended, or the part is out of range, nothing is written and
    // the triangle keeps whatever it had.
    if (page == pageTextureIndex.end() || part < 0 || static_cast<std::size_t>(part) >= records.size()) return;
    const auto& list = records[static_cast<std::size_t>(part)];
    const auto t = static_cast<std::size_t>(origin.rendererTriangle);
    // Triangle k of a part reads records 3k to 3k+2; for example, triangle 4 needs at least 15
    // records.
    if (3 * static_cast<std::size_t>(triangle) + 3 > list.size() || t >= mesh.lightMapIndex.Size()) return;
    for (std::size_t k = 0; k < 3; ++k) {
        const kvz::NodeUVRecord& record = list[3 * static_cast<std::size_t>(triangle) + k];
        mesh.lightMapUVs[3 * t + k] = {record.u - kLightMapHalfTexel, record.v - kLightMapHalfTexel};
        mesh.lightMapColors[3 * t + k] = {record.colour[0], record.colour[1], record.colour[2], record.colour[2]};
    }
    mesh.lightMapIndex[t] = page->second;
}

// A node holds a single mesh's chunk, so MeshOf of the first origin serves every origin of this
// node.
void LightMapGenerator::ApplyNodeLightMap(NodeList::const_iterator& node,
                                          std::vector<TriangleOrigin>::const_iterator& origin) {
    const kvz::Node* current = node->get();
    // A node holds one chunk of one mesh.
    Mesh& mesh = MeshOf(*origin);
    // Takes every consecutive origin of this node. They are contiguous because AddChunks appends
    // each chunk's origins in chunk order.
    for (; origin != triangleOrigins.cend() && origin->node.get() == current; ++origin)
        WriteTriangle(mesh, *origin, *current, origin->part, origin->triangle);
    ++node;
}

void LightMapGenerator::ApplySplitNodeLightMap(const NodeList& nodes, NodeList::const_iterator& node,
                                               std::vector<TriangleOrigin>::const_iterator& origin) {
    const kvz::Node* original = origin->node.get();
    std::vector<const kvz::Node*> split;
    // The split nodes follow one another in the list, and the node cursor ends up past all of
    // them.
    for (; node != nodes.cend() && (*node)->GetOrigin() == original; ++node) split.push_back(node->get());

    Mesh& mesh = MeshOf(*origin);
    const auto& positions = mesh.Positions();
    const auto& normals = mesh.Normals();
    for (; origin != triangleOrigins.cend() && origin->node.get() == original; ++origin) {
        const auto t = static_cast<std::size_t>(origin->rendererTriangle);
        // A triangle whose corners fall outside the mesh's arrays gets no values.
        if (3 * t + 2 >= mesh.triangles.Size()) continue;
        // The corners as the conversion made them: the normals as its side sees them.
        bool inside = true;
        for (std::size_t c = 0; c < 3 && inside; ++c) {
            const std::uint32_t v = mesh.triangles[3 * t + c];
            inside = v < positions.Size() && v < normals.Size() && 2 * std::size_t{v} < mesh.texCoords.Size();
        }
        if (!inside) continue;
        // Normals taken for the same side that AppendCorners used, so the exact comparison against
        // the split node's vertices can match.
        const std::array<Eigen::Vector3f, 3> sideNormals = SideNormals(mesh, t, origin->back);
        Corner corners[3];
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint32_t v = mesh.triangles[3 * t + c];
            const Vec4f& p = positions[v];
            const Vec2f& uv = mesh.texCoords[2 * std::size_t{v}];
            corners[c] = {{p.x, p.y, p.z}, sideNormals[c], {uv.u, uv.v}};
        }
        bool written = false;
        // The first matching triangle among the split nodes wins, and the search stops there.
        for (const kvz::Node* candidate : split) {
            const auto& parts = candidate->GetObject()->GetParts();
            for (std::size_t p = 0; p < parts.size() && !written; ++p) {
                // Only a part with the triangle's material can hold it, since the conversion made
                // one part per material.
                if (parts[p].GetMaterial() != origin->material) continue;
                const auto& vertices = parts[p].GetVertices();
                for (std::size_t tri = 0; 3 * tri + 2 < vertices.size(); ++tri) {
                    if (SameCorner(vertices[3 * tri], corners[0]) && SameCorner(vertices[3 * tri + 1], corners[1]) &&
                        SameCorner(vertices[3 * tri + 2], corners[2])) {
                        WriteTriangle(mesh, *origin, *candidate, static_cast<int>(p), static_cast<int>(tri));
                        written = true;
                        break;
                    }
                }
            }
            if (written) break;
        }
    }
}

void LightMapGenerator::HandBack(const NodeList& nodes) {
    AppendPages(nodes);
    auto node = nodes.cbegin();
    auto origin = triangleOrigins.cbegin();
    while (origin != triangleOrigins.cend()) {
        // The same node means it was never split; a node whose origin is this one is a split
        // piece; otherwise the builder dropped the node.
        if (node != nodes.cend() && node->get() == origin->node.get()) {
            ApplyNodeLightMap(node, origin);
        } else if (node != nodes.cend() && (*node)->GetOrigin() == origin->node.get()) {
            ApplySplitNodeLightMap(nodes, node, origin);
        } else {
            // A node the builder left out of the scene: its triangles keep no values.
            const kvz::Node* skipped = origin->node.get();
            while (origin != triangleOrigins.cend() && origin->node.get() == skipped) ++origin;
        }
    }
}

}  // namespace vl
