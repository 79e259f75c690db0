// LightMapBuilder::Bake: the scene into the light solver, then every page
// rasterised, solved, dilated and turned into a texture.

#include "lightmap/builder/LightMapBuilder.h"

#include "lightmap/builder/LightMapDilation.h"
#include "lightmap/builder/PageTexture.h"
#include "lightmap/builder/TriangleRasterizer.h"
#include "lightmap/kvz/DefaultMaterial.h"
#include "lightmap/kvz/InvertMatrix3.h"
#include "lightmap/kvz/LEMLight.h"
#include "lightmap/kvz/Node.h"
#include "lightmap/kvz/Object.h"
#include "lightmap/kvz/Scene.h"
#include "lightmap/kvz/Texture.h"
#include "lightmap/lm/Lighting.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <new>

namespace vl {

namespace {

// Pages are square: this side is used for both width and height of every page buffer.
constexpr int W = kLightMapPageSize;
// Rasterised positions sit this far off their surface, so the solver's rays
// leave it.
constexpr float kSurfaceOffset = 0.01f;

// One material's see-through data for the solver; index k is MaterialIndex k.
void AddMaterial(lm::Lighting& lighting, const kvz::Material* material, LightMapBuilder::ConvertTexture convert) {
    // Any other material type gets zero colours, full opacity and no texture.
    const auto* m = dynamic_cast<const kvz::DefaultMaterial*>(material);
    const Eigen::Vector3f first = m ? m->GetAmbient() : Eigen::Vector3f::Zero();
    const Eigen::Vector3f second = m ? Eigen::Vector3f(m->GetDiffuse().head<3>()) : Eigen::Vector3f::Zero();
    const float opacity = m ? m->GetDiffuse().w() : 1.0f;
    const auto texture = m ? m->GetTexture() : nullptr;
    const Eigen::Matrix3f identity = Eigen::Matrix3f::Identity();
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    // A texture is used only if it has a positive size and data; otherwise the material is
    // textureless.
    if (texture && texture->GetWidth() > 0 && texture->GetHeight() > 0 && texture->GetData()) {
        width = texture->GetWidth(), height = texture->GetHeight();
        const std::size_t tight = static_cast<std::size_t>(width) * 4;
        const int format = texture->GetFormat();
        // These two formats are read only through the convert callback; without one, pixels stays
        // empty and the material has no texture.
        if (format == kvz::kConvertedFormat5 || format == kvz::kConvertedFormat6) {
            if (convert) {
                pixels.resize(tight * height);
                // The callback fills tightly packed rows of width × 4 bytes.
                convert(pixels.data(), texture->GetData(), width, height, 0, 0);
            }
        } else if (format == kvz::kRgbaBytes && static_cast<std::size_t>(texture->GetRowBytes()) >= tight &&
                   static_cast<std::size_t>(texture->GetDataLength()) >=
                       static_cast<std::size_t>(texture->GetRowBytes()) * height) {
            // The solver reads rows of width x 4 bytes.
            pixels.resize(tight * height);
            // Copies each row and drops any padding. Example: width 3 and 16 row bytes gives 12
            // copied bytes per row, with 4 skipped.
            for (int r = 0; r < height; ++r)
                std::copy_n(texture->GetData() + static_cast<std::size_t>(r) * texture->GetRowBytes(), tight,
                            pixels.data() + r * tight);
        }
    }
    const bool hasPixels = !pixels.empty();
    // Without pixels the solver is given zero size, no data and an identity UV transform; the
    // texture's own transform is passed only alongside its pixels.
    lighting.AddTexture(first.data(), second.data(), 1.0f, opacity, hasPixels, hasPixels ? width : 0,
                        hasPixels ? height : 0, hasPixels ? pixels.data() : nullptr,
                        hasPixels ? texture->GetUVTransform().data() : identity.data());
}

// Each vertex becomes 10 floats (world position, normal, UV, then two zeros) and each triangle 4
// ints (three corner indices and the material index).
void AddGeometry(lm::Lighting& lighting, const kvz::Scene& scene,
                 const std::map<std::shared_ptr<kvz::Material>, int,
                                std::owner_less<std::shared_ptr<kvz::Material>>>& materialIndex) {
    std::vector<float> vertices;
    std::vector<std::int32_t> triangles;
    for (const auto& node : scene.GetNodes()) {
        const auto object = node->GetObject();
        // The same nodes MakeTriangles skips for a singular matrix are skipped here, plus nodes
        // flagged to stay out of the bake.
        if (!object || (node->GetFlags() & kvz::Node::kSkipBakeFlag)) continue;
        const Eigen::Map<const Eigen::Matrix4f> m(node->GetMatrix().data());
        const auto inverse = kvz::InvertMatrix3(m.topLeftCorner<3, 3>());
        if (!inverse) continue;
        const Eigen::Matrix3f normalMatrix = inverse->transpose();
        for (const kvz::Renderable& part : object->GetParts()) {
            if (part.GetFlag() != 0 || part.GetVertexCount() == 0) continue;
            const auto found = materialIndex.find(part.GetMaterial());
            // A material missing from materialIndex falls back to index 0, as in MakeTriangles.
            const int material = found == materialIndex.end() ? 0 : found->second;
            vertices.clear();
            for (const kvz::Vertex& v : part.GetVertices()) {
                const Eigen::Vector3f p = (m * v.position.homogeneous()).head<3>();
                const Eigen::Vector3f n = normalMatrix * v.normal;
                vertices.insert(vertices.end(), {p.x(), p.y(), p.z(), n.x(), n.y(), n.z(), v.uv.x(), v.uv.y(), 0, 0});
            }
            triangles.clear();
            const auto& indices = part.GetIndices();
            // Trailing indices that do not make a whole triangle are ignored.
            for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
                triangles.insert(triangles.end(), {indices[t], indices[t + 1], indices[t + 2], material});
            // Each part is a separate call, so its corner indices refer to its own vertex array.
            lighting.AddTriangles(part.GetVertexCount(), vertices.data(), static_cast<int>(triangles.size() / 4),
                                  triangles.data());
        }
    }
}

void AddLights(lm::Lighting& lighting, const kvz::Scene& scene) {
    for (const auto& light : scene.GetLights()) {
        // Nothing makes point, spot or sun lights in the scene model; only
        // light-emitting materials reach the bake.
        const auto* lem = dynamic_cast<const kvz::LEMLight*>(light.get());
        if (!lem) continue;
        std::vector<Float3> corners, normals;
        // Vertices left over after the last whole triangle are ignored.
        const std::size_t triangles = lem->GetVertices().size() / 3;
        for (std::size_t i = 0; i < triangles * 3; ++i) {
            const Eigen::Vector3f& v = lem->GetVertices()[i];
            corners.push_back({v.x(), v.y(), v.z()});
        }
        // One normal a triangle, or one a corner (the first of each three is taken).
        const std::size_t stride = lem->GetNormals().size() >= 3 * triangles && triangles > 0 ? 3 : 1;
        for (std::size_t t = 0; t < triangles && t * stride < lem->GetNormals().size(); ++t) {
            const Eigen::Vector3f& n = lem->GetNormals()[t * stride];
            normals.push_back({n.x(), n.y(), n.z()});
        }
        // A light with fewer usable normals than triangles is left out of the bake.
        if (normals.size() != triangles) continue;
        lighting.AddLEMLight(lem->GetColour().data(), corners, normals);
    }
}

// Visits the charts placed on a page; a block chart is visited only through its sub-charts, not by
// itself.
template <class Visit>
void ForEachChart(const LightMapPage& page, Visit visit) {
    for (NodeBinding* binding : page.bindings) {
        for (auto& chart : binding->charts) {
            if (!chart->IsBlock()) {
                visit(*chart);
                continue;
            }
            for (auto& sub : chart->subCharts) visit(*sub);
        }
    }
}

}  // namespace

void LightMapBuilder::RasterizeChart(float* positions, float* normals, std::int32_t* materials,
                                     const LightMapChart& chart) {
    // Writes into the three page buffers W texels wide and high, at each triangle's chartUV.
    TriangleRasterizer rasterizer(positions, normals, materials, W, W);
    TriangleRasterizer::Corner corners[3];
    for (const auto& t : chart.triangles) {
        for (int k = 0; k < 3; ++k)
            corners[k] = {t->position[k] + kSurfaceOffset * t->faceNormal, t->normal[k], t->chartUV[k]};
        rasterizer.Draw(corners, t->material);
    }
}

// Each triangle gets a 2 × 2 cell, laid out left to right in rows of width / 2 cells. Example:
// width 4 gives 2 cells a row, so triangle 3 takes row 1, column 1, texels x+2..x+3 and y+2..y+3.
void LightMapBuilder::RasterizeGridChart(LightMapChart& chart, float* positions, float* normals,
                                         std::int32_t* materials) {
    const int cellsPerRow = std::max(chart.width / 2, 1);
    auto& records = chart.binding->node->UVRecords();
    // Texels (0,0), (1,0), (0,1), (1,1) of a cell take corners 0, 1, 2, 2.
    static constexpr int kCorner[4] = {0, 1, 2, 2};
    for (std::size_t i = 0; i < chart.triangles.size(); ++i) {
        LightMapTriangle& t = *chart.triangles[i];
        const int row = static_cast<int>(i) / cellsPerRow, column = static_cast<int>(i) % cellsPerRow;
        for (int cell = 0; cell < 4; ++cell) {
            const int a = cell % 2, b = cell / 2, k = kCorner[cell];
            const int tx = chart.x + 2 * column + a, ty = chart.y + 2 * row + b;
            // Texels falling outside the page are skipped instead of written out of bounds.
            if (tx < 0 || ty < 0 || tx >= W || ty >= W) continue;
            const std::size_t texel = static_cast<std::size_t>(ty) * W + tx;
            for (int c = 0; c < 3; ++c) {
                positions[texel * 3 + c] = t.position[k][c];
                normals[texel * 3 + c] = t.normal[k][c];
            }
            materials[texel] = t.material;
            if (cell == 3) continue;  // corner 2 keeps the coordinates of its first texel
            // Stored with the row flipped (W - ty - 1), and the record's u, v point at texel
            // centres, e.g. tx = 0 gives u = 0.5 / W.
            t.chartUV[k] = {float(tx), float(W - ty - 1)};
            // at() throws if a part or vertex index has no record, instead of writing elsewhere.
            kvz::NodeUVRecord& record = records.at(t.part).at(t.index[k]);
            record.u = (tx + 0.5f) / W;
            record.v = (W - ty - 1 + 0.5f) / W;
            record.colour.setZero();
        }
    }
}

void LightMapBuilder::Bake() {
    // With no pages there is no solver to run, but the second preparation text is still reported.
    if (pages.empty()) {  // nothing to bake: no solver, no scene of its own
        if (progressCallback) progressCallback(0, L"Preparing the lightmap generation... 2 / 2", 1);
        return;
    }
    auto lighting = std::make_unique<lm::Lighting>();
    lighting->SetPageSize(W, W);
    lighting->skyOcclusion = skyOcclusion;
    lighting->directSun = directSun;
    lighting->progressCallback = progressCallback;
    lighting->runCancelled = cancelled;
    lighting->pageIndex = 0;
    lighting->pageCount = static_cast<int>(pages.size());
    // The environment table is passed only when it has exactly the rows × columns the solver
    // expects; otherwise none is set.
    if (environment.size() == std::size_t(lm::Lighting::kEnvironmentRows) * lm::Lighting::kEnvironmentColumns)
        lighting->SetEnvironment(environment);

    // Added in materials order, so solver material k matches materialIndex k.
    for (const auto& material : materials) {
        StopIfCancelled();
        AddMaterial(*lighting, material.get(), convertTexture);
    }
    AddGeometry(*lighting, *scene, materialIndex);
    AddLights(*lighting, *scene);

    if (progressCallback) progressCallback(0, L"Preparing the lightmap generation... 2 / 2", 1);
    StopIfCancelled();
    // All materials, geometry and lights must be added before this call, and it runs once before
    // the first page.
    lighting->PrepareLights();

    for (std::size_t p = 0; p < pages.size(); ++p) {
        StopIfCancelled();
        LightMapPage& page = pages[p];
        lighting->pageIndex = static_cast<int>(p);
        float* positions = lighting->pagePositions.data();
        float* normals = lighting->pageNormals.data();
        std::int32_t* materialIds = lighting->pageMaterials.data();
        // The buffers are shared by every page; -1 marks texels that no chart covers, and the
        // material buffer is passed on to dilation.
        std::fill(lighting->pagePositions.begin(), lighting->pagePositions.end(), 0.0f);
        std::fill(lighting->pageNormals.begin(), lighting->pageNormals.end(), 0.0f);
        std::fill(lighting->pageMaterials.begin(), lighting->pageMaterials.end(), -1);

        // Projected charts first, grid charts over them.
        ForEachChart(page, [&](LightMapChart& chart) {
            StopIfCancelled();
            if (chart.kind == LightMapChart::kProjected) RasterizeChart(positions, normals, materialIds, chart);
        });
        ForEachChart(page, [&](LightMapChart& chart) {
            if (chart.kind == LightMapChart::kGrid) RasterizeGridChart(chart, positions, normals, materialIds);
        });

        lighting->Start();
        lighting->WaitForPage();
        if (lighting->Outcome() == lm::RunOutcome::Failed) {
            // The solver's out-of-memory text is turned into std::bad_alloc, so callers can catch
            // it like any allocation failure.
            if (lighting->FailureText() == "out of memory") throw std::bad_alloc();
            throw LightMapError("The light solver failed: " + lighting->FailureText());
        }
        // A cancelled bake is thrown away: no later page needs finishing.
        if (lighting->Outcome() == lm::RunOutcome::Cancelled || lighting->Cancelled()) break;

        // A page's finishing steps go over all of it, seconds in a slow build: a
        // cancel that came after its last tile ends the bake before each.
        StopIfCancelled();
        // Float pages are dilated and made into textures from pageColours; byte pages use
        // pageBytes with the solver's row pitch.
        if (floatPages) {
            DilateLightMapFloats(page, lighting->pageColours.data(), materialIds);
            StopIfCancelled();
            page.lightMap = MakeFloatPageTexture(lighting->pageColours.data());
        } else {
            const int rowBytes = lm::Lighting::PageRowBytes(W);
            DilateLightMapBytes(page, lighting->pageBytes.data(), rowBytes, materialIds);
            StopIfCancelled();
            page.lightMap = MakeBytePageTexture(lighting->pageBytes.data(), rowBytes);
        }
    }
    // Reached after the last page or after a cancelled page breaks the loop.
    lighting->Stop();
    lighting.reset();

    // Only a bake that finished every page hands its maps to the nodes.
    if (std::any_of(pages.begin(), pages.end(), [](const LightMapPage& page) { return !page.lightMap; })) return;
    for (LightMapPage& page : pages)
        for (NodeBinding* binding : page.bindings) binding->node->SetLightMap(page.lightMap);
}

}  // namespace vl
