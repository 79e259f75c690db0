/*
 * Builds a benchmark scene in memory and feeds it to a renderer. AddMaterials writes procedural
 * PNG textures and fills a material table whose indices MaterialId names. AddRoom, the trees, the
 * lamp and FurnitureSet fill batches through BatchBuilder, which appends vertices of ten floats
 * and triangles of three indices plus a packed material word. GenerateModel sizes the number of
 * furniture copies from the triangle budget left after the fixed parts and places each copy with
 * Placed. Stream then replays materials, lights, emitting triangles and batches in that order, and
 * the material ids it gets back must match the table's indices.
 */
#include "SceneGenerator.h"

#include "platform/fs/PrivateFolder.h"
#include "renderer/ImageFile.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/RenderScene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <stdexcept>

namespace vl::bench {
namespace {

// Minimal float vector used only for building geometry here; it has no dot product or length
// helper, so lengths are written out where needed.
struct P3 {
    float x, y, z;
};
P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 operator*(P3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
P3 Cross(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Scales to length one; a zero vector divides by zero, so callers pass only non-parallel edges or
// non-zero differences.
P3 Unit(P3 a) { return a * (1.0f / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z)); }

// Room size in inches: x across, y deep, z up.
constexpr float kWidth = 1200, kDepth = 900, kHeight = 320;
// The window opening in the wall x = kWidth.
constexpr float kWindowY0 = 200, kWindowY1 = 700, kWindowZ0 = 100, kWindowZ1 = 230;

// Each enumerator is an index into GeneratedModel::materials, and kCount sizes that vector, so a
// new material goes before kCount.
enum MaterialId : int {
    kDefault, kFloor, kWall, kCeiling, kGlass, kWood, kFabric, kMetal, kLeaf, kShade, kCount
};

// Packs two material indices into one triangle word: front in the low 16 bits, back above. For
// example, Word(kFabric, kWood) is (5 << 16) | 6 = 327686.
std::int32_t Word(int front, int back) { return (back << 16) | front; }

// Appends geometry to a batch it does not own; the batch must outlive the builder. Vertex indices
// are taken from the batch's current vertex count, so several shapes can share one batch.
class BatchBuilder {
public:
    explicit BatchBuilder(GeneratedModel::Batch& batch) : batch_(batch) {}

    // A grid of nu x nv quads spanning eu and ev from origin; it faces along eu x ev.
    void Grid(P3 origin, P3 eu, P3 ev, int nu, int nv, float uvScale, std::int32_t word) {
        // The normal is eu x ev, so the order of the two edges decides which way the face points;
        // Box and AddRoom rely on this.
        const P3 n = Unit(Cross(eu, ev));
        const int base = batch_.VertexCount();
        // Texture coordinates count repeats of uvScale inches: a 1200-inch edge with uvScale 96
        // runs u from 0 to 12.5.
        const float lu = std::sqrt(eu.x * eu.x + eu.y * eu.y + eu.z * eu.z) / uvScale;
        const float lv = std::sqrt(ev.x * ev.x + ev.y * ev.y + ev.z * ev.z) / uvScale;
        // Vertices form a (nu + 1) x (nv + 1) lattice, row by row along eu; both UV pairs get the
        // same values.
        for (int j = 0; j <= nv; ++j) {
            for (int i = 0; i <= nu; ++i) {
                const float fu = static_cast<float>(i) / nu, fv = static_cast<float>(j) / nv;
                const P3 p = origin + eu * fu + ev * fv;
                batch_.vertices.insert(batch_.vertices.end(),
                                       {p.x, p.y, p.z, n.x, n.y, n.z, fu * lu, fv * lv, fu * lu, fv * lv});
            }
        }
        for (int j = 0; j < nv; ++j) {
            for (int i = 0; i < nu; ++i) {
                // Corners of one cell: a and b on row j, c and d on row j + 1, giving two
                // triangles a-b-c and a-c-d that wind the same way as eu x ev. With nu = 2, nv = 1
                // that is 6 vertices and 4 triangles.
                const int a = base + j * (nu + 1) + i, b = a + 1, c = a + nu + 2, d = a + nu + 1;
                batch_.triangles.insert(batch_.triangles.end(), {a, b, c, word, a, c, d, word});
            }
        }
    }

    // A box with outward faces, each split into s x s quads.
    void Box(P3 lo, P3 hi, int s, float uvScale, std::int32_t word) {
        // Each face's edge order is chosen so that eu x ev points out of the box, for example dy x
        // dx = -z for the bottom.
        const P3 d = hi - lo;
        const P3 dx{d.x, 0, 0}, dy{0, d.y, 0}, dz{0, 0, d.z};
        Grid(lo, dy, dx, s, s, uvScale, word);                    // bottom
        Grid({lo.x, lo.y, hi.z}, dx, dy, s, s, uvScale, word);    // top
        Grid(lo, dx, dz, s, s, uvScale, word);                    // front (-y)
        Grid({lo.x, hi.y, lo.z}, dz, dx, s, s, uvScale, word);    // back (+y)
        Grid(lo, dz, dy, s, s, uvScale, word);                    // left (-x)
        Grid({hi.x, lo.y, lo.z}, dy, dz, s, s, uvScale, word);    // right (+x)
    }

    // A truncated cone about the vertical through c, open at both ends.
    void Cone(P3 c, float r0, float r1, float z0, float z1, int segments, int rings, std::int32_t word,
              std::vector<float>* corners = nullptr) {
        const int base = batch_.VertexCount();
        // Each ring holds segments + 1 vertices, so the seam is duplicated with u 0 and u 1 and
        // the texture does not wrap back across it.
        for (int j = 0; j <= rings; ++j) {
            const float f = static_cast<float>(j) / rings;
            const float r = r0 + (r1 - r0) * f;
            const float z = z0 + (z1 - z0) * f;
            for (int i = 0; i <= segments; ++i) {
                const float a = 2 * std::numbers::pi_v<float> * i / segments;
                // This normal is perpendicular to the slanted side: its dot product with the slant
                // (cos a (r1 - r0), sin a (r1 - r0), z1 - z0) is zero. A wider base, r0 > r1,
                // tilts it upward.
                const P3 n = Unit({std::cos(a) * (z1 - z0), std::sin(a) * (z1 - z0), r0 - r1});
                batch_.vertices.insert(batch_.vertices.end(), {c.x + r * std::cos(a), c.y + r * std::sin(a), z, n.x,
                                                               n.y, n.z, static_cast<float>(i) / segments, f, 0, 0});
            }
        }
        for (int j = 0; j < rings; ++j) {
            for (int i = 0; i < segments; ++i) {
                const int a = base + j * (segments + 1) + i, b = a + 1, cc = a + segments + 2, d = a + segments + 1;
                batch_.triangles.insert(batch_.triangles.end(), {a, b, cc, word, a, cc, d, word});
                // When corners is given, each emitted triangle is also copied as nine floats of
                // world position, the form an emitting light takes.
                if (corners == nullptr) continue;
                for (const int tri : {a, b, cc, a, cc, d}) {
                    const float* v = &batch_.vertices[static_cast<std::size_t>(tri) * kFloatsPerVertex];
                    corners->insert(corners->end(), {v[0], v[1], v[2]});
                }
            }
        }
    }

private:
    GeneratedModel::Batch& batch_;
};

// The batch of a definition placed by a turn about z and a move, as the importer
// sends each further instance of a component.
GeneratedModel::Batch Placed(const GeneratedModel::Batch& definition, float angle, P3 at) {
    // Works on a copy so one definition can be placed many times; the triangles and materials stay
    // as they are.
    GeneratedModel::Batch placed = definition;
    const float c = std::cos(angle), s = std::sin(angle);
    for (std::size_t i = 0; i < placed.vertices.size(); i += kFloatsPerVertex) {
        float* v = &placed.vertices[i];
        // Positions and normals turn about the z axis through the origin, then positions move by
        // at; z of the normal is unchanged and z of the position only shifts.
        const float x = v[0], y = v[1], nx = v[3], ny = v[4];
        v[0] = c * x - s * y + at.x;
        v[1] = s * x + c * y + at.y;
        v[2] += at.z;
        v[3] = c * nx - s * ny;
        v[4] = s * nx + c * ny;
    }
    return placed;
}

// Procedural textures, written as PNG (24-bit, or 32-bit with alpha).
std::string WriteTexture(const std::string& folder, const std::string& name, int size, bool alpha,
                         const std::function<void(float, float, std::uint8_t rgba[4])>& texel) {
    // The callback receives u and v in [0, 1) at each pixel's low corner and an RGBA array that
    // starts as opaque black.
    FIBITMAP* bitmap = FreeImage_Allocate(size, size, alpha ? 32 : 24);
    if (bitmap == nullptr) throw std::runtime_error("no memory for a texture");
    const int bytes = alpha ? 4 : 3;
    for (int y = 0; y < size; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < size; ++x) {
            std::uint8_t rgba[4] = {0, 0, 0, 255};
            texel(static_cast<float>(x) / size, static_cast<float>(y) / size, rgba);
            line[bytes * x + FI_RGBA_RED] = rgba[0];
            line[bytes * x + FI_RGBA_GREEN] = rgba[1];
            line[bytes * x + FI_RGBA_BLUE] = rgba[2];
            if (alpha) line[bytes * x + FI_RGBA_ALPHA] = rgba[3];
        }
    }
    const std::string path = (std::filesystem::path(folder) / name).string();
    const bool saved = SaveImageFile(bitmap, path.c_str());
    // The bitmap is released before a save failure is thrown, so neither path leaks it. The
    // returned path becomes the material's texturePath.
    FreeImage_Unload(bitmap);
    if (!saved) throw std::runtime_error("cannot write " + path);
    return path;
}

// Clamps to [0, 1] and truncates: 1.0 gives 255, 0.5 gives 127.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

// Integer hash of a cell mapped to [0, 1] from its low 16 bits; the same cell always gives the
// same value, so textures are reproducible.
float Hash(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

void AddMaterials(GeneratedModel& model, const std::string& folder) {
    const std::string wood = WriteTexture(folder, "wood.png", 512, false, [](float u, float v, std::uint8_t* c) {
        const float grain = 0.5f + 0.5f * std::sin(60.0f * u + 6.0f * std::sin(9.0f * v) + 3.0f * Hash(int(u * 8), 0));
        // Eight bands along v alternate between full and 0.9 brightness to suggest planks.
        const float plank = (int(v * 8) % 2) ? 0.9f : 1.0f;
        c[0] = Byte((0.55f + 0.2f * grain) * plank), c[1] = Byte((0.35f + 0.12f * grain) * plank);
        c[2] = Byte((0.18f + 0.06f * grain) * plank);
    });
    const std::string plaster = WriteTexture(folder, "plaster.png", 256, false, [](float u, float v, std::uint8_t* c) {
        const float n = 0.92f + 0.08f * Hash(int(u * 256), int(v * 256));
        c[0] = Byte(0.93f * n), c[1] = Byte(0.91f * n), c[2] = Byte(0.86f * n);
    });
    const std::string fabric = WriteTexture(folder, "fabric.png", 128, false, [](float u, float v, std::uint8_t* c) {
        const bool weave = (int(u * 64) + int(v * 64)) % 2 == 0;
        c[0] = Byte(weave ? 0.62f : 0.5f), c[1] = Byte(weave ? 0.16f : 0.12f), c[2] = Byte(weave ? 0.14f : 0.1f);
    });
    const std::string leaf = WriteTexture(folder, "tree.png", 256, true, [](float u, float v, std::uint8_t* c) {
        // A round crown on a trunk; transparent around them.
        const float du = u - 0.5f, dv = v - 0.62f;
        // The crown is a disc of radius about 0.36 around (0.5, 0.62), with random 40 x 40 cells
        // punched out where the hash is 0.2 or less; together with the trunk it is the only opaque
        // area.
        const bool crown = du * du + dv * dv < 0.13f && Hash(int(u * 40), int(v * 40)) > 0.2f;
        const bool trunk = std::fabs(du) < 0.04f && v < 0.4f;
        c[0] = Byte(trunk ? 0.35f : 0.18f), c[1] = Byte(trunk ? 0.24f : 0.45f + 0.2f * Hash(int(u * 90), int(v * 90)));
        c[2] = Byte(trunk ? 0.12f : 0.12f);
        c[3] = crown || trunk ? 255 : 0;
    });

    auto plain = [](float r, float g, float b) {
        GeneratedModel::Material m{};
        // Ambient is 0.3 times the diffuse colour for each channel.
        for (int k = 0; k < 3; ++k) m.ambient[k] = 0.3f * (k == 0 ? r : k == 1 ? g : b);
        m.diffuse[0] = r, m.diffuse[1] = g, m.diffuse[2] = b;
        m.specular[0] = m.specular[1] = m.specular[2] = 0.5f;
        m.diffuseFactor = 1.0f;
        m.refractionIndex = 1.0f;
        m.opacity = 1.0f;
        return m;
    };
    auto textured = [&](const std::string& path, float bump) {
        // A white diffuse base leaves the texture's own colours unchanged.
        GeneratedModel::Material m = plain(1, 1, 1);
        m.hasTexture = 1;
        m.texturePath = path;
        m.bumpDepth = bump;
        return m;
    };
    // Filled by index rather than appended so each entry lands at its MaterialId regardless of the
    // order below.
    model.materials.resize(kCount);
    model.materials[kDefault] = plain(0.9f, 0.9f, 0.9f);
    model.materials[kFloor] = textured(wood, 0.0f);
    model.materials[kFloor].reflectance = 0.15f;
    model.materials[kFloor].reflectionBlur = 1;
    model.materials[kWall] = textured(plaster, 0.5f);
    model.materials[kCeiling] = plain(0.95f, 0.95f, 0.95f);
    model.materials[kGlass] = plain(0.85f, 0.95f, 0.9f);
    model.materials[kGlass].opacity = 0.25f;
    model.materials[kGlass].refractionIndex = 1.5f;
    model.materials[kGlass].reflectance = 0.08f;
    model.materials[kGlass].specularExponent = 80.0f;
    model.materials[kWood] = textured(wood, 0.0f);
    model.materials[kWood].specularExponent = 20.0f;
    model.materials[kFabric] = textured(fabric, 1.0f);
    model.materials[kMetal] = plain(0.7f, 0.7f, 0.72f);
    model.materials[kMetal].reflectance = 0.6f;
    model.materials[kMetal].reflectionBlur = 1;
    model.materials[kMetal].specularExponent = 60.0f;
    model.materials[kLeaf] = textured(leaf, 0.0f);
    model.materials[kShade] = plain(1.0f, 0.88f, 0.7f);
}

// The room: floor, ceiling, three plain walls and one with a window of two panes.
void AddRoom(GeneratedModel& model) {
    GeneratedModel::Batch room;
    BatchBuilder b(room);
    // Room surfaces are textured only on the front; the back index is kDefault.
    const std::int32_t floor = Word(kFloor, kDefault), wall = Word(kWall, kDefault), ceiling = Word(kCeiling, kDefault);
    // Grid edge order makes the floor face +z, the ceiling -z and each wall point into the room.
    // The dense floor grid is 160 x 120 cells, 38400 triangles.
    b.Grid({0, 0, 0}, {kWidth, 0, 0}, {0, kDepth, 0}, 160, 120, 96, floor);
    b.Grid({0, 0, kHeight}, {0, kDepth, 0}, {kWidth, 0, 0}, 60, 80, 96, ceiling);
    b.Grid({0, 0, 0}, {0, 0, kHeight}, {kWidth, 0, 0}, 32, 120, 96, wall);
    b.Grid({0, kDepth, 0}, {kWidth, 0, 0}, {0, 0, kHeight}, 120, 32, 96, wall);
    b.Grid({0, 0, 0}, {0, kDepth, 0}, {0, 0, kHeight}, 90, 32, 96, wall);
    // The wall x = kWidth faces -x and leaves the window open.
    const float x = kWidth;
    // Four strips around the opening: below it, above it, and to either side between kWindowZ0 and
    // kWindowZ1; z x y gives a -x normal.
    b.Grid({x, 0, 0}, {0, 0, kWindowZ0}, {0, kDepth, 0}, 10, 90, 96, wall);
    b.Grid({x, 0, kWindowZ1}, {0, 0, kHeight - kWindowZ1}, {0, kDepth, 0}, 9, 90, 96, wall);
    b.Grid({x, 0, kWindowZ0}, {0, 0, kWindowZ1 - kWindowZ0}, {0, kWindowY0, 0}, 13, 20, 96, wall);
    b.Grid({x, kWindowY1, kWindowZ0}, {0, 0, kWindowZ1 - kWindowZ0}, {0, kDepth - kWindowY1, 0}, 13, 20, 96, wall);
    model.batches.push_back(std::move(room));

    GeneratedModel::Batch glass;
    BatchBuilder g(glass);
    // Two panes at 2 and 4.5 inches inside the wall make the double glazing; each is one quad of
    // two triangles with glass on both sides.
    for (const float inset : {2.0f, 4.5f})
        g.Grid({x - inset, kWindowY0, kWindowZ0}, {0, 0, kWindowZ1 - kWindowZ0}, {0, kWindowY1 - kWindowY0, 0}, 1, 1,
               96, Word(kGlass, kGlass));
    model.batches.push_back(std::move(glass));
}

// A table with four chairs and a cabinet; every box split into s x s quads a face.
GeneratedModel::Batch FurnitureSet(int s) {
    GeneratedModel::Batch set;
    BatchBuilder b(set);
    // Chair fabric shows wood on its back face.
    const std::int32_t wood = Word(kWood, kWood), metal = Word(kMetal, kMetal), fabric = Word(kFabric, kWood);
    // With s = 6 a box has 6 x 36 x 2 = 432 triangles and a leg at s / 2 has 108, so table 864,
    // four chairs 5184 and cabinet (2s) 1728 give 7776 per set.
    b.Box({-40, -25, 28}, {40, 25, 30}, s, 24, wood);
    for (const float lx : {-37.0f, 35.0f})
        for (const float ly : {-22.0f, 20.0f}) b.Box({lx, ly, 0}, {lx + 2, ly + 2, 28}, std::max(1, s / 2), 24, metal);
    for (int chair = 0; chair < 4; ++chair) {
        // Chairs 0 and 1 sit on the -y side and 2 and 3 on the +y side, at x = -22 and 22; back
        // puts each backrest on the side away from the table.
        const float cx = chair < 2 ? -22.0f + 44.0f * chair : -22.0f + 44.0f * (chair - 2);
        const float cy = chair < 2 ? -40.0f : 40.0f;
        const float back = chair < 2 ? -9.0f : 7.0f;
        b.Box({cx - 9, cy - 9, 16}, {cx + 9, cy + 9, 18}, s, 24, fabric);
        b.Box({cx - 9, cy + back, 18}, {cx + 9, cy + back + 2, 36}, s, 24, fabric);
        for (const float lx : {-9.0f, 7.0f})
            for (const float ly : {-9.0f, 7.0f})
                b.Box({cx + lx, cy + ly, 0}, {cx + lx + 2, cy + ly + 2, 16}, std::max(1, s / 2), 24, metal);
    }
    b.Box({-20, 55, 0}, {20, 70, 60}, 2 * s, 24, wood);
    return set;
}

}  // namespace

long long GeneratedModel::TriangleCount() const {
    long long total = 0;
    // Sum over batches; long long so large budgets do not overflow an int.
    for (const Batch& batch : batches) total += batch.TriangleCount();
    return total;
}

GeneratedModel GenerateModel(const std::string& textureFolder, long long targetTriangles) {
    GeneratedModel model;
    AddMaterials(model, textureFolder);
    AddRoom(model);

    // Two trees outside the window, turned toward the camera every frame.
    for (const float y : {300.0f, 620.0f}) {
        GeneratedModel::Batch tree;
        tree.billboard = true;
        // Each tree is a 12 x 8 grid in a vertical plane 250 inches outside the window wall, 220
        // wide and 330 tall, marked as a billboard.
        BatchBuilder(tree).Grid({kWidth + 250, y + 110, 0}, {0, 0, 330}, {0, -220, 0}, 12, 8, 330, Word(kLeaf, kLeaf));
        // The texture spans the quad once: u across, v up.
        for (std::size_t i = 0; i < tree.vertices.size(); i += kFloatsPerVertex) {
            float* v = &tree.vertices[i];
            // The generic UVs are replaced so the tree texture spans the quad exactly once: u from
            // 0 to 1 across y, v from 0 to 1 up z.
            v[6] = v[8] = (y + 110 - v[1]) / 220.0f;
            v[7] = v[9] = v[2] / 330.0f;
        }
        // The pivot is the base centre of the quad, and the facing points back toward the room
        // along -x.
        tree.pivot[0] = kWidth + 250, tree.pivot[1] = y, tree.pivot[2] = 0;
        tree.facing[0] = -1, tree.facing[1] = 0, tree.facing[2] = 0;
        model.batches.push_back(std::move(tree));
    }

    // A floor lamp whose shade emits light.
    GeneratedModel::Batch lamp;
    GeneratedModel::LemLight shadeLight{{4.0f, 3.5f, 2.8f}, {}};
    BatchBuilder lampBuilder(lamp);
    lampBuilder.Cone({150, 150, 0}, 1.5f, 1.5f, 0, 150, 16, 4, Word(kMetal, kMetal));
    // The shade's triangles are collected into shadeLight as it is built, so the emitting light
    // has exactly the shade's 288 triangles.
    lampBuilder.Cone({150, 150, 0}, 22, 13, 140, 172, 48, 3, Word(kShade, kShade), &shadeLight.corners);
    model.batches.push_back(std::move(lamp));
    model.lemLights.push_back(std::move(shadeLight));

    // Furniture sets on a grid fill what is left of the budget.
    const long long fixed = model.TriangleCount();
    const int s = 6;
    const GeneratedModel::Batch set = FurnitureSet(s);
    const long long perSet = set.TriangleCount();
    // At least one set is always placed, even if the fixed part exceeds the budget. Example:
    // (1000000 - 74384) / 7776 = 119 sets, about 999728 triangles in total.
    const long long sets = std::max(1LL, (targetTriangles - fixed) / perSet);
    // Columns are chosen so columns / rows follows the room's 4:3 shape: ceil(sqrt(119 x 1200 /
    // 900)) = 13 columns, then 10 rows.
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(sets * kWidth / kDepth))));
    const int rows = static_cast<int>((sets + columns - 1) / columns);
    // A fixed seed gives the same layout on every run, so benchmark results stay comparable.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> jitter(-6.0f, 6.0f);
    for (long long i = 0; i < sets; ++i) {
        const int column = static_cast<int>(i % columns), row = static_cast<int>(i / columns);
        // Each set sits at its cell centre, moved by up to 6 inches on x and y.
        const P3 at{(column + 0.5f) * kWidth / columns + jitter(random), (row + 0.5f) * kDepth / rows + jitter(random), 0};
        // A quarter-turn of 0 to 3 steps plus up to 0.3 radians of extra turn.
        const float angle = 0.5f * std::numbers::pi_v<float> * static_cast<float>(random() % 4) + 0.05f * jitter(random);
        model.batches.push_back(Placed(set, angle, at));
    }

    // Two point lights near the ceiling at 30% and 70% of the width, plus one spot tilted from
    // straight down toward +y.
    model.lights.push_back({LightKind::Point, {60, 56, 50}, {kWidth * 0.3f, kDepth * 0.5f, kHeight - 20}, {0, 0, 0}, 0, 0});
    model.lights.push_back({LightKind::Point, {60, 56, 50}, {kWidth * 0.7f, kDepth * 0.5f, kHeight - 20}, {0, 0, 0}, 0, 0});
    model.lights.push_back({LightKind::Spot, {300, 290, 260}, {kWidth * 0.5f, kDepth * 0.2f, kHeight - 10},
                            {0, 0.3f, -1}, 0.35f, 0.55f});

    const P3 eye{70, 60, 66};
    const P3 target{kWidth * 0.6f, kDepth * 0.55f, 40};
    const P3 view = Unit(target - eye);
    // Crossing twice with world up gives a vector perpendicular to view that lies in the vertical
    // plane containing it.
    const P3 up = Unit(Cross(Cross(view, {0, 0, 1}), view));
    model.eye[0] = eye.x, model.eye[1] = eye.y, model.eye[2] = eye.z;
    model.viewDirection[0] = view.x, model.viewDirection[1] = view.y, model.viewDirection[2] = view.z;
    model.up[0] = up.x, model.up[1] = up.y, model.up[2] = up.z;
    model.fieldOfView = 1.0f;
    return model;
}

const GeneratedModel& BenchmarkModel() {
    // The local static builds the model once per process on first call with the default triangle
    // budget; if the lambda throws, the next call tries again.
    static const GeneratedModel model = [] {
        // The textures are loaded whenever the model is streamed, so the folder stays for the run.
        static const platform::PrivateFolder folder("bench-scene-textures");
        if (!folder.Valid()) throw std::runtime_error("no private temporary folder");
        return GenerateModel(folder.Path().string());
    }();
    return model;
}

namespace {

template <class Intake, class EndStatic>
void Stream(const GeneratedModel& model, Intake& intake, EndStatic endStaticMesh) {
    // Materials go first so the triangle words sent later refer to ids the intake already knows.
    for (std::size_t i = 0; i < model.materials.size(); ++i) {
        const GeneratedModel::Material& m = model.materials[i];
        const int id = intake.AppendMaterial(m.ambient, m.diffuse, m.specular, m.diffuseFactor, m.specularExponent, m.reflectance,
                              m.reflectionBlur, m.refractionIndex, m.refractionBlur, m.opacity, m.hasTexture,
                              m.texturePath.c_str(), m.bumpDepth);
        // The batches name materials by their place in the model.
        if (id != static_cast<int>(i)) throw std::runtime_error("the model needs a scene without materials");
    }
    for (const GeneratedModel::Light& l : model.lights) {
        switch (l.kind) {
        case LightKind::Point: intake.AppendPointLight(l.color, l.position); break;
        case LightKind::Spot:
            intake.AppendSpotLight(l.color, l.position, l.direction, l.innerAngle, l.outerAngle);
            break;
        case LightKind::Directional: intake.AppendDirectionalLight(l.color, l.direction); break;
        // Emitting lights are not stored in this list; they are sent from lemLights below.
        case LightKind::LEM: break;
        }
    }
    for (const GeneratedModel::LemLight& l : model.lemLights)
        intake.AppendLEMLight(l.color, static_cast<int>(l.corners.size() / 9), l.corners.data());
    // Each batch is wrapped in its own start and end so billboards get their pivot and facing
    // while static meshes are closed by the supplied callback.
    for (const GeneratedModel::Batch& batch : model.batches) {
        if (batch.billboard)
            intake.StartBillboard();
        else
            intake.StartStaticMesh();
        intake.AppendFaces(batch.VertexCount(), batch.vertices.data(), batch.TriangleCount(), batch.triangles.data());
        if (batch.billboard)
            intake.EndBillboard(batch.pivot, batch.facing);
        else
            endStaticMesh();
    }
}

}  // namespace

void StreamModel(const GeneratedModel& model, RaytraceImpl& renderer) {
    // The renderer has no end command for static meshes; the main frame closes them on the scene.
    Stream(model, renderer, [&] { renderer.scene.EndStaticMesh(); });
}

// The scene ends its static meshes directly, in the same order as the renderer overload.
void StreamModel(const GeneratedModel& model, RenderScene& scene) {
    Stream(model, scene, [&] { scene.EndStaticMesh(); });
}

}  // namespace vl::bench
