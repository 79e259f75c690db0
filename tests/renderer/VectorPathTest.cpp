// The vector paths against each other: the wide lanes of the Quick pass and of the
// tile loop give the values of the plain loops, every ray of a frame goes to Embree
// in its path's groups, and the pictures of the AVX-512 and AVX2 paths agree where
// the machine runs both.

#include "renderer/RaytraceImpl.h"
#include "renderer/RayQueries.h"
#include "renderer/TileLanes.h"
#include "renderer/ToneMapping.h"
#include "renderer/VectorPath.h"
#include "SceneTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace vl {
namespace {

using test::PathLimit;
using test::PathName;

// The wide paths this machine runs, widest first.
std::vector<VectorPath> WidePaths() {
    std::vector<VectorPath> paths;
    for (VectorPath path : test::MachinePaths())
        if (path != VectorPath::Baseline) paths.insert(paths.begin(), path);
    return paths;
}

// A sky whose colour follows the direction, so that rays bent differently would show.
class DirectionSky : public RenderBackground {
public:
    void ColoursOf(int count, const float* x, const float* y, const float* z, float* r, float* g,
                   float* b) const override {
        for (int i = 0; i < count; ++i) r[i] = 0.5f + 0.5f * x[i], g[i] = 0.5f + 0.5f * y[i], b[i] = 0.5f + 0.5f * z[i];
    }
};

// A quad a, b, c, d as one static mesh of triangles (a, b, c) and (a, c, d), each
// corner with its own normal and with texture coordinates (0, 0) .. (repeat, repeat)
// on the front, turned and stretched on the back.
void AddQuad(RenderScene& scene, const std::array<std::array<float, 3>, 4>& p,
             const std::array<std::array<float, 3>, 4>& n, float repeat, std::int32_t word) {
    const float uv[4][2] = {{0, 0}, {repeat, 0}, {repeat, repeat}, {0, repeat}};
    std::vector<test::Vertex> corners;
    for (int k = 0; k < 4; ++k)
        corners.push_back({p[k][0], p[k][1], p[k][2], n[k][0], n[k][1], n[k][2], uv[k][0], uv[k][1], 0.5f * uv[k][1], 2.0f * uv[k][0]});
    const std::vector<float> vertices = test::Flatten(corners);
    const std::int32_t triangles[] = {0, 1, 2, word, 0, 2, 3, word};
    scene.StartStaticMesh();
    scene.AppendFaces(4, vertices.data(), 2, triangles);
    scene.EndStaticMesh();
}

// A pane at x = depth facing -x (towards the eye at the origin) over y0..y1, z0..z1.
void AddPane(RenderScene& scene, float depth, float y0, float y1, float z0, float z1, float repeat,
             std::int32_t word, float facing = -1.0f) {
    const std::array<float, 3> n = {facing, 0, 0};
    // Wound counter-clockwise seen from where it faces: its front is there.
    if (facing < 0.0f)
        AddQuad(scene, {{{depth, y0, z0}, {depth, y0, z1}, {depth, y1, z1}, {depth, y1, z0}}}, {{n, n, n, n}}, repeat, word);
    else
        AddQuad(scene, {{{depth, y0, z0}, {depth, y1, z0}, {depth, y1, z1}, {depth, y0, z1}}}, {{n, n, n, n}}, repeat, word);
}

int AddMaterial(RenderScene& scene, std::array<float, 3> diffuse, float opacity, const std::string& texture = "",
                float bump = 0.0f) {
    const float black[3] = {0, 0, 0};
    return scene.AppendMaterial(black, diffuse.data(), diffuse.data(), 1.0f, 0.0f, 0.0f, 0, 1.5f, 0, opacity,
                                texture.empty() ? 0 : 1, texture.c_str(), bump);
}

// What the Quick pass's lanes tell apart, seen from the origin along +x: a textured
// floor tiled many times, a pane seen from its back (a textured back material), glass
// with and without a bump map and a cut-out leaf texture with only the sky behind
// them, and a pane whose vertex normals cancel between two corners.
class PathScene {
public:
    static constexpr int kCancellingMesh = 4;

    PathScene() {
        std::vector<std::uint8_t> checker, leaves;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const auto v = static_cast<std::uint8_t>(37 * x + 91 * y);
                checker.insert(checker.end(), {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(8 * x), 255});
                leaves.insert(leaves.end(), {40, static_cast<std::uint8_t>(7 * y), 30, static_cast<std::uint8_t>((x + y) % 3 ? 255 : 0)});
            }
        test::WriteRgbaPng(checkerFile_, 32, 32, checker);
        test::WriteRgbaPng(leavesFile_, 32, 32, leaves);
    }

    void Build(RenderScene& scene) const {
        const int floor = AddMaterial(scene, {1, 1, 1}, 1.0f, checkerFile_);
        const int plain = AddMaterial(scene, {0.8f, 0.3f, 0.2f}, 1.0f);
        const int bumpedGlass = AddMaterial(scene, {0.6f, 0.7f, 0.9f}, 0.4f, checkerFile_, 0.5f);
        const int glass = AddMaterial(scene, {0.6f, 0.7f, 0.9f}, 0.4f);
        const int leaf = AddMaterial(scene, {1, 1, 1}, 1.0f, leavesFile_);
        const int blue = AddMaterial(scene, {0.2f, 0.5f, 0.9f}, 1.0f);
        AddQuad(scene, {{{1, -40, -5}, {80, -40, -5}, {80, 40, -5}, {1, 40, -5}}}, {{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
                13.0f, test::Word(floor, plain));                              // 0
        AddPane(scene, 30, 2, 20, -4, 0, 2.5f, test::Word(plain, floor), 1.0f);  // 1: seen from its back
        AddPane(scene, 20, -20, -11, 1, 12, 1.5f, test::Word(bumpedGlass, bumpedGlass));  // 2
        AddPane(scene, 25, 2, 20, 1, 12, 3.0f, test::Word(leaf, leaf));          // 3
        // 4: corners 0 and 1 have opposite normals, so halfway between them they
        // cancel; the face's own normal then points away from the eye, at the back.
        const std::array<float, 3> front = {-1, 0, 0}, back = {1, 0, 0};
        AddQuad(scene, {{{12, -6, -4}, {12, -2, -4}, {12, -2, -1}, {12, -6, -1}}}, {{front, back, front, front}}, 1.0f,
                test::Word(plain, blue));
        AddPane(scene, 20, -11, -2, 1, 12, 1.0f, test::Word(glass, glass));  // 5
    }

private:
    test::TempFolder folder_;
    std::string checkerFile_ = folder_.File("checker.png");
    std::string leavesFile_ = folder_.File("leaves.png");
};

// A renderer of the scene (whose Build fills a render scene) on the path, ready to
// shade packets of the Quick pass.
template <class Scene>
std::unique_ptr<RaytraceImpl> RendererOn(VectorPath path, const Scene& scene) {
    const PathLimit limit(path);
    auto renderer = std::make_unique<RaytraceImpl>();
    EXPECT_EQ(renderer->scene.Path(), path);
    renderer->background = std::make_unique<DirectionSky>();
    scene.Build(renderer->scene);
    renderer->FinishScene(nullptr);
    renderer->scene.lights[0].color = {0.4f, 0.4f, 0.3f};
    renderer->scene.lights[0].direction = {0.3f, 0.2f, -0.93f};
    const float view[3] = {1, 0, 0};
    renderer->scene.CommitFrame(view, 0.02f);
    renderer->PrepareShading();
    renderer->factorSnapshot = LightFactors{};
    renderer->currentPass = RenderPass::Quick;
    return renderer;
}

TEST(QuickLanes, ShadeTheHitsAsTheLaneLoopDoes) {
    if (WidePaths().empty()) GTEST_SKIP() << "this machine runs the baseline path only";
    const PathScene scene;
    const std::unique_ptr<RaytraceImpl> plain = RendererOn(VectorPath::Baseline, scene);

    // The hits of a fan of rays from the origin, cast once and shaded on every path.
    RayPacket& hits = *plain->packetPool.Take(0);
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        const float y = -0.9f + 1.8f * static_cast<float>(lane % 8) / 7.0f;
        const float z = -0.5f + 1.1f * static_cast<float>(lane / 8) / 7.0f;
        const float length = std::sqrt(1.0f + y * y + z * z);
        hits.dirX[lane] = 1.0f / length, hits.dirY[lane] = y / length, hits.dirZ[lane] = z / length;
        hits.hitX[lane] = hits.hitY[lane] = hits.hitZ[lane] = 0.0f;
        hits.colorR[lane] = hits.colorG[lane] = hits.colorB[lane] = 0.0f;
        hits.throughput[lane] = 1.0f;
        hits.pathLength[lane] = 0.0f;
        hits.mediumIndex[lane] = 1.0f;
        hits.t[lane] = std::numeric_limits<float>::max();
        hits.geometryId[lane] = 0;
    }
    IntersectPacket(plain->scene, {hits.hitX, hits.hitY, hits.hitZ}, {hits.dirX, hits.dirY, hits.dirZ}, -0.1f,
                    HitsOf(hits));
    int kinds[6] = {};
    for (int lane = 0; lane < kPacketLanes; ++lane)
        if (hits.geometryId[lane] >= 0 && hits.geometryId[lane] < 6) ++kinds[hits.geometryId[lane]];
    for (int mesh = 0; mesh < 6; ++mesh) ASSERT_GT(kinds[mesh], 0) << "no ray meets mesh " << mesh;
    // Lanes the casts never give: a cancelling normal, and hits on no triangle of their mesh.
    hits.geometryId[60] = PathScene::kCancellingMesh, hits.primitiveId[60] = 0;
    hits.hitU[60] = 0.5f, hits.hitV[60] = 0.0f, hits.t[60] = 12.0f;
    hits.faceX[60] = 12.0f, hits.faceY[60] = hits.faceZ[60] = 0.0f;
    hits.geometryId[61] = 3, hits.primitiveId[61] = 2;
    hits.geometryId[62] = 1000, hits.primitiveId[62] = 0;
    hits.geometryId[63] = 2, hits.primitiveId[63] = -1;

    auto shade = [&hits](RaytraceImpl& renderer) {
        RayPacket& p = *renderer.packetPool.Take(0);
        std::memcpy(static_cast<void*>(&p), &hits, sizeof(RayPacket));
        TileContext tile;
        tile.Start(0, 0, 0);
        renderer.ShadePacket(p, 0, tile, false);
        std::vector<float> colours(p.colorR, p.colorR + kPacketLanes);
        colours.insert(colours.end(), p.colorG, p.colorG + kPacketLanes);
        colours.insert(colours.end(), p.colorB, p.colorB + kPacketLanes);
        renderer.packetPool.Return(0, &p);
        return colours;
    };
    const std::vector<float> expected = shade(*plain);
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](float c) { return c > 0.0f; }), 100);
    EXPECT_FLOAT_EQ(expected[60], 0.8f * 0.2f) << "the face's normal meets the back of the cancelling pane";
    for (VectorPath path : WidePaths()) {
        const std::unique_ptr<RaytraceImpl> wide = RendererOn(path, scene);
        const std::vector<float> colours = shade(*wide);
        for (std::size_t i = 0; i < colours.size(); ++i)
            EXPECT_EQ(std::memcmp(&colours[i], &expected[i], sizeof(float)), 0)
                << PathName(path) << ": lane " << i % kPacketLanes << " channel " << i / kPacketLanes << ": "
                << colours[i] << " against " << expected[i];
    }
    plain->packetPool.Return(0, &hits);
}

// Lanes cast from the origin at the targets and shaded in the pass: each lane's colour.
std::vector<std::array<float, 3>> ShadeTargets(RaytraceImpl& renderer, RenderPass pass,
                                               const std::vector<std::array<float, 3>>& targets) {
    renderer.currentPass = pass;
    RayPacket& p = *renderer.packetPool.Take(0);
    for (int lane = 0; lane < kPacketLanes; ++lane) {
        const bool active = lane < static_cast<int>(targets.size());
        const std::array<float, 3> d = active ? targets[static_cast<std::size_t>(lane)] : std::array<float, 3>{1, 0, 0};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        p.dirX[lane] = d[0] / length, p.dirY[lane] = d[1] / length, p.dirZ[lane] = d[2] / length;
        p.hitX[lane] = p.hitY[lane] = p.hitZ[lane] = 0.0f;
        p.colorR[lane] = p.colorG[lane] = p.colorB[lane] = 0.0f;
        p.throughput[lane] = 1.0f;
        p.pathLength[lane] = 0.0f;
        p.mediumIndex[lane] = 1.0f;
        p.t[lane] = active ? std::numeric_limits<float>::max() : 0.0f;
        p.geometryId[lane] = active ? 0 : kNoHit;
    }
    IntersectPacket(renderer.scene, {p.hitX, p.hitY, p.hitZ}, {p.dirX, p.dirY, p.dirZ}, -0.1f, HitsOf(p));
    for (std::size_t lane = 0; lane < targets.size(); ++lane) EXPECT_EQ(p.geometryId[lane], 0) << "lane " << lane;
    TileContext tile;
    tile.Start(0, 0, 0);
    renderer.ShadePacket(p, 0, tile, false);
    std::vector<std::array<float, 3>> colours;
    for (std::size_t lane = 0; lane < targets.size(); ++lane) colours.push_back({p.colorR[lane], p.colorG[lane], p.colorB[lane]});
    renderer.packetPool.Return(0, &p);
    return colours;
}

// A face shows the side its winding turns to the eye, on every path and in the Quick
// and Full passes, also where its vertex normals, smoothed across a hard edge, blend
// to a normal that faces away from the eye (test::LeaningEdge). Its front is red,
// its back blue.
TEST(FacingSides, TheWindingChoosesTheSideWhereNormalsLeanAcrossAHardEdge) {
    struct Scene {
        void Build(RenderScene& scene) const {
            const int red = AddMaterial(scene, {1, 0, 0}, 1.0f);
            const int blue = AddMaterial(scene, {0, 0, 1}, 1.0f);
            test::LeaningEdge::Add(scene, test::Word(red, blue));
        }
    };
    // Points of A and B from near their far corners to near their edge.
    std::vector<std::array<float, 3>> targets;
    int awayFromTheEye = 0;
    for (const int t : {test::LeaningEdge::kTriangleA, test::LeaningEdge::kTriangleB}) {
        for (int i = 0; i < 32; ++i) {
            const float far = 0.05f + 0.9f * static_cast<float>(i / 4) / 7.0f;
            const float share = 0.2f + 0.2f * static_cast<float>(i % 4);
            const std::array<float, 3> w = t == test::LeaningEdge::kTriangleA
                                               ? std::array<float, 3>{far, (1 - far) * share, (1 - far) * (1 - share)}
                                               : std::array<float, 3>{(1 - far) * share, (1 - far) * (1 - share), far};
            const std::array<float, 3> point = test::LeaningEdge::Point(t, w);
            const std::array<float, 3> normal = test::LeaningEdge::Normal(t, w);
            awayFromTheEye += t == test::LeaningEdge::kTriangleA &&
                              point[0] * normal[0] + point[1] * normal[1] + point[2] * normal[2] > 0.0f;
            targets.push_back(point);
        }
    }
    ASSERT_GE(awayFromTheEye, 8) << "the fixture has lanes whose blended normal faces away from the eye";
    std::vector<VectorPath> paths = WidePaths();
    paths.push_back(VectorPath::Baseline);
    for (VectorPath path : paths) {
        const std::unique_ptr<RaytraceImpl> renderer = RendererOn(path, Scene{});
        for (RenderPass pass : {RenderPass::Quick, RenderPass::Full}) {
            const auto colours = ShadeTargets(*renderer, pass, targets);
            for (std::size_t lane = 0; lane < colours.size(); ++lane) {
                EXPECT_GT(colours[lane][0], 0.0f) << PathName(path) << " pass " << static_cast<int>(pass) << " lane " << lane;
                EXPECT_EQ(colours[lane][2], 0.0f) << PathName(path) << " pass " << static_cast<int>(pass) << " lane " << lane;
            }
        }
    }
}

TEST(TileLanes, RaysAndStoresOfEveryPathAreThoseOfThePlainLoops) {
    if (WidePaths().empty()) GTEST_SKIP() << "this machine runs the baseline path only";
    CameraSnapshot camera = MakeCameraSnapshot(std::array<float, 3>{1, 2, 3}.data(), std::array<float, 3>{0.3f, 1, -0.2f}.data(),
                                               std::array<float, 3>{0, 0, 1}.data(), 1.1f, std::array<float, 3>{}.data());
    CameraFrame frame;
    ComputeCameraFrame(camera, 29, 21, frame);
    // Colours over the whole range of the bytes and beyond it.
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), -0.5f, 0.0f, 1.0f / 255.0f, 0.999f, 1.0f, 7.0f};
    std::unique_ptr<RayPacket> packet(new RayPacket);
    std::unique_ptr<RayPacket> expectedRays(new RayPacket);
    struct Picture {
        RenderImage image;
        std::vector<std::uint8_t> bytes;
    };
    auto paint = [&](VectorPath path, Picture& picture) {
        ASSERT_TRUE(picture.image.Allocate(29, 21, 1 << 20));
        picture.image.Fill(-1.0f);
        picture.bytes.assign(static_cast<std::size_t>(OutputPitch(29)) * 21, 7);
        // (0, 0) and (2, 1) are whole tiles, (3, 2) is cut by both edges.
        for (const auto& [column, row] : {std::pair{0, 0}, {2, 1}, {3, 2}}) {
            for (int lane = 0; lane < kPacketLanes; ++lane) {
                packet->colorR[lane] = special[lane % 7];
                packet->colorG[lane] = static_cast<float>(lane) / 63.0f;
                packet->colorB[lane] = special[(lane / 7) % 7];
            }
            StoreTile(path, *packet, picture.image, column, row, picture.bytes.data(), OutputPitch(29));
        }
    };
    Picture expected;
    paint(VectorPath::Baseline, expected);
    StartPrimaryRays(VectorPath::Baseline, *expectedRays, frame, 2, 1);
    for (VectorPath path : WidePaths()) {
        Picture picture;
        paint(path, picture);
        for (int y = 0; y < 21; ++y)
            EXPECT_EQ(std::memcmp(picture.image.Row(y), expected.image.Row(y), 3 * 29 * sizeof(float)), 0)
                << PathName(path) << ": row " << y;
        EXPECT_EQ(picture.bytes, expected.bytes) << PathName(path);
        StartPrimaryRays(path, *packet, frame, 2, 1);
        EXPECT_EQ(std::memcmp(packet->dirX, expectedRays->dirX, 3 * sizeof(RayPacket::Plane)), 0) << PathName(path);
        for (int lane = 0; lane < kPacketLanes; ++lane) {
            EXPECT_EQ(packet->t[lane], std::numeric_limits<float>::max());
            EXPECT_EQ(packet->geometryId[lane], 0);
            EXPECT_EQ(packet->throughput[lane], 1.0f);
            EXPECT_EQ(packet->mediumIndex[lane], 1.0f);
            EXPECT_EQ(packet->colorR[lane] + packet->colorG[lane] + packet->colorB[lane] + packet->pathLength[lane], 0.0f);
        }
    }
}

// The widths Embree was handed rays in (a bit per width), seen from the filters.
std::atomic<unsigned> intersectWidths{0};
std::atomic<unsigned> occludedWidths{0};

void RecordIntersect(const RTCFilterFunctionNArguments* args) { intersectWidths |= 1u << args->N; }
void RecordOccluded(const RTCFilterFunctionNArguments* args) {
    occludedWidths |= 1u << args->N;
    OcclusionFilter(args);
}

// Every ray of a whole frame, the secondary and shadow rays with the primary ones,
// goes to Embree in the groups of the path the scene started on, the narrowed path
// included.
TEST(VectorPaths, EveryRayOfAFrameTakesThePathsWidth) {
    const PathScene scene;
    for (VectorPath path : test::MachinePaths()) {
        std::unique_ptr<RaytraceImpl> renderer = RendererOn(path, scene);
        for (unsigned id = 0; id < renderer->scene.meshes.size(); ++id) {
            RTCGeometry geometry = rtcGetGeometry(renderer->scene.embreeScene, id);
            ASSERT_NE(geometry, nullptr);
            rtcSetGeometryIntersectFilterFunction(geometry, RecordIntersect);
            rtcSetGeometryOccludedFilterFunction(geometry, RecordOccluded);
            rtcCommitGeometry(geometry);
        }
        intersectWidths = 0, occludedWidths = 0;
        ASSERT_TRUE(renderer->Resize(48, 32, 0));
        renderer->useLEM = 0;
        const float eye[3] = {0, 0, 0}, view[3] = {1, 0, 0.05f}, up[3] = {0, 0, 1}, pivot[3] = {0, 0, 0};
        ASSERT_TRUE(renderer->RequestRender(eye, view, up, 1.4f, pivot, RenderMode::Full, 0));
        ASSERT_TRUE(renderer->idleEvent.WaitFor(std::chrono::seconds(30)));
        const unsigned width = 1u << RayGroupWidth(path);
        EXPECT_EQ(intersectWidths.load(), width) << PathName(path);
        EXPECT_EQ(occludedWidths.load(), width) << PathName(path);
    }
}

// Whole frames through the render loop on the AVX-512 and the AVX2 path: Embree
// traverses differently on each, so a few pixels at edges may differ, by little.
TEST(VectorPaths, PicturesOfTheAvx512AndAvx2PathsAgree) {
    if (MachineVectorPath() != VectorPath::Avx512) GTEST_SKIP() << "this machine has no AVX-512 path";
    const PathScene scene;
    auto render = [&](VectorPath path, RenderMode mode) {
        std::unique_ptr<RaytraceImpl> renderer = RendererOn(path, scene);
        EXPECT_TRUE(renderer->Resize(120, 80, 0));
        renderer->useLEM = 0;
        const float eye[3] = {0, 0, 0}, view[3] = {1, 0, 0.05f}, up[3] = {0, 0, 1}, pivot[3] = {0, 0, 0};
        EXPECT_TRUE(renderer->RequestRender(eye, view, up, 1.4f, pivot, mode, 0));
        EXPECT_TRUE(renderer->idleEvent.WaitFor(std::chrono::seconds(30)));
        std::lock_guard lock(renderer->outputLock);
        return renderer->outputImage;
    };
    for (RenderMode mode : {RenderMode::Quick, RenderMode::Full}) {
        const std::vector<std::uint8_t> wide = render(VectorPath::Avx512, mode);
        const std::vector<std::uint8_t> narrow = render(VectorPath::Avx2, mode);
        ASSERT_EQ(wide.size(), narrow.size());
        ASSERT_FALSE(wide.empty());
        std::size_t far = 0;
        double total = 0.0;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            const int difference = std::abs(wide[i] - narrow[i]);
            total += difference;
            far += difference > 2;
        }
        EXPECT_LE(far, wide.size() / 200) << "mode " << static_cast<int>(mode) << ": bytes that differ by more than 2";
        EXPECT_LT(total / static_cast<double>(wide.size()), 0.25) << "mode " << static_cast<int>(mode);
    }
}

}  // namespace
}  // namespace vl
