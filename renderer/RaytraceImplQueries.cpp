// RaytraceImpl's one-ray queries: the picked point under a pixel, the screen's
// steps, and the collision ray of walk mode, on the ray set-up of RayQueries.cpp.

#include "renderer/RayQueries.h"
#include "renderer/RaytraceImpl.h"

#include <cmath>

namespace vl {

void RaytraceImpl::CastCollisionRay(const float origin[3], const float direction[3], float& t, float hitPoint[3],
                                    float offset, float uv[2], int& geometryId, int& primitiveId) const {
    // Qualified with vl:: so the call reaches the free function of RayQueries.h, with the scene
    // added, and not this member again, which would recurse.
    vl::CastCollisionRay(scene, origin, direction, t, hitPoint, offset, uv, geometryId, primitiveId);
}

bool RaytraceImpl::Pick(const int pixel[2], float outPoint[3], int* outGeometry, int* outPrimitive) {
    CameraFrame frame;
    {
        // The frame is copied under stateLock, the lock GetScreenRay also takes, so that the cast
        // below runs without holding it.
        std::lock_guard lock(stateLock);
        frame = image.frame;
    }
    const float x = static_cast<float>(pixel[0]);
    const float y = static_cast<float>(pixel[1]);
    float dir[3];
    // Pixel coordinates are not offset by half a pixel: pixel (0, 0) aims at planeOrigin, the
    // bottom-left corner of the image plane, not at that pixel's centre.
    for (int i = 0; i < 3; ++i) dir[i] = frame.planeOrigin[i] + x * frame.stepRight[i] + y * frame.stepUp[i];
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // The negated comparison also catches a NaN length; without a direction the eye itself is
    // returned as the point, and outPrimitive is left untouched.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        *outGeometry = kNoHit;
        for (int i = 0; i < 3; ++i) outPoint[i] = frame.origin[i];
        return false;
    }
    for (float& d : dir) d /= length;

    float t = 0.0f;
    float hit[3];
    float uv[2];
    int geometry = kNoHit;
    int primitive = -1;
    CastCollisionRay(frame.origin, dir, t, hit, 0.0f, uv, geometry, primitive);
    // A miss reports the point one unit along the ray and leaves outPrimitive untouched.
    if (geometry < 0) {
        *outGeometry = kNoHit;
        for (int i = 0; i < 3; ++i) outPoint[i] = frame.origin[i] + dir[i];
        return false;
    }
    *outGeometry = geometry;
    *outPrimitive = primitive;
    for (int i = 0; i < 3; ++i) outPoint[i] = frame.origin[i] + t * dir[i];
    return true;
}

void RaytraceImpl::GetScreenRay(float scale, float outRight[3], float outUp[3]) const {
    // scale multiplies the per-pixel steps: scale 10 gives the world offsets of ten pixels right
    // and up on the image plane one unit ahead of the eye.
    std::lock_guard lock(stateLock);
    for (int i = 0; i < 3; ++i) {
        outRight[i] = image.frame.stepRight[i] * scale;
        outUp[i] = image.frame.stepUp[i] * scale;
    }
}

}  // namespace vl
