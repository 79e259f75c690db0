/*
 * Runs the main frame the way a host would, with no host present. The GUI thread keeps pumping
 * events while scene commands run on short-lived threads. Scenes are streamed as raw vertex and
 * triangle arrays, prepared, and then rendered from a fixed camera. What the frame draws is read
 * back through a memory DC and reduced to mean colours, which tests compare by distance.
 * FrameCloser then destroys each frame and lets the idle pass delete it.
 */
#include "MainFrameTestSupport.h"

#include "renderer/RaytraceImpl.h"
#include "tests/support/MachineLoad.h"
#include "viewer/ProgressCancelDialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <algorithm>

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

namespace vl::test {

bool PumpUntil(const std::function<bool()>& done, double seconds) {
    // The budget is scaled by LoadFactor(). done() is checked before the deadline, so a condition
    // that already holds returns true even with zero seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * LoadFactor());
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(2);
    }
    return true;
}

void Pump(double seconds) {
    // done never holds, so this always pumps for the full time; the false it returns is dropped.
    PumpUntil([] { return false; }, seconds);
}

void OnCommandThread(const std::function<void()>& fn) {
    std::atomic<bool> finished{false};
    std::thread thread([&] {
        fn();
        finished = true;
    });
    // Pumping instead of joining straight away lets the GUI thread handle what fn posts while it
    // runs. On timeout the expectation fails, but the join below still waits for fn.
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }, 30.0));
    thread.join();
}

void StreamSmallScene(MainFrame& frame) {
    const float grey[3] = {0.6f, 0.6f, 0.6f}, white[3] = {1, 1, 1}, black[3] = {0, 0, 0};
    const int floorMaterial = frame.AppendMaterial(grey, grey, black, 1, 0, 0, 0, 1, 0, 1, false, "", 0);
    const int wallMaterial = frame.AppendMaterial(white, white, black, 1, 0, 0, 0, 1, 0, 1, false, "", 0);
    // Each vertex has ten floats. Vertices 0 to 3 are the floor corners at z = 0 with a +z normal.
    // Vertices 4 to 7 are the wall at y = 300 with a −y normal.
    const float vertices[] = {
        // x, y, z, normal, front uv, back uv
        -500, -500, 0,   0, 0, 1, 0, 0, 0, 0,  500, -500, 0,   0, 0, 1, 1, 0, 1, 0,
        500,  500,  0,   0, 0, 1, 1, 1, 1, 1,  -500, 500, 0,   0, 0, 1, 0, 1, 0, 1,
        -200, 300,  0,   0, -1, 0, 0, 0, 0, 0, 200, 300, 0,    0, -1, 0, 1, 0, 1, 0,
        200,  300,  300, 0, -1, 0, 1, 1, 1, 1, -200, 300, 300, 0, -1, 0, 0, 1, 0, 1,
    };
    // The same material index goes into the low and the high 16 bits; material 1, for example,
    // gives 65537.
    const int floorWord = floorMaterial | (floorMaterial << 16);
    const int wallWord = wallMaterial | (wallMaterial << 16);
    // Each triangle has four ints: three vertex indices, then its material word. That makes two
    // floor triangles and two wall triangles.
    const int triangles[] = {0, 1, 2, floorWord, 0, 2, 3, floorWord, 4, 5, 6, wallWord, 4, 6, 7, wallWord};
    const float sun[3] = {1, 1, 1}, lamp[3] = {0, 100, 150};
    frame.StartStaticMesh();
    frame.AppendFaces(8, vertices, 4, triangles);
    frame.EndStaticMesh();
    frame.AppendPointLight(sun, lamp);
}

void StreamChangedScene(MainFrame& frame) {
    const float red[3] = {0.9f, 0.05f, 0.05f}, black[3] = {0, 0, 0};
    const int floorMaterial = frame.AppendMaterial(red, red, black, 1, 0, 0, 0, 1, 0, 1, false, "", 0);
    const float vertices[] = {
        -500, -500, 0, 0, 0, 1, 0, 0, 0, 0, 500, -500, 0, 0, 0, 1, 1, 0, 1, 0,
        500,  500,  0, 0, 0, 1, 1, 1, 1, 1, -500, 500, 0, 0, 0, 1, 0, 1, 0, 1,
    };
    // Only the floor's four vertices and two triangles are sent again, now with the red material.
    const int floorWord = floorMaterial | (floorMaterial << 16);
    const int triangles[] = {0, 1, 2, floorWord, 0, 2, 3, floorWord};
    const float sun[3] = {1, 1, 1}, lamp[3] = {0, 100, 150};
    frame.StartStaticMesh();
    frame.AppendFaces(4, vertices, 2, triangles);
    frame.EndStaticMesh();
    frame.AppendPointLight(sun, lamp);
}

void RenderFromHost(MainFrame& frame) {
    const float eye[3] = {0, -400, 70}, dir[3] = {0, 1, 0}, up[3] = {0, 0, 1}, pivot[3] = {0, 0, 0};
    frame.DoRendering(eye, dir, up, 0.8f, pivot, true);
}

void ShowSmallScene(MainFrame& frame) {
    OnCommandThread([&] { StreamSmallScene(frame); });
    OnCommandThread([&] { frame.PrepareRendering(); });
    OnCommandThread([&] { RenderFromHost(frame); });
}

void ReExportWhenProgressShows(MainFrame& frame, bool& reexported, bool changed) {
    frame.ProgressWindow().Bind(wxEVT_SHOW, [&frame, &reexported, changed](wxShowEvent& event) {
        // Skip lets the window's own show handling still run.
        event.Skip();
        // This ignores hides and every show after the first answer. frame and reexported are
        // captured by reference, so both must outlive the binding.
        if (!event.IsShown() || reexported) return;
        // The host has its answers while the job runs on: it must not wait for the job.
        OnCommandThread([&frame, changed] {
            if (changed) StreamChangedScene(frame);
            frame.PrepareRendering();
            const float eye[3] = {0, -400, 70}, away[3] = {0, -1, 0}, up[3] = {0, 0, 1}, pivot[3] = {0, 0, 0};
            frame.DoRendering(eye, away, up, 0.8f, pivot, true);
        });
        reexported = true;
        EXPECT_TRUE(frame.Jobs().HasKept()) << "the host's scene and camera wait for the job";
    });
}

void SendChangedModelWhileAsked(MainFrame& frame, RendererJob job) {
    // The pointer is kept only to compare identity after the prepare.
    const RaytraceImpl* shown = frame.Renderer();
    OnCommandThread([&frame] {
        StreamChangedScene(frame);
        frame.PrepareRendering();
    });
    EXPECT_EQ(frame.Renderer(), shown) << "the model waits for the job";
    EXPECT_TRUE(frame.Jobs().HasKept());
    EXPECT_TRUE(PumpUntil(
        [&] { return frame.GetStatusBar()->GetStatusText(StatusField::kMessage) == MainFrame::KeptSceneMessage(job); }));
}

wxImage ViewShown(MainFrame& frame) {
    const RaytraceImpl& renderer = *frame.Renderer();
    // The max with 1 keeps the bitmap at least one pixel per side when the renderer's image is
    // empty.
    wxBitmap bitmap(std::max(renderer.image.width, 1), std::max(renderer.image.height, 1));
    {
        // The scope ends the memory DC before ConvertToImage, because wxWidgets needs the bitmap
        // released from the DC before it is read.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        frame.DrawImageTo(dc);
    }
    return bitmap.ConvertToImage();
}

Colour MeanViewColour(const wxImage& view, double x0, double y0, double x1, double y1) {
    Colour sum{0, 0, 0};
    int n = 0;
    // Fractions are multiplied by the size and truncated, giving a half-open box. On a 640-wide
    // view, 0.45 to 0.55 covers x from 288 to 351.
    for (int y = static_cast<int>(y0 * view.GetHeight()); y < static_cast<int>(y1 * view.GetHeight()); ++y)
        for (int x = static_cast<int>(x0 * view.GetWidth()); x < static_cast<int>(x1 * view.GetWidth()); ++x, ++n) {
            sum[0] += view.GetRed(x, y);
            sum[1] += view.GetGreen(x, y);
            sum[2] += view.GetBlue(x, y);
        }
    // An empty box leaves n at 0; dividing by 1 then returns zeros instead of NaN.
    for (double& c : sum) c /= std::max(n, 1);
    return sum;
}

bool IsRed(const Colour& c) {
    // (180, 60, 50) counts as red, but (50, 10, 10) does not, because its red is not above 60.
    return c[0] > 2 * c[1] && c[0] > 2 * c[2] && c[0] > 60;
}

double ColourDistance(const Colour& a, const Colour& b) {
    // This is the sum of absolute channel differences, from 0 up to 765.
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

bool WaitUntilIdle(MainFrame& frame) {
    // Renderer() is read on every poll, so a renderer replaced meanwhile is the one checked.
    return PumpUntil([&] { return frame.Renderer()->renderState == RenderState::Idle; }, 30.0);
}

void FrameCloser::operator()(MainFrame* frame) const {
    if (frame) frame->Destroy();
    // Pending events run even when frame is null; the frame itself is only deleted in the idle
    // pass.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();  // deletes the destroyed frame
}

FramePtr NewFrame() {
    return FramePtr(new MainFrame(-1, 0));
}

}  // namespace vl::test
