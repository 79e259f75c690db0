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

constexpr int kLanes = 64;
const float kInf = std::numeric_limits<float>::infinity();

// The planes of one packet's worth of rays and results.
struct Lanes {
    float ox[kLanes], oy[kLanes], oz[kLanes];
    float dx[kLanes], dy[kLanes], dz[kLanes];
    float t[kLanes], hx[kLanes], hy[kLanes], hz[kLanes], u[kLanes], v[kLanes];
    int geometry[kLanes], primitive[kLanes];
    float fx[kLanes], fy[kLanes], fz[kLanes];
    int shadow[kLanes];
    float lr[kLanes], lg[kLanes], lb[kLanes];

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
    LanePlanes Origins() const { return {ox, oy, oz}; }
    LanePlanes Directions() const { return {dx, dy, dz}; }
    LaneHits Hits() { return {t, hx, hy, hz, u, v, geometry, primitive, fx, fy, fz}; }
    LaneShadows Shadows() { return {shadow, lr, lg, lb}; }
};

// Rays from random origins within 10 of the centre in random directions; the
// lanes i with i % every == at are inactive (neither cast nor lit).
Lanes RandomRays(std::mt19937& random, int every, int at) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Lanes lanes;
    for (int i = 0; i < kLanes; ++i) {
        lanes.ox[i] = 10 * unit(random), lanes.oy[i] = 10 * unit(random), lanes.oz[i] = 10 * unit(random);
        float d[3] = {unit(random), unit(random), unit(random)};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        lanes.dx[i] = d[0] / length, lanes.dy[i] = d[1] / length, lanes.dz[i] = d[2] / length;
        if (i % every == at) lanes.geometry[i] = -1, lanes.shadow[i] = -1;
    }
    return lanes;
}

enum class Width { One, Eight };
const Width kWidths[] = {Width::One, Width::Eight};

void OccludeAlong(const RenderScene& scene, Lanes& lanes, float far, Width width) {
    if (width == Width::Eight)
        OccludedAlong8(scene, lanes.Origins(), lanes.Directions(), far, lanes.Shadows());
    else
        OccludedAlong(scene, lanes.Origins(), lanes.Directions(), far, lanes.Shadows());
}

// Panes of opacity `opacity` at x = 1 .. count, each a mesh of two triangles.
void BuildPanes(RenderScene& scene, int count, float opacity, bool oneMesh = false) {
    const int material = AddPlainMaterial(scene, opacity);
    if (oneMesh) {
        scene.StartStaticMesh();
        for (int i = 1; i <= count; ++i) {
            const float x = static_cast<float>(i);
            const std::vector<float> v = Flatten({{x, -1, -1}, {x, 1, -1}, {x, 1, 1}, {x, -1, 1}});
            const std::int32_t tris[] = {0, 1, 2, Word(material, material), 0, 2, 3, Word(material, material)};
            scene.AppendFaces(4, v.data(), 2, tris);
        }
        scene.EndStaticMesh();
    } else {
        for (int i = 1; i <= count; ++i) AddPaneAtX(scene, static_cast<float>(i), 1, Word(material, material));
    }
    scene.Rebuild();
    const float view[3] = {1, 0, 0};
    scene.CommitFrame(view, 0.001f);
}

}  // namespace

// Eight groups of 8 (2 x 4) or four of 16 (4 x 4) cover a tile's 64 lanes.
TEST(RayQueries, PacketGroupsCoverEveryLaneOnce) {
    struct Width {
        int groups, lanes;
        int (*lane)(int group, int k);
        int thirdGroupStart;
    };
    for (const Width& width : {Width{8, 8, PacketGroupLane, 16}, Width{4, 16, PacketGroupLane16, 32}}) {
        std::set<int> lanes;
        for (int g = 0; g < width.groups; ++g)
            for (int k = 0; k < width.lanes; ++k) lanes.insert(width.lane(g, k));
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
    const Case cases[] = {
        {0, 0.5f, false, false, 1.0f},    {1, 0.5f, false, false, 0.5f},
        {2, 0.5f, false, false, 0.25f},   {6, 0.5f, false, false, 0.015625f},
        {7, 0.5f, false, true, 0.0f},     {1, 1.0f, false, true, 0.0f},
        {2, 0.3f, false, false, 0.49f},   {2, 0.5f, true, false, 0.25f},
        {6, 0.5f, true, false, 0.015625f}, {7, 0.5f, true, true, 0.0f},
        {1, std::numeric_limits<float>::quiet_NaN(), false, true, 0.0f},
    };
    for (const Case& c : cases) {
        for (const Width width : kWidths) {
            RenderScene scene;
            BuildPanes(scene, c.panes, c.opacity, c.oneMesh);
            Lanes lanes;
            // Lane 0 crosses every pane on the diagonal that its two triangles share.
            for (int i = 1; i < kLanes; ++i) lanes.oy[i] = 0.01f * i - 0.3f, lanes.oz[i] = 0.013f * i - 0.4f;
            lanes.shadow[5] = -1;  // not lit: left alone
            OccludeAlong(scene, lanes, 100.0f, width);
            const std::string what = std::to_string(c.panes) + " panes of " + std::to_string(c.opacity) +
                                     (c.oneMesh ? " in one mesh" : "") + (width == Width::Eight ? ", 8-wide" : "");
            for (int i = 0; i < kLanes; ++i) {
                if (i == 5) {
                    EXPECT_EQ(lanes.shadow[i], -1) << what;
                    EXPECT_EQ(lanes.lr[i], 1.0f) << what;
                    continue;
                }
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
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float opacity;
        bool hasTexture, hasAlpha, passes;
    };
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
    RenderScene scene;
    BuildPanes(scene, 5, 1.0f);  // opaque walls at x = 1 .. 5
    for (const Width width : kWidths) {
        Lanes lanes;
        lanes.ox[1] = 1.5f;  // past the first wall
        lanes.ox[2] = 5.5f;  // past them all
        OccludeAlong(scene, lanes, 0.9f, width);
        EXPECT_EQ(lanes.shadow[0], 0);
        EXPECT_EQ(lanes.shadow[1], -1);
        EXPECT_EQ(lanes.shadow[2], 0);

        // Vectors are not normalised: the segment ends at 0.99999 of each.
        Lanes toPoints;
        const float point[3] = {0.5f, 0, 0};
        toPoints.dx[0] = 0.5f;                 // ends at the first wall's plane, short of it
        toPoints.dx[1] = 0.50002f / 0.99999f;  // just reaches past it
        toPoints.dx[2] = -3.0f;                // away from the walls
        if (width == Width::Eight)
            OccludedToPoints8(scene, point, toPoints.Directions(), toPoints.Shadows());
        else
            OccludedToPoints(scene, point, toPoints.Directions(), toPoints.Shadows());
        EXPECT_EQ(toPoints.shadow[0], 0);
        EXPECT_EQ(toPoints.shadow[1], -1);
        EXPECT_EQ(toPoints.shadow[2], 0);
    }
}

TEST(RayQueries, AlphaTexturedPanesPassLightByTexelAlpha) {
    TempFolder folder;
    struct Case {
        std::uint8_t alpha;
        float opacity;
        float transmittance;
    };
    const Case cases[] = {{0, 1.0f, 1.0f}, {0, 0.3f, 1.0f}, {255, 0.3f, 0.7f}, {255, 1.0f, 0.0f}, {128, 1.0f, 127 / 255.0f}};
    for (const Case& c : cases) {
        const std::string file = folder.File("leaf" + std::to_string(c.alpha) + ".png");
        std::vector<std::uint8_t> texels;
        for (int i = 0; i < 64; ++i) texels.insert(texels.end(), {20, 200, 20, c.alpha});
        texels[3] = 254;  // one corner texel keeps the file's alpha channel even when the rest is opaque
        WriteRgbaPng(file, 8, 8, texels);
        for (const Width width : kWidths) {
            RenderScene scene;
            const int leaf = AddTexturedMaterial(scene, file, c.opacity);
            ASSERT_EQ(scene.materials[leaf].texture.hasAlpha, 1);
            AddPaneAtX(scene, 3, 1, Word(leaf, leaf));
            scene.Rebuild();
            const float view[3] = {1, 0, 0};
            scene.CommitFrame(view, 0.001f);
            Lanes lanes;
            OccludeAlong(scene, lanes, 10.0f, width);
            const bool occluded = c.transmittance < 0.01f;
            EXPECT_EQ(lanes.shadow[9], occluded ? -1 : 0) << int(c.alpha) << " " << c.opacity;
            if (!occluded) {
                EXPECT_NEAR(lanes.lr[9], c.transmittance, 1e-5f) << int(c.alpha) << " " << c.opacity;
            }
        }
    }
}

TEST(RayQueries, SingleAndEightWideFormsAgreeOnRandomRays) {
    RenderScene scene;
    const int solid = AddPlainMaterial(scene, 1.0f);
    const int glass = AddPlainMaterial(scene, 0.4f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int m = 0; m < 6; ++m) {
        scene.StartStaticMesh();
        std::vector<float> v;
        std::vector<std::int32_t> tris;
        for (int t = 0; t < 60; ++t) {
            const float cx = 8 * unit(random), cy = 8 * unit(random), cz = 8 * unit(random);
            for (int k = 0; k < 3; ++k)
                v.insert(v.end(), {cx + 2 * unit(random), cy + 2 * unit(random), cz + 2 * unit(random), 0, 0, 1,
                                   unit(random), unit(random), 0, 0});
            tris.insert(tris.end(), {3 * t, 3 * t + 1, 3 * t + 2, Word(t % 3 ? glass : solid, solid)});
        }
        scene.AppendFaces(180, v.data(), 60, tris.data());
    }
    scene.Rebuild();
    const float view[3] = {0, 1, 0};
    scene.CommitFrame(view, 0.001f);

    int hits = 0, lit = 0, dark = 0;
    for (int round = 0; round < 20; ++round) {
        Lanes eight;
        const float eye[3] = {12 * unit(random), 12 * unit(random), 12 * unit(random)};
        Lanes one = RandomRays(random, 7, 3);
        for (int query = 0; query < 3; ++query) {
            eight = one;
            Lanes single = one;
            if (query == 0) {
                IntersectFromEye(scene, eye, single.Directions(), -0.1f, single.Hits());
                IntersectFromEye8(scene, eye, eight.Directions(), -0.1f, eight.Hits());
            } else if (query == 1) {
                IntersectSecondary(1, scene, single.Origins(), single.Directions(), 0.0f, single.Hits());
                IntersectSecondary(8, scene, eight.Origins(), eight.Directions(), 0.0f, eight.Hits());
            } else {
                OccludedAlong(scene, single.Origins(), single.Directions(), 15.0f, single.Shadows());
                OccludedAlong8(scene, eight.Origins(), eight.Directions(), 15.0f, eight.Shadows());
            }
            for (int i = 0; i < kLanes; ++i) {
                const bool inactive = i % 7 == 3;
                EXPECT_EQ(single.geometry[i], eight.geometry[i]) << query << " " << i;
                EXPECT_EQ(single.shadow[i], eight.shadow[i]) << query << " " << i;
                EXPECT_NEAR(single.lr[i], eight.lr[i], 1e-6f) << query << " " << i;
                if (inactive) {
                    EXPECT_EQ(single.geometry[i], -1);
                    EXPECT_EQ(single.t[i], -7.0f);
                    EXPECT_EQ(single.lr[i], 1.0f);
                    continue;
                }
                if (query < 2 && single.geometry[i] >= 0) {
                    ++hits;
                    EXPECT_EQ(single.primitive[i], eight.primitive[i]);
                    EXPECT_NEAR(single.t[i], eight.t[i], 1e-4f);
                    EXPECT_NEAR(single.u[i], eight.u[i], 1e-4f);
                    EXPECT_NEAR(single.hx[i], eight.hx[i], 1e-3f);
                    EXPECT_NEAR(single.hz[i], eight.hz[i], 1e-3f);
                    EXPECT_EQ(single.fx[i], eight.fx[i]);
                    EXPECT_EQ(single.fy[i], eight.fy[i]);
                    EXPECT_EQ(single.fz[i], eight.fz[i]);
                } else if (query < 2) {
                    EXPECT_EQ(single.t[i], -7.0f);  // t is written for hits only
                }
                if (query == 2) (single.shadow[i] == 0 ? lit : dark)++;
            }
        }
    }
    // The random scene has hits, lit lanes and shadowed ones, so the comparison means something.
    EXPECT_GT(hits, 200);
    EXPECT_GT(lit, 100);
    EXPECT_GT(dark, 100);
}

// Hit points, and the face normal by the winding: the pane's corners run
// counter-clockwise seen from +x, whatever the ray meets.
TEST(RayQueries, HitPointsLieOffsetAlongTheRayAndFaceTheWindingsWay) {
    RenderScene scene;
    BuildPanes(scene, 1, 1.0f);
    for (const Width width : kWidths) {
        for (const float side : {-2.0f, 4.0f}) {
            Lanes lanes;
            for (int i = 0; i < kLanes; ++i) lanes.dx[i] = side < 0 ? 1.0f : -1.0f;
            const float eye[3] = {side, 0.25f, 0.5f};
            if (width == Width::Eight)
                IntersectFromEye8(scene, eye, lanes.Directions(), -0.1f, lanes.Hits());
            else
                IntersectFromEye(scene, eye, lanes.Directions(), -0.1f, lanes.Hits());
            for (int i = 0; i < kLanes; ++i) {
                EXPECT_EQ(lanes.geometry[i], 0);
                EXPECT_NEAR(lanes.t[i], 3.0f, 1e-5f);
                EXPECT_NEAR(lanes.hx[i], side < 0 ? 0.9f : 1.1f, 1e-5f);
                EXPECT_NEAR(lanes.hy[i], 0.25f, 1e-6f);
                EXPECT_GT(lanes.fx[i], 0.0f) << side;
                EXPECT_EQ(lanes.fy[i], 0.0f) << side;
                EXPECT_EQ(lanes.fz[i], 0.0f) << side;
            }
        }
    }
}

TEST(RayQueries, CollisionRayHitMissAndBadInput) {
    RenderScene scene;
    BuildPanes(scene, 1, 1.0f);
    using Cast = void (*)(const RenderScene&, const float*, const float*, float&, float*, float, float*, int&, int&);
    for (const Cast cast : {Cast(&CastCollisionRay), Cast(&CastCollisionRay8)}) {
        const float origin[3] = {0, 0.5f, 0.25f};
        const float toward[3] = {1, 0, 0};
        float t = 0, point[3] = {0, 0, 0}, uv[2] = {-1, -1};
        int geometry = -5, primitive = -5;
        cast(scene, origin, toward, t, point, -0.5f, uv, geometry, primitive);
        EXPECT_EQ(geometry, 0);
        EXPECT_GE(primitive, 0);
        EXPECT_NEAR(t, 1.0f, 1e-6f);
        EXPECT_NEAR(point[0], 0.5f, 1e-6f);
        EXPECT_GE(uv[0], 0.0f);

        const float away[3] = {-1, 0, 0};
        cast(scene, origin, away, t, point, 0, uv, geometry, primitive);
        EXPECT_EQ(geometry, -1);
        EXPECT_EQ(t, kInf);

        const float nan[3] = {std::nanf(""), 0, 0};
        geometry = 3;
        cast(scene, nan, toward, t, point, 0, uv, geometry, primitive);
        EXPECT_EQ(geometry, -1);
        cast(scene, origin, nan, t, point, 0, uv, geometry, primitive);
        EXPECT_EQ(geometry, -1);
    }
}

TEST(RayQueries, SceneWithoutEmbreeGeometryMissesAndLightsEverything) {
    RenderScene scene;  // never rebuilt: no Embree scene at all
    for (const Width width : kWidths) {
        Lanes lanes;
        lanes.shadow[3] = -1;
        OccludeAlong(scene, lanes, 10, width);
        const float eye[3] = {0, 0, 0};
        if (width == Width::Eight)
            IntersectFromEye8(scene, eye, lanes.Directions(), 0, lanes.Hits());
        else
            IntersectFromEye(scene, eye, lanes.Directions(), 0, lanes.Hits());
        for (int i = 0; i < kLanes; ++i) {
            EXPECT_EQ(lanes.geometry[i], -1);
            EXPECT_EQ(lanes.shadow[i], i == 3 ? -1 : 0);
            EXPECT_EQ(lanes.lr[i], 1.0f);
        }
    }
}

// The packet forms cast 8 or 16 rays at once by the scene's packet width; on a
// processor without native 16-wide packets Embree emulates them, so both widths
// are tested everywhere against the single-ray forms.
TEST(RayQueries, BothPacketWidthsCastLikeSingleRays) {
    RenderScene panes;
    BuildPanes(panes, 3, 0.5f);  // translucent panes at x = 1, 2, 3; every ray crosses all three
    RenderScene boxes;
    const int solid = AddPlainMaterial(boxes, 1.0f);
    const int glass = AddPlainMaterial(boxes, 0.4f);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    boxes.StartStaticMesh();
    std::vector<float> v;
    std::vector<std::int32_t> tris;
    for (int t = 0; t < 200; ++t) {
        const float cx = 8 * unit(random), cy = 8 * unit(random), cz = 8 * unit(random);
        for (int k = 0; k < 3; ++k)
            v.insert(v.end(), {cx + 2 * unit(random), cy + 2 * unit(random), cz + 2 * unit(random), 0, 0, 1, 0, 0, 0, 0});
        tris.insert(tris.end(), {3 * t, 3 * t + 1, 3 * t + 2, Word(t % 3 ? glass : solid, solid)});
    }
    boxes.AppendFaces(600, v.data(), 200, tris.data());
    boxes.Rebuild();
    const float view[3] = {0, 1, 0};
    boxes.CommitFrame(view, 0.001f);

    for (const int width : {8, 16}) {
        panes.SetPacketWidth(width);
        boxes.SetPacketWidth(width);
        ASSERT_EQ(boxes.PacketWidth(), width);
        Lanes through;
        for (int i = 0; i < kLanes; ++i) through.oy[i] = 0.01f * i - 0.3f, through.oz[i] = 0.013f * i - 0.4f;
        through.shadow[21] = -1;
        OccludedAlong8(panes, through.Origins(), through.Directions(), 100.0f, through.Shadows());
        for (int i = 0; i < kLanes; ++i) {
            EXPECT_EQ(through.shadow[i], i == 21 ? -1 : 0) << width << " lane " << i;
            EXPECT_NEAR(through.lr[i], i == 21 ? 1.0f : 0.125f, 1e-6f) << width << " lane " << i;
        }

        int hits = 0, dark = 0;
        for (int round = 0; round < 10; ++round) {
            const float eye[3] = {12 * unit(random), 12 * unit(random), 12 * unit(random)};
            const Lanes one = RandomRays(random, 5, 2);
            Lanes single = one, wide = one;
            IntersectFromEye(boxes, eye, single.Directions(), -0.1f, single.Hits());
            IntersectFromEye8(boxes, eye, wide.Directions(), -0.1f, wide.Hits());
            OccludedAlong(boxes, single.Origins(), single.Directions(), 15.0f, single.Shadows());
            OccludedAlong8(boxes, wide.Origins(), wide.Directions(), 15.0f, wide.Shadows());
            for (int i = 0; i < kLanes; ++i) {
                EXPECT_EQ(single.geometry[i], wide.geometry[i]) << width << " lane " << i;
                EXPECT_EQ(single.primitive[i], wide.primitive[i]) << width << " lane " << i;
                EXPECT_NEAR(single.t[i], wide.t[i], 1e-4f) << width << " lane " << i;
                EXPECT_EQ(single.shadow[i], wide.shadow[i]) << width << " lane " << i;
                EXPECT_NEAR(single.lr[i], wide.lr[i], 1e-6f) << width << " lane " << i;
                hits += single.geometry[i] >= 0;
                dark += single.shadow[i] < 0 && i % 5 != 2;
            }
        }
        EXPECT_GT(hits, 50) << width;
        EXPECT_GT(dark, 50) << width;
    }
}

// A cut-out seen from the south and lit from the west stands edge-on to the sun as
// it faces the camera, and would cast a shadow as thin as a line. The sun's shadow
// rays meet its copy turned to the sun; every other ray (the view's, ambient
// occlusion's, the walk's collisions) the billboard turned to the camera alone.
TEST(RayQueries, TheSunsShadowRaysMeetBillboardsTurnedToTheSun) {
    RenderScene scene;
    const float white[3] = {1, 1, 1};
    const float fromTheWest[3] = {1, 0, 0};
    scene.AppendDirectionalLight(white, fromTheWest);  // record 0: the sun
    AddPaneAtX(scene, 0, 1, Word(AddPlainMaterial(scene), 0), true);
    scene.Rebuild();
    const float north[3] = {0, 1, 0};
    scene.CommitFrame(north, 0.001f);

    // A point of the lawn east of the tree, a little off the line its edge would cast.
    Lanes lanes;
    for (int i = 0; i < kLanes; ++i) lanes.ox[i] = 3, lanes.oy[i] = 0.5f, lanes.dx[i] = -1;
    Lanes view = lanes;
    for (const Width width : kWidths) {
        OccludedTowardSun(width == Width::Eight ? 8 : 1, scene, lanes.Origins(), lanes.Directions(), nullptr,
                          lanes.Shadows());
        EXPECT_EQ(lanes.shadow[0], -1) << "in the tree's shadow";
        OccludeAlong(scene, view, kInf, width);
        EXPECT_EQ(view.shadow[0], 0) << "the view's rays pass the copy turned to the sun";
        lanes = view = Lanes();
        for (int i = 0; i < kLanes; ++i) lanes.ox[i] = view.ox[i] = 3, lanes.oy[i] = view.oy[i] = 0.5f;
        for (int i = 0; i < kLanes; ++i) lanes.dx[i] = view.dx[i] = -1;
    }

    // A point of the tree itself, east of its copy: the copy shadows no ray that
    // leaves its own billboard (mesh 0), and every other.
    for (const Width width : kWidths) {
        for (const int origin : {0, 1, kNoHit}) {
            lanes = Lanes();
            int origins[kLanes];
            for (int i = 0; i < kLanes; ++i) lanes.ox[i] = 0.5f, lanes.oy[i] = -0.1f, lanes.dx[i] = -1, origins[i] = origin;
            OccludedTowardSun(width == Width::Eight ? 8 : 1, scene, lanes.Origins(), lanes.Directions(), origins,
                              lanes.Shadows());
            EXPECT_EQ(lanes.shadow[0], origin == 0 ? 0 : -1) << "leaving mesh " << origin;
            EXPECT_EQ(lanes.shadow[kLanes - 1], origin == 0 ? 0 : -1) << "leaving mesh " << origin;
        }
    }

    // The view meets the billboard turned to it, under its own mesh's id; the walk
    // never bumps into the copy.
    float t = 0, point[3], uv[2];
    int geometry = -5, primitive = -5;
    const float south[3] = {0.5f, -10, 0}, west[3] = {-10, 0.5f, 0};
    const float east[3] = {1, 0, 0};
    CastCollisionRay(scene, south, north, t, point, 0, uv, geometry, primitive);
    EXPECT_EQ(geometry, 0);
    EXPECT_NEAR(t, 10.0f, 1e-4f);
    CastCollisionRay(scene, west, east, t, point, 0, uv, geometry, primitive);
    EXPECT_EQ(geometry, -1);

    // The sun from the south turns the copy to face south; the sun at the zenith
    // leaves it as it was turned.
    for (const Float3& travel : {Float3{0, 1, 0}, Float3{0, 0, -1}}) {
        scene.lights[0].direction = travel;
        scene.CommitFrame(north, 0.001f);
        lanes = Lanes();
        for (int i = 0; i < kLanes; ++i) lanes.ox[i] = 0.5f, lanes.oy[i] = 3, lanes.dx[i] = 0, lanes.dy[i] = -1;
        OccludedTowardSun(1, scene, lanes.Origins(), lanes.Directions(), nullptr, lanes.Shadows());
        EXPECT_EQ(lanes.shadow[0], -1) << "north of the tree, lit along " << travel[1] << ", " << travel[2];
    }
}
