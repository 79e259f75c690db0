#pragma once
// The arithmetic of one navigation step, free of windows and of the renderer, so
// that walking, flying, orbiting and falling can be tested as plain functions.
// MainFrame gathers the input (keys, mouse, camera), runs the step and applies
// the result (render request, date change, scene refresh).

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace vl {

struct CameraPose {
    Eigen::Vector3f eye = Eigen::Vector3f::Zero();
    Eigen::Vector3f direction = Eigen::Vector3f(-1, 0, 0);
    Eigen::Vector3f up = Eigen::Vector3f::UnitZ();
};

struct NavigationSettings {
    float moveSpeed = 50.0f;            // inches per second
    float turnSpeed = 0.26179934f;      // radians per second
    float collisionDistance = 5.0f;     // inches kept from walls in walk mode
    float eyeHeight = 70.0f;            // inches above the ground in walk mode
    bool walkMode = false;
};

// What is held during this step. Keys count only while the main frame is active;
// the mouse only while the drawing panel holds the capture.
struct NavigationInput {
    double now = 0;                     // seconds
    bool frameActive = true;
    bool w = false, a = false, s = false, d = false, space = false, f5 = false;
    bool shift = false, control = false;
    bool mouseCaptured = false;
    bool left = false, middle = false, right = false;
    int mouseX = 0, mouseY = 0;         // drawing-panel client coordinates
    int frameHeight = 1;                // the frame's outer height, pixels
};

// Carried from step to step by the main frame.
struct NavigationState {
    double speedFactor = 1.0;
    double fallingSpeed = 0.0;
    double lastStepTime = -1.0;
    int lastX = 0, lastY = 0;
    int pressX = 0, pressY = 0;
    Eigen::Vector3f orbitPivot = Eigen::Vector3f::Zero();
    float orbitDistance = 0.0f;
};

// Ray queries the step needs from the scene. Distances are 3.4028235e38 (or
// infinity for the ground ray) when nothing is hit.
class NavigationScene {
public:
    virtual ~NavigationScene() = default;
    virtual float CollisionDistance(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction) = 0;
    virtual float GroundDistance(const Eigen::Vector3f& origin) = 0;
    // Right and down steps of one pixel at the given distance from the eye.
    virtual void ScreenSteps(float distance, Eigen::Vector3f& right, Eigen::Vector3f& down) = 0;
};

struct NavigationResult {
    bool requestRender = false;         // camera changed (or F5): ask for an interactive frame
    CameraPose camera;
    bool refreshScene = false;          // F5: re-update and commit the scene before that frame
    double julianDayDelta = 0;          // Ctrl-drag of date and time
    bool dateChanged = false;
};

// One step at input.now. Updates state (speed factor, fall, last positions and time).
// In walk mode the move then meets WalkModeCollision and WalkModeFall.
NavigationResult NavigationStep(const CameraPose& camera, const NavigationSettings& settings,
                                const NavigationInput& input, NavigationState& state, NavigationScene& scene);

// Walk-mode collision: a move from eye that would come closer than
// collisionDistance to what lies ahead is shortened to stop that far off, or
// dropped when the eye is closer already.
Eigen::Vector3f WalkModeCollision(const Eigen::Vector3f& eye, const Eigen::Vector3f& move, float collisionDistance,
                                  NavigationScene& scene);

// Walk-mode gravity: the new eye after move, falling at fallingSpeed (which grows
// by gravity x dt while there is ground below) and landing eyeHeight above the
// ground, where the fall ends (fallingSpeed back to 0).
Eigen::Vector3f WalkModeFall(const Eigen::Vector3f& eye, Eigen::Vector3f move, float eyeHeight, double gravity,
                             double dt, double& fallingSpeed, NavigationScene& scene);

// True while a movement key or a mouse button is held (F5 is checked apart: it
// holds off the end of a motion but does not keep the timer running).
bool NavigationKeysHeld(const NavigationInput& input);

// New eye after a wheel turn of `rotation` (120 a notch). With a pick hit P the eye moves
// toward P by max(1, 5 % of the distance) a notch; without one along rayDirection by
// max(1, 1 % of the scene diagonal).
Eigen::Vector3f WheelStepEye(const Eigen::Vector3f& eye, bool hit, const Eigen::Vector3f& hitPoint,
                             const Eigen::Vector3f& rayDirection, float sceneDiagonal, int rotation);

}  // namespace vl
