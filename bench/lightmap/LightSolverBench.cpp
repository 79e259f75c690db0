// The light solver on one 2048 x 2048 page spread over the generated
// million-triangle model (16 x 16 texel blocks, each laid over one triangle
// picked by area, as charts cover a model), fed as the light-map run feeds it:
// every material's see-through data, every mesh, the light-emitting lamp shade.
// Each iteration solves the page and then casts the same occlusion rays bare on
// the same Embree scene, cores and priority: the 64 sky rays of every covered
// texel and the shadow rays of every light-emitting sample that passes the
// solver's threshold, sixteen at a time, with no shading and no look at what
// blocks a ray. Counters: texels per second, the ratio solve / bare cast, rays,
// cores and the machine's load while it ran.

#include "SceneGenerator.h"

#include "lightmap/lm/Lighting.h"
#include "platform/thread/ThreadPlatform.h"
#include "renderer/EmitterSampling.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using vl::Float3;
using vl::lm::Lighting;

// Side of the square light-map page in texels; the page holds 2048 x 2048 = 4,194,304 texels, each
// with 3 position floats, 3 normal floats and one material.
constexpr int kPage = 2048;
// Side of a block in texels, so the page has 128 x 128 = 16,384 blocks.
constexpr int kBlock = 16;

// Holds pointers into a batch's vertex array, not copies, so it is valid only while those vertex
// vectors are neither changed nor moved.
struct Triangle {
    const float* v[3];  // 10 floats per vertex
    int material;
};

// Returns (b - a) x (c - a). Its length is twice the triangle's area, and its direction follows
// the winding a, b, c.
Float3 Cross(const float* a, const float* b, const float* c) {
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
}

float Length(const Float3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Hands the solver the model in three passes: every material as a texture, then each batch's
// triangles, then each light-emitting mesh. It also fills triangles for CoverPage, with one entry
// per triangle given to the solver.
void Feed(Lighting& lighting, const vl::bench::GeneratedModel& model, std::vector<Triangle>& triangles) {
    for (const auto& m : model.materials)
        lighting.AddTexture(m.diffuse, m.diffuse, m.diffuseFactor, m.opacity, false, 0, 0, nullptr, nullptr);
    // Reused for every batch; it is cleared at the top of each batch, so each AddTriangles call
    // sees only that batch's records.
    std::vector<std::int32_t> records;
    for (const auto& batch : model.batches) {
        if (batch.billboard) continue;  // the solver is given no billboards
        records.clear();
        for (int t = 0; t < batch.TriangleCount(); ++t) {
            // Each source triangle is kIntsPerTriangle ints: three batch-local vertex indices,
            // then a word from which only the front material id is kept.
            const std::int32_t* in = &batch.triangles[static_cast<std::size_t>(t) * vl::kIntsPerTriangle];
            const int material = vl::FrontMaterialId(in[3]);
            // The solver's record is four ints per triangle: the three vertex indices as given,
            // then the material.
            records.insert(records.end(), {in[0], in[1], in[2], material});
            // Vertex pointers come from the same batch-local indices, scaled by kFloatsPerVertex
            // into this batch's own array.
            triangles.push_back({{&batch.vertices[static_cast<std::size_t>(in[0]) * vl::kFloatsPerVertex],
                                  &batch.vertices[static_cast<std::size_t>(in[1]) * vl::kFloatsPerVertex],
                                  &batch.vertices[static_cast<std::size_t>(in[2]) * vl::kFloatsPerVertex]},
                                 material});
        }
        // The indices stay local to this batch because each call also passes the batch's own
        // vertex count and array.
        lighting.AddTriangles(batch.VertexCount(), batch.vertices.data(), batch.TriangleCount(), records.data());
    }
    for (const auto& lem : model.lemLights) {
        std::vector<Float3> corners, normals;
        // The corners come as nine floats per triangle, three xyz corners. The loop test keeps
        // only whole groups: with 20 floats, groups start at 0 and 9, and the last 2 floats are
        // dropped.
        for (std::size_t i = 0; i + 8 < lem.corners.size(); i += 9) {
            for (int k = 0; k < 3; ++k) corners.push_back({lem.corners[i + 3 * k], lem.corners[i + 3 * k + 1], lem.corners[i + 3 * k + 2]});
            // One face normal per triangle from its winding, so corners holds three entries for
            // every entry in normals.
            Float3 n = Cross(&lem.corners[i], &lem.corners[i + 3], &lem.corners[i + 6]);
            const float l = Length(n);
            // A degenerate triangle keeps its zero normal. The test is also false for NaN.
            if (l > 0) n = {n[0] / l, n[1] / l, n[2] / l};
            normals.push_back(n);
        }
        // The builder hands colours over blue first.
        const float color[3] = {lem.color[2], lem.color[1], lem.color[0]};
        lighting.AddLEMLight(color, corners, normals);
    }
}

// Blocks of 16 x 16 texels, each over one triangle picked by area: the texels
// inside the triangle's half of the block are covered, 0.01 off its surface.
long long CoverPage(Lighting& lighting, const std::vector<Triangle>& triangles) {
    // A running sum of triangle areas, so that an area-weighted pick is a binary search.
    std::vector<double> cumulative(triangles.size());
    double total = 0.0;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        total += Length(Cross(triangles[i].v[0], triangles[i].v[1], triangles[i].v[2])) / 2.0;
        cumulative[i] = total;
    }
    lighting.SetPageSize(kPage, kPage);
    // -1 marks a texel as uncovered, and BareCast skips such texels. Each block that is not filled
    // below stays -1.
    std::fill(lighting.pageMaterials.begin(), lighting.pageMaterials.end(), -1);
    const int blocksX = kPage / kBlock, blocks = blocksX * blocksX;
    long long covered = 0;
    for (int b = 0; b < blocks; ++b) {
        // The midpoint of block b's share of the total area. With 16,384 blocks, block 0 aims at
        // 0.5 / 16384 of the total, so a triangle's chance of being picked grows with its area,
        // and a large one can be picked for several blocks.
        const double target = (b + 0.5) / blocks * total;
        // upper_bound gives the first triangle whose running area exceeds the target. The clamp
        // keeps a target that rounds to the last sum on the last triangle.
        const std::size_t pick = std::min<std::size_t>(
            std::upper_bound(cumulative.begin(), cumulative.end(), target) - cumulative.begin(), triangles.size() - 1);
        const Triangle& tri = triangles[pick];
        Float3 n = Cross(tri.v[0], tri.v[1], tri.v[2]);
        const float l = Length(n);
        // A zero-area or NaN triangle leaves its whole block uncovered.
        if (!(l > 0)) continue;
        n = {n[0] / l, n[1] / l, n[2] / l};
        const float* vn = tri.v[0] + 3;  // face the way the mesh's normals do
        // The cross product's sign depends only on winding, so it is flipped to agree with the
        // first vertex's stored normal.
        if (n[0] * vn[0] + n[1] * vn[1] + n[2] * vn[2] < 0) n = {-n[0], -n[1], -n[2]};
        for (int j = 0; j < kBlock; ++j) {
            for (int i = 0; i < kBlock; ++i) {
                // Barycentric weights at texel centres. Since a + c = (i + j + 1) / 16, the half
                // test keeps pairs with i + j <= 14: that is 120 of the 256 texels, at most
                // 1,966,080 for the page.
                const float a = (i + 0.5f) / kBlock, c = (j + 0.5f) / kBlock;
                if (a + c >= 1.0f) continue;
                // Block row b / 128 and column b % 128. For b = 129 this gives texel (16 + j) *
                // 2048 + 16 + i.
                const std::size_t texel =
                    static_cast<std::size_t>((b / blocksX) * kBlock + j) * kPage + (b % blocksX) * kBlock + i;
                for (int k = 0; k < 3; ++k) {
                    lighting.pagePositions[texel * 3 + k] = tri.v[0][k] + a * (tri.v[1][k] - tri.v[0][k]) +
                                                           c * (tri.v[2][k] - tri.v[0][k]) + 0.01f * n[k];
                    lighting.pageNormals[texel * 3 + k] = n[k];
                }
                lighting.pageMaterials[texel] = tri.material;
                ++covered;
            }
        }
    }
    return covered;
}

// Blocks the caller by polling Busy every millisecond, so a timed solve can read up to about a
// millisecond long.
void Solve(Lighting& lighting) {
    lighting.Start();
    while (lighting.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The one shared benchmark state: the solver with its covered page, plus a separate Embree device
// and scene for the bare cast.
struct Solver {
    Lighting lighting;
    long long covered = 0;
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    bool native16 = false;
};

// Built on the first call only, because a function-local static is initialised once. The order
// matters: the model is fed and the lights prepared, then an empty 32 x 32 page is solved before
// the real page is covered. The bare scene reads lighting.accel only after that first solve.
Solver& TheSolver() {
    static std::unique_ptr<Solver> solver = [] {
        auto s = std::make_unique<Solver>();
        std::vector<Triangle> triangles;
        Feed(s->lighting, vl::bench::BenchmarkModel(), triangles);
        s->lighting.PrepareLights();
        // An empty page first: the scene is built once per bake, not per page.
        s->lighting.SetPageSize(32, 32);
        std::fill(s->lighting.pageMaterials.begin(), s->lighting.pageMaterials.end(), -1);
        Solve(s->lighting);
        s->covered = CoverPage(s->lighting, triangles);

        // The bare side's own scene over the same arrays, built the same way.
        const vl::lm::Accel& a = s->lighting.accel;
        s->device = rtcNewDevice(nullptr);
        // Packet::Cast uses this to choose between one 16-wide query and two 8-wide ones.
        s->native16 = rtcGetDeviceProperty(s->device, RTC_DEVICE_PROPERTY_NATIVE_RAY16_SUPPORTED) != 0;
        s->scene = rtcNewScene(s->device);
        rtcSetSceneBuildQuality(s->scene, RTC_BUILD_QUALITY_HIGH);
        rtcSetSceneFlags(s->scene, RTC_SCENE_FLAG_ROBUST);
        RTCGeometry g = rtcNewGeometry(s->device, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetGeometryBuildQuality(g, RTC_BUILD_QUALITY_HIGH);
        // Shared buffers are read in place rather than copied, so accel's arrays must stay
        // allocated and unmoved for the scene's life. A stride of 16 bytes reads 3 floats and
        // skips one per vertex; a stride of 20 reads 3 indices and skips two ints per triangle.
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, a.vertices.data(), 0, 16,
                                   static_cast<std::size_t>(a.vertexCount));
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, a.triangles.data(), 0, 20,
                                   static_cast<std::size_t>(a.triangleCount));
        rtcCommitGeometry(g);
        rtcAttachGeometryByID(s->scene, g, 0);
        // The scene keeps its own reference after the attach, so the geometry survives this
        // release.
        rtcReleaseGeometry(g);
        rtcCommitScene(s->scene);
        return s;
    }();
    return *solver;
}

// Sixteen rays at most, cast as one packet (two of eight where sixteen are not native).
struct Packet {
    // Structure-of-arrays layout; 64-byte alignment is what Embree requires of 16-wide packets.
    alignas(64) RTCRay16 rays;
    // Embree's lane mask: -1 traces a lane, 0 skips it.
    alignas(64) int valid[16];
    int n = 0;

    // Has no bounds check, so the caller must Cast before n reaches 16. Every ray starts 0.5 along
    // its direction.
    void Add(const float p[3], float dx, float dy, float dz, float far) {
        rays.org_x[n] = p[0], rays.org_y[n] = p[1], rays.org_z[n] = p[2];
        rays.dir_x[n] = dx, rays.dir_y[n] = dy, rays.dir_z[n] = dz;
        rays.tnear[n] = 0.5f, rays.tfar[n] = far, rays.time[n] = 0.0f;
        rays.mask[n] = 0xFFFFFFFFu, rays.id[n] = n, rays.flags[n] = 0;
        // A lane is traced only if its segment [0.5, far] is not empty. A shadow ray of length 0.8
        // gets far 0.3, so it is masked off but still counted.
        valid[n] = 0.5f <= far ? -1 : 0;
        ++n;
    }
    // Answers the number of rays cast.
    long long Cast(RTCScene scene, bool native16) {
        if (n == 0) return 0;
        // Lanes past n still hold the previous packet's rays and must not be traced again.
        for (int i = n; i < 16; ++i) valid[i] = 0;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        if (native16) {
            rtcOccluded16(valid, scene, &context, &rays);
        } else {
            for (int half = 0; half < 2; ++half) {
                alignas(32) RTCRay8 r;
                alignas(32) int v[8];
                for (int i = 0; i < 8; ++i) {
                    const int k = 8 * half + i;
                    v[i] = valid[k];
                    r.org_x[i] = rays.org_x[k], r.org_y[i] = rays.org_y[k], r.org_z[i] = rays.org_z[k];
                    r.dir_x[i] = rays.dir_x[k], r.dir_y[i] = rays.dir_y[k], r.dir_z[i] = rays.dir_z[k];
                    r.tnear[i] = rays.tnear[k], r.tfar[i] = rays.tfar[k], r.time[i] = 0.0f;
                    r.mask[i] = rays.mask[k], r.id[i] = rays.id[k], r.flags[i] = 0;
                }
                rtcOccluded8(v, scene, &context, &r);
                // Embree reports occlusion by writing tfar, which is copied back so the packet
                // ends as it does on the 16-wide path.
                for (int i = 0; i < 8; ++i) rays.tfar[8 * half + i] = r.tfar[i];
            }
        }
        const long long cast = n;
        n = 0;
        return cast;
    }
};

// The solver's rays, cast bare on every worker over the page's tiles.
long long BareCast(const Solver& s) {
    const Lighting& l = s.lighting;
    const int tilesX = kPage / 32, tiles = tilesX * tilesX;
    std::atomic<int> next{0};
    std::atomic<long long> total{0};
#pragma omp parallel num_threads(l.threadCount)
    {
        vl::platform::LowerCurrentThreadPriority();
        std::vector<int> texels;
        std::vector<float> turns;
        Packet packet;
        long long rays = 0;
        for (int t = next++; t < tiles; t = next++) {
            texels.clear();
            turns.clear();
            for (int k = 0; k < 1024; ++k) {
                // Texel k of a tile: row k / 32 and column k % 32 inside the tile.
                const std::size_t p = static_cast<std::size_t>((t / tilesX) * 32 + k / 32) * kPage + (t % tilesX) * 32 + k % 32;
                if (l.pageMaterials[p] == -1) continue;
                texels.push_back(static_cast<int>(p));
                Eigen::Quaternionf q;
                // A rotation taking +Z to the texel's normal, so sky directions given about +Z are
                // turned into the texel's hemisphere.
                q.setFromTwoVectors(Eigen::Vector3f::UnitZ(),
                                    Eigen::Vector3f(l.pageNormals[p * 3], l.pageNormals[p * 3 + 1], l.pageNormals[p * 3 + 2]));
                const Eigen::Matrix3f m = q.toRotationMatrix();
                turns.insert(turns.end(), m.data(), m.data() + 9);
            }
            // Each direction's rays are flushed before the next direction starts, so a packet
            // never mixes directions.
            for (int d = 0; d < Lighting::kSkyRays; ++d) {
                const Float3& v = l.directions[d];
                for (std::size_t i = 0; i < texels.size(); ++i) {
                    // Eigen stores matrices column-major by default, so m[0], m[3] and m[6] form
                    // the first row.
                    const float* m = &turns[i * 9];  // column-major
                    packet.Add(&l.pagePositions[static_cast<std::size_t>(texels[i]) * 3],
                               m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
                               m[2] * v[0] + m[5] * v[1] + m[8] * v[2], l.rayLengths[d]);
                    if (packet.n == 16) rays += packet.Cast(s.scene, s.native16);
                }
                rays += packet.Cast(s.scene, s.native16);
            }
            for (const auto& light : l.accel.lemLights) {
                const std::size_t available = light.samplePoints.size();
                if (available == 0) continue;
                const std::size_t m = std::min(available, vl::kMaxEmitterSamples);
                // If m is 16, a sample's weighted power must reach 0.00000625 to be cast.
                const float threshold = 0.0001f / m;
                for (std::size_t k = 0; k < m; ++k) {
                    const std::size_t pick = vl::EmitterSamplePick(k, available);
                    const Float3& sp = light.samplePoints[pick];
                    const Float3& sn = light.sampleNormals[pick];
                    for (int texel : texels) {
                        const float* p = &l.pagePositions[static_cast<std::size_t>(texel) * 3];
                        const float* n = &l.pageNormals[static_cast<std::size_t>(texel) * 3];
                        const float v[3] = {sp[0] - p[0], sp[1] - p[1], sp[2] - p[2]};
                        const float c = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
                        const float e = -(v[0] * sn[0] + v[1] * sn[1] + v[2] * sn[2]);
                        if (!(c > 0) || !(e > 0)) continue;
                        const float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                        // c and e are the two cosines each multiplied by the distance, so c * e /
                        // q^2 equals cos * cos / distance^2, split over the m samples.
                        const float w = c * e / (q * q) / m;
                        if (!(w * (light.power[0] + light.power[1] + light.power[2]) >= threshold)) continue;
                        const float d = std::sqrt(q);
                        // The ray ends 0.5 short of the sample, and the packet starts 0.5 out. At
                        // distance 10 the traced segment is 0.5 to 9.5.
                        packet.Add(p, v[0] / d, v[1] / d, v[2] / d, d - 0.5f);
                        if (packet.n == 16) rays += packet.Cast(s.scene, s.native16);
                    }
                    // Flushed after each sample, so a packet holds rays toward one sample only.
                    rays += packet.Cast(s.scene, s.native16);
                }
            }
        }
        // One atomic add per worker rather than per packet.
        total += rays;
    }
    return total.load();
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// In each iteration the solve and the bare cast run one after the other, never at once. The load
// figure is the mean of the one-minute load average read before and after.
void BM_SolvePageAgainstBareCast(benchmark::State& state) {
    Solver& s = TheSolver();
    double solveSeconds = 0.0, bareSeconds = 0.0, load = 0.0;
    long long rays = 0;
    int runs = 0;
    for (auto _ : state) {
        double before[1] = {0};
        getloadavg(before, 1);
        auto start = std::chrono::steady_clock::now();
        Solve(s.lighting);
        solveSeconds += Seconds(start);
        start = std::chrono::steady_clock::now();
        rays = BareCast(s);
        bareSeconds += Seconds(start);
        double after[1] = {0};
        getloadavg(after, 1);
        load += (before[0] + after[0]) / 2;
        ++runs;
        state.SetIterationTime(Seconds(start));
    }
    state.counters["solve_s"] = solveSeconds / runs;
    state.counters["bare_cast_s"] = bareSeconds / runs;
    // Both sides are summed over all runs, so this ratio is the ratio of their means.
    state.counters["ratio"] = solveSeconds / bareSeconds;
    // For example, 1,966,080 covered texels over 2 runs and 4 s of solving gives 983,040 texels
    // per second.
    state.counters["texels_per_s"] = s.covered * runs / solveSeconds;
    state.counters["covered_texels"] = static_cast<double>(s.covered);
    // From the last iteration only; every run casts the same rays.
    state.counters["rays_per_page"] = static_cast<double>(rays);
    state.counters["bare_rays_per_s"] = rays * runs / bareSeconds;
    state.counters["cores"] = s.lighting.threadCount;
    state.counters["load_avg"] = load / runs;
    // The solver's outcome after the last timed solve.
    state.counters["outcome"] = static_cast<double>(s.lighting.Outcome());
}
// Two iterations, each timed by the benchmark itself instead of the library's clock.
BENCHMARK(BM_SolvePageAgainstBareCast)->Unit(benchmark::kSecond)->Iterations(2)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
