// One page of the light solver: the solver thread, its OpenMP team taking tiles
// from the counter, progress and Cancel, failures, and the page's bytes.

#include "lightmap/lm/Lighting.h"

#include "platform/thread/ThreadPlatform.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <new>
#include <stdexcept>

namespace vl::lm {

// With brightness and contrast both 0 the scale is exp2(0) = 1, so value = 255c + 0.5 and
// truncation rounds: c = 0.5 gives 128.0, which becomes 128, and c = 1.2 gives 306.5, which
// becomes 255. Brightness shifts the result and contrast stretches it about 0.5.
std::uint8_t Lighting::ColorByte(float c, float brightness, float contrast) {
    const float value = ((brightness + 0.5f) + (c - 0.5f) * std::exp2(2.0f * contrast)) * 255.0f + 0.5f;
    if (!(value > 0.0f)) return 0;  // NaN too
    if (value >= 255.0f) return 255;
    return static_cast<std::uint8_t>(value);
}

void Lighting::Start() {
    // Only one page may run at a time, and a stopped solver has no tile buffers left to run one.
    if (Busy()) throw std::logic_error("the light solver is already running a page");
    if (!tileWork) throw std::logic_error("the light solver was stopped");
    // The previous page's thread has ended once Busy is false, but it must be joined before the
    // handle is reused.
    if (thread.joinable()) thread.join();
    outcome.store(RunOutcome::None, std::memory_order_relaxed);
    failureText.clear();
    teamFailure = nullptr;
    // Busy is set before the thread exists, so Busy is already true when Start returns and a
    // WaitForPage right after it cannot slip through.
    busy.store(1, std::memory_order_release);
    try {
        thread = std::thread([this] { Run(); });
    } catch (...) {
        // If the thread cannot be created, nothing will ever clear busy, so this clears it and
        // wakes any waiter before rethrowing.
        busy.store(0, std::memory_order_release);
        busy.notify_all();
        throw;
    }
}

// Sets both latches, so the pages after this one end at once in Run, as they do after a progress
// callback's cancel.
bool Lighting::RunCancelled() {
    if (runCancelled == nullptr || !runCancelled->load(std::memory_order_acquire)) return false;
    cancelled.store(true, std::memory_order_release);
    stopPage.store(true, std::memory_order_release);
    return true;
}

void Lighting::Run() {
    RunOutcome result = RunOutcome::Finished;
    try {
        // stopPage starts each page from the bake-wide cancelled flag, so once the bake is
        // cancelled every later page ends here with Cancelled.
        stopPage.store(cancelled.load(std::memory_order_acquire), std::memory_order_relaxed);
        if (stopPage.load(std::memory_order_relaxed) || RunCancelled()) {
            result = RunOutcome::Cancelled;
        } else {
            const std::size_t texels = static_cast<std::size_t>(pageWidth) * static_cast<std::size_t>(pageHeight);
            if (texels == 0 || pageColours.size() != texels * 3 || pagePositions.size() != texels * 3 ||
                pageNormals.size() != texels * 3 || pageMaterials.size() != texels ||
                pageBytes.size() != static_cast<std::size_t>(PageRowBytes(pageWidth)) * pageHeight)
                throw std::logic_error("the light-map page's arrays do not match its size");

            // A scene of a million triangles takes its builder seconds: a cancel ends it too.
            if (!accel.Build(runCancelled)) {
                // The builder returned false because of the run's latch; this call copies that
                // latch into cancelled and stopPage.
                RunCancelled();
                result = RunOutcome::Cancelled;
            } else {
                translucentScene = accel.HasTranslucency();
                tilesX = (pageWidth + TileBuffer::kSide - 1) / TileBuffer::kSide;
                tilesY = (pageHeight + TileBuffer::kSide - 1) / TileBuffer::kSide;
                tileCount = tilesX * tilesY;
                // Each claim does fetch_add and then adds 1, so starting at -1 makes the first
                // claim tile 0 and also report count 0.
                tileCounter.store(-1);
                RunTeam();
                // The team has left by now, so rethrowing here sends a worker's exception to the
                // catches below and the page ends as Failed.
                if (teamFailure) std::rethrow_exception(teamFailure);
                // A cancel that comes after the last tile was taken cuts the conversion short.
                if (!stopPage.load(std::memory_order_acquire)) ConvertPageToBytes();
                if (stopPage.load(std::memory_order_acquire) || RunCancelled()) result = RunOutcome::Cancelled;
            }
        }
    } catch (const std::bad_alloc&) {
        failureText = "out of memory";
        result = RunOutcome::Failed;
    } catch (const std::exception& error) {
        failureText = error.what();
        result = RunOutcome::Failed;
    } catch (...) {
        failureText = "unknown error";
        result = RunOutcome::Failed;
    }
    // The outcome is stored before busy is cleared, so a caller that sees Busy false through the
    // acquire load also sees this outcome. notify_all then wakes WaitForPage.
    outcome.store(result, std::memory_order_release);
    busy.store(0, std::memory_order_release);
    busy.notify_all();
}

void Lighting::RunTeam() {
    // No exception may leave the parallel region: the first one stops the team
    // and is rethrown by Run once every worker has left.
#pragma omp parallel num_threads(threadCount)
    {
        try {
            // The priority is lowered once per team thread and per page, before it takes its first
            // tile.
            platform::LowerCurrentThreadPriority();
            ProcessTiles(omp_get_thread_num());
        } catch (...) {
            ReportFailure(std::current_exception());
        }
    }
}

// Only the first exception is kept; later ones are dropped. stopPage makes every other worker
// leave after the tile it holds.
void Lighting::ReportFailure(std::exception_ptr error) {
    std::lock_guard lock(failureLock);
    if (!teamFailure) teamFailure = error;
    stopPage.store(true, std::memory_order_release);
}

void Lighting::ProcessTiles(int worker) {
    TileWork& work = tileWork[static_cast<std::size_t>(worker)];
    // About ten reports a page. For 25 tiles, step is 2, so counts 0, 2, ... 24 report. For 5
    // tiles, step is max(1, 0) = 1, so every claim reports.
    const int step = std::max(1, tileCount / 10);
    while (!stopPage.load(std::memory_order_acquire) && !RunCancelled()) {
        // Each step's count is claimed by exactly one worker: a count read again
        // after other workers' increments could skip every report of a page.
        const int t0 = tileCounter.fetch_add(1);
        const int c = t0 + 1;
        // c can reach tileCount only on the claim that then breaks, so a count that is a multiple
        // of step, such as 100 of 100 tiles, reports 100 percent. Higher counts stay silent.
        if (c % step == 0 && c <= tileCount && progressCallback != nullptr) {
            wchar_t text[80];
            std::swprintf(text, sizeof text / sizeof text[0], L"Generating lightmaps... %d / %d", pageIndex + 1,
                          pageCount);
            const float done = static_cast<float>(c) / static_cast<float>(tileCount);
            const int percent = std::clamp(static_cast<int>(done * 100.0f), 0, 100);
            // The callback runs on several workers at once. Any one of them answering non-zero
            // stops the page and cancels the bake.
            if (progressCallback(percent, text, 0) != 0) {
                cancelled.store(true, std::memory_order_release);
                stopPage.store(true, std::memory_order_release);
            }
        }
        const int t = t0 + 1;
        if (t >= tileCount) break;
        ShadeTile(t, work);
    }
}

void Lighting::ShadeTile(int t, TileWork& work) {
    constexpr int side = TileBuffer::kSide;
    // Tile numbers run row by row. With tilesX = 3, tile 4 starts at x0 = 32 and y0 = 32.
    const int x0 = (t % tilesX) * side;
    const int y0 = (t / tilesX) * side;
    // Edge tiles are cut to the page: on a page 70 wide, the tile at x0 = 64 has 6 columns.
    const int columns = std::min(side, pageWidth - x0);
    const int rows = std::min(side, pageHeight - y0);
    TileBuffer& tile = work.tile;
    // Texels outside the page keep material -1, so BeginTile never lists them.
    std::fill(std::begin(tile.materials), std::end(tile.materials), -1);
    for (int r = 0; r < rows; ++r) {
        const std::size_t first = static_cast<std::size_t>(y0 + r) * pageWidth + x0;
        for (int col = 0; col < columns; ++col) {
            const int k = r * side + col;
            const std::size_t p = first + col;
            tile.materials[k] = pageMaterials[p];
            for (int a = 0; a < 3; ++a) {
                tile.positions[a][k] = pagePositions[p * 3 + a];
                tile.normals[a][k] = pageNormals[p * 3 + a];
            }
        }
    }
    // BeginTile also clears the tile's colours, so nothing from the worker's previous tile is
    // carried over.
    BeginTile(work);
    if (work.coveredCount > 0) {
        ShadeSky(work);
        ShadeDirect(work);
        ShadeLEM(work);
    }
    // Only the part of the tile inside the page is written, so workers never touch each other's
    // texels.
    for (int r = 0; r < rows; ++r) {
        const std::size_t first = static_cast<std::size_t>(y0 + r) * pageWidth + x0;
        for (int col = 0; col < columns; ++col) {
            const int k = r * side + col;
            for (int a = 0; a < 3; ++a) pageColours[(first + col) * 3 + a] = tile.colors[a][k];
        }
    }
}

void Lighting::BeginTile(TileWork& work) {
    TileBuffer& tile = work.tile;
    for (auto& plane : tile.colors) std::fill(std::begin(plane), std::end(plane), 0.0f);
    int n = 0, oriented = 0;
    for (int k = 0; k < TileBuffer::kTexels; ++k) {
        if (tile.materials[k] == -1) continue;
        work.covered[n++] = k;
        const float x = tile.normals[0][k], y = tile.normals[1][k], z = tile.normals[2][k];
        const float lengthSquared = x * x + y * y + z * z;
        // A zero or non-finite normal leaves the texel covered but with normal zero. Its normal
        // dot products are then 0, so the direct and emitter terms skip it, and only the
        // unoccluded sky term reaches it.
        if (lengthSquared > 0.0f && std::isfinite(lengthSquared)) {
            work.oriented[oriented++] = k;
        } else {
            tile.normals[0][k] = tile.normals[1][k] = tile.normals[2][k] = 0.0f;
        }
    }
    work.coveredCount = n;
    work.orientedCount = oriented;
}

void Lighting::ConvertPageToBytes() {
    const int rowBytes = PageRowBytes(pageWidth);
    const int width = pageWidth;
#pragma omp parallel for num_threads(threadCount) schedule(static)
    // Row y starts at y x width x 3 floats in and y x rowBytes bytes out. The pad bytes past 3 x
    // width in each row are never written.
    for (int y = 0; y < pageHeight; ++y) {
        // A cancelled page is thrown away: its other rows are left.
        if (runCancelled != nullptr && runCancelled->load(std::memory_order_relaxed)) continue;
        const float* in = &pageColours[static_cast<std::size_t>(y) * width * 3];
        std::uint8_t* out = &pageBytes[static_cast<std::size_t>(y) * rowBytes];
        for (int i = 0; i < 3 * width; ++i) out[i] = ColorByte(in[i], brightness, contrast);
    }
}

void Lighting::Stop() {
    if (thread.joinable()) thread.join();
    // Clears busy and wakes any waiter even when no page ran, so a WaitForPage after Stop does not
    // block.
    busy.store(0, std::memory_order_release);
    busy.notify_all();
    pageColours = {};
    pagePositions = {};
    pageNormals = {};
    pageMaterials = {};
    pageBytes = {};
    // Without tile buffers, a later Start throws "the light solver was stopped".
    tileWork.reset();
    accel.Release();
}

}  // namespace vl::lm
