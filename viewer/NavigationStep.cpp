/*
 * Computes one frame of camera navigation from the held keys and mouse, the elapsed time and ray
 * queries against the scene. NavigationStep takes dt from state.lastStepTime and updates the shift
 * speed factor. It turns mouse drags into yaw, pitch, a move or a date change, then adds keyboard
 * moves. In walk mode the move goes through WalkModeCollision and WalkModeFall, and the camera is
 * then rotated. NavigationState carries the speed factor, fall speed, mouse position and time
 * between calls, so each step must get the state the previous one left. WheelStepEye handles the
 * mouse wheel on its own.
 */
#include "NavigationStep.h"

#include <algorithm>
#include <cmath>

namespace vl {
namespace {

using Eigen::Vector3f;

constexpr double kMaxStep = 0.1;            // seconds: a pause never turns into a leap
constexpr float kPi = 3.141592f;
// A scene distance below this is a hit (the scene reports 3.4028235e38 or infinity for none).
constexpr float kHitBelow = 3.4028235e37f;

// Axis for pitching: the camera's right-hand side. A view along the up vector has
// none, so fall back to the horizontal left direction, then to +y.
Vector3f PitchAxis(const Vector3f& v, const Vector3f& u) {
    Vector3f axis = v.cross(u);
    if (axis.norm() < 1e-7f) axis = -Vector3f::UnitZ().cross(v);
    if (axis.norm() < 1e-7f) axis = Vector3f::UnitY();
    return axis.normalized();
}

// The quaternion product applies the pitch about the camera's right axis first, then the yaw about
// world +z.
Eigen::Quaternionf TurnRotation(float yaw, float pitch, const Vector3f& v, const Vector3f& u) {
    return Eigen::Quaternionf(Eigen::AngleAxisf(yaw, Vector3f::UnitZ())) *
           Eigen::Quaternionf(Eigen::AngleAxisf(pitch, PitchAxis(v, u)));
}

// Horizontal forward for walking: the level part of the view direction, or of the up
// vector when the view is steeper, signed so that it points where the view leans.
Vector3f WalkForward(const Vector3f& v, const Vector3f& u) {
    // Example: v = (0.6, 0, -0.8) and u = (0.8, 0, 0.6) give level lengths 0.6 and 0.8, so u1 is
    // taken; v.z ≤ 0 with u.z > 0 matches no negate case, and the result is (1, 0, 0).
    const Vector3f h1(v.x(), v.y(), 0), u1(u.x(), u.y(), 0);
    const bool viewLonger = h1.norm() > u1.norm();
    Vector3f h = viewLonger ? h1 : u1;
    const bool negate = (v.z() > 0 && u.z() > 0 && !viewLonger) || (v.z() > 0 && u.z() <= 0) ||
                        (v.z() <= 0 && u.z() <= 0 && viewLonger);
    if (negate) h = -h;
    return h.norm() > 0 ? Vector3f(h.normalized()) : Vector3f::Zero();
}

}  // namespace

Vector3f WalkModeCollision(const Vector3f& eye, const Vector3f& move, float collisionDistance,
                           NavigationScene& scene) {
    // Moves shorter than 1e-7 skip the ray query and are returned unchanged.
    if (move.norm() < 1e-7f) return move;
    const float h = scene.CollisionDistance(eye, move.normalized());
    const float length = move.norm();
    // Example with collisionDistance 5 and a move of length 10: a wall at h = 20 leaves 10 ≥ 5, so
    // the move stands; at h = 12 it is cut to 7; at h = 4 the eye is already inside the margin and
    // stays put.
    if (h - length >= collisionDistance) return move;
    return h >= collisionDistance ? Vector3f(move.normalized() * (h - collisionDistance)) : Vector3f::Zero();
}

Vector3f WalkModeFall(const Vector3f& eye, Vector3f move, float eyeHeight, double gravity, double dt,
                      double& fallingSpeed, NavigationScene& scene) {
    // The ground is sought below the moved eye, and groundHeight is the z of that ground point.
    const float g = scene.GroundDistance(eye + move);
    const float groundHeight = eye.z() + move.z() - g;
    // The fall speed grows only over ground; over empty space it resets, so no speed builds up
    // there.
    if (g < kHitBelow) {
        fallingSpeed += gravity * dt;
        move.z() -= static_cast<float>(fallingSpeed * dt);
    } else {
        fallingSpeed = 0;
    }
    Vector3f n = eye + move;
    // Landing: an eye lower than eyeHeight above the ground is set exactly that high and the fall
    // ends. Example: ground at z 0, eyeHeight 70 and a new z of 65 give z 70.
    if (g < kHitBelow && eyeHeight > n.z() - groundHeight) {
        n.z() = groundHeight + eyeHeight;
        fallingSpeed = 0;
    }
    return n;
}

bool NavigationKeysHeld(const NavigationInput& in) {
    return in.w || in.a || in.s || in.d || in.space || in.left || in.middle || in.right;
}

NavigationResult NavigationStep(const CameraPose& camera, const NavigationSettings& settings,
                                const NavigationInput& in, NavigationState& state, NavigationScene& scene) {
    NavigationResult result;
    // On the first step (lastStepTime still −1) dt is 0, so nothing moves by time; later gaps are
    // capped at kMaxStep.
    const double dt = state.lastStepTime > 0 ? std::min(in.now - state.lastStepTime, kMaxStep) : 0.0;
    const double move = settings.moveSpeed;
    const double turn = settings.turnSpeed;
    Vector3f t = Vector3f::Zero();
    float yaw = 0, pitch = 0;

    if (in.shift) {
        // Shift raises the factor by 10 a second up to 10, and releasing it lowers the factor
        // twice as fast back to 1. Example: 0.5 s of shift from 1 gives 6.
        state.speedFactor = std::min(state.speedFactor + 10.0 * dt, 10.0);
    } else if (state.speedFactor > 1.0) {
        state.speedFactor = std::max(state.speedFactor - 20.0 * dt, 1.0);
    }
    const double speed = move * state.speedFactor;

    const Vector3f e = camera.eye;
    const Vector3f v = camera.direction.normalized();
    const Vector3f u = camera.up.normalized();

    if (in.mouseCaptured) {
        const int dx = in.mouseX - state.lastX, dy = in.mouseY - state.lastY;
        // Left-drag rates come from the offset to the press point (px, py), so holding the mouse
        // still keeps turning and walking; the other drags use the change since the last step (dx,
        // dy).
        const int px = in.mouseX - state.pressX, py = in.mouseY - state.pressY;
        // One unit is a tenth of the frame height: a left-drag offset of that many pixels turns at
        // turnSpeed and walks at speed; max(…, 1) keeps the divisor positive.
        const float unit = std::max(in.frameHeight, 1) / 10.0f;
        if (in.left && !in.right && in.control) {
            // Ctrl+left-drag shifts the date by px/100 × 0.125 days per second, or with shift by
            // px/100 × 182.5 days per second truncated to whole days each step.
            result.julianDayDelta = in.shift ? std::trunc(px / 100.0 * 182.5 * dt) : px / 100.0 * 0.125 * dt;
            result.dateChanged = true;
        } else if (in.left && !in.right) {
            yaw = static_cast<float>(-px / unit * turn * dt);
            const double forward = -py / unit * speed;
            t = WalkForward(v, u) * static_cast<float>(forward * dt);
        } else if (in.middle && in.shift) {
            Vector3f right, down;
            scene.ScreenSteps(state.orbitDistance, right, down);
            // Shift+middle-drag pans by the scene's one-pixel steps at the orbit distance, scaled
            // by the pixel change.
            t = -static_cast<float>(dx) * right + static_cast<float>(dy) * down;
        } else if (in.middle) {
            yaw = -dx / 1000.0f * kPi;
            pitch = -dy / 1000.0f * kPi;
            const Vector3f offset = e - state.orbitPivot;
            // Middle-drag orbits: the eye's offset from the pivot turns by the same rotation as
            // the view, and t is the change in that offset; 1000 pixels turn by π.
            t = TurnRotation(yaw, pitch, v, u) * offset - offset;
        } else if (in.right && !in.left && !in.control) {
            yaw = -dx / 1000.0f * kPi;
            pitch = -dy / 1000.0f * kPi;
        }
        state.lastX = in.mouseX;
        state.lastY = in.mouseY;
    }

    if (in.frameActive) {
        const float step = static_cast<float>(speed * dt);
        // UnitZ × v points left of the view in the horizontal plane; it is zero when looking
        // straight up or down, and A and D then do nothing.
        const Vector3f leftDir = Vector3f::UnitZ().cross(v);
        if (leftDir.norm() > 0) {
            if (in.a) t += leftDir.normalized() * step;
            if (in.d) t -= leftDir.normalized() * step;
        }
        Vector3f level(v.x(), v.y(), 0);
        // W and S move level; when looking straight up or down the level part is empty, and
        // WalkForward takes the up vector's level part instead.
        level = level.norm() > 0 ? Vector3f(level.normalized()) : WalkForward(v, u);
        if (in.w) t += level * step;
        if (in.s) t -= level * step;
        // Space rises; shift+space sinks.
        if (in.space) t += Vector3f::UnitZ() * (in.shift ? -step : step);
        if (in.f5) result.refreshScene = true;
    }

    Vector3f n = e + t;
    if (settings.walkMode) {
        // Shift walks through walls.
        if (!in.shift) t = WalkModeCollision(e, t, settings.collisionDistance, scene);
        // Collision runs first, so the fall starts from the shortened move; with shift the move is
        // not shortened, but the fall still applies.
        n = WalkModeFall(e, t, settings.eyeHeight, move, dt, state.fallingSpeed, scene);
    }

    // A step with no motion above these thresholds returns the camera unchanged and asks for no
    // render, unless F5 asked for a refresh.
    const bool moved = (n - e).norm() >= 1e-5f || std::fabs(pitch) >= 1e-7f || std::fabs(yaw) >= 1e-7f;
    if (moved || result.refreshScene) {
        const Eigen::Quaternionf q = TurnRotation(yaw, pitch, v, u);
        result.requestRender = true;
        result.camera.eye = n;
        result.camera.direction = (q * v).normalized();
        result.camera.up = (q * u).normalized();
    } else {
        result.camera = camera;
    }
    state.lastStepTime = in.now;
    return result;
}

Vector3f WheelStepEye(const Vector3f& eye, bool hit, const Vector3f& hitPoint, const Vector3f& rayDirection,
                      float sceneDiagonal, int rotation) {
    float k;
    Vector3f r;
    if (hit && (hitPoint - eye).norm() > 0) {
        k = std::max(1.0f, 0.05f * (hitPoint - eye).norm());
        r = (hitPoint - eye).normalized();
    } else {
        k = std::max(1.0f, 0.01f * sceneDiagonal);
        r = rayDirection.norm() > 0 ? Vector3f(rayDirection.normalized()) : Vector3f::Zero();
    }
    // 0.008333334 is 1/120, so each notch of 120 moves by k, and a negative rotation moves away.
    // Example: a hit 200 away gives k = 10, so one notch moves 10 toward it.
    return eye + r * k * static_cast<float>(rotation) * 0.008333334f;
}

}  // namespace vl
