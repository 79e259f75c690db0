// The Quick pass's hit shading on wide lanes; see QuickShading.h. Each step is one
// body, a template on the lanes (WideLanes.h), flattened into a function per
// instruction set. The operations and their order are those of InterpolateNormals,
// NormalizePacketVectors, MaskedDot, FetchMaterials and SampleTextureLod, so that
// every path gives the same bytes.

#include "renderer/QuickShading.h"

#include "common/Opacity.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/SamplingTables.h"
#include "renderer/WideLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace vl {

// Build fills one entry per material in the opacity, colour, refracted-index, firstLevel,
// levelCount and bumped planes, and appends one entry per texture level to the pixels, width,
// height, pitch and narrow planes, so a material's levels lie next to each other from firstLevel
// on. It returns false on bad_alloc, or when the level planes hold more entries than an int32
// level index can reach.
bool QuickMaterialTable::Build(const std::vector<RenderMaterial>& materials) {
    try {
        const std::size_t count = materials.size();
        for (auto* plane : {&opacity, &diffuseR, &diffuseG, &diffuseB, &refractedIndex}) plane->resize(count);
        for (auto* plane : {&firstLevel, &levelCount, &bumped}) plane->resize(count);
        for (auto* plane : {&width, &height, &pitch, &narrow}) plane->clear();
        pixels.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const RenderMaterial& m = materials[i];
            opacity[i] = m.opacity;
            diffuseR[i] = m.diffuseColor[0];
            diffuseG[i] = m.diffuseColor[1];
            diffuseB[i] = m.diffuseColor[2];
            const float body = m.refractionIndex;
            // A refraction index that is zero, negative, NaN or infinite becomes 1, so 0 gives 1.0
            // and 1.5 stays 1.5.
            refractedIndex[i] = body > 0.0f && std::isfinite(body) ? body : 1.0f;
            const bool textured = m.hasTexture && !m.texture.levels.empty();
            // FetchMaterials samples a Quick texel with its bump only on a material that is not opaque.
            bumped[i] = textured && !(m.bumpDepth < 0.001f || !(m.opacity < kOpaqueThreshold)) ? kLaneOn : kLaneOff;
            // firstLevel is the index in the level planes of this material's first level. -1 marks
            // an untextured material, which FetchQuickMaterials recognises by testing firstLevel
            // >= 0.
            firstLevel[i] = textured ? static_cast<std::int32_t>(pixels.size()) : -1;
            levelCount[i] = textured ? static_cast<std::int32_t>(m.texture.levels.size()) : 0;
            if (!textured) continue;
            for (const TextureLevel& level : m.texture.levels) {
                // Each level's pixel address is kept as a 64-bit integer, so the lanes can gather
                // a different level's address per lane from one table.
                pixels.push_back(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(level.pixels.get())));
                width.push_back(level.width);
                height.push_back(level.height);
                pitch.push_back(level.pitch);
                // The farthest byte reached from the top row is about pitch * height plus four
                // bytes per column. For example, pitch 4096 and height 4096 give 16,777,216 +
                // 16,384, well within int32. Only such levels with a non-negative pitch are marked
                // narrow, and only they are read by Bilinear's 32-bit byte offsets.
                const std::int64_t extent = static_cast<std::int64_t>(level.pitch) * level.height + 4 * std::int64_t{level.width};
                narrow.push_back(level.pitch >= 0 && extent <= std::numeric_limits<std::int32_t>::max() ? 1 : 0);
            }
        }
        // Level indices are gathered as int32, so the combined level count of all materials must
        // fit in an int32.
        return pixels.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    } catch (const std::bad_alloc&) {
        *this = QuickMaterialTable{};
        // The table was reset to an empty one before this return, so a failed allocation leaves no
        // planes sized for some materials and not others.
        return false;
    }
}

bool QuickLanesServe(VectorPath path, const std::vector<ShadingMesh>& meshes) {
    if (!VL_WIDE_LANES || path == VectorPath::Baseline) return false;
    // Four floats a vertex normal and two coordinates a corner, read with 32-bit indices.
    constexpr int kMostElements = 1 << 28;
    // Normal indices reach corner * 4 + 3 and triangle indices reach primitive * 3 + 2. With at
    // most 2^28 elements, both still fit in a signed 32-bit lane. An empty mesh list passes.
    for (const ShadingMesh& mesh : meshes)
        if (mesh.vertexCount > kMostElements || mesh.triangleCount > kMostElements) return false;
    return true;
}

#if VL_WIDE_LANES
namespace {

// The lanes of base .. base + W - 1 that hit mesh g, one run after another: a
// tile's rays meet few meshes, and a run reads its mesh's arrays from one base.
template <class L>
class MeshRuns {
public:
    // The chunk's geometry ids are loaded once here, and the runs start from the hit mask.
    MeshRuns(const RayPacket& p, int base, typename L::M hit)
        : ids_(p.geometryId + base), geometry_(L::I::Load(ids_)), pending_(hit) {}

    // Each call takes the geometry id of the lowest pending lane, claims every pending lane with
    // that id, and removes them from pending. For example, with ids 3, 3, 5, 3 all hit, the first
    // call gives g = 3 on lanes 0, 1 and 3, the second gives g = 5 on lane 2, and the third
    // returns false. __builtin_ctz is reached only after Any() is true, so it never sees zero.
    bool Next(int& g, typename L::M& lanes) {
        if (!pending_.Any()) return false;
        g = ids_[__builtin_ctz(pending_.Bits())];
        lanes = pending_ & (geometry_ == L::I::Splat(g));
        pending_ = AndNot(pending_, lanes);
        return true;
    }

private:
    // ids_ is read only at pending lanes. A store to p.geometryId on a run's lanes happens after
    // Next has already removed them from pending, so it never changes a later run's id.
    const std::int32_t* ids_;
    // geometry_ holds the ids as they were at construction; later stores to memory do not change
    // it.
    typename L::I geometry_;
    typename L::M pending_;
};

// The first loop turns invalid hits into misses, adds t to pathLength, gathers the three corner
// indices into notes.corners and sets a bit in notes.hits per hit lane. The second loop blends and
// normalises the vertex normals of only those lanes. notes.hits must start at zero, which
// InterpolateNormalsWide sees to.
template <class L>
void InterpolateNormalsLanes(RayPacket& p, const std::vector<ShadingMesh>& meshes, QuickLaneNotes& notes) {
    using F = typename L::F;
    using I = typename L::I;
    using M = typename L::M;
    constexpr int W = L::kWidth;
    const int meshCount = static_cast<int>(meshes.size());
    const I zero = I::Splat(0);
    const F none = F::Splat(0.0f);
    // Two loops over the chunks, each one's gathers asked for in all four chunks
    // before the next loop needs them: the triangles' corners, then their normals.
    for (int base = 0; base < kPacketLanes; base += W) {
        // A lane counts as hit when its geometry id is not negative.
        const M hit = I::Load(p.geometryId + base) >= zero;
        MeshRuns<L> runs(p, base, hit);
        int g;
        M run;
        const I primitive = I::Load(p.primitiveId + base);
        while (runs.Next(g, run)) {
            // A hit must name a triangle of its mesh.
            M valid = M::FromBits(0);
            // A geometry id at or past the mesh count names no mesh. All of that run's lanes are
            // then dropped.
            const ShadingMesh* mesh = g < meshCount ? &meshes[static_cast<std::size_t>(g)] : nullptr;
            if (mesh != nullptr) valid = run & (primitive >= zero) & (primitive < I::Splat(mesh->triangleCount));
            // Dropped lanes get kNoHit and t = 0, and no bit in notes.hits, so every later step
            // treats them as misses.
            const M dropped = AndNot(run, valid);
            if (dropped.Any()) {
                I::Splat(kNoHit).Store(p.geometryId + base, dropped);
                none.Store(p.t + base, dropped);
            }
            if (!valid.Any()) continue;
            (F::Load(p.pathLength + base) + F::Load(p.t + base)).Store(p.pathLength + base, valid);
            // Each triangle has three corner indices, so triangle k starts at 3k. The sum stays in
            // int32 because QuickLanesServe caps triangleCount at 2^28.
            const I first = primitive + primitive + primitive;
            // Each gather reads corner k only for valid lanes and stores only those lanes, leaving
            // other lanes' entries untouched.
            for (int k = 0; k < 3; ++k)
                I::Gather(mesh->triangles, first + I::Splat(k), valid, zero).Store(notes.corners[k] + base, valid);
            // Bit base + i of notes.hits stands for packet lane base + i.
            notes.hits |= static_cast<std::uint64_t>(valid.Bits()) << base;
        }
    }
    for (int base = 0; base < kPacketLanes; base += W) {
        // The chunk's W bits of notes.hits become its mask. With W = 16, the mask is 0xFFFF.
        const M hit = M::FromBits(static_cast<unsigned>(notes.hits >> base) & ((1u << W) - 1));
        if (!hit.Any()) continue;
        const F u = F::Load(p.hitU + base), v = F::Load(p.hitV + base);
        // Barycentric weights: w goes to corner 0, u to corner 1 and v to corner 2.
        const F w = F::Splat(1.0f) - u - v;
        I corner[3];
        for (int k = 0; k < 3; ++k) corner[k] = I::Load(notes.corners[k] + base);
        // The three vertex normals, blended.
        MeshRuns<L> runs(p, base, hit);
        int g;
        M valid;
        F nx = none, ny = none, nz = none;
        while (runs.Next(g, valid)) {
            // Normals take four floats per vertex with x first, so axis a of vertex c is at c * 4
            // + a.
            const float* normals = &meshes[static_cast<std::size_t>(g)].normals->x;
            F n[3][3];  // corner, axis
            for (int k = 0; k < 3; ++k)
                for (int axis = 0; axis < 3; ++axis)
                    n[k][axis] = F::Gather(normals, ShiftLeft(corner[k], 2) + I::Splat(axis), valid, none);
            // The Select keeps results written by earlier runs in other lanes. Lanes in no run
            // keep 0.
            nx = Select(valid, w * n[0][0] + u * n[1][0] + v * n[2][0], nx);
            ny = Select(valid, w * n[0][1] + u * n[1][1] + v * n[2][1], ny);
            nz = Select(valid, w * n[0][2] + u * n[1][2] + v * n[2][2], nz);
        }
        // The squared length decides whether the normal can be divided by its length.
        const F lengthSquared = nx * nx + ny * ny + nz * nz;
        // Not above a tiny length, or not finite (NaN fails both tests).
        const M usable = (lengthSquared > F::Splat(1e-24f)) &
                         (lengthSquared < F::Splat(std::numeric_limits<float>::infinity()));
        // Unusable lanes get an inverse of 0. A lane whose blended normals sum to nearly nothing,
        // such as three zero normals, therefore stores a zero normal instead of dividing by zero.
        const F inverse = Select(usable, F::Splat(1.0f) / Sqrt(lengthSquared), none);
        (nx * inverse).Store(p.normalX + base, hit);
        (ny * inverse).Store(p.normalY + base, hit);
        (nz * inverse).Store(p.normalZ + base, hit);
        // Every hit lane whose normal was unusable is marked in notes.cancelled.
        notes.cancelled |= static_cast<std::uint64_t>(AndNot(hit, usable).Bits()) << base;
    }
}

// The bilinear lookups of one texture level a lane (SampleTextureLevel), B, G, R and A.
template <class L>
struct Texels {
    // Each channel is the bilinear blend of byte values divided by 255, so it lies in 0 to 1.
    typename L::F channel[4];
};

// Position of coordinates within rows or columns of n texels, as Wrap.
template <class L>
struct Wrapped {
    typename L::I i0, i1;
    typename L::F fraction;

    // i0 and i1 are the two neighbouring texels and fraction is the weight of i1. Coordinates
    // wrap, so any real coordinate maps into one tile.
    [[gnu::always_inline]] inline Wrapped(typename L::F coordinate, typename L::I n) {
        using F = typename L::F;
        using I = typename L::I;
        // c - c is 0 only for a finite c, so NaN and infinite coordinates are read as 0.
        const F c = Select(coordinate - coordinate == F::Splat(0.0f), coordinate, F::Splat(0.0f));
        // For a tiny negative c such as -1e-9, c - Floor(c) rounds to exactly 1. The factor
        // 0.999999 keeps s below n even then. As an example, 0.875 on n = 4 gives s ≈ 3.4999965.
        const F s = (c - Floor(c)) * F::Splat(0.999999f) * F::From(n);
        // The clamp keeps i0 in 0 .. n-1 whatever rounding gives.
        i0 = Max(Min(Truncate(s), n - I::Splat(1)), I::Splat(0));
        const I next = i0 + I::Splat(1);
        // The last texel's neighbour wraps to texel 0. With n = 4 and s ≈ 3.5, i0 = 3, i1 = 0 and
        // fraction ≈ 0.5.
        i1 = Select(next == n, I::Splat(0), next);
        fraction = s - F::From(i0);
    }
};

// The entry of a table that every lane of m reads, or -1 when they read several: a
// run of lanes on one surface mostly shares its material and texture level, which
// are then read once instead of gathered.
template <class L>
int SharedIndex(typename L::I index, typename L::M m) {
    // No active lanes give -1. Ids 7, 7, 7 give 7, while 7, 9, 7 gives -1. Lanes outside m are
    // ignored.
    if (!m.Any()) return -1;
    const int first = index.Lane(__builtin_ctz(m.Bits()));
    return AndNot(m, index == L::I::Splat(first)).Any() ? -1 : first;
}

// table[index] in the lanes of m, fallback elsewhere; shared is SharedIndex.
template <class L>
typename L::F Fetch(const std::vector<float>& table, typename L::I index, typename L::M m, typename L::F fallback,
                    int shared) {
    // Both branches give fallback outside m, so a shared read and a gather produce the same
    // values.
    if (shared >= 0) return Select(m, L::F::Splat(table[static_cast<std::size_t>(shared)]), fallback);
    return L::F::Gather(table.data(), index, m, fallback);
}
template <class L>
typename L::I Fetch(const std::vector<std::int32_t>& table, typename L::I index, typename L::M m,
                    typename L::I fallback, int shared) {
    if (shared >= 0) return Select(m, L::I::Splat(table[static_cast<std::size_t>(shared)]), fallback);
    return L::I::Gather(table.data(), index, m, fallback);
}

// Bilinear reads four texels per lane at the wrapped row and column of its level, then blends them
// with the bilinear weights.
template <class L>
Texels<L> Bilinear(const QuickMaterialTable& table, typename L::I level, typename L::M lanes, typename L::F u,
                   typename L::F t) {
    using F = typename L::F;
    using I = typename L::I;
    const I one = I::Splat(1);
    const int shared = SharedIndex<L>(level, lanes);
    // Lanes outside the mask get width, height and pitch 1. Wrapped therefore never divides them
    // into zero texels.
    const I width = Fetch<L>(table.width, level, lanes, one, shared);
    const I height = Fetch<L>(table.height, level, lanes, one, shared);
    const I pitch = Fetch<L>(table.pitch, level, lanes, one, shared);
    const Wrapped<L> x(u, width), y(t, height);
    I texel[4];
    // When every lane reads one narrow level, the texels are gathered as 32-bit byte offsets from
    // that level's single base address.
    if (shared >= 0 && table.narrow[static_cast<std::size_t>(shared)]) {
        // One level: offsets from its top row.
        const void* pixels = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(table.pixels[static_cast<std::size_t>(shared)]));
        const I row0 = y.i0 * pitch, row1 = y.i1 * pitch;
        const I column0 = ShiftLeft(x.i0, 2), column1 = ShiftLeft(x.i1, 2);
        texel[0] = I::GatherBytes(pixels, row0 + column0, lanes);
        texel[1] = I::GatherBytes(pixels, row0 + column1, lanes);
        texel[2] = I::GatherBytes(pixels, row1 + column0, lanes);
        texel[3] = I::GatherBytes(pixels, row1 + column1, lanes);
    } else {
        // Otherwise each lane gathers its own level's 64-bit pixel address and loads four bytes
        // from that address at its row, pitch and column.
        const auto pixels = L::A::Gather(table.pixels.data(), level, lanes);
        texel[0] = pixels.Plus(y.i0, pitch, x.i0).Load4(lanes);
        texel[1] = pixels.Plus(y.i0, pitch, x.i1).Load4(lanes);
        texel[2] = pixels.Plus(y.i1, pitch, x.i0).Load4(lanes);
        texel[3] = pixels.Plus(y.i1, pitch, x.i1).Load4(lanes);
    }
    const F gx = F::Splat(1.0f) - x.fraction, gy = F::Splat(1.0f) - y.fraction;
    // The weights sum to 1. With x.fraction 0.25 and y.fraction 0.5, they are 0.375, 0.125, 0.375
    // and 0.125.
    const F w00 = gx * gy, w10 = x.fraction * gy, w01 = gx * y.fraction, w11 = x.fraction * y.fraction;
    const I byte = I::Splat(0xFF);
    Texels<L> out;
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        // Byte c of each 32-bit texel is channel c: B in bits 0 to 7, G, R, then A in bits 24 to
        // 31.
        const F sum = w00 * F::From(ShiftRight(texel[0], 8 * c) & byte) + w10 * F::From(ShiftRight(texel[1], 8 * c) & byte) +
                      w01 * F::From(ShiftRight(texel[2], 8 * c) & byte) + w11 * F::From(ShiftRight(texel[3], 8 * c) & byte);
        // This is kept as a division, because multiplying by a reciprocal of 255 can round
        // differently.
        out.channel[c] = sum / F::Splat(255.0f);
    }
    return out;
}

// SampleTextureLod of each lane's texture: the level or two that its footprint
// chooses (ChooseTextureLod), blended.
template <class L>
Texels<L> SampleTextures(const QuickMaterialTable& table, const float* log2Table, typename L::I material,
                         int sharedMaterial, typename L::I first, typename L::M lanes, typename L::F u,
                         typename L::F v, typename L::F footprint) {
    using F = typename L::F;
    using I = typename L::I;
    using M = typename L::M;
    const I zero = I::Splat(0);
    const F none = F::Splat(0.0f);
    // Lanes outside the mask count one level.
    const I count = Fetch<L>(table.levelCount, material, lanes, I::Splat(1), sharedMaterial);
    // log2 of the footprint from the table, interpolated.
    const M positive = footprint > none;
    const M large = footprint >= F::Splat(1022.9f);
    const M middle = AndNot(positive, large);
    const F scaled = F::Splat(100.0f) * footprint;
    const I entry = Select(middle, Truncate(scaled), zero);
    const F between = scaled - F::From(entry);
    const F below = F::Gather(log2Table, entry, lanes & middle, none);
    const F above = F::Gather(log2Table, entry + I::Splat(1), lanes & middle, none);
    F g = Select(middle, below * (F::Splat(1.0f) - between) + above * between,
                 Select(large, F::Splat(log2Table[kLog2TableSize - 1]), F::Splat(log2Table[0])));
    // The level is the table's log2 less a half, never below 0.
    g = g - F::Splat(0.5f);
    g = Select(g > none, g, none);
    const I whole = Truncate(g);
    // Lanes at or past the last level take the last level without a blend. With count = 5, g = 2.3
    // gives level 2 blended 0.3 into level 3, g = 4.2 gives level 4 alone, and a single level
    // always gives level 0.
    const M last = whole > count - I::Splat(2);
    const I level = first + Select(last, count - I::Splat(1), whole);
    const F blend = Select(last, none, g - F::From(whole));

    // Rows are looked up at 1 - v, so v runs up the texture.
    const F t = F::Splat(1.0f) - v;
    Texels<L> colour = Bilinear<L>(table, level, lanes, u, t);
    // blend is positive only where level + 1 exists, so the second lookup never passes a
    // material's last level.
    const M blends = lanes & (blend > none);
    if (blends.Any()) {
        const Texels<L> second = Bilinear<L>(table, level + I::Splat(1), blends, u, t);
        const F keep = F::Splat(1.0f) - blend;
        for (int c = 0; c < 4; ++c)
            colour.channel[c] = Select(blends, colour.channel[c] * keep + second.channel[c] * blend, colour.channel[c]);
    }
    return colour;
}

// ClearMaterialLanes of the planes that the Quick pass reads after its materials
// (AddAmbient, ShadeTransparency), W lanes at a store; it reads no other.
template <class L>
void ClearQuickMaterialPlanes(RayPacket& p) {
    // Every lane of the packet is written, hit or not. Misses keep these values, and
    // FetchQuickMaterials overwrites only hit lanes.
    for (int base = 0; base < kPacketLanes; base += L::kWidth) {
        L::I::Splat(kLaneOff).Store(p.transparencyKind + base);
        for (float* plane : {p.diffuseR, p.diffuseG, p.diffuseB, p.opacity}) L::F::Splat(0.0f).Store(plane + base);
        for (float* plane : {p.indexRatioNumerator, p.refractedMediumIndex}) L::F::Splat(1.0f).Store(plane + base);
    }
}

// The first loop normalises each hit lane's direction, turns its normal towards the ray, and picks
// the side met, its material, its texture coordinates and its texel ratio. The second loop derives
// colour, opacity, transparency kind and media. The body reads notes.hits and notes.corners, so
// InterpolateNormalsWide must have run on the same packet.
template <class L>
void FetchQuickMaterialsLanes(RayPacket& p, const std::vector<ShadingMesh>& meshes, const QuickMaterialTable& table,
                              float footprintScale, QuickLaneNotes& notes) {
    using F = typename L::F;
    using I = typename L::I;
    using M = typename L::M;
    constexpr int W = L::kWidth;
    const float* log2Table = BuildLog2Table();
    const I zero = I::Splat(0), one = I::Splat(1);
    const F none = F::Splat(0.0f), unit = F::Splat(1.0f);
    ClearQuickMaterialPlanes<L>(p);
    // The chunks' materials and texel ratios between the two loops below: all
    // chunks' records are asked for before the first chunk's texels.
    alignas(64) std::int32_t materials[kPacketLanes];
    alignas(64) float ratios[kPacketLanes];
    for (int base = 0; base < kPacketLanes; base += W) {
        const M hit = M::FromBits(static_cast<unsigned>(notes.hits >> base) & ((1u << W) - 1));
        if (!hit.Any()) continue;
        // The direction made unit, and the view cosine (NormalizePacketVectors, MaskedDot).
        F dx = F::Load(p.dirX + base), dy = F::Load(p.dirY + base), dz = F::Load(p.dirZ + base);
        const F lengthSquared = dx * dx + dy * dy + dz * dz;
        // A zero-length direction is left as it was.
        const F scale = Select(lengthSquared > none, unit / Sqrt(lengthSquared), unit);
        dx = dx * scale, dy = dy * scale, dz = dz * scale;
        dx.Store(p.dirX + base, hit);
        dy.Store(p.dirY + base, hit);
        dz.Store(p.dirZ + base, hit);
        F nx = F::Load(p.normalX + base), ny = F::Load(p.normalY + base), nz = F::Load(p.normalZ + base);
        F cosine = dx * nx + dy * ny + dz * nz;
        // The side by the winding, the normal turned into its half of space (SideOf).
        const F fx = F::Load(p.faceX + base), fy = F::Load(p.faceY + base), fz = F::Load(p.faceZ + base);
        // facing compares the ray with the winding's face normal, and across compares the shading
        // normal with it.
        const F facing = dx * fx + dy * fy + dz * fz;
        const F across = nx * fx + ny * fy + nz * fz;
        const M own = facing != none;
        // A ray going along the face normal meets the back side. When facing is exactly 0, the
        // sign of the view cosine decides instead.
        const M back = hit & (Select(own, facing, cosine) > none);
        const M sameWay = ((across > none) & back) | AndNot(across < none, back);
        // The normal is turned when it lies on the same side of the face as the ray comes from
        // behind, or, on a grazing ray, when it points along the ray. For example, face (0,0,1),
        // ray (0,0,-1) and normal (0,0.6,-0.8) turn to (0,-0.6,0.8), and the cosine goes from 0.8
        // to -0.8. across = 0 never turns.
        const M turn = hit & ((own & sameWay) | AndNot(back, own));
        cosine = Select(turn, -cosine, cosine);
        nx = Select(turn, -nx, nx), ny = Select(turn, -ny, ny), nz = Select(turn, -nz, nz);
        cosine.Store(p.viewCosine + base, hit);
        nx.Store(p.normalX + base, hit);
        ny.Store(p.normalY + base, hit);
        nz.Store(p.normalZ + base, hit);
        // side is 1 for the back and 0 for the front. It is stored for all W lanes.
        const I side = Select(back, one, zero);
        side.Store(notes.side + base);

        // Per mesh: the material of the side met, its texture coordinates blended from
        // the corners, and its texel ratio.
        const I primitive = I::Load(p.primitiveId + base);
        const F u = F::Load(p.hitU + base), v = F::Load(p.hitV + base);
        const F w = unit - u - v;
        const I corner0 = I::Load(notes.corners[0] + base), corner1 = I::Load(notes.corners[1] + base),
                corner2 = I::Load(notes.corners[2] + base);
        I material = zero;
        F texU = none, texV = none, ratio = none;
        MeshRuns<L> runs(p, base, hit);
        int g;
        M run;
        while (runs.Next(g, run)) {
            const ShadingMesh& mesh = meshes[static_cast<std::size_t>(g)];
            const I word = I::Gather(mesh.materialIds, primitive, run, zero);
            // The back side's material is the upper 16 bits of the triangle's word, the front's
            // the lower 16.
            material = Select(run, Select(back, ShiftRight(word, 16), word & I::Splat(0xFFFF)), material);
            const float* coordinates = &mesh.texCoords->u;
            // Each corner has two (u, v) pairs, one per side. Corner 5 on side 1 reads u at 22 and
            // v at 23.
            const I at0 = ShiftLeft(ShiftLeft(corner0, 1) + side, 1), at1 = ShiftLeft(ShiftLeft(corner1, 1) + side, 1),
                    at2 = ShiftLeft(ShiftLeft(corner2, 1) + side, 1);
            const F blendU = w * F::Gather(coordinates, at0, run, none) + u * F::Gather(coordinates, at1, run, none) +
                             v * F::Gather(coordinates, at2, run, none);
            const F blendV = w * F::Gather(coordinates, at0 + one, run, none) +
                             u * F::Gather(coordinates, at1 + one, run, none) +
                             v * F::Gather(coordinates, at2 + one, run, none);
            texU = Select(run, blendU, texU);
            texV = Select(run, blendV, texV);
            // Texel ratios take two floats per triangle, one per side. The fallback is ratio
            // itself, so lanes of other runs keep theirs.
            ratio = F::Gather(mesh.texelRatios, ShiftLeft(primitive, 1) + side, run, ratio);
        }
        texU.Store(p.texU + base, hit);
        texV.Store(p.texV + base, hit);
        material.Store(materials + base);
        ratio.Store(ratios + base);
    }
    for (int base = 0; base < kPacketLanes; base += W) {
        const M hit = M::FromBits(static_cast<unsigned>(notes.hits >> base) & ((1u << W) - 1));
        if (!hit.Any()) continue;
        const I material = I::Load(materials + base);
        const F ratio = F::Load(ratios + base);
        const F cosine = F::Load(p.viewCosine + base);
        const F texU = F::Load(p.texU + base), texV = F::Load(p.texV + base);

        // Texture and bump: a texture's colour at the footprint of the hit, else the material's.
        const int shared = SharedIndex<L>(material, hit);
        const I firstLevel = Fetch<L>(table.firstLevel, material, hit, I::Splat(-1), shared);
        const I bumped = Fetch<L>(table.bumped, material, hit, I::Splat(kLaneOff), shared);
        // A bumped material is left out of textured here, so it keeps the material's colour and a
        // texel opacity of 1. Its lanes are recorded in notes.bumped.
        const M bumpedLanes = hit & (bumped >= zero);
        const M textured = AndNot(hit & (firstLevel >= zero), bumpedLanes);
        notes.bumped |= static_cast<std::uint64_t>(bumpedLanes.Bits()) << base;
        F red = Fetch<L>(table.diffuseR, material, hit, none, shared);
        F green = Fetch<L>(table.diffuseG, material, hit, none, shared);
        F blue = Fetch<L>(table.diffuseB, material, hit, none, shared);
        F texelOpacity = unit;
        if (textured.Any()) {
            // How steeply the surface is seen, not from which side (TextureAndBump).
            const F towardsEye = Select(cosine > none, cosine, -cosine);
            // With scale 0.5, pathLength 10, ratio 2 and cosine 0.5, the footprint is 20. A cosine
            // of 0 gives the largest float, which selects the table's last entry.
            const F footprint =
                Select(towardsEye != none, F::Splat(footprintScale) * F::Load(p.pathLength + base) * ratio / towardsEye,
                       F::Splat(std::numeric_limits<float>::max()));
            const Texels<L> texel =
                SampleTextures<L>(table, log2Table, material, shared, firstLevel, textured, texU, texV, footprint);
            // Channels 2, 1 and 0 are red, green and blue, and channel 3 is the texel's alpha.
            red = Select(textured, texel.channel[2], red);
            green = Select(textured, texel.channel[1], green);
            blue = Select(textured, texel.channel[0], blue);
            texelOpacity = Select(textured, texel.channel[3], unit);
        }
        red.Store(p.diffuseR + base, hit);
        green.Store(p.diffuseG + base, hit);
        blue.Store(p.diffuseB + base, hit);

        // Opacity and medium (OpacityAndMedium).
        const F materialOpacity = Fetch<L>(table.opacity, material, hit, unit, shared);
        const F threshold = F::Splat(kOpaqueThreshold);
        // A material below the threshold refracts. Otherwise a texel below the threshold is cut
        // out, and anything else is not transparent.
        const I kind = Select(materialOpacity < threshold, I::Splat(kRefracting),
                              Select(texelOpacity < threshold, I::Splat(kCutOut), I::Splat(kLaneOff)));
        kind.Store(p.transparencyKind + base, hit);
        (materialOpacity * texelOpacity).Store(p.opacity + base, hit);
        // The medium the ray travels in becomes the ratio's numerator.
        const F medium = F::Load(p.mediumIndex + base);
        medium.Store(p.indexRatioNumerator + base, hit);
        const F body = Fetch<L>(table.refractedIndex, material, hit, unit, shared);
        // A ray in a medium of index other than 1 gets 1. A ray in a medium of 1 gets the
        // material's refracted index.
        Select(medium != unit, unit, body).Store(p.refractedMediumIndex + base, hit);
    }
}

// Each wrapper flattens one body into a function for one instruction set: 16 lanes under AVX-512,
// 8 under AVX2.
[[VL_ON_AVX512, gnu::flatten]] void InterpolateNormals16(RayPacket& p, const std::vector<ShadingMesh>& meshes,
                                                          QuickLaneNotes& notes) {
    InterpolateNormalsLanes<Lanes16>(p, meshes, notes);
}
[[VL_ON_AVX2, gnu::flatten]] void InterpolateNormals8(RayPacket& p, const std::vector<ShadingMesh>& meshes,
                                                       QuickLaneNotes& notes) {
    InterpolateNormalsLanes<Lanes8>(p, meshes, notes);
}
[[VL_ON_AVX512, gnu::flatten]] void FetchQuickMaterials16(RayPacket& p, const std::vector<ShadingMesh>& meshes,
                                                           const QuickMaterialTable& table, float footprintScale,
                                                           QuickLaneNotes& notes) {
    FetchQuickMaterialsLanes<Lanes16>(p, meshes, table, footprintScale, notes);
}
[[VL_ON_AVX2, gnu::flatten]] void FetchQuickMaterials8(RayPacket& p, const std::vector<ShadingMesh>& meshes,
                                                        const QuickMaterialTable& table, float footprintScale,
                                                        QuickLaneNotes& notes) {
    FetchQuickMaterialsLanes<Lanes8>(p, meshes, table, footprintScale, notes);
}

}  // namespace

// The three note masks are cleared before any lane sets them. Any path other than Avx512, Baseline
// included, runs the 8-lane AVX2 body.
void InterpolateNormalsWide(VectorPath path, RayPacket& p, const std::vector<ShadingMesh>& meshes,
                            QuickLaneNotes& notes) {
    notes.hits = notes.cancelled = notes.bumped = 0;
    if (path == VectorPath::Avx512)
        InterpolateNormals16(p, meshes, notes);
    else
        InterpolateNormals8(p, meshes, notes);
}

// notes.bumped is only added to, so this relies on InterpolateNormalsWide having cleared the notes
// for the same packet.
void FetchQuickMaterialsWide(VectorPath path, RayPacket& p, const std::vector<ShadingMesh>& meshes,
                             const QuickMaterialTable& table, float footprintScale, QuickLaneNotes& notes) {
    if (path == VectorPath::Avx512)
        FetchQuickMaterials16(p, meshes, table, footprintScale, notes);
    else
        FetchQuickMaterials8(p, meshes, table, footprintScale, notes);
}

#else

// Without wide lanes both steps do nothing, and QuickLanesServe returns false.
void InterpolateNormalsWide(VectorPath, RayPacket&, const std::vector<ShadingMesh>&, QuickLaneNotes&) {}
void FetchQuickMaterialsWide(VectorPath, RayPacket&, const std::vector<ShadingMesh>&, const QuickMaterialTable&,
                             float, QuickLaneNotes&) {}

#endif  // VL_WIDE_LANES

}  // namespace vl
