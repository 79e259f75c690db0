#pragma once
// What a movie run needs of the renderer: its size and output image, frames rendered
// on request, and the sky's date. RaytraceMovieTarget is the viewer's renderer;
// tests put a counting fake in its place.
//
// Threads: Resize on the GUI thread while no movie frame renders; the rest on the
// movie worker.

#include "renderer/RenderImage.h"

#include <cstdint>

namespace vl {

class MovieRenderTarget {
public:
    virtual ~MovieRenderTarget() = default;

    // The image size now.
    virtual int ImageWidth() const = 0;
    virtual int ImageHeight() const = 0;
    // Stops any frame under way first; antialiasLevel 0, 1, 2. False when images of
    // that size cannot be had.
    virtual bool Resize(int width, int height, int antialiasLevel) = 0;

    // Worker: sets the sky's date (a Julian day) and has the sky rebuilt for the next frame.
    virtual void SetSunDate(double julianDate) = 0;
    // Worker: renders one frame (Quick for a preview, else Final) and returns when it is
    // done; false when it was not rendered (refused, or stopped before its end).
    virtual bool RenderFrame(const CameraSnapshot& camera, bool preview) = 0;
    // Any thread, without waiting: the frame under way (or just requested, or about
    // to be) ends unfinished, so that its RenderFrame answers false soon; so do the
    // frames after it, until the next Resize.
    virtual void StopFrame() = 0;
    // Worker, after RenderFrame: the frame, bottom-up B, G, R rows at the movie's pitch.
    virtual const std::uint8_t* OutputImage() const = 0;
};

}  // namespace vl
