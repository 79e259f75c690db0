/*
 * Sizes, allocates and frees the renderer's float images, and derives each image's primary-ray
 * frame from a camera snapshot. BytesFor gives the padded size that Allocate checks against its
 * limit; rows are padded to 64 bytes and the buffer is 64-byte aligned, so Free releases it with
 * that same alignment. ComputeCameraFrame turns the view, up and field of view into an image-plane
 * corner and per-pixel steps.
 */
#include "renderer/RenderImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace vl {

CameraSnapshot MakeCameraSnapshot(const float eye[3], const float viewDirection[3], const float up[3],
                                  float fieldOfView, const float pivot[3]) {
    CameraSnapshot camera;
    for (int i = 0; i < 3; ++i) {
        camera.eye[i] = eye[i];
        camera.viewDirection[i] = viewDirection[i];
        camera.up[i] = up[i];
        camera.pivot[i] = pivot[i];
    }
    camera.fieldOfView = fieldOfView;
    return camera;
}
namespace {
constexpr std::size_t kRowAlignment = 64;

std::size_t RowBytes(int w) {
    // Rounds three floats per pixel up to 64 bytes: width 5 is 60 bytes, padded to 64; width 6 is
    // 72, padded to 128.
    return (static_cast<std::size_t>(w) * 3 * sizeof(float) + kRowAlignment - 1) & ~(kRowAlignment - 1);
}
}  // namespace

std::size_t RenderImage::BytesFor(int w, int h) {
    if (w < 0 || h < 0) return SIZE_MAX;
    const std::size_t rowBytes = RowBytes(w);
    // stepBytes is an int, so a row longer than INT32_MAX bytes is refused before Allocate narrows
    // it.
    if (rowBytes > static_cast<std::size_t>(INT32_MAX)) return SIZE_MAX;
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(h);
    // Dividing back catches a wrapped product; a zero-length row (width 0) skips the check and
    // gives 0.
    if (rowBytes != 0 && bytes / rowBytes != static_cast<std::size_t>(h)) return SIZE_MAX;
    return bytes;
}

void ComputeCameraFrame(const CameraSnapshot& camera, int width, int height, CameraFrame& frame) {
    const float* v = camera.viewDirection;
    const float* u = camera.up;
    const float vLength = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float uLength = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // right is view × up; a view parallel to up gives it zero length, and the steps become
    // non-finite.
    float r[3] = {v[1] * u[2] - v[2] * u[1], v[2] * u[0] - v[0] * u[2], v[0] * u[1] - v[1] * u[0]};
    const float rLength = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const float t = std::tan(camera.fieldOfView / 2.0f);
    // An empty image has no rays; keep its frame finite all the same.
    const float w = width > 0 ? static_cast<float>(width) : 1.0f;
    const float h = height > 0 ? static_cast<float>(height) : 1.0f;
    // Example: 800 x 600 with a field of view of pi/2 gives t = 1 and a = 4/3; the plane spans 8/3
    // across and 2 up, and each step is 1/300 along right and along up, so pixels are square.
    const float a = w / h;
    for (int i = 0; i < 3; ++i) {
        const float d = v[i] / vLength;
        const float up = u[i] / uLength;
        const float right = r[i] / rLength;
        frame.planeOrigin[i] = d - a * t * right - t * up;
        frame.stepRight[i] = right * (2.0f * a * t / w);
        frame.stepUp[i] = up * (2.0f * t / h);
        frame.origin[i] = camera.eye[i];
    }
}

bool RenderImage::Allocate(int w, int h, std::size_t maxBytes) {
    Free();
    if (w < 0 || h < 0) return false;
    // A zero side is a valid empty image with null pixels and stepBytes 0, so Bytes() is 0 and
    // Fill does nothing.
    if (w == 0 || h == 0) {  // nothing to render, nothing to hold
        width = w;
        height = h;
        return true;
    }
    const std::size_t bytes = BytesFor(w, h);
    if (bytes > maxBytes) return false;
    const std::size_t rowBytes = RowBytes(w);
    // The nothrow aligned new returns null instead of throwing; the image then stays empty, since
    // Free already ran.
    pixels = static_cast<float*>(::operator new(bytes, std::align_val_t{kRowAlignment}, std::nothrow));
    if (pixels == nullptr) return false;
    width = w;
    height = h;
    stepBytes = static_cast<int>(rowBytes);
    passSeconds = 0;
    return true;
}

void RenderImage::Free() {
    if (pixels != nullptr) ::operator delete(pixels, std::align_val_t{kRowAlignment});
    pixels = nullptr;
    width = height = stepBytes = 0;
    passSeconds = 0;
}

void RenderImage::Fill(float value) {
    if (pixels == nullptr) return;
    std::fill(pixels, pixels + Bytes() / sizeof(float), value);
}

}  // namespace vl
