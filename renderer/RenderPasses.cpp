// The mode procedures, one pass over 8x8 tiles, the workers and the tone map.

#include "renderer/HilbertTiles.h"
#include "renderer/LaneLoops.h"
#include "renderer/RayQueries.h"
#include "renderer/RaytraceImpl.h"
#include "renderer/ToneMapping.h"
#include "renderer/TileLanes.h"

#include "platform/thread/ThreadPlatform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

namespace vl {
namespace {

constexpr int kTilesPerClaim = 4;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool RaytraceImpl::Interrupted() const {
    const RenderState state = renderState;
    return state == RenderState::StopRequested || state == RenderState::Requested;
}

bool RaytraceImpl::PassAbandoned(bool canInterrupt) const {
    // A new request cuts only a pass that allows it; an explicit stop ends any pass
    // (a capture that ran out of time, a cancelled job).
    return renderState == RenderState::StopRequested || (canInterrupt && Interrupted());
}

bool RaytraceImpl::RunMode() {
    // A renderer without a supersampled image finishes its frames without the Antialias pass.
    auto antialias = [this](bool canInterrupt) {
        return supersampledFactor_ == 0 || RunPass(RenderPass::Antialias, canInterrupt, true);
    };
    switch (currentMode) {
        case RenderMode::Quick:
            return RunPass(RenderPass::Quick, false, true);
        case RenderMode::Interactive: {
            const bool quick = RunPass(RenderPass::Quick, false, true);
            return RunPass(RenderPass::Full, true, true) && antialias(true) && quick;
        }
        case RenderMode::SunPreviewThenFull: {
            const bool preview = RunPass(RenderPass::SunOnly, false, true);
            return RunPass(RenderPass::Full, true, true) && antialias(true) && preview;
        }
        case RenderMode::SunPreview:
            return RunPass(RenderPass::SunOnly, false, true);
        case RenderMode::Full:
            return RunPass(RenderPass::Full, true, true) && antialias(true);
        case RenderMode::Final: {
            // Its first pass is silent; without a supersampled image it is the last one.
            const bool supersampled = supersampledFactor_ != 0;
            return RunPass(RenderPass::Full, false, !supersampled) && antialias(false);
        }
    }
    return false;
}

float RaytraceImpl::PassFraction() const {
    const int tiles = passTileCount_;
    if (tiles <= 0) return 0.0f;
    return std::clamp(static_cast<float>(tileCounter.load() + 1) / static_cast<float>(tiles), 0.0f, 1.0f);
}

bool RaytraceImpl::RunPass(RenderPass pass, bool canInterrupt, bool notify) {
    const bool antialias = pass == RenderPass::Antialias;
    if (packetPool.Empty() || (antialias && supersampledFactor_ == 0)) return false;
    RenderImage& target = antialias ? supersampledImage : image;

    std::unique_lock passGuard(passLock_);
    interruptible = canInterrupt ? 1 : 0;
    antialiasValid = false;
    passInterrupted_ = false;
    BeginPass(target);
    // Only now: a reader of the progress must not see this pass with the last one's counts.
    currentPass = pass;
    tileOutput_ = pass == RenderPass::Quick && PrepareQuickOutput() ? quickOutput_.data() : nullptr;
    if (antialias) {
        // The mask reads the bytes of the pass before, which a forced tone map may
        // rewrite once this pass lets go of them: it is made first. The sub-samples
        // are not cleared: only those of marked pixels are read, and the tile of a
        // marked pixel is rendered whole.
        BuildEdgeMask();
        // Workers write only the supersampled image now; a forced tone map may use image meanwhile.
        passGuard.unlock();
    }
    if (!passInterrupted_) RunWorkers();
    if (antialias) passGuard.lock();

    if (passInterrupted_ || (canInterrupt && Interrupted())) {
        tileOutput_ = nullptr;
        return false;
    }
    if (antialias) antialiasValid = true;

    // A forced tone map that found the pass under way left its settings to this one.
    bool tilesMapped = tileOutput_ != nullptr;
    tileOutput_ = nullptr;
    for (;;) {
        toneMapWanted_ = false;
        if (tilesMapped) {
            std::lock_guard outputGuard(outputLock);
            // Every tile of the pass wrote its part, so the buffers trade places.
            outputImage.swap(quickOutput_);
            tilesMapped = false;
        } else {
            ToneMapLocked(false);
        }
        passGuard.unlock();
        if (!toneMapWanted_) break;
        passGuard.lock();
    }
    {
        // After the bytes: whoever reads the number finds the pass's picture there.
        std::lock_guard outputGuard(outputLock);
        outputRequest = frameRequest_;
    }
    target.passSeconds = Now() - passStart;
    if (notify && !suppressCallbacks) {
        if (RenderDoneCallback callback = renderDoneCallback) callback(*this, target.passSeconds);
    }
    return true;
}

bool RaytraceImpl::PrepareQuickOutput() {
    std::lock_guard outputGuard(outputLock);
    if (outputImage.empty() || image.pixels == nullptr) return false;
    if (quickOutput_.size() != outputImage.size()) {
        try {
            quickOutput_.assign(outputImage.size(), 0);
        } catch (const std::bad_alloc&) {
            quickOutput_ = {};
            return false;  // the pass tone-maps the image when it ends, as the others do
        }
    }
    return true;
}

void RaytraceImpl::BeginPass(RenderImage& target) {
    packetPool.Reset();
    passStart = Now();
    currentImage = &target;
    const TileGrid grid = TileGrid::ForImage(target.width, target.height);
    CurveTiles& list = curveTiles_[&target == &supersampledImage ? 1 : 0];
    if (list.tilesX != grid.tilesX || list.tilesY != grid.tilesY) {
        list.tiles = {};  // its memory too, before the new list takes its own
        try {
            list.tiles = GridTilesInCurveOrder(grid);
            list.tilesX = grid.tilesX;
            list.tilesY = grid.tilesY;
        } catch (const std::bad_alloc&) {
            list.tiles.clear();  // a pass without tiles; the next one tries again
            list.tilesX = list.tilesY = -1;
        }
    }
    passTiles_ = &list.tiles;
    tileCounter = -1;
    passTileCount_ = static_cast<int>(list.tiles.size());
    passPrimaryRays_ = 0;
    passSecondaryRays_ = 0;
    passOcclusionRays_ = 0;
    passShadowRays_ = 0;
}

void RaytraceImpl::AddRays(const RayCounts& counts) {
    passPrimaryRays_ += counts.primary;
    passSecondaryRays_ += counts.secondary;
    passOcclusionRays_ += counts.ambientOcclusion;
    passShadowRays_ += counts.shadow;
}

RayCounts RaytraceImpl::LastPassRays() const {
    RayCounts counts;
    counts.primary = passPrimaryRays_;
    counts.secondary = passSecondaryRays_;
    counts.ambientOcclusion = passOcclusionRays_;
    counts.shadow = passShadowRays_;
    return counts;
}

void RaytraceImpl::RunWorkers() {
    workerTeam_.Run(std::min(threadCount, packetPool.Workers()), [this](int worker) { RenderTiles(worker); });
}

[[VL_LANE_LOOPS]] void RaytraceImpl::RenderTiles(int worker) {
    RenderImage& target = *currentImage;
    const CameraFrame& frame = target.frame;
    const bool antialias = currentPass == RenderPass::Antialias;
    const bool canInterrupt = interruptible != 0;
    auto abandoned = [this, canInterrupt] { return PassAbandoned(canInterrupt); };
    const std::vector<CurveTile>& tiles = *passTiles_;
    const int tileCount = static_cast<int>(tiles.size());
    const int progressStep = std::max(1, tileCount / 10);
    auto reportProgress = [this](float fraction) {
        if (showProgress && !suppressCallbacks) {
            if (RenderProgressCallback callback = renderProgressCallback) callback(fraction);
        }
    };
    TileContext tile;
    tile.worker = worker;
    std::uint8_t* const tileBytes = tileOutput_;
    const VectorPath path = scene.Path();

    // Tiles are claimed a few at a time: eight workers taking one each from a
    // shared counter kept its cache line busy moving between cores.
    int next = 0, claimEnd = 0;
    for (;; ++next) {
        if (next == claimEnd) {
            next = tileCounter.fetch_add(kTilesPerClaim) + 1;
            claimEnd = next + kTilesPerClaim;
        }
        if (antialias && next % progressStep == 0 && next <= tileCount)
            reportProgress(static_cast<float>(next) / static_cast<float>(tileCount));
        if (next >= tileCount) break;
        const CurveTile& coord = tiles[static_cast<std::size_t>(next)];
        const int cell = coord.cell;
        if (antialias && MaskTileSubsamples(coord.column, coord.row)) continue;

        RayPacket* packet = packetPool.Take(worker);
        if (packet == nullptr) {
            passInterrupted_ = true;
            break;
        }
        RayPacket& p = *packet;
        StartPrimaryRays(path, p, frame, coord.column, coord.row);

        // Trace from the eye and shade.
        const LanePlanes directions{p.dirX, p.dirY, p.dirZ};
        const LaneHits hits = HitsOf(p);
        IntersectFromEye(scene, frame.origin, directions, -0.1f, hits);

        tile.Start(cell, coord.column, coord.row);
        tile.rays.primary += kPacketLanes;
        ShadePacket(p, 0, tile, false);

        if (abandoned()) {
            packetPool.Return(worker, packet);
            passInterrupted_ = true;
            break;
        }
        StoreTile(path, p, target, coord.column, coord.row, tileBytes, outputPitch);
        packetPool.Return(worker, packet);
        if (abandoned()) {
            passInterrupted_ = true;
            break;
        }
    }
    AddRays(tile.rays);
    if (antialias) reportProgress(0.0f);
}

bool RaytraceImpl::MaskTileSubsamples(int column, int row) const {
    if (supersampledFactor_ == 0) return true;
    const int e = kTileSize / supersampledFactor_;
    const int x0 = column * e;
    const int y0 = row * e;
    const int x1 = std::min(x0 + e, image.width);
    const int y1 = std::min(y0 + e, image.height);
    for (int y = y0; y < y1; ++y) {
        const int* mask = edgeMask.data() + static_cast<std::size_t>(y) * image.width;
        for (int x = x0; x < x1; ++x) {
            if (mask[x] == -1) return false;
        }
    }
    return true;
}

void RaytraceImpl::BuildEdgeMask() {
    if (outputImage.empty() || edgeMask.empty()) return;
    // Bands of rows from a counter, a stop looked for before each: the mask of a
    // large capture took seconds on one thread.
    constexpr int kRowsPerBand = 16;
    const int bands = (image.height + kRowsPerBand - 1) / kRowsPerBand;
    const bool canInterrupt = interruptible != 0;
    std::atomic<int> nextBand{0};
    workerTeam_.Run(std::min(threadCount, packetPool.Workers()), [&](int) {
        for (int band = nextBand++; band < bands; band = nextBand++) {
            if (PassAbandoned(canInterrupt)) {
                passInterrupted_ = true;
                return;
            }
            BuildEdgeMaskRows(outputImage.data(), outputPitch, image.width, image.height, edgeMask.data(),
                              band * kRowsPerBand, (band + 1) * kRowsPerBand);
        }
    });
}

void RaytraceImpl::ToneMap(std::uint8_t force) {
    if (!force) {
        std::lock_guard passGuard(passLock_);
        ToneMapLocked(false);
        return;
    }
    toneMapWanted_ = true;
    std::unique_lock passGuard(passLock_, std::try_to_lock);
    // A pass that writes image now tone-maps with the new settings when it ends.
    if (!passGuard.owns_lock()) return;
    toneMapWanted_ = false;
    ToneMapLocked(true);
}

void RaytraceImpl::ToneMapLocked(bool forced) {
    std::lock_guard outputGuard(outputLock);
    if (image.pixels == nullptr || outputImage.empty()) return;
    const RenderPass pass = currentPass;
    const ToneCurve curve = ToneCurve::From(brightness, contrast, gamma);
    // Sub-samples only of an Antialias pass that completed on the image now held;
    // never those of an older camera or of a pass still under way.
    const bool refine = antialiasValid && (pass == RenderPass::Antialias || (forced && renderState == RenderState::Idle));
    auto band = [&](int firstRow, int endRow) {
        if (pass == RenderPass::Quick) {
            ToneMapQuick(image, outputImage.data(), outputPitch, firstRow, endRow);
        } else {
            ToneMapCurve(image, curve, refine ? &supersampledImage : nullptr, supersampledFactor_, edgeMask.data(),
                         outputImage.data(), outputPitch, firstRow, endRow);
        }
    };
    // A power per channel over a whole window costs tens of milliseconds on one core.
    constexpr int kRowsPerBand = 32;
    const int bands = std::min(threadCount, (image.height + kRowsPerBand - 1) / kRowsPerBand);
    std::vector<std::thread> helpers;
    if (bands > 1) {
        try {
            helpers.reserve(static_cast<std::size_t>(bands - 1));
        } catch (const std::bad_alloc&) {
        }
    }
    const int rowsPerBand = bands > 1 ? (image.height + bands - 1) / bands : image.height;
    int started = 0;
    for (int b = 1; b < bands; ++b) {
        const int firstRow = b * rowsPerBand;
        const int endRow = std::min(image.height, firstRow + rowsPerBand);
        try {
            helpers.emplace_back(band, firstRow, endRow);
        } catch (const std::exception&) {
            break;  // this thread does the rest
        }
        started = b;
    }
    band(0, rowsPerBand);
    if (started + 1 < bands) band((started + 1) * rowsPerBand, image.height);
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace vl
