#pragma once
// The main frame in a test process without a host: a small scene streamed and
// prepared from a second thread, as the command thread would, while the GUI
// thread keeps pumping.

#include "viewer/MainFrame.h"

#include <wx/image.h>

#include <array>
#include <functional>
#include <memory>

namespace vl::test {

// Pumps the GUI thread until done() or the time runs out.
bool PumpUntil(const std::function<bool()>& done, double seconds = 10.0);
void Pump(double seconds);

// Runs fn on a thread of its own while the GUI thread keeps pumping, as the IPC
// command thread runs the host's commands.
void OnCommandThread(const std::function<void()>& fn);

// A grey floor (z = 0, 1000 inches square) and a white wall (y = 300, x from
// -200 to 200, 300 high) in front of the host's first camera.
void StreamSmallScene(MainFrame& frame);
// The scene as the host sends it again after an edit: the floor's material red,
// the wall's mesh left out.
void StreamChangedScene(MainFrame& frame);
// The host's first camera: eye (0, -400, 70) looking along +y, z up.
void RenderFromHost(MainFrame& frame);
// What a host does for one model: stream it, prepare it, send the first camera.
void ShowSmallScene(MainFrame& frame);
bool WaitUntilIdle(MainFrame& frame);
// Once the frame's progress window shows (a capture or a light-map run holds the
// renderer), the host exports again from a thread of its own: the changed scene
// streamed when changed (else nothing), the scene prepared, then a camera looking
// away (along -y). Sets reexported once it was answered.
void ReExportWhenProgressShows(MainFrame& frame, bool& reexported, bool changed = false);
// While a job's question is open (from a test's answer to it): the host sends the
// changed scene and prepares it; it has its answer at once, the shown model stays,
// the new one waits and the status bar says until when.
void SendChangedModelWhileAsked(MainFrame& frame, RendererJob job);
// What the view shows (the frame's drawing of its picture), at the renderer's size.
wxImage ViewShown(MainFrame& frame);
// Mean red, green and blue of a box of a picture, given in fractions of its size.
using Colour = std::array<double, 3>;
Colour MeanViewColour(const wxImage& view, double x0, double y0, double x1, double y1);
bool IsRed(const Colour& c);
double ColourDistance(const Colour& a, const Colour& b);

struct FrameCloser {
    void operator()(MainFrame* frame) const;
};
using FramePtr = std::unique_ptr<MainFrame, FrameCloser>;

// No channel: the frame runs without a host.
FramePtr NewFrame();

}  // namespace vl::test
