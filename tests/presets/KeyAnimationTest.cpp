// The keyframes of key and tour animations: counts and times of the two-view,
// n-view and tour builders, the spline's tangents, the short-segment curves, the
// yaw unwrapping across segments and plan views.

#include "common/CameraOrientation.h"
#include "presets/CameraKeyAnimationPreset.h"
#include "presets/PositionSpline.h"
#include "presets/PresetsStream.h"
#include "presets/TourAnimationPreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vl {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Only eye, yaw and pitch vary. Every view has field of view 0.8 and date 2451546.5, and its last
// argument, 9, is what the tests later expect as each keyframe's extraInt.
ViewPreset ViewAt(const Eigen::Vector3f& eye, float yaw, float pitch = 0.0f) {
    ViewPreset v("v", eye, QuaternionFromYawPitch(yaw, pitch), 0.8f, 0, 70.0f, false, 2451546.5, 1, 2, 0.5f, 9);
    return v;
}

std::vector<double> Times(const CameraAnimationPreset& a) {
    std::vector<double> t;
    for (const CameraKeyframe& k : a.keyframes) t.push_back(k.time);
    return t;
}

// Yaw in [0, 2 pi) so that turns through +-pi read continuously.
float PositiveYaw(const Eigen::Quaternionf& q) {
    const float yaw = YawPitchFromOrientation(q).yaw;
    return yaw < 0.0f ? yaw + 2.0f * kPi : yaw;
}

PositionSpline SplineThrough(const std::vector<Eigen::Vector3f>& points) {
    PositionSpline spline;
    for (const Eigen::Vector3f& p : points) spline.AddPoint(p);
    return spline;
}

// The default speed of 50 is what the first timing case reads as 50 inches per second.
CameraKeyAnimationPreset KeyAnimation(const std::vector<ViewPreset>& views, float speed = 50.0f) {
    return CameraKeyAnimationPreset(views, speed, "k", 0, 0, 0, 0, 1.0f, 1.0f);
}

TEST(PositionSpline, TangentsOpenAndClosed) {
    const PositionSpline open =
        SplineThrough({Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(10, 0, 0), Eigen::Vector3f(10, 10, 0)});
    // The ends take half the one-sided difference: (P1 - P0) / 2 = (5,0,0) and (P2 - P1) / 2 =
    // (0,5,0). The middle takes (P2 - P0) / 2 = (5,5,0).
    EXPECT_EQ(open.Tangents()[0], Eigen::Vector3f(5, 0, 0));
    EXPECT_EQ(open.Tangents()[1], Eigen::Vector3f(5, 5, 0));
    EXPECT_EQ(open.Tangents()[2], Eigen::Vector3f(0, 5, 0));

    const PositionSpline closed = SplineThrough({Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(10, 0, 0),
                                                 Eigen::Vector3f(10, 10, 0), Eigen::Vector3f(0, 0, 0)});
    // When the first and last points coincide, both end tangents reach across the seam: (P1 - P3)
    // / 2 with P1 = (10,0,0) and P3 = (10,10,0), giving (0,-5,0).
    const Eigen::Vector3f end = (Eigen::Vector3f(10, 0, 0) - Eigen::Vector3f(10, 10, 0)) / 2.0f;
    EXPECT_EQ(closed.Tangents()[0], end);
    EXPECT_EQ(closed.Tangents()[3], end);

    EXPECT_EQ(open.Evaluate(0, 0.0f), Eigen::Vector3f(0, 0, 0));
    EXPECT_EQ(open.Evaluate(1, 1.0f), Eigen::Vector3f(10, 10, 0));
    // With three points there are segments 0 and 1; segment 2 lands on the last point.
    EXPECT_EQ(open.Evaluate(2, 0.5f), Eigen::Vector3f(10, 10, 0));
    // Halfway: (P0 + P1) / 2 + (T0 - T1) / 8.
    EXPECT_TRUE(open.Evaluate(0, 0.5f).isApprox(Eigen::Vector3f(5, -0.625f, 0)));
}

// Four keyframes: a one-second hold, the move from a to b, then another second. 100 inches at 50
// per second gives times 0, 1, 3, 4.
TEST(KeyAnimation, TwoViewsMoveInTheirOwnTime) {
    const struct {
        const char* what;
        ViewPreset a, b;
        std::vector<double> times;
    } cases[] = {
        {"100 inches at 50 per second", ViewAt({0, 0, 0}, 0), ViewAt({100, 0, 0}, 0), {0, 1, 3, 4}},
        {"yaw -3 to 3, unwrapped", ViewAt({0, 0, 0}, -3.0f), ViewAt({0, 0, 0}, 3.0f),
         {0, 1, 1 + 6.0 / 0.785398, 2 + 6.0 / 0.785398}},
        {"a pitch turn", ViewAt({0, 0, 0}, 0, 0.0f), ViewAt({10, 0, 0}, 0, 1.5f),
         {0, 1, 1 + 1.5 / 0.785398, 2 + 1.5 / 0.785398}},
    };
    for (const auto& c : cases) {
        const CameraKeyAnimationPreset anim = KeyAnimation({c.a, c.b});
        ASSERT_EQ(anim.keyframes.size(), 4u) << c.what;
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(anim.keyframes[i].time, c.times[i], 1e-4) << c.what;
        EXPECT_EQ(anim.keyframes[1].position, c.a.position);
        EXPECT_EQ(anim.keyframes[2].position, c.b.position);
        for (const CameraKeyframe& k : anim.keyframes) {
            EXPECT_EQ(k.fieldOfView, c.a.fieldOfView);
            EXPECT_EQ(k.dateTime, c.a.dateTime);
            EXPECT_EQ(k.extraInt, 9);
        }
    }
}

TEST(KeyAnimation, ThreeOrMoreViewsTenKeyframesPerSegment) {
    const std::vector<ViewPreset> views = {ViewAt({0, 0, 0}, 0.0f), ViewAt({100, 0, 0}, 0.5f),
                                           ViewAt({100, 100, 0}, 1.0f), ViewAt({0, 100, 50}, 1.5f)};
    for (std::size_t n = 3; n <= views.size(); ++n) {
        const std::vector<ViewPreset> some(views.begin(), views.begin() + n);
        const CameraKeyAnimationPreset anim = KeyAnimation(some);
        // Two leading keyframes, ten per segment and one trailing. For n = 3 that is 2 + 20 + 1 =
        // 23.
        ASSERT_EQ(anim.keyframes.size(), 2 + 10 * (n - 1) + 1);
        EXPECT_EQ(anim.type, PresetType::KeyAnimation);
        EXPECT_EQ(anim.keyViews.size(), n);
        EXPECT_EQ(anim.keyViews[1].id, some[1].id);
        EXPECT_EQ(anim.keyframes[0].time, 0.0);
        EXPECT_EQ(anim.keyframes[1].time, 1.0);
        for (std::size_t i = 1; i < anim.keyframes.size(); ++i)
            EXPECT_GE(anim.keyframes[i].time, anim.keyframes[i - 1].time);
        // Each segment ends exactly on its key view.
        for (std::size_t i = 1; i < n; ++i) EXPECT_EQ(anim.keyframes[1 + 10 * i].position, some[i].position);
        const std::size_t last = anim.keyframes.size() - 1;
        // The trailing keyframe is one second after the last segment ends.
        EXPECT_EQ(anim.keyframes[last].time, anim.keyframes[last - 1].time + 1.0);
        EXPECT_EQ(anim.keyframes[last].position, some.back().position);
        // The animation's own date and extra float, the first view's extra int.
        EXPECT_EQ(anim.keyframes[5].dateTime, 0.0);
        EXPECT_EQ(anim.keyframes[5].extraInt, 9);
    }
    // The straight first segment at 50 inches per second: 100 inches in 2 s or a
    // little more on the curve.
    const CameraKeyAnimationPreset anim = KeyAnimation(views);
    // Keyframes 1 and 11 bracket the first segment.
    EXPECT_NEAR(anim.keyframes[11].time - anim.keyframes[1].time, 2.0, 0.2);
}

TEST(KeyAnimation, SegmentInPlaceTakesOnlyTheTurn) {
    const CameraKeyAnimationPreset same =
        KeyAnimation({ViewAt({0, 0, 0}, 0), ViewAt({0, 0, 0}, 0), ViewAt({100, 0, 0}, 0)});
    // Two equal views make keyframes 2 to 11 share time 1.0, so the segment takes no time.
    for (int j = 2; j <= 11; ++j) EXPECT_EQ(same.keyframes[j].time, 1.0) << j;

    const CameraKeyAnimationPreset turn =
        KeyAnimation({ViewAt({0, 0, 0}, 0), ViewAt({0, 0, 0}, 0.785398f), ViewAt({100, 0, 0}, 0)});
    // A pi / 4 turn in place takes one second, ending at 2.0.
    EXPECT_NEAR(turn.keyframes[11].time, 2.0, 1e-5);
}

TEST(KeyAnimation, YawUnwrapsAcrossSegments) {
    // Read continuously, -3 is 3 + (2 pi - 6) ≈ 3.283. Each segment therefore turns 0.283 rad, not
    // 6.
    const CameraKeyAnimationPreset anim =
        KeyAnimation({ViewAt({0, 0, 0}, 3.0f), ViewAt({100, 0, 0}, -3.0f), ViewAt({200, 0, 0}, 3.0f)});
    // 3.0 -> 3.283 over the first segment's ten keyframes, back to 3.0 over the second's.
    for (int j = 0; j <= 10; ++j) {
        const float expected = 3.0f + 0.2831853f * static_cast<float>(j) / 10.0f;
        EXPECT_NEAR(PositiveYaw(anim.keyframes[1 + j].orientation), expected, 2e-4f) << j;
        EXPECT_NEAR(PositiveYaw(anim.keyframes[11 + j].orientation), 3.2831853f - 0.2831853f * j / 10.0f, 2e-4f)
            << j;
    }
}

TEST(KeyAnimation, ShortSegmentGetsALocalCurve) {
    const PositionSpline main = SplineThrough({Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(100, 0, 0),
                                               Eigen::Vector3f(101, 0, 0), Eigen::Vector3f(201, 0, 0)});
    // Segment 1 is 1 inch long between two 100-inch segments. At speed 50 it gets its own
    // four-point curve whose outer points lie 3 inches beyond each end: 97 and 104.
    const SegmentCurve both = SegmentSpline(main, 1, 50.0f);
    ASSERT_EQ(both.spline.Count(), 4u);
    EXPECT_EQ(both.segment, 1u);
    EXPECT_TRUE(both.spline.Points()[0].isApprox(Eigen::Vector3f(97, 0, 0)));
    EXPECT_TRUE(both.spline.Points()[3].isApprox(Eigen::Vector3f(104, 0, 0)));

    // Slower than 0.005 x speed: flown straight between its ends.
    const SegmentCurve straight = SegmentSpline(main, 1, 500.0f);
    EXPECT_EQ(straight.spline.Count(), 2u);
    EXPECT_EQ(straight.segment, 0u);

    // The first segment is long, its neighbour is not short: the main curve.
    const SegmentCurve whole = SegmentSpline(main, 0, 50.0f);
    EXPECT_EQ(whole.spline.Count(), 4u);
    EXPECT_EQ(whole.segment, 0u);
    // segment 0 with the main spline's own points, so point 1 is still (100,0,0).
    EXPECT_EQ(whole.spline.Points()[1], Eigen::Vector3f(100, 0, 0));

    // Short only against the segment after it, at the start: P0, P1, B.
    const PositionSpline first =
        SplineThrough({Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(1, 0, 0), Eigen::Vector3f(101, 0, 0)});
    const SegmentCurve after = SegmentSpline(first, 0, 50.0f);
    ASSERT_EQ(after.spline.Count(), 3u);
    EXPECT_EQ(after.segment, 0u);
    // Only one neighbour exists, so three points: the segment's ends and one 3 inches past P1, at
    // (4,0,0).
    EXPECT_TRUE(after.spline.Points()[2].isApprox(Eigen::Vector3f(4, 0, 0)));
}

TEST(KeyAnimation, PlanViewsGiveFiniteKeyframes) {
    // Looking straight down and straight up.
    const std::vector<ViewPreset> views = {ViewAt({0, 0, 500}, 0, -kPi / 2), ViewAt({100, 0, 500}, 1.0f, -kPi / 2),
                                           ViewAt({100, 100, 0}, 0, kPi / 2)};
    // n = 2 and n = 3 cover both the two-view and the n-view builders.
    for (std::size_t n : {2u, 3u}) {
        const CameraKeyAnimationPreset anim = KeyAnimation({views.begin(), views.begin() + n});
        for (const CameraKeyframe& k : anim.keyframes) {
            EXPECT_TRUE(std::isfinite(k.time));
            EXPECT_TRUE(k.orientation.coeffs().allFinite());
            EXPECT_TRUE(k.position.allFinite());
        }
    }
}

TEST(TourAnimation, StaysAndMoves) {
    const std::vector<ViewPreset> views = {ViewAt({0, 0, 0}, 0), ViewAt({100, 0, 0}, 1), ViewAt({0, 100, 0}, 2)};
    const TourAnimationPreset tour(views, "t", 0, 0, 0, 0, 1.0f, 1.0f, 2.0f, 2.0f);
    // Keyframes come in pairs, one pair per view, with the moves between pairs. For three views
    // the times are 0, 1, 3, 5, 7, 8, so i / 2 is the view of keyframe i.
    EXPECT_EQ(Times(tour), (std::vector<double>{0, 1, 3, 5, 7, 8}));
    EXPECT_EQ(tour.type, PresetType::Tour);
    EXPECT_EQ(tour.extraInt, -1);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(tour.keyframes[i].position, views[i / 2].position);
        EXPECT_EQ(tour.keyframes[i].dateTime, views[i / 2].dateTime);
    }
    const TourAnimationPreset one({views[0]}, "t", 0, 0, 0, 0, 1.0f, 1.0f, 2.0f, 2.0f);
    // A single view gives just one pair.
    EXPECT_EQ(Times(one), (std::vector<double>{0, 1}));
}

TEST(KeyAnimation, StoredKeyframesAreNotRebuilt) {
    auto anim = std::make_shared<CameraKeyAnimationPreset>(
        KeyAnimation({ViewAt({0, 0, 0}, 0), ViewAt({100, 0, 0}, 1), ViewAt({0, 100, 0}, 2)}));
    // As a stored stream may hold it: not the time the key views give.
    const double stored = (anim->keyframes[4].time + anim->keyframes[5].time) / 2;
    anim->keyframes[5].time = stored;
    // After a write and read, the stored time must come back as written, not recomputed from the
    // key views.
    const PresetsReadResult read = ReadPresets(WritePresets({anim}));
    ASSERT_TRUE(read.Complete()) << read.problem;
    const auto& back = dynamic_cast<const CameraKeyAnimationPreset&>(*read.presets[0]);
    EXPECT_EQ(back.keyframes[5].time, stored);
    EXPECT_EQ(back.keyframes.size(), anim->keyframes.size());
    EXPECT_EQ(back.keyViews[2].id, anim->keyViews[2].id);
}

}  // namespace
}  // namespace vl
