/*
 * Tests for the camera orientation helpers: yaw and pitch from a direction, quaternions from yaw
 * and pitch or from a direction, forward and up vectors read back from a quaternion, and the angle
 * between two vectors. The cases pin the convention. Yaw 0 and pitch 0 look along -X with +Z up.
 * Yaw pi/2 turns the view to -Y. A positive pitch raises it toward +Z. Vertical and zero inputs
 * must stay finite.
 */
#include "common/CameraOrientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace vl;
using Eigen::Vector3f;

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// Compares component by component, so a failure names the axis; the 1e-6 default suits unit
// vectors.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tol = 1e-6f) {
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}
}  // namespace

// (-1, 0, 1) rises as much as it runs, so its pitch is pi/4; (0, 0, -3) shows that length does not
// matter for vertical directions.
TEST(CameraOrientation, YawPitchFromDirectionTable) {
    struct Case { Vector3f d; float yaw, pitch; };
    const Case cases[] = {
        {{-1, 0, 0}, 0, 0},
        {{0, -1, 0}, kPi / 2, 0},
        {{0, 1, 0}, -kPi / 2, 0},
        {{-1, 0, 1}, 0, kPi / 4},
        {{1, 0, 0}, kPi, 0},
        // Vertical and zero directions never give NaN.
        {{0, 0, 1}, 0, kPi / 2},
        {{0, 0, -3}, 0, -kPi / 2},
        {{0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        const YawPitch yp = YawPitchFromDirection(c.d);
        EXPECT_NEAR(yp.yaw, c.yaw, 1e-6f) << c.d.transpose();
        EXPECT_NEAR(yp.pitch, c.pitch, 1e-6f) << c.d.transpose();
    }
}

TEST(CameraOrientation, QuaternionConventions) {
    const Eigen::Quaternionf q = QuaternionFromYawPitch(0, 0);
    EXPECT_FLOAT_EQ(q.x(), 0);
    EXPECT_FLOAT_EQ(q.y(), 0);
    EXPECT_FLOAT_EQ(q.z(), 0);
    EXPECT_FLOAT_EQ(q.w(), 1);
    ExpectNear(ForwardFromOrientation(q), {-1, 0, 0});
    ExpectNear(UpFromOrientation(q), {0, 0, 1});
    ExpectNear(ForwardFromOrientation(QuaternionFromYawPitch(kPi / 2, 0)), {0, -1, 0});
    // Pitching the forward (-1, 0, 0) by pi/4 tilts it halfway to +Z, giving (-h, 0, h) with h
    // about 0.7071.
    const float h = std::sqrt(0.5f);
    ExpectNear(ForwardFromOrientation(QuaternionFromYawPitch(0, kPi / 4)), {-h, 0, h});
    // Looking straight down keeps a finite camera.
    const Eigen::Quaternionf down = QuaternionFromDirection({0, 0, -1});
    ExpectNear(ForwardFromOrientation(down), {0, 0, -1});
    // Up has no single answer when looking straight down, so only finiteness is checked.
    EXPECT_TRUE(UpFromOrientation(down).allFinite());
}

TEST(CameraOrientation, DirectionRoundTripHasNoRoll) {
    // The fixed seed makes the 200 random directions the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 200; ++i) {
        const Vector3f d(u(rng), u(rng), u(rng));
        // Skips nearly vertical directions (horizontal length under 1e-3), where yaw is not well
        // defined.
        if (Vector3f(d.x(), d.y(), 0).norm() < 1e-3f) continue;
        const Eigen::Quaternionf q = QuaternionFromDirection(d);
        ExpectNear(ForwardFromOrientation(q), d.normalized(), 1e-5f);
        // No roll means up lies in the vertical plane through d, so it is perpendicular to d × Z,
        // which is horizontal and at right angles to d.
        EXPECT_NEAR(UpFromOrientation(q).dot(d.cross(Vector3f::UnitZ())), 0, 1e-5f);
        const YawPitch yp = YawPitchFromOrientation(q);
        const YawPitch direct = YawPitchFromDirection(d);
        // Only pitch is compared between the two routes, at the looser 1e-4.
        EXPECT_NEAR(yp.pitch, direct.pitch, 1e-4f);
    }
}

TEST(CameraOrientation, AngleBetween) {
    // Lengths do not count: (0, 2, 0) and (-3, 0, 0) act as unit vectors.
    EXPECT_NEAR(AngleBetween({1, 0, 0}, {0, 2, 0}), kPi / 2, 1e-6f);
    EXPECT_NEAR(AngleBetween({1, 0, 0}, {-3, 0, 0}), kPi, 1e-6f);
    // An exact 0 is expected for equal vectors, whose cosine can round just past 1.
    EXPECT_EQ(AngleBetween({1, 1, 1}, {1, 1, 1}), 0.0f);  // clamped, no NaN
    EXPECT_EQ(AngleBetween({0, 0, 0}, {1, 0, 0}), 0.0f);
}
