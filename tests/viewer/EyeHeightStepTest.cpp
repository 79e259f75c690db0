// The eye-height pop-up's arithmetic: the limits and the spin arrows' steps.

#include "viewer/EyeHeightStep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vl;

TEST(EyeHeightStep, LimitIsTenTimesTheVerticalExtentAndNeverBelowTheMinimum) {
    const float kMax = std::numeric_limits<float>::max();
    const float kLowest = std::numeric_limits<float>::lowest();
    struct Case {
        const char* name;
        float box[6];
        float limit;
    };
    const Case cases[] = {
        {"tall scene: z extent, not y", {0, -500, 0, 1000, 500, 30}, 300.0f},
        {"facade in the x-z plane", {0, 0, 0, 100, 0, 20}, 200.0f},
        {"flat scene", {0, 0, 5, 100, 100, 5}, kMinEyeHeight},
        {"empty scene (inverted box)", {kMax, kMax, kMax, kLowest, kLowest, kLowest}, kMinEyeHeight},
        {"overflowing extent", {0, 0, kLowest, 0, 0, kMax}, kMinEyeHeight},
    };
    // Boxes are min x, y, z, then max x, y, z. The limit is ten times the z extent, so 30 gives
    // 300 and 20 gives 200. A zero, negative (inverted box) or infinite (max minus lowest) extent
    // falls to kMinEyeHeight.
    for (const Case& c : cases) EXPECT_EQ(EyeHeightLimit(c.box), c.limit) << c.name;
}

TEST(EyeHeightStep, TypedHeightsAreHeldToTheLimits) {
    // Two metres in inches (78.74…) lies inside the limits, so it comes back unchanged as a float.
    EXPECT_FLOAT_EQ(ClampEyeHeight(2 / 0.0254, 3000.0f), 78.740157f);
    EXPECT_EQ(ClampEyeHeight(0.0, 3000.0f), 0.5f);
    EXPECT_EQ(ClampEyeHeight(0.25, 3000.0f), 0.5f);
    EXPECT_EQ(ClampEyeHeight(5000.0, 3000.0f), 3000.0f);
    // NaN is held to the lower bound 0.5, as 0 and 0.25 are.
    EXPECT_EQ(ClampEyeHeight(std::nan(""), 3000.0f), 0.5f);
    EXPECT_EQ(ClampEyeHeight(std::numeric_limits<double>::infinity(), 3000.0f), 3000.0f);
    // The smallest limit there is: a flat scene.
    EXPECT_EQ(ClampEyeHeight(70.0, kMinEyeHeight), 0.5f);
}

TEST(EyeHeightStep, ArrowsStepToMultiplesOfFour) {
    struct Case {
        float from, up, down;
    };
    // The expected steps fit rounding to the nearest multiple of four and then moving four. 70
    // rounds to 72, giving 76 up and 68 down. 2 rounds to 4, so up gives 8. Any result below 0.5
    // is held at 0.5.
    const Case cases[] = {
        {70.0f, 76.0f, 68.0f}, {72.0f, 76.0f, 68.0f}, {4.0f, 8.0f, 0.5f},
        {0.5f, 4.0f, 0.5f},    {1.0f, 4.0f, 0.5f},    {2.0f, 8.0f, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EyeHeightStepUp(c.from, 3000.0f), c.up) << "up from " << c.from;
        EXPECT_EQ(EyeHeightStepDown(c.from), c.down) << "down from " << c.from;
    }
    EXPECT_EQ(EyeHeightStepUp(70.0f, 73.0f), 73.0f) << "capped at the limit";
    EXPECT_EQ(EyeHeightStepUp(70.0f, kMinEyeHeight), kMinEyeHeight) << "flat scene";
    // Stored heights out of any range step without undefined conversions.
    EXPECT_EQ(EyeHeightStepDown(-std::numeric_limits<float>::infinity()), 0.5f);
    // NaN steps up as if from 0, to 4. 1e30, far past any int, is capped at the limit 3000.
    EXPECT_EQ(EyeHeightStepUp(std::nanf(""), 3000.0f), 4.0f);
    EXPECT_EQ(EyeHeightStepUp(1e30f, 3000.0f), 3000.0f);
}
