/*
 * NavigationStep turns one frame of input into a new camera pose, a render request and an optional
 * date change, while NavigationState carries the step time, speed factor, fall speed, mouse
 * positions and orbit pivot between calls. FakeScene stands in for the scene's ray casts with one
 * fixed wall distance, an optional flat floor and linear screen steps, and counts collision casts.
 * RunSteps drives sequences with a fixed time step and feeds each rendered camera back in, as a
 * viewer loop would. WheelStepEye, the wheel's eye move, is checked on its own against a table.
 */
#include "viewer/NavigationStep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vl;
using Eigen::Vector3f;

namespace {

// A wall distance large enough that no move in these tests reaches it.
constexpr float kFar = 3.4028235e38f;

// A wall at a fixed distance along every collision ray, and a floor at z = floorZ.
class FakeScene : public NavigationScene {
public:
    float wallAhead = kFar;                     // distance along any horizontal ray
    // Minus infinity means no floor at all; GroundDistance then reports infinity.
    float floorZ = -std::numeric_limits<float>::infinity();
    // Lets a test see whether a step cast a collision ray, which the Shift walk case expects it
    // not to.
    int collisionCasts = 0;

    float CollisionDistance(const Vector3f&, const Vector3f&) override {
        ++collisionCasts;
        return wallAhead;
    }
    // Height of the origin above the floor: an eye at z 270 over a floor at 0 gives 270.
    float GroundDistance(const Vector3f& origin) override {
        return std::isinf(floorZ) ? std::numeric_limits<float>::infinity() : origin.z() - floorZ;
    }
    // Both vectors scale with the distance, a thousandth of it each, right along +y and down along
    // -z.
    void ScreenSteps(float distance, Vector3f& right, Vector3f& down) override {
        right = Vector3f(0, distance / 1000, 0);
        down = Vector3f(0, 0, -distance / 1000);
    }
};

// Eye 100 above the origin looking along -x with z up, so forward motion lowers x and leaves z
// alone.
CameraPose LevelCamera() {
    CameraPose c;
    c.eye = Vector3f(0, 0, 100);
    c.direction = Vector3f(-1, 0, 0);
    c.up = Vector3f(0, 0, 1);
    return c;
}

// Runs steps of dt seconds from time 1; returns the last result.
NavigationResult RunSteps(CameraPose& camera, const NavigationSettings& settings, NavigationInput input,
                          NavigationState& state, FakeScene& scene, int count, double dt) {
    NavigationResult r;
    // A negative lastStepTime marks a state with no step yet. Starting the clock at 1 makes the
    // first call here a timed step, instead of the zero-length first step NavigationStep makes
    // otherwise.
    if (state.lastStepTime < 0) state.lastStepTime = 1.0;
    for (int i = 0; i < count; ++i) {
        // Relies on NavigationStep storing input.now as lastStepTime, so each call sees exactly
        // dt.
        input.now = state.lastStepTime + dt;
        r = NavigationStep(camera, settings, input, state, scene);
        // A step that requests no render leaves the camera as it was.
        if (r.requestRender) camera = r.camera;
    }
    return r;
}

}  // namespace

// Holding Shift for 90 steps of 0.01 s must bring the speed factor from 1 to 10 and hold it there.
// Letting go for 45 steps must bring it back to 1.
TEST(NavigationStep, ShiftRampsTheSpeedFactorUpAndBack) {
    FakeScene scene;
    NavigationState state;
    CameraPose camera = LevelCamera();
    NavigationInput input;
    input.w = input.shift = true;
    RunSteps(camera, {}, input, state, scene, 90, 0.01);
    EXPECT_NEAR(state.speedFactor, 10.0, 1e-9);
    input.shift = false;
    RunSteps(camera, {}, input, state, scene, 45, 0.01);
    EXPECT_NEAR(state.speedFactor, 1.0, 1e-9);
}

// A 2 s gap since the last step counts as 0.1 s, so the default 50 in/s walk moves 5 inches along
// -x, not 100.
TEST(NavigationStep, LongPauseActsAsATenthOfASecond) {
    FakeScene scene;
    NavigationState state;
    state.lastStepTime = 5.0;
    NavigationInput input;
    input.w = true;
    input.now = 7.0;
    const NavigationResult r = NavigationStep(LevelCamera(), {}, input, state, scene);
    ASSERT_TRUE(r.requestRender);
    EXPECT_NEAR((r.camera.eye - LevelCamera().eye).norm(), 5.0f, 1e-4f);  // 50 in/s for 0.1 s
    EXPECT_NEAR(r.camera.eye.x(), -5.0f, 1e-4f);
}

TEST(NavigationStep, FirstStepAndIdleStepDoNotMove) {
    FakeScene scene;
    NavigationState state;
    NavigationInput input;
    input.w = true;
    input.now = 3.0;
    // The second call, with no key and a real time step, must not move either.
    EXPECT_FALSE(NavigationStep(LevelCamera(), {}, input, state, scene).requestRender);  // dt 0 first
    EXPECT_EQ(state.lastStepTime, 3.0);
    input = {};
    input.now = 3.05;
    EXPECT_FALSE(NavigationStep(LevelCamera(), {}, input, state, scene).requestRender);
}

// With 30 inches asked for, the walk stops 5 inches short of the wall and never backs off: a wall
// at 20 gives 15, one at 3 gives 0, and one at 100 gives the full 30. With Shift the step casts no
// ray and moves 60 inches even toward the wall at 3.
TEST(NavigationStep, WalkCollisionKeepsItsDistance) {
    struct Case { float wall; bool shift; float expectedMove; };
    // A 30-inch move: W at 50 in/s x speed factor for 0.1 s... built from the move speed.
    const Case cases[] = {{3, false, 0}, {20, false, 15}, {100, false, 30}, {3, true, 30}};
    for (const Case& c : cases) {
        FakeScene scene;
        scene.wallAhead = c.wall;
        NavigationSettings settings;
        settings.walkMode = true;
        settings.moveSpeed = 300;  // 30 inches in one 0.1 s step
        NavigationState state;
        state.lastStepTime = 1.0;
        NavigationInput input;
        input.w = true;
        input.shift = c.shift;
        input.now = 1.1;
        const NavigationResult r = NavigationStep(LevelCamera(), settings, input, state, scene);
        // Forward is -x for LevelCamera, so the sign is flipped to give a positive distance.
        const float moved = -(r.camera.eye.x() - LevelCamera().eye.x());
        // With Shift the speed factor grows by 1 in that step: 30 x 2 inches.
        EXPECT_NEAR(moved, c.shift ? 60.0f : c.expectedMove, 1e-3f) << "wall " << c.wall;
        EXPECT_EQ(scene.collisionCasts, c.shift ? 0 : 1);
    }
}

// Walking never falls where GroundDistance reports no floor. Over a floor 270 below, the fall must
// speed up from step to step and settle at eye height 70 with no fall speed left. The 400-step cap
// ends the loop if it never arrives.
TEST(NavigationStep, WalkFallsToEyeHeightAndNeverOverEmptySpace) {
    NavigationSettings settings;
    settings.walkMode = true;
    CameraPose camera = LevelCamera();
    camera.eye.z() = 270;
    {
        FakeScene scene;  // nothing below
        NavigationState state;
        NavigationInput input;
        input.w = true;
        RunSteps(camera, settings, input, state, scene, 10, 0.05);
        EXPECT_FLOAT_EQ(camera.eye.z(), 270);
        EXPECT_EQ(state.fallingSpeed, 0);
    }
    FakeScene scene;
    scene.floorZ = 0;  // 270 below the eye, 200 below eye height
    NavigationState state;
    NavigationInput input;  // nothing held: the fall alone keeps stepping
    float previousDrop = 0;
    bool accelerated = false;
    for (int i = 0; i < 400 && camera.eye.z() > 70.0f; ++i) {
        const float before = camera.eye.z();
        RunSteps(camera, settings, input, state, scene, 1, 0.05);
        const float drop = before - camera.eye.z();
        if (drop > previousDrop + 1e-3f) accelerated = true;
        previousDrop = drop;
    }
    EXPECT_TRUE(accelerated);
    EXPECT_NEAR(camera.eye.z(), 70.0f, 1e-3f);
    EXPECT_EQ(state.fallingSpeed, 0);
}

// A control-drag of 100 pixels changes the date, never the camera. Without Shift the change is
// 0.125 days per second of step (0.05 s gives 0.00625). With Shift, the tests expect 2 days after
// 0.015 s and none after 0.005 s.
TEST(NavigationStep, ControlDragChangesTheDateAtFixedRates) {
    struct Case { bool shift; double dt; double expected; };
    const Case cases[] = {{false, 0.05, 0.125 * 0.05}, {true, 0.015, 2.0}, {true, 0.005, 0.0}};
    for (const Case& c : cases) {
        FakeScene scene;
        NavigationState state;
        state.lastStepTime = 1.0;
        state.pressX = state.lastX = 200;
        state.pressY = state.lastY = 200;
        NavigationInput input;
        input.mouseCaptured = input.left = input.control = true;
        input.shift = c.shift;
        input.mouseX = 300;
        input.mouseY = 200;
        input.now = 1.0 + c.dt;
        const NavigationResult r = NavigationStep(LevelCamera(), {}, input, state, scene);
        EXPECT_TRUE(r.dateChanged);
        EXPECT_NEAR(r.julianDayDelta, c.expected, 1e-12);
        EXPECT_FALSE(r.requestRender);  // no camera motion from the mouse
    }
}

// With the pivot 100 ahead of the eye, a middle drag must keep the eye 100 from the pivot and the
// view aimed straight at it.
TEST(NavigationStep, OrbitKeepsThePivotInView) {
    FakeScene scene;
    NavigationState state;
    state.lastStepTime = 1.0;
    state.orbitPivot = Vector3f(-100, 0, 100);
    NavigationInput input;
    input.mouseCaptured = input.middle = true;
    input.mouseX = 250;  // 250 pixels: an eighth of a turn
    input.now = 1.01;
    const NavigationResult r = NavigationStep(LevelCamera(), {}, input, state, scene);
    ASSERT_TRUE(r.requestRender);
    EXPECT_NEAR((r.camera.eye - state.orbitPivot).norm(), 100.0f, 1e-3f);
    const Vector3f toPivot = (state.orbitPivot - r.camera.eye).normalized();
    EXPECT_NEAR(toPivot.dot(r.camera.direction), 1.0f, 1e-5f);
}

// Up parallel to the view leaves no well-defined side vector. Moving keys and a right drag
// together must still give finite eye, direction and up.
TEST(NavigationStep, VerticalViewNeverGivesNaN) {
    FakeScene scene;
    NavigationState state;
    state.lastStepTime = 1.0;
    CameraPose down;
    down.eye = Vector3f(0, 0, 100);
    down.direction = Vector3f(0, 0, -1);
    down.up = Vector3f(0, 0, -1);  // degenerate: up along the view
    NavigationInput input;
    input.w = input.a = true;
    input.mouseCaptured = input.right = true;
    input.mouseX = 10;
    input.mouseY = 10;
    input.now = 1.05;
    const NavigationResult r = NavigationStep(down, {}, input, state, scene);
    EXPECT_TRUE(r.camera.eye.allFinite());
    EXPECT_TRUE(r.camera.direction.allFinite());
    EXPECT_TRUE(r.camera.up.allFinite());
}

// With a hit, one 120-unit wheel notch moves a twentieth of the way to the point (1000 gives 50),
// and -240 moves back twice as far. Without a hit, the eye moves along the given vector's unit
// direction by a hundredth of the diagonal. Small distances still move by 1 in this table.
TEST(NavigationStep, WheelStepTable) {
    const Vector3f eye(0, 0, 0);
    struct Case { bool hit; Vector3f point; float diagonal; int rotation; Vector3f expected; };
    const Case cases[] = {
        {true, {1000, 0, 0}, 0, 120, {50, 0, 0}},
        {true, {10, 0, 0}, 0, 120, {1, 0, 0}},
        {true, {1000, 0, 0}, 0, -240, {-100, 0, 0}},
        {false, {}, 5000, 120, {0, 50, 0}},
        {false, {}, 10, 120, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        const Vector3f e = WheelStepEye(eye, c.hit, c.point, Vector3f(0, 2, 0), c.diagonal, c.rotation);
        EXPECT_NEAR((e - c.expected).norm(), 0.0f, 1e-3f) << c.expected.transpose();
    }
}
