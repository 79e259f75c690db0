// The importer's last two phases: instances of light definitions become point
// and spot lights; faces painted with a light-emitting material become one
// light-emitting light per material and container visit, in world coordinates.

#include "extension/SkpImporter.h"

#include "extension/IpcInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vl {

using namespace vl::host;

namespace {

// A light instance without the dictionary: white, power 1, beams of 15 and 45 degrees.
constexpr std::int32_t kDefaultLightColour = -1;
constexpr double kDefaultLightPower = 1.0;
constexpr double kDefaultBeamAngle = 0.26179934;
constexpr double kDefaultWideBeamAngle = 0.785398;

}  // namespace

void SkpImporter::ExportLights(const IEntities* container, InheritanceManager& manager) {
    ForEachChild(
        container, manager,
        [&](const IComponentInstance& instance, const IComponentDefinition& definition) {
            const std::string& type = FactsOf(definition).lightType;
            if (type == "point" || type == "softspot")
                ExportLight(instance, type, manager);
            else
                ExportLights(definition.Entities(), manager);
        },
        [&](const IGroup& group) { ExportLights(group.Entities(), manager); },
        [&](const void* key, const IComponentDefinition* definition) {
            return (definition && FactsOf(*definition).light) || HoldsInside(key, &InsideFigures::lights);
        });
}

void SkpImporter::ExportLight(const IComponentInstance& instance, const std::string& type,
                              InheritanceManager& manager) {
    const IDrawingElement* element = instance.DrawingElement();
    const auto bounds = element ? element->BoundsPoint() : std::nullopt;
    if (!bounds || !ipc_) return;

    std::int32_t packed = kDefaultLightColour;
    double power = kDefaultLightPower, beam = kDefaultBeamAngle, wideBeam = kDefaultWideBeamAngle;
    AttributeMap a;
    if (ReadAttributeDictionary(kAttributeDictionary, &instance, a)) {
        packed = Attribute(a, "light-color").AsInt32();
        power = Attribute(a, "light-power").AsNumber();
        beam = Attribute(a, "beam-angle").AsNumber();
        wideBeam = Attribute(a, "beam-angle-wide").AsNumber();
    }
    const Matrix4 t = manager.CurrentTransform();
    const auto position = t.Point({static_cast<float>(bounds->x), static_cast<float>(bounds->y),
                                   static_cast<float>(bounds->z), 1.0f});
    const auto c = ColorFromPacked(packed);
    if (type == "point") {
        const float s = static_cast<float>(power * 10.0);
        const float color[3] = {c[0] * s, c[1] * s, c[2] * s};
        ipc_->AppendPointLight(color, position.data());
    } else {
        const float s = static_cast<float>(power * 100.0);
        const float color[3] = {c[0] * s, c[1] * s, c[2] * s};
        // The image of -z; the viewer makes it unit.
        const float direction[3] = {-t(2, 0), -t(2, 1), -t(2, 2)};
        ipc_->AppendSpotLight(color, position.data(), direction, static_cast<float>(beam),
                              static_cast<float>(wideBeam));
    }
}

void SkpImporter::ExportLemLights(const IEntities* container, InheritanceManager& manager) {
    ForEachChild(
        container, manager,
        [&](const IComponentInstance&, const IComponentDefinition& definition) {
            ExportLemLights(definition.Entities(), manager);
        },
        [&](const IGroup& group) { ExportLemLights(group.Entities(), manager); });
    ExportLemLightsOf(container, manager);
}

void SkpImporter::ExportLemLightsOf(const IEntities* container, InheritanceManager& manager) {
    if (lemMaterials_.empty()) return;
    std::map<const IMaterial*, LemRecord> records;
    std::vector<const IMaterial*> order;  // records in the order first met
    ForEachFace(container, manager, [&](const IFace& face) {
        const IMaterial* front = ExportLemFaces(face, manager, true, nullptr, records, order);
        ExportLemFaces(face, manager, false, front, records, order);
    });
    if (!ipc_ || stopped_) return;
    const std::int64_t limit = ipc_->LEMLightTriangleLimit();
    for (const IMaterial* material : order) {
        const LemRecord& r = records[material];
        if (r.triangles > limit) {
            LeaveOutLight(r, limit);
            continue;
        }
        const float color[3] = {r.color[0] * r.power, r.color[1] * r.power, r.color[2] * r.power};
        ipc_->AppendLEMLight(color, static_cast<std::int32_t>(r.triangles), r.corners.data());
    }
}

namespace {

// A light's size as a user would count it: the faces' triangles, each once, and what
// the light holds when its faces emit on both sides.
std::string LightSize(std::int64_t faceTriangles, std::int64_t lightTriangles) {
    std::string text = std::to_string(faceTriangles);
    if (lightTriangles != faceTriangles)
        text += " (both sides of its faces emit: " + std::to_string(lightTriangles) + " in the light)";
    return text;
}

}  // namespace

// One light is one command, and a light sent in parts would shine differently (the
// viewer samples each light on its own), so a light too large is left out, and the
// import reports it as append_lem_light refuses one.
void SkpImporter::LeaveOutLight(const LemRecord& light, std::int64_t limit) {
    std::fprintf(stderr,
                 "Vellicor: a light-emitting material covers %s triangles in one light; at most %lld fit in one: "
                 "it is left out\n",
                 LightSize(light.faceTriangles, light.triangles).c_str(), static_cast<long long>(limit));
    ++lightsLeftOut_;
    if (light.triangles > largestLightLeftOut_.second)
        largestLightLeftOut_ = {light.faceTriangles, light.triangles};
    refusal_ = std::to_string(lightsLeftOut_) + " light-emitting light" + (lightsLeftOut_ == 1 ? " was" : "s were") +
               " left out: at most " + std::to_string(limit) + " triangles fit in one light, the largest has " +
               LightSize(largestLightLeftOut_.first, largestLightLeftOut_.second);
}

const IMaterial* SkpImporter::ExportLemFaces(const IFace& face, InheritanceManager& manager, bool front,
                                             const IMaterial* frontMaterial,
                                             std::map<const IMaterial*, LemRecord>& records,
                                             std::vector<const IMaterial*>& order) {
    const IMaterial* material = nullptr;
    TextureHandle handle = 0;
    front ? manager.CurrentMaterial(material, handle) : manager.CurrentBackMaterial(material, handle);
    const LemFacts* facts = LemFactsOf(material);
    if (!facts) return nullptr;

    const IPolygonMesh* mesh = face.PolygonMesh(kMeshNormals, nullptr);
    if (!mesh) return nullptr;
    const Matrix4 t = manager.CurrentTransform();
    const int pointCount = mesh->PointCount();
    const int polygonCount = mesh->PolygonCount();
    if (pointCount < 0 || polygonCount < 0) return nullptr;
    // Each face is read once a side: more than twice the census's triangles means
    // the document changed under the walk.
    if (Overran(walkTriangles_, polygonCount, 2 * census_.triangles)) return nullptr;
    // A light that no command holds is left out: its corners need not be gathered,
    // though the face is read all the same (a face the host fails adds nothing).
    const auto known = records.find(material);
    const std::int64_t before = known == records.end() ? 0 : known->second.triangles;
    const bool keep = !ipc_ || before + polygonCount <= ipc_->LEMLightTriangleLimit();
    std::vector<std::array<float, 3>> points;
    if (keep) points.reserve(static_cast<std::size_t>(pointCount));
    for (int i = 1; i <= pointCount; ++i) {
        if (Stopped()) return nullptr;
        const auto p = mesh->Point(i);
        if (!p) return nullptr;
        if (keep)
            points.push_back(
                t.Point({static_cast<float>(p->x), static_cast<float>(p->y), static_cast<float>(p->z), 1.0f}));
    }
    std::vector<float> corners;
    if (keep) corners.reserve(static_cast<std::size_t>(polygonCount) * 9);
    // The back side faces the other way: its winding is reversed, as a mirroring transform's is.
    const std::array<int, 3> winding =
        front != t.Mirrors() ? std::array<int, 3>{0, 1, 2} : std::array<int, 3>{0, 2, 1};
    for (int j = 1; j <= polygonCount; ++j) {
        if (Stopped()) return nullptr;
        int index[3];
        for (int k = 0; k < 3; ++k) {
            const auto c = mesh->Corner(j, k + 1);
            if (!c || *c == 0 || *c == INT32_MIN || std::abs(*c) > pointCount) return nullptr;
            index[k] = std::abs(*c) - 1;
        }
        if (!keep) continue;
        for (int k : winding) {
            const auto& p = points[static_cast<std::size_t>(index[k])];
            corners.insert(corners.end(), p.begin(), p.end());
        }
    }

    auto [it, added] = records.try_emplace(material);
    if (added) order.push_back(material);
    LemRecord& record = it->second;
    record.power = facts->power;
    record.color = {1, 1, 1};
    if (material->HasColour())
        if (const auto packed = material->Colour()) record.color = ColorFromPacked(*packed);
    record.triangles += polygonCount;
    // Both sides in one material are one face to the user.
    if (material != frontMaterial) record.faceTriangles += polygonCount;
    if (keep)
        record.corners.insert(record.corners.end(), corners.begin(), corners.end());
    else
        record.corners = {};
    return material;
}

}  // namespace vl
