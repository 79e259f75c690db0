// The render scene written as an Embree XML scene: one TriangleMesh per mesh and
// front material, its arrays in a binary side file, its textures as PPM files,
// and one element per light. The renderer's z-up frame becomes Embree's y-up
// frame through the Transform's matrix: (x, y, z) becomes (-x, z, -y).

#include "renderer/EmbreeXmlFormat.h"
#include "renderer/ImageFile.h"
#include "renderer/RenderScene.h"
#include "platform/fs/ReplacingFile.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vl {

namespace pt = boost::property_tree;

// The arrays go to the side file as raw memory, so the file takes the machine's byte order; this
// assertion ties that order to little-endian.
static_assert(std::endian::native == std::endian::little, "the side file is little-endian");

// The state of one export. The set holds the colour file names already written, so a material
// shared by several meshes writes its images once. The counter gives each TriangleMesh its id
// across all meshes, and error holds the message of the first failure.
struct RenderScene::EmbreeXmlExport {
    std::filesystem::path textureFolder;
    std::set<std::string> exportedTextures;
    int meshCounter = 0;
    std::ofstream side;
    std::string error;
};

namespace {

// This is used only to turn spot-light angles from radians into degrees.
constexpr float kPi = 3.141592f;

// A zero, NaN or infinite length gives the zero vector instead of NaN components; for example (3,
// 0, 4) becomes (0.6, 0, 0.8).
Float3 Normalised(const Float3& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f, 0.0f};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Notes where the array starts in the side file and how many elements it has.
template <typename T>
void WriteArray(pt::ptree& mesh, const char* name, std::ofstream& side, const std::vector<T>& values,
                std::size_t elements) {
    // The offset is taken before the write, so ofs is where this array begins. The size attribute
    // counts elements, not floats: 10 vertices are 30 floats and 120 bytes, with size 10.
    const auto offset = static_cast<long long>(side.tellp());
    side.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(T)));
    pt::ptree& child = mesh.add(name, "");
    child.put("<xmlattr>.ofs", offset);
    child.put("<xmlattr>.size", elements);
}

// The texel bytes of level 0 (B, G, R, A, top row first) as a 24-bit image of the
// colour, or of the alpha repeated in all three channels.
bool SaveLevelAsPpm(const TextureLevel& level, bool alpha, const std::filesystem::path& file, std::string& error) {
    // Each output row is 3 bytes per pixel rounded up to a multiple of 4; a width of 5 gives 15,
    // then (15 + 3) & ~3 = 16.
    const int pitch = (3 * level.width + 3) & ~3;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(level.height));
    for (int y = 0; y < level.height; ++y) {
        // Input rows advance by the level's own pitch, which may be wider than 4 x width.
        const std::uint8_t* in = level.pixels.get() + static_cast<std::size_t>(y) * level.pitch;
        std::uint8_t* out = bits.data() + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < level.width; ++x)
            for (int c = 0; c < 3; ++c) out[3 * x + c] = in[4 * x + (alpha ? 3 : c)];
    }
    // The final TRUE tells FreeImage that the first row in bits is the top row, matching the order
    // of the texel bytes.
    FIBITMAP* image = FreeImage_ConvertFromRawBits(bits.data(), level.width, level.height, pitch, 24, 0xFF0000,
                                                   0x00FF00, 0x0000FF, TRUE);
    // The image is saved to the temporary path and is committed to `file` only when that save
    // succeeded.
    platform::ReplacingFile target(file, ".ppm");
    bool saved = target.Ok() && image != nullptr && SaveImageFile(image, target.TemporaryPath().c_str());
    if (image) FreeImage_Unload(image);
    if (!saved) {
        // When the target itself failed, its error is reported; otherwise the conversion or the
        // save failed.
        error = target.Ok() ? file.string() + ": the image could not be written" : target.Error();
        return false;
    }
    if (!target.Commit()) {
        error = target.Error();
        return false;
    }
    return true;
}

}  // namespace

// The order of steps is: write the arrays to a temporary side file, build the tree, write the XML
// to its own temporary file, then commit the side file and the XML in that order. Any failure
// before the commits leaves both destinations as they were.
bool RenderScene::ExportEmbreeXml(const std::filesystem::path& xml, const std::filesystem::path& side,
                                  const std::filesystem::path& folder, std::string& error) const {
    // Keeps frames from committing (billboards turn then) and the scene from being rebuilt.
    const auto lock = QueryLock();
    EmbreeXmlExport state;
    state.textureFolder = folder;

    platform::ReplacingFile sideFile(side);
    if (!sideFile.Ok()) {
        error = sideFile.Error();
        return false;
    }
    // A failure to open or write this stream only shows in the state check after close.
    state.side.open(sideFile.TemporaryPath(), std::ios::binary | std::ios::trunc);

    pt::ptree root;
    // Every mesh and light is a child of this Transform, so its matrix applies to all of them. Its
    // columns send x, y and z to (-1, 0, 0), (0, 0, -1) and (0, 1, 0), so (1, 2, 3) becomes (-1,
    // 3, -2).
    pt::ptree& transform = root.add("scene", "").add("Group", "").add("Transform", "");
    transform.add("AffineSpace", FormatAffineSpace({-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}));
    // On failure the function returns before any commit; only the temporary files were written.
    if (!WriteMeshes(transform, state)) {
        error = state.error;
        return false;
    }
    WriteLights(transform);

    state.side.close();
    // This is false when any open, write or close on the stream failed.
    if (!state.side) {
        error = side.string() + ": the file could not be written";
        return false;
    }

    std::ostringstream text;
    pt::write_xml(text, root, pt::xml_writer_make_settings<std::string>(' ', 2, "utf-8"));
    // Codes and texture names are quoted in Embree's format; the writer escaped the quotes.
    std::string document = text.str();
    std::string fixed;
    fixed.reserve(document.size());
    // Only "&quot;" is turned back into a quote; for example, &quot;Obj&quot; becomes "Obj". Other
    // escapes such as &amp; stay as written.
    for (std::size_t at = 0; at < document.size();) {
        if (document.compare(at, 6, "&quot;") == 0) {
            fixed += '"';
            at += 6;
        } else {
            fixed += document[at++];
        }
    }

    // The XML goes to its temporary file before either commit, so a failure here changes neither
    // destination.
    platform::ReplacingFile xmlFile(xml);
    if (!xmlFile.Write(fixed)) {
        error = xmlFile.Error();
        return false;
    }
    // The two files are one pair: the side file goes in first and comes back out
    // (the earlier one restored) when the XML cannot follow it.
    std::error_code ignored;
    // This gives a temporary place beside the side file, marked ".old", to park the existing side
    // file while the new one goes in.
    platform::ReplacingFile earlierSide(side, ".old");
    // Without an existing regular file there is nothing to park, and undoing means removing the
    // new side file.
    const bool hadSide = earlierSide.Ok() && std::filesystem::is_regular_file(side, ignored);
    if (hadSide) std::filesystem::rename(side, earlierSide.TemporaryPath(), ignored);
    const auto restoreSide = [&] {
        if (hadSide)
            std::filesystem::rename(earlierSide.TemporaryPath(), side, ignored);
        else
            std::filesystem::remove(side, ignored);
    };
    if (!sideFile.Commit()) {
        error = sideFile.Error();
        restoreSide();
        return false;
    }
    // If the XML cannot be committed, the side file is rolled back, so the pair on disk does not
    // mix old and new.
    if (!xmlFile.Commit()) {
        error = xmlFile.Error();
        restoreSide();
        return false;
    }
    return true;
}

// For each mesh, triangles are grouped by front material, and each group becomes one TriangleMesh
// holding only the vertices it uses, renumbered from 0.
bool RenderScene::WriteMeshes(pt::ptree& transform, EmbreeXmlExport& state) const {
    for (const std::shared_ptr<Mesh>& meshPointer : meshes) {
        if (!meshPointer) continue;
        const Mesh& mesh = *meshPointer;
        const AlignedArray<Vec4f>& positions = mesh.Positions();
        const AlignedArray<Vec4f>& normals = mesh.Normals();
        const AlignedArray<Vec2f>& texCoords = mesh.TexCoords();
        const auto vertexCount = static_cast<std::size_t>(std::max(mesh.vertexCount, 0));
        // Negative counts count as zero, and the triangle count is clipped to what the arrays
        // hold. A count of 10 with 24 indices and 9 material ids gives 8.
        const std::size_t triangleCount = std::min({static_cast<std::size_t>(std::max(mesh.triangleCount, 0)),
                                                    mesh.triangles.Size() / 3, mesh.materialIds.Size()});
        // A mesh whose positions are fewer than its vertex count is skipped whole.
        if (positions.Size() < vertexCount) continue;

        // Triangles by front material, both in ascending order.
        std::map<int, std::vector<std::size_t>> groups;
        for (std::size_t t = 0; t < triangleCount; ++t) {
            bool inside = true;
            // A triangle with any index at or beyond the vertex count is dropped.
            for (int k = 0; k < 3; ++k) inside = inside && mesh.triangles[3 * t + k] < vertexCount;
            // Because the map is ordered, groups come out in ascending material id, and each
            // group's triangles keep ascending order.
            if (inside) groups[FrontMaterialId(mesh.materialIds[t])].push_back(t);
        }

        // This table is shared by all groups. Each group overwrites the entries of its own
        // vertices before reading them, so values left over from an earlier group are never read.
        std::vector<std::int32_t> renumbered(vertexCount, -1);
        for (const auto& [materialId, group] : groups) {
            std::vector<std::uint32_t> used;
            for (const std::size_t t : group)
                for (int k = 0; k < 3; ++k) used.push_back(mesh.triangles[3 * t + k]);
            // A vertex's new index is its place in the sorted, de-duplicated list: {4, 7, 9} maps
            // 4, 7 and 9 to 0, 1 and 2. A vertex used by two materials is written into both
            // meshes.
            std::sort(used.begin(), used.end());
            used.erase(std::unique(used.begin(), used.end()), used.end());

            std::vector<float> outPositions, outNormals, outTexCoords;
            for (std::size_t i = 0; i < used.size(); ++i) {
                const std::uint32_t v = used[i];
                renumbered[v] = static_cast<std::int32_t>(i);
                const Vec4f& p = positions[v];
                outPositions.insert(outPositions.end(), {p.x, p.y, p.z});
                // A vertex without a normal gets (0, 0, 1).
                const Vec4f n = v < normals.Size() ? normals[v] : Vec4f{0, 0, 1, 0};
                outNormals.insert(outNormals.end(), {n.x, n.y, n.z});
                const Vec2f uv = 2 * v < texCoords.Size() ? texCoords[2 * v] : Vec2f{0, 0};
                outTexCoords.insert(outTexCoords.end(), {uv.u, uv.v});
            }
            std::vector<std::int32_t> outTriangles;
            for (const std::size_t t : group)
                for (int k = 0; k < 3; ++k) outTriangles.push_back(renumbered[mesh.triangles[3 * t + k]]);

            // WriteTriangleMesh
            const int id = state.meshCounter;
            // The id comes from the counter that runs over all meshes, so ids never repeat within
            // one export.
            pt::ptree& element = transform.add("TriangleMesh", "");
            element.put("<xmlattr>.id", id);
            element.put("<xmlattr>.name", "mesh" + std::to_string(id));
            // The material is written first; a texture that cannot be saved aborts the whole
            // export.
            if (!WriteMaterial(element, materialId, state)) return false;
            WriteArray(element, "positions", state.side, outPositions, used.size());
            WriteArray(element, "normals", state.side, outNormals, used.size());
            WriteArray(element, "texcoords", state.side, outTexCoords, used.size());
            // The size attribute here is the triangle count, not the index count.
            WriteArray(element, "triangles", state.side, outTriangles, group.size());
            ++state.meshCounter;
        }
    }
    return true;
}

// The Embree material type is chosen in this order: opacity below 0.5 gives Dielectric, then
// reflectance above 0.8 gives Mirror, otherwise Obj. Opacity 0.3 with reflectance 0.9 is therefore
// Dielectric.
bool RenderScene::WriteMaterial(pt::ptree& mesh, int materialId, EmbreeXmlExport& state) const {
    // An id without a material (bad input from the other process) gets the defaults.
    const bool known = materialId >= 0 && materialId < static_cast<int>(materials.size());
    const RenderMaterial fallback;
    // An unknown id reads a default-constructed material.
    const RenderMaterial& m = known ? materials[static_cast<std::size_t>(materialId)] : fallback;
    pt::ptree& material = mesh.add("material", "");

    if (m.opacity < 0.5f) {
        material.add("code", "\"Dielectric\"");
        pt::ptree& parameters = material.add("parameters", "");
        AddFloatParameter(parameters, "etaInside", m.refractionIndex);
        AddFloatParameter(parameters, "etaOutside", 1.0f);
        AddFloat3Parameter(parameters, "transmission", m.diffuseColor);
        return true;
    }
    if (m.reflectance > 0.8f) {
        material.add("code", "\"Mirror\"");
        pt::ptree& parameters = material.add("parameters", "");
        const Float3& c = m.diffuseColor;
        // The colour is scaled by the reflectance: 0.9 with (1, 0.5, 0) gives (0.9, 0.45, 0).
        AddFloat3Parameter(parameters, "reflectance", {m.reflectance * c[0], m.reflectance * c[1], m.reflectance * c[2]});
        return true;
    }

    // A texture that could not be read has no level to write: the material is shown plain.
    const bool textured = m.hasTexture != 0 && !m.texture.levels.empty() && m.texture.levels[0].pixels &&
                          m.texture.levels[0].width > 0 && m.texture.levels[0].height > 0;
    material.add("code", "\"Obj\"");
    pt::ptree& parameters = material.add("parameters", "");
    AddFloatParameter(parameters, "d", m.opacity);
    // With a texture, Kd is white so the texture's colours are not tinted.
    AddFloat3Parameter(parameters, "Kd", textured ? Float3{1.0f, 1.0f, 1.0f} : m.diffuseColor);
    AddFloat3Parameter(parameters, "Ks", m.specularColor);
    AddFloatParameter(parameters, "Ns", m.specularExponent);
    if (!textured) return true;

    // Files are named by material id, and only the colour name is recorded, so one entry covers
    // both of a material's images.
    const std::string colourFile = std::to_string(materialId) + "_color.ppm";
    const std::string alphaFile = std::to_string(materialId) + "_alpha.ppm";
    const bool alpha = m.texture.hasAlpha != 0;
    if (!state.exportedTextures.count(colourFile)) {
        const TextureLevel& level = m.texture.levels[0];
        // The alpha image is written before the colour image.
        if (alpha && !SaveLevelAsPpm(level, true, state.textureFolder / alphaFile, state.error)) return false;
        if (!SaveLevelAsPpm(level, false, state.textureFolder / colourFile, state.error)) return false;
        state.exportedTextures.insert(colourFile);
    }
    if (alpha) AddTextureParameter(parameters, "map_d", alphaFile);
    AddTextureParameter(parameters, "map_Kd", colourFile);
    // The bump map reuses the colour image whenever bumpDepth exceeds 0.001.
    if (m.bumpDepth > 0.001f) AddTextureParameter(parameters, "map_Bump", colourFile);
    return true;
}

// Point and spot intensities are 1000 times the colour and directional irradiance is 3 times the
// colour. The direction goes in the third column of the AffineSpace and the position in its
// translation. LEM lights write nothing.
void RenderScene::WriteLights(pt::ptree& transform) const {
    const Float3 zero{0.0f, 0.0f, 0.0f};
    for (const RenderLight& light : lights) {
        const Float3& c = light.color;
        switch (light.kind) {
            case LightKind::Point: {
                pt::ptree& element = transform.add("PointLight", "");
                element.add("AffineSpace", FormatAffineSpace(zero, zero, zero, light.position));
                element.add("I", FormatFloat3({1000.0f * c[0], 1000.0f * c[1], 1000.0f * c[2]}));
                break;
            }
            case LightKind::Spot: {
                pt::ptree& element = transform.add("SpotLight", "");
                element.add("AffineSpace", FormatAffineSpace(zero, zero, Normalised(light.direction), light.position));
                element.add("I", FormatFloat3({1000.0f * c[0], 1000.0f * c[1], 1000.0f * c[2]}));
                // The angles are converted from radians to degrees, so 0.5 becomes about 28.65.
                element.add("angleMin", FormatFloat(light.innerAngle / kPi * 180.0f));
                element.add("angleMax", FormatFloat(light.outerAngle / kPi * 180.0f));
                break;
            }
            case LightKind::Directional: {
                pt::ptree& element = transform.add("DirectionalLight", "");
                element.add("AffineSpace", FormatAffineSpace(zero, zero, Normalised(light.direction), zero));
                element.add("E", FormatFloat3({3.0f * c[0], 3.0f * c[1], 3.0f * c[2]}));
                break;
            }
            case LightKind::LEM:
                break;  // light-emitting materials are not lights of their own there
        }
    }
}

}  // namespace vl
