/*
 * Tests the ray queries of a render scene: hits from one eye or from packet origins, occlusion
 * along rays, to points and toward the sun, and single collision rays. A test builds a RenderScene
 * from panes (AddPaneAtX) or appended faces, calls Rebuild and then CommitFrame, and only then
 * casts; most tests repeat this for every path from MachinePaths under a PathLimit. Lanes holds
 * one packet of 64 rays and their results as separate planes, with marker values so that a lane
 * the query never wrote still shows them. The wide paths are checked against the Baseline path,
 * with scenes and rays drawn from the same seeds.
 */
#include "renderer/RayQueries.h"
#include "renderer/RenderScene.h"
#include "SceneTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

using namespace vl;
using namespace vl::test;

namespace {

// One packet's worth of rays; PacketGroupsCoverEveryLaneOnce expects the group functions to reach
// exactly 64 distinct lanes.
constexpr int kLanes = 64;
// Used both as an unbounded far distance for OccludeAlong and as the t a missed collision ray is
// expected to report.
const float kInf = std::numeric_limits<float>::infinity();

// The planes of one packet's worth of rays and results.
struct Lanes {
    // Each field is one plane holding one value per lane, so a query receives a pointer to each
    // array rather than an array of ray structs.
    float ox[kLanes], oy[kLanes], oz[kLanes];
    float dx[kLanes], dy[kLanes], dz[kLanes];
    // Intersection outputs: distance t, hit point hx..hz, barycentric-style u and v, and later the
    // face normal fx..fz.
    float t[kLanes], hx[kLanes], hy[kLanes], hz[kLanes], u[kLanes], v[kLanes];
    // geometry is read as well as written: -1 on input marks a lane inactive for intersection
    // queries, and after a query -1 is a miss and 0 or more the mesh that was hit.
    int geometry[kLanes], primitive[kLanes];
    float fx[kLanes], fy[kLanes], fz[kLanes];
    // shadow is read as well as written: -1 on input leaves the lane unlit and untouched; after an
    // occlusion query, -1 means occluded and 0 means lit.
    int shadow[kLanes];
    // Light arriving along the ray; it starts at 1, 0.5 and 0.25 so each channel's result is its
    // start times the transmittance, e.g. two panes of 0.5 give 0.25, 0.125 and 0.0625.
    float lr[kLanes], lg[kLanes], lb[kLanes];

    // Every ray starts at the origin heading along +x, active and lit; every output starts at -7
    // so a test can tell a written value from one the query left alone.
    Lanes() {
        for (int i = 0; i < kLanes; ++i) {
            ox[i] = oy[i] = oz[i] = 0;
            dx[i] = 1, dy[i] = dz[i] = 0;
            t[i] = hx[i] = hy[i] = hz[i] = u[i] = v[i] = fx[i] = fy[i] = fz[i] = -7.0f;  // untouched marker
            geometry[i] = 0;
            primitive[i] = -7;
            shadow[i] = 0;
            lr[i] = 1, lg[i] = 0.5f, lb[i] = 0.25f;
        }
    }
    // Origins and Directions are const views; Hits and Shadows are not, since the queries write
    // into the planes they point to.
    LanePlanes Origins() const { return {ox, oy, oz}; }
    LanePlanes Directions() const { return {dx, dy, dz}; }
    LaneHits Hits() { return {t, hx, hy, hz, u, v, geometry, primitive, fx, fy, fz}; }
    LaneShadows Shadows() { return {shadow, lr, lg, lb}; }
};

// Rays from random origins within 10 of the centre in random directions; the
// lanes i with i % every == at are inactive (neither cast nor lit).
Lanes RandomRays(std::mt19937& random, int every, int at) {
    // The three direction components are divided by their length, so each direction has unit
    // length while origins fill a cube of side 20.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Lanes lanes;
    for (int i = 0; i < kLanes; ++i) {
        lanes.ox[i] = 10 * unit(random), lanes.oy[i] = 10 * unit(random), lanes.oz[i] = 10 * unit(random);
        float d[3] = {unit(random), unit(random), unit(random)};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        lanes.dx[i] = d[0] / length, lanes.dy[i] = d[1] / length, lanes.dz[i] = d[2] / length;
        // Both markers are set, so the same lanes are skipped by intersection and occlusion
        // queries; with every 7 at 3 these are lanes 3, 10, 17 ... 59, nine of 64.
        if (i % every == at) lanes.geometry[i] = -1, lanes.shadow[i] = -1;
    }
    return lanes;
}

// Occlusion of each lane along its own ray from its own origin, up to the distance far.
void OccludeAlong(const RenderScene& scene, Lanes& lanes, float far) {
    OccludedAlong(scene, lanes.Origins(), lanes.Directions(), far, lanes.Shadows());
}

// Panes of opacity `opacity` at x = 1 .. count, each a mesh of two triangles.
void BuildPanes(RenderScene& scene, int count, float opacity, bool oneMesh = false) {
    // All panes share one material; each triangle's fourth word is built by Word from that
    // material index given twice.
    const int material = AddPlainMaterial(scene, opacity);
    if (oneMesh) {
        // With oneMesh all panes become faces of a single static mesh, four corners each, split
        // into triangles 0-1-2 and 0-2-3 that share the diagonal from (x,-1,-1) to (x,1,1);
        // otherwise each pane is its own mesh from AddPaneAtX.
        scene.StartStaticMesh();
        for (int i = 1; i <= count; ++i) {
            const float x = static_cast<float>(i);
            const std::vector<float> v = Flatten({{x, -1, -1}, {x, 1, -1}, {x, 1, 1}, {x, -1, 1}});
            const std::int32_t tris[] = {0, 1, 2, Word(material, material), 0, 2, 3, Word(material, material)};
            // The arguments give four vertices and two triangles per pane, appended to the mesh
            // opened above until EndStaticMesh.
            scene.AppendFaces(4, v.data(), 2, tris);
        }
        scene.EndStaticMesh();
    } else {
        for (int i = 1; i <= count; ++i) AddPaneAtX(scene, static_cast<float>(i), 1, Word(material, material));
    }
    // Rebuild must precede any cast; CommitFrame then takes the view along +x, as the other tests
    // do after building their geometry.
    scene.Rebuild();
    const float view[3] = {1, 0, 0};
    scene.CommitFrame(view, 0.001f);
}

}  // namespace

// Eight groups of 8 (2 x 4) or four of 16 (4 x 4) cover a tile's 64 lanes.
TEST(RayQueries, PacketGroupsCoverEveryLaneOnce) {
    // One packet width: its group count, lanes per group, the function mapping group and index to
    // a lane, and where group 2 is expected to start.
    struct Width {
        int groups, lanes;
        int (*lane)(int group, int k);
        int thirdGroupStart;
    };
    // The expected lanes fit a tile eight lanes wide numbered row by row: for 2 x 4 groups, group
    // 0 index 4 is row 1 column 0, lane 8, group 1 starts at column 4, lane 4, and group 2 at row
    // 2, lane 16; 4 x 4 groups put group 2 at row 4, lane 32.
    for (const Width& width : {Width{8, 8, PacketGroupLane, 16}, Width{4, 16, PacketGroupLane16, 32}}) {
        std::set<int> lanes;
        for (int g = 0; g < width.groups; ++g)
            for (int k = 0; k < width.lanes; ++k) lanes.insert(width.lane(g, k));
        // Both widths insert exactly 64 lanes, so a set of 64 proves none repeats and none is
        // missed.
        EXPECT_EQ(lanes.size(), 64u);
        EXPECT_EQ(width.lane(0, 4), 8);
        EXPECT_EQ(width.lane(1, 0), 4);
        EXPECT_EQ(width.lane(2, 0), width.thirdGroupStart);
        EXPECT_EQ(width.lane(width.groups - 1, width.lanes - 1), 63);
    }
}

TEST(RayQueries, TranslucentPanesMultiplyTheirTransmittance) {
    struct Case {
        int panes;
        float opacity;
        bool oneMesh;
        bool occluded;
        float transmittance;
    };
    // Each case expects transmittance (1 - opacity) to the power of the pane count: six panes of
    // 0.5 give 0.015625, two of 0.3 give 0.49. Seven of 0.5 would leave 0.0078125 yet are expected
    // fully occluded, like the opaque and NaN panes; the alpha-texture test below also counts
    // under 0.01 as occluded.
    const Case cases[] = {
        {0, 0.5f, false, false, 1.0f},    {1, 0.5f, false, false, 0.5f},
        {2, 0.5f, false, false, 0.25f},   {6, 0.5f, false, false, 0.015625f},
        {7, 0.5f, false, true, 0.0f},     {1, 1.0f, false, true, 0.0f},
        {2, 0.3f, false, false, 0.49f},   {2, 0.5f, true, false, 0.25f},
        {6, 0.5f, true, false, 0.015625f}, {7, 0.5f, true, true, 0.0f},
        {1, std::numeric_limits<float>::quiet_NaN(), false, true, 0.0f},
    };
    for (const Case& c : cases) {
        for (const VectorPath path : MachinePaths()) {
            const PathLimit limit(path);
            RenderScene scene;
            BuildPanes(scene, c.panes, c.opacity, c.oneMesh);
            Lanes lanes;
            // Lane 0 crosses every pane on the diagonal that its two triangles share.
            for (int i = 1; i < kLanes; ++i) lanes.oy[i] = 0.01f * i - 0.3f, lanes.oz[i] = 0.013f * i - 0.4f;
            lanes.shadow[5] = -1;  // not lit: left alone
            // Far 100 reaches well past the last pane at x = 7.
            OccludeAlong(scene, lanes, 100.0f);
            const std::string what = std::to_string(c.panes) + " panes of " + std::to_string(c.opacity) +
                                     (c.oneMesh ? " in one mesh" : "") + " on the " + PathName(path) + " path";
            for (int i = 0; i < kLanes; ++i) {
                if (i == 5) {
                    EXPECT_EQ(lanes.shadow[i], -1) << what;
                    EXPECT_EQ(lanes.lr[i], 1.0f) << what;
                    continue;
                }
                // An occluded lane only has its shadow set to -1, so its light is not checked; a
                // lit one keeps shadow 0 and each channel is scaled.
                EXPECT_EQ(lanes.shadow[i], c.occluded ? -1 : 0) << what << " lane " << i;
                if (c.occluded) continue;
                EXPECT_NEAR(lanes.lr[i], c.transmittance, 1e-6f) << what << " lane " << i;
                EXPECT_NEAR(lanes.lg[i], 0.5f * c.transmittance, 1e-6f) << what << " lane " << i;
                EXPECT_NEAR(lanes.lb[i], 0.25f * c.transmittance, 1e-6f) << what << " lane " << i;
            }
        }
    }
}

// The renderer's meshes and the light solver ask the same question of a material.
TEST(RayQueries, LightPassesBelowFullOpacityOrThroughTextureAlpha) {
    // NaN opacity fails every comparison, so it shows whether the check treats an unordered value
    // as opaque.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float opacity;
        bool hasTexture, hasAlpha, passes;
    };
    // A plain material passes light only with opacity below 1; a texture with alpha passes
    // whatever the opacity, NaN included; hasAlpha without hasTexture, or a texture without alpha
    // at opacity 1, does not.
    const Case cases[] = {
        {0.5f, false, false, true},  {0.0f, false, false, true}, {1.0f, false, false, false},
        {1.5f, false, false, false}, {nan, false, false, false}, {1.0f, true, true, true},
        {1.0f, true, false, false},  {1.0f, false, true, false}, {nan, true, true, true},
    };
    for (const Case& c : cases) {
        RenderMaterial material;
        material.opacity = c.opacity;
        material.hasTexture = c.hasTexture;
        material.texture.hasAlpha = c.hasAlpha;
        EXPECT_EQ(LetsLightThrough(material), c.passes)
            << "opacity " << c.opacity << ", texture " << c.hasTexture << ", alpha " << c.hasAlpha;
    }
}

TEST(RayQueries, OcclusionStopsAtTheFarDistanceAndShortOfThePoint) {
    for (const VectorPath path : MachinePaths()) {
        const PathLimit limit(path);
        RenderScene scene;
        BuildPanes(scene, 5, 1.0f);  // opaque walls at x = 1 .. 5
        Lanes lanes;
        // With far 0.9, lane 0 at x 0 stops short of the wall at 1 and is lit, lane 1 at 1.5 meets
        // the wall at 2 after 0.5 and is dark, and lane 2 at 5.5 has no wall ahead.
        lanes.ox[1] = 1.5f;  // past the first wall
        lanes.ox[2] = 5.5f;  // past them all
        OccludeAlong(scene, lanes, 0.9f);
        EXPECT_EQ(lanes.shadow[0], 0) << PathName(path);
        EXPECT_EQ(lanes.shadow[1], -1) << PathName(path);
        EXPECT_EQ(lanes.shadow[2], 0) << PathName(path);

        // Vectors are not normalised: the segment ends at 0.99999 of each.
        Lanes toPoints;
        // Lane 0 ends at 0.5 + 0.5 * 0.99999 = 0.999995, short of the wall at x 1; lane 1's vector
        // is scaled so its end lands at 1.00002, just past it.
        const float point[3] = {0.5f, 0, 0};
        toPoints.dx[0] = 0.5f;                 // ends at the first wall's plane, short of it
        toPoints.dx[1] = 0.50002f / 0.99999f;  // just reaches past it
        toPoints.dx[2] = -3.0f;                // away from the walls
        OccludedToPoints(scene, point, toPoints.Directions(), toPoints.Shadows());
        EXPECT_EQ(toPoints.shadow[0], 0) << PathName(path);
        EXPECT_EQ(toPoints.shadow[1], -1) << PathName(path);
        EXPECT_EQ(toPoints.shadow[2], 0) << PathName(path);
    }
}

TEST(RayQueries, AlphaTexturedPanesPassLightByTexelAlpha) {
    TempFolder folder;
    struct Case {
        std::uint8_t alpha;
        float opacity;
        float transmittance;
    };
    // The cases fit transmittance = 1 - opacity * alpha / 255: alpha 0 passes everything, 255 at
    // opacity 0.3 gives 0.7, and 128 at opacity 1 gives 127/255.
    const Case cases[] = {{0, 1.0f, 1.0f}, {0, 0.3f, 1.0f}, {255, 0.3f, 0.7f}, {255, 1.0f, 0.0f}, {128, 1.0f, 127 / 255.0f}};
    for (const Case& c : cases) {
        const std::string file = folder.File("leaf" + std::to_string(c.alpha) + ".png");
        std::vector<std::uint8_t> texels;
        // An 8 x 8 green RGBA texture whose texels all carry the case's alpha.
        for (int i = 0; i < 64; ++i) texels.insert(texels.end(), {20, 200, 20, c.alpha});
        texels[3] = 254;  // one corner texel keeps the file's alpha channel even when the rest is opaque
        WriteRgbaPng(file, 8, 8, texels);
        for (const VectorPath path : MachinePaths()) {
            const PathLimit limit(path);
            RenderScene scene;
            const int leaf = AddTexturedMaterial(scene, file, c.opacity);
            // Without the alpha channel the material would block light by opacity alone, and the
            // cases would test nothing.
            ASSERT_EQ(scene.materials[leaf].texture.hasAlpha, 1);
            AddPaneAtX(scene, 3, 1, Word(leaf, leaf));
            scene.Rebuild();
            const float view[3] = {1, 0, 0};
            scene.CommitFrame(view, 0.001f);
            Lanes lanes;
            OccludeAlong(scene, lanes, 10.0f);
            // Under 0.01 the query is expected to report the lane fully occluded rather than scale
            // its light.
            const bool occluded = c.transmittance < 0.01f;
            EXPECT_EQ(lanes.shadow[9], occluded ? -1 : 0) << int(c.alpha) << " " << c.opacity << " " << PathName(path);
            if (!occluded) {
                EXPECT_NEAR(lanes.lr[9], c.transmittance, 1e-5f)
                    << int(c.alpha) << " " << c.opacity << " " << PathName(path);
            }
        }
    }
}

// The wide paths cast what the baseline casts one ray at a time.
TEST(RayQueries, SingleRaysAndEveryWidePathAgreeOnRandomRays) {
    // Twenty rounds of the three queries on a random scene, on one path: the
    // scene and the rays come from the same seed on every path.
    auto cast = [](VectorPath path) {
        // The seed is fixed inside the lambda, so each path builds the same six meshes of 60
        // triangles and draws the same rays, as long as the order of draws stays the same on every
        // path.
        const PathLimit limit(path);
        RenderScene scene;
        const int solid = AddPlainMaterial(scene, 1.0f);
        const int glass = AddPlainMaterial(scene, 0.4f);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int m = 0; m < 6; ++m) {
            scene.StartStaticMesh();
            std::vector<float> v;
            std::vector<std::int32_t> tris;
            // Triangles are centred within 8 of the origin with corners within 2 of the centre;
            // every third one (t % 3 == 0) is solid, the rest glass of opacity 0.4.
            for (int t = 0; t < 60; ++t) {
                const float cx = 8 * unit(random), cy = 8 * unit(random), cz = 8 * unit(random);
                for (int k = 0; k < 3; ++k)
                    v.insert(v.end(), {cx + 2 * unit(random), cy + 2 * unit(random), cz + 2 * unit(random), 0, 0, 1,
                                       unit(random), unit(random), 0, 0});
                tris.insert(tris.end(), {3 * t, 3 * t + 1, 3 * t + 2, Word(t % 3 ? glass : solid, solid)});
            }
            // 60 triangles of three vertices each: 180 vertices, ten floats apiece.
            scene.AppendFaces(180, v.data(), 60, tris.data());
        }
        scene.Rebuild();
        const float view[3] = {0, 1, 0};
        scene.CommitFrame(view, 0.001f);
        std::vector<Lanes> results;
        for (int round = 0; round < 20; ++round) {
            const float eye[3] = {12 * unit(random), 12 * unit(random), 12 * unit(random)};
            // Every seventh lane from lane 3 is inactive, matching the i % 7 == 3 checks below.
            const Lanes one = RandomRays(random, 7, 3);
            // Each round casts the three queries on copies of the same rays and stores them in
            // order, so result r answers query r % 3.
            for (int query = 0; query < 3; ++query) {
                Lanes lanes = one;
                if (query == 0)
                    IntersectFromEye(scene, eye, lanes.Directions(), -0.1f, lanes.Hits());
                else if (query == 1)
                    IntersectPacket(scene, lanes.Origins(), lanes.Directions(), 0.0f, lanes.Hits());
                else
                    OccludedAlong(scene, lanes.Origins(), lanes.Directions(), 15.0f, lanes.Shadows());
                results.push_back(lanes);
            }
        }
        return results;
    };
    const std::vector<Lanes> single = cast(VectorPath::Baseline);

    // Counts on the baseline alone, to show the random scene yields enough hits, lit lanes and
    // shadowed lanes for the comparison to mean something.
    int hits = 0, lit = 0, dark = 0;
    for (std::size_t r = 0; r < single.size(); ++r) {
        const int query = static_cast<int>(r % 3);
        for (int i = 0; i < kLanes; ++i) {
            if (i % 7 == 3) {  // inactive
                EXPECT_EQ(single[r].geometry[i], -1);
                EXPECT_EQ(single[r].t[i], -7.0f);
                EXPECT_EQ(single[r].lr[i], 1.0f);
                continue;
            }
            if (query < 2 && single[r].geometry[i] >= 0) ++hits;
            if (query < 2 && single[r].geometry[i] < 0) {
                EXPECT_EQ(single[r].t[i], -7.0f);  // t is written for hits only
            }
            if (query == 2) (single[r].shadow[i] == 0 ? lit : dark)++;
        }
    }
    // The random scene has hits, lit lanes and shadowed ones, so the comparison means something.
    EXPECT_GT(hits, 200);
    EXPECT_GT(lit, 100);
    EXPECT_GT(dark, 100);

    // Each other path must reproduce the baseline lane by lane, exactly for ids and shadows and
    // within small tolerances for distances, coordinates and light.
    for (const VectorPath path : MachinePaths()) {
        if (path == VectorPath::Baseline) continue;
        const std::vector<Lanes> wide = cast(path);
        ASSERT_EQ(wide.size(), single.size());
        for (std::size_t r = 0; r < single.size(); ++r) {
            const int query = static_cast<int>(r % 3);
            const Lanes& one = single[r];
            const Lanes& w = wide[r];
            for (int i = 0; i < kLanes; ++i) {
                const std::string what = std::string(PathName(path)) + " query " + std::to_string(query) + " lane " +
                                         std::to_string(i);
                EXPECT_EQ(one.geometry[i], w.geometry[i]) << what;
                EXPECT_EQ(one.shadow[i], w.shadow[i]) << what;
                EXPECT_NEAR(one.lr[i], w.lr[i], 1e-6f) << what;
                if (query < 2 && one.geometry[i] >= 0) {
                    EXPECT_EQ(one.primitive[i], w.primitive[i]) << what;
                    EXPECT_NEAR(one.t[i], w.t[i], 1e-4f) << what;
                    EXPECT_NEAR(one.u[i], w.u[i], 1e-4f) << what;
                    EXPECT_NEAR(one.hx[i], w.hx[i], 1e-3f) << what;
                    EXPECT_NEAR(one.hz[i], w.hz[i], 1e-3f) << what;
                    // Embree's kernels of each instruction set round the face normal their own way.
                    EXPECT_NEAR(one.fx[i], w.fx[i], 1e-4f) << what;
                    EXPECT_NEAR(one.fy[i], w.fy[i], 1e-4f) << what;
                    EXPECT_NEAR(one.fz[i], w.fz[i], 1e-4f) << what;
                } else if (query < 2) {
                    // A wide path must also leave t untouched on a miss, as the baseline does.
                    EXPECT_EQ(w.t[i], -7.0f) << what;
                }
            }
        }
    }
}

// Hit points, and the face normal by the winding: the pane's corners run
// counter-clockwise seen from +x, whatever the ray meets.
TEST(RayQueries, HitPointsLieOffsetAlongTheRayAndFaceTheWindingsWay) {
    for (const VectorPath path : MachinePaths()) {
        const PathLimit limit(path);
        RenderScene scene;
        BuildPanes(scene, 1, 1.0f);
        // The eye stands at x -2 looking along +x or at x 4 looking along -x; either way the pane
        // at x 1 lies 3 away, so t is 3 and the offset of -0.1 puts the hit at 0.9 or 1.1.
        for (const float side : {-2.0f, 4.0f}) {
            Lanes lanes;
            for (int i = 0; i < kLanes; ++i) lanes.dx[i] = side < 0 ? 1.0f : -1.0f;
            const float eye[3] = {side, 0.25f, 0.5f};
            IntersectFromEye(scene, eye, lanes.Directions(), -0.1f, lanes.Hits());
            for (int i = 0; i < kLanes; ++i) {
                EXPECT_EQ(lanes.geometry[i], 0) << PathName(path);
                EXPECT_NEAR(lanes.t[i], 3.0f, 1e-5f) << PathName(path);
                EXPECT_NEAR(lanes.hx[i], side < 0 ? 0.9f : 1.1f, 1e-5f) << PathName(path);
                EXPECT_NEAR(lanes.hy[i], 0.25f, 1e-6f) << PathName(path);
                // fx is positive from both sides: the normal follows the corners' winding, not the
                // side the ray came from.
                EXPECT_GT(lanes.fx[i], 0.0f) << side << " " << PathName(path);
                EXPECT_EQ(lanes.fy[i], 0.0f) << side << " " << PathName(path);
                EXPECT_EQ(lanes.fz[i], 0.0f) << side << " " << PathName(path);
            }
        }
    }
}

TEST(RayQueries, CollisionRayHitMissAndBadInput) {
    for (const VectorPath path : MachinePaths()) {
        SCOPED_TRACE(PathName(path));
        const PathLimit limit(path);
        RenderScene scene;
        BuildPanes(scene, 1, 1.0f);
        // From x 0 toward +x the pane at x 1 is met at t 1; the offset of -0.5 moves the reported
        // point back to x 0.5.
        const float origin[3] = {0, 0.5f, 0.25f};
        const float toward[3] = {1, 0, 0};
        float t = 0, point[3] = {0, 0, 0}, uv[2] = {-1, -1};
        int geometry = -5, primitive = -5;
        CastCollisionRay(scene, origin, toward, t, point, -0.5f, uv, geometry, primitive);
        EXPECT_EQ(geometry, 0);
        EXPECT_GE(primitive, 0);
        EXPECT_NEAR(t, 1.0f, 1e-6f);
        EXPECT_NEAR(point[0], 0.5f, 1e-6f);
        EXPECT_GE(uv[0], 0.0f);

        const float away[3] = {-1, 0, 0};
        // A miss sets geometry to -1 and t to infinity.
        CastCollisionRay(scene, origin, away, t, point, 0, uv, geometry, primitive);
        EXPECT_EQ(geometry, -1);
        EXPECT_EQ(t, kInf);

        const float nan[3] = {std::nanf(""), 0, 0};
        // geometry is preset to 3 so the checks show that a NaN origin or direction writes -1
        // rather than leaving it alone.
        geometry = 3;
        CastCollisionRay(scene, nan, toward, t, point, 0, uv, geometry, primitive);
        EXPECT_EQ(geometry, -1);
        CastCollisionRay(scene, origin, nan, t, point, 0, uv, geometry, primitive);
        EXPECT_EQ(geometry, -1);
    }
}

TEST(RayQueries, SceneWithoutEmbreeGeometryMissesAndLightsEverything) {
    for (const VectorPath path : MachinePaths()) {
        const PathLimit limit(path);
        // With no Rebuild every active lane misses and is lit with its light unchanged, while lane
        // 3, marked -1 on input, stays unlit.
        RenderScene scene;  // never rebuilt: no Embree scene at all
        Lanes lanes;
        lanes.shadow[3] = -1;
        OccludeAlong(scene, lanes, 10);
        const float eye[3] = {0, 0, 0};
        IntersectFromEye(scene, eye, lanes.Directions(), 0, lanes.Hits());
        for (int i = 0; i < kLanes; ++i) {
            EXPECT_EQ(lanes.geometry[i], -1) << PathName(path);
            EXPECT_EQ(lanes.shadow[i], i == 3 ? -1 : 0) << PathName(path);
            EXPECT_EQ(lanes.lr[i], 1.0f) << PathName(path);
        }
    }
}

// Each wide path casts its groups (8 or 16 rays at once) as the baseline casts
// single rays, through translucent panes and into a random scene.
TEST(RayQueries, EveryPacketWidthCastsLikeSingleRays) {
    struct Cast {
        // Per round, the lanes after the eye query and a copy of them after the occlusion query.
        std::vector<Lanes> hits, shadows;
    };
    auto cast = [](VectorPath path) {
        const PathLimit limit(path);
        RenderScene panes;
        // Every lane crosses all three panes of 0.5, so each lit lane's red light is expected at
        // 0.5^3 = 0.125.
        BuildPanes(panes, 3, 0.5f);  // translucent panes at x = 1, 2, 3; every ray crosses all three
        RenderScene boxes;
        // A fresh scene already takes its packet width from the path the PathLimit sets.
        EXPECT_EQ(boxes.PacketWidth(), RayGroupWidth(path));
        const int solid = AddPlainMaterial(boxes, 1.0f);
        const int glass = AddPlainMaterial(boxes, 0.4f);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        boxes.StartStaticMesh();
        std::vector<float> v;
        std::vector<std::int32_t> tris;
        // 200 random triangles, 600 vertices, one solid in three and the rest glass.
        for (int t = 0; t < 200; ++t) {
            const float cx = 8 * unit(random), cy = 8 * unit(random), cz = 8 * unit(random);
            for (int k = 0; k < 3; ++k)
                v.insert(v.end(),
                         {cx + 2 * unit(random), cy + 2 * unit(random), cz + 2 * unit(random), 0, 0, 1, 0, 0, 0, 0});
            tris.insert(tris.end(), {3 * t, 3 * t + 1, 3 * t + 2, Word(t % 3 ? glass : solid, solid)});
        }
        boxes.AppendFaces(600, v.data(), 200, tris.data());
        boxes.Rebuild();
        const float view[3] = {0, 1, 0};
        boxes.CommitFrame(view, 0.001f);

        Lanes through;
        for (int i = 0; i < kLanes; ++i) through.oy[i] = 0.01f * i - 0.3f, through.oz[i] = 0.013f * i - 0.4f;
        through.shadow[21] = -1;
        OccludedAlong(panes, through.Origins(), through.Directions(), 100.0f, through.Shadows());
        for (int i = 0; i < kLanes; ++i) {
            EXPECT_EQ(through.shadow[i], i == 21 ? -1 : 0) << PathName(path) << " lane " << i;
            EXPECT_NEAR(through.lr[i], i == 21 ? 1.0f : 0.125f, 1e-6f) << PathName(path) << " lane " << i;
        }

        Cast result;
        for (int round = 0; round < 10; ++round) {
            const float eye[3] = {12 * unit(random), 12 * unit(random), 12 * unit(random)};
            // Lanes 2, 7, 12 ... are inactive; the dark count below skips them, since they keep
            // shadow -1 without being cast.
            Lanes lanes = RandomRays(random, 5, 2);
            Lanes shadows = lanes;
            IntersectFromEye(boxes, eye, lanes.Directions(), -0.1f, lanes.Hits());
            OccludedAlong(boxes, shadows.Origins(), shadows.Directions(), 15.0f, shadows.Shadows());
            result.hits.push_back(lanes);
            result.shadows.push_back(shadows);
        }
        return result;
    };
    const Cast single = cast(VectorPath::Baseline);
    int hits = 0, dark = 0;
    for (std::size_t r = 0; r < single.hits.size(); ++r) {
        for (int i = 0; i < kLanes; ++i) {
            hits += single.hits[r].geometry[i] >= 0;
            dark += single.shadows[r].shadow[i] < 0 && i % 5 != 2;
        }
    }
    EXPECT_GT(hits, 50);
    EXPECT_GT(dark, 50);
    for (const VectorPath path : MachinePaths()) {
        if (path == VectorPath::Baseline) continue;
        const Cast wide = cast(path);
        ASSERT_EQ(wide.hits.size(), single.hits.size());
        for (std::size_t r = 0; r < single.hits.size(); ++r) {
            const Lanes &one = single.hits[r], &w = wide.hits[r];
            const Lanes &oneShadow = single.shadows[r], &wShadow = wide.shadows[r];
            for (int i = 0; i < kLanes; ++i) {
                EXPECT_EQ(one.geometry[i], w.geometry[i]) << PathName(path) << " lane " << i;
                EXPECT_EQ(one.primitive[i], w.primitive[i]) << PathName(path) << " lane " << i;
                EXPECT_NEAR(one.t[i], w.t[i], 1e-4f) << PathName(path) << " lane " << i;
                EXPECT_EQ(oneShadow.shadow[i], wShadow.shadow[i]) << PathName(path) << " lane " << i;
                EXPECT_NEAR(oneShadow.lr[i], wShadow.lr[i], 1e-6f) << PathName(path) << " lane " << i;
            }
        }
    }
}

// A cut-out seen from the south and lit from the west stands edge-on to the sun as
// it faces the camera, and would cast a shadow as thin as a line. The sun's shadow
// rays meet its copy turned to the sun; every other ray (the view's, ambient
// occlusion's, the walk's collisions) the billboard turned to the camera alone.
TEST(RayQueries, TheSunsShadowRaysMeetBillboardsTurnedToTheSun) {
    for (const VectorPath path : MachinePaths()) {
        SCOPED_TRACE(PathName(path));
        const PathLimit limit(path);
        RenderScene scene;
        const float white[3] = {1, 1, 1};
        const float fromTheWest[3] = {1, 0, 0};
        // Record 0 of scene.lights is the light moved later in this test.
        scene.AppendDirectionalLight(white, fromTheWest);  // record 0: the sun
        // The pane at x 0 with the trailing true is the cut-out the comment above describes; its
        // plain material is not translucent.
        AddPaneAtX(scene, 0, 1, Word(AddPlainMaterial(scene), 0), true);
        scene.Rebuild();
        const float north[3] = {0, 1, 0};
        scene.CommitFrame(north, 0.001f);

        // A point of the lawn east of the tree, a little off the line its edge would cast.
        Lanes lanes;
        // The lane at (3, 0.5, 0) points west, toward the sun.
        for (int i = 0; i < kLanes; ++i) lanes.ox[i] = 3, lanes.oy[i] = 0.5f, lanes.dx[i] = -1;
        Lanes view = lanes;
        OccludedTowardSun(scene, lanes.Origins(), lanes.Directions(), nullptr, lanes.Shadows());
        EXPECT_EQ(lanes.shadow[0], -1) << "in the tree's shadow";
        OccludeAlong(scene, view, kInf);
        EXPECT_EQ(view.shadow[0], 0) << "the view's rays pass the copy turned to the sun";

        // A point of the tree itself, east of its copy: the copy shadows no ray that
        // leaves its own billboard (mesh 0), and every other.
        for (const int origin : {0, 1, kNoHit}) {
            lanes = Lanes();
            int origins[kLanes];
            for (int i = 0; i < kLanes; ++i)
                lanes.ox[i] = 0.5f, lanes.oy[i] = -0.1f, lanes.dx[i] = -1, origins[i] = origin;
            OccludedTowardSun(scene, lanes.Origins(), lanes.Directions(), origins, lanes.Shadows());
            EXPECT_EQ(lanes.shadow[0], origin == 0 ? 0 : -1) << "leaving mesh " << origin;
            EXPECT_EQ(lanes.shadow[kLanes - 1], origin == 0 ? 0 : -1) << "leaving mesh " << origin;
        }

        // The view meets the billboard turned to it, under its own mesh's id; the walk
        // never bumps into the copy.
        float t = 0, point[3], uv[2];
        int geometry = -5, primitive = -5;
        const float south[3] = {0.5f, -10, 0}, west[3] = {-10, 0.5f, 0};
        const float east[3] = {1, 0, 0};
        // From the south the ray stops at t 10, on y 0, at the billboard turned to the camera;
        // from the west along y 0.5 nothing stops it, so collisions never see the sun's copy.
        CastCollisionRay(scene, south, north, t, point, 0, uv, geometry, primitive);
        EXPECT_EQ(geometry, 0);
        EXPECT_NEAR(t, 10.0f, 1e-4f);
        CastCollisionRay(scene, west, east, t, point, 0, uv, geometry, primitive);
        EXPECT_EQ(geometry, -1);

        // The sun from the south turns the copy to face south; the sun at the zenith
        // leaves it as it was turned.
        for (const Float3& travel : {Float3{0, 1, 0}, Float3{0, 0, -1}}) {
            // CommitFrame must run again after the light moves, or the copy stays turned for the
            // old direction.
            scene.lights[0].direction = travel;
            scene.CommitFrame(north, 0.001f);
            lanes = Lanes();
            // From (0.5, 3, 0) each lane heads south toward a sun in the south, and the copy is
            // expected to stand in its way for both directions.
            for (int i = 0; i < kLanes; ++i) lanes.ox[i] = 0.5f, lanes.oy[i] = 3, lanes.dx[i] = 0, lanes.dy[i] = -1;
            OccludedTowardSun(scene, lanes.Origins(), lanes.Directions(), nullptr, lanes.Shadows());
            EXPECT_EQ(lanes.shadow[0], -1) << "north of the tree, lit along " << travel[1] << ", " << travel[2];
        }
    }
}
