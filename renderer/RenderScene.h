#pragma once
// The renderer's scene container: lights, light-emitting-material lights,
// materials, meshes with their Embree geometry, and the baked light-map pages.
//
// Life of one model: the intake operations fill it on the IPC command thread;
// FinishScene calls ComputeBoundingBox() and then Rebuild(); the render thread
// calls CommitFrame() at the start of every frame, before the passes; the passes
// query the committed scene (RayQueries.h) without locking. Queries from other
// threads while frames render (pick and collision rays) hold QueryLock(), which
// keeps CommitFrame, Rebuild and Clear out.

#include "renderer/Mesh.h"
#include "renderer/SceneRecords.h"
#include "renderer/VectorPath.h"

#include <boost/property_tree/ptree_fwd.hpp>
#include <embree3/rtcore.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace vl {

class RenderScene {
public:
    RenderScene();
    RenderScene(const RenderScene&) = delete;
    RenderScene& operator=(const RenderScene&) = delete;
    ~RenderScene();

    // Empties everything and starts Embree (once; a second Init keeps the device).
    void Init();
    // Clear, then stops Embree.
    void Exit();
    // Drops meshes, the Embree scene, lights, materials and light-map pages.
    // boundingBox, triangleTotal and lemInLightMaps keep their values.
    void Clear();
    // Frees every mesh's light-map coordinates and colours and every page.
    void ClearLightMaps();
    // Minimum x, y, z and maximum x, y, z over the positions received so far;
    // an empty scene leaves the box inverted (min above max).
    void ComputeBoundingBox();
    // Turns every mesh's intake into arrays and Embree geometry (geometry id ==
    // index in meshes) in a fresh Embree scene. Once per model.
    void Rebuild();
    // Per frame, before the passes: billboards turn to the camera, the scene is
    // committed. footprintScale is the frame's field of view / image height
    // (radians per pixel); the occlusion filters use it to pick texture levels.
    void CommitFrame(const float viewDirection[3], float footprintScale);
    // Held by queries that may run while a frame starts (pick, collision).
    std::shared_lock<std::shared_mutex> QueryLock() const { return std::shared_lock(commitLock_); }

    // Intake, between Init (or Clear) and Rebuild; later calls are ignored
    // (AppendMaterial answers -1). Bad input from the other process is dropped or
    // made harmless here or at Rebuild, never trusted.
    int AppendMaterial(const float ambient[3], const float diffuse[3], const float specular[3],
                       float diffuseFactor, float specularExponent, float reflectance,
                       int reflectionBlur, float refractionIndex, int refractionBlur,
                       float opacity, std::uint8_t hasTexture, const char* texturePath,
                       float bumpDepth);
    void AppendPointLight(const float color[3], const float position[3]);
    void AppendSpotLight(const float color[3], const float position[3], const float direction[3],
                         float innerAngle, float outerAngle);
    void AppendDirectionalLight(const float color[3], const float direction[3]);
    void AppendLEMLight(const float color[3], int triangleCount, const float* corners);
    void AppendFaces(int vertexCount, const float* vertices, int triangleCount, const std::int32_t* triangles);
    void StartBillboard();
    void StartStaticMesh();
    void EndBillboard(const float pivot[3], const float facing[3]);
    void EndStaticMesh();

    // Embree XML scene (EmbreeXmlExport.cpp): the XML file, its binary side file and
    // the PPM files of the textures in `folder`. Each file is written under a
    // temporary name beside it and renamed over it once complete. Call on a built
    // scene while no frame renders. False with the file and the reason in error.
    bool ExportEmbreeXml(const std::filesystem::path& xml, const std::filesystem::path& side,
                         const std::filesystem::path& folder, std::string& error) const;

    RTCDevice Device() const { return device_; }
    // The vector path the device was started on (ActiveVectorPath then, narrowed to
    // AVX2 where this Embree traverses no sixteen rays natively), which every query
    // of this scene and the renderer's wide loops over its rays take too.
    VectorPath Path() const { return path_; }
    float FootprintScale() const { return footprintScale_; }
    // Rays a query hands Embree at once on the path (RayGroupWidth).
    int PacketWidth() const { return RayGroupWidth(path_); }

    std::vector<RenderLight> lights;  // record 0 is the sun
    std::vector<RenderLEMLight> lemLights;
    std::vector<RenderMaterial> materials;  // a material id is an index here
    float boundingBox[6] = {0, 0, 0, 0, 0, 0};
    std::atomic<bool> committing{true};
    int triangleTotal = 0;
    RTCScene embreeScene = nullptr;
    std::vector<std::shared_ptr<Mesh>> meshes;  // index == Embree geometry id
    std::shared_ptr<Mesh> currentMesh;
    std::vector<RenderTexture> lightMapTextures;
    std::uint8_t lemInLightMaps = 0;

private:
    struct EmbreeXmlExport;
    bool WriteMeshes(boost::property_tree::ptree& transform, EmbreeXmlExport& state) const;
    bool WriteMaterial(boost::property_tree::ptree& mesh, int materialId, EmbreeXmlExport& state) const;
    void WriteLights(boost::property_tree::ptree& transform) const;

    void ReleaseEmbreeScene();
    // Builds every mesh's arrays, several meshes at once.
    void BuildMeshArrays();

    RTCDevice device_ = nullptr;
    VectorPath path_ = VectorPath::Baseline;
    // Set by Rebuild until Clear: the intake is over, and the lists that passes read
    // without a lock must not grow.
    bool sealed_ = false;
    float footprintScale_ = 0.0f;
    mutable std::shared_mutex commitLock_;
};

}  // namespace vl
