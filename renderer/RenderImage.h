#pragma once
// The renderer's float images and the primary-ray frame of each.

#include <cstddef>
#include <memory>

namespace vl {

// Direction of pixel (x, y)'s primary ray: planeOrigin + x stepRight + y stepUp.
struct CameraFrame {
    float planeOrigin[3] = {0, 0, 1};
    float stepRight[3] = {0, 0, 0};
    float stepUp[3] = {0, 0, 0};
    float origin[3] = {0, 0, 0};
};

// Eye, view direction, up, field of view and pivot of one frame (13 floats).
struct CameraSnapshot {
    float eye[3] = {0, 0, 0};
    float viewDirection[3] = {0, 1, 0};
    float up[3] = {0, 0, 1};
    float fieldOfView = 1.0f;
    float pivot[3] = {0, 0, 0};
};

CameraSnapshot MakeCameraSnapshot(const float eye[3], const float viewDirection[3], const float up[3],
                                  float fieldOfView, const float pivot[3]);

// Row 0 is the bottom row, column 0 the left column; pixels are square.
void ComputeCameraFrame(const CameraSnapshot& camera, int width, int height, CameraFrame& frame);

// Largest width or height the renderer renders: wider images would make the tile
// curve of a 64x supersampled image impractically long.
constexpr unsigned kMaxImageSide = 16384;

// R, G, B floats per pixel, rows stepBytes apart, row 0 at the bottom.
class RenderImage {
public:
    int width = 0;
    int height = 0;
    float* pixels = nullptr;
    int stepBytes = 0;
    CameraFrame frame;
    double passSeconds = 0;

    // False (and an empty image) when the memory could not be had or exceeds maxBytes.
    bool Allocate(int width, int height, std::size_t maxBytes);
    // What Allocate takes for such an image; SIZE_MAX when that does not fit its sizes.
    static std::size_t BytesFor(int width, int height);
    void Free();
    std::size_t Bytes() const { return static_cast<std::size_t>(stepBytes) * static_cast<std::size_t>(height); }
    float* Row(int y) { return reinterpret_cast<float*>(reinterpret_cast<char*>(pixels) + static_cast<std::size_t>(y) * stepBytes); }
    const float* Row(int y) const {
        return reinterpret_cast<const float*>(reinterpret_cast<const char*>(pixels) + static_cast<std::size_t>(y) * stepBytes);
    }
    void Fill(float value);

    RenderImage() = default;
    RenderImage(const RenderImage&) = delete;
    RenderImage& operator=(const RenderImage&) = delete;
    RenderImage(RenderImage&& other) noexcept
        : width(other.width), height(other.height), pixels(other.pixels), stepBytes(other.stepBytes),
          frame(other.frame), passSeconds(other.passSeconds) {
        other.pixels = nullptr;
        other.Free();
    }
    ~RenderImage() { Free(); }
};

}  // namespace vl
