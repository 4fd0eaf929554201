/*
 * Checks the sim's float geometry helpers. wrapAngle must match stepping by 2π at a time, bit for
 * bit, landing in the closed range [-π, π]. It must stay in range for huge inputs and return NaN
 * for non-finite ones. composePose, the degree conversions, poseText's six-decimal format and the
 * default SimMotorMap encoder scale are also checked.
 */
#include "geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim_records.h"

namespace libvorn::sim {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct WrapCase {
    float angle;
    float wrapped;
};

TEST(WrapAngle, StepsIntoTheClosedInterval) {
    // Expected values are written as the float sums a stepwise loop produces, so EXPECT_EQ can
    // compare exactly. ±π are left unchanged because the interval is closed.
    const WrapCase cases[] = {
        {0.0f, 0.0f},
        {kPi, kPi},
        {-kPi, -kPi},
        {kTwoPi, 6.2831855f - 6.2831855f},
        {4.0f, 4.0f - kTwoPi},
        {-4.0f, -4.0f + kTwoPi},
        {20.0f, ((20.0f - kTwoPi) - kTwoPi) - kTwoPi},
        {-20.0f, ((-20.0f + kTwoPi) + kTwoPi) + kTwoPi},
    };
    for (const WrapCase& c : cases) {
        EXPECT_EQ(wrapAngle(c.angle), c.wrapped) << c.angle;
    }
}

// Reference for positive angles: subtracts 2π one step at a time in float until the angle is at
// most π.
float steppedDown(float angle) {
    while (angle > kPi) {
        angle -= kTwoPi;
    }
    return angle;
}

// The mirror for negative angles: adds 2π until the angle is at least -π.
float steppedUp(float angle) {
    while (angle < -kPi) {
        angle += kTwoPi;
    }
    return angle;
}

TEST(WrapAngle, EveryAngleThatAStepChangesKeepsTheStepwiseResult) {
    // 2^27: a step up would round away, a step down still lands on the grid below.
    for (const float angle : {1000.0f, 0x1p27f, 1.0e8f}) {
        EXPECT_EQ(wrapAngle(angle), steppedDown(angle)) << angle;
        EXPECT_EQ(wrapAngle(-angle), steppedUp(-angle)) << angle;
    }
}

// Huge finite angles must still land in [-π, π]. Infinities and NaN must return NaN rather than
// step forever.
TEST(WrapAngle, HugeAndNonFiniteAnglesReturnWithoutLooping) {
    for (const float huge : {1.0e9f, -1.0e9f, 3.0e38f, -3.0e38f}) {
        const float wrapped = wrapAngle(huge);
        EXPECT_GE(wrapped, -kPi) << huge;
        EXPECT_LE(wrapped, kPi) << huge;
    }
    for (const float bad : {kInf, -kInf, kNaN}) {
        EXPECT_TRUE(std::isnan(wrapAngle(bad))) << bad;
    }
}

TEST(ComposePose, RotatesTheOffsetByTheStartingHeading) {
    // The offset (5, 2) rotated by π/2 is (-2, 5); added to (10, 20) it gives (8, 25). The heading
    // π/2 + π wraps to -π/2.
    const Pose2D moved = composePose(Pose2D{10.0f, 20.0f, kPi / 2.0f}, 5.0f, 2.0f, kPi);
    EXPECT_NEAR(moved.x, 8.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 25.0f, 1e-5f);
    EXPECT_FLOAT_EQ(moved.theta, wrapAngle(kPi / 2.0f + kPi));
}

// 180 degrees becomes the float nearest π and converts back to exactly 180. 360 degrees gives 2π
// unwrapped.
TEST(PoseRecord, DegreesConvertInSinglePrecision) {
    const Pose2D half = poseFromDegrees(1.0f, 2.0f, 180.0f);
    EXPECT_EQ(half.theta, 3.1415927f);
    EXPECT_EQ(thetaDegrees(half), 180.0f);
    EXPECT_EQ(poseFromDegrees(0.0f, 0.0f, 360.0f).theta, 6.2831855f);
}

// Negative zero keeps its sign, and 1e20f prints as the exact integer value of that float.
TEST(PoseRecord, TextHasSixFixedDecimals) {
    EXPECT_EQ(poseText(Pose2D{}), "Pose2D(x=0.000000, y=0.000000, theta=0.000000)");
    EXPECT_EQ(poseText(Pose2D{12.5f, -3.0f, -0.0f}), "Pose2D(x=12.500000, y=-3.000000, theta=-0.000000)");
    EXPECT_EQ(poseText(Pose2D{1.0e20f, 0.1f, 0.0f}),
              "Pose2D(x=100000002004087734272.000000, y=0.100000, theta=0.000000)");
}

TEST(MotorMapRecord, QuarterDegreeTickAngle) {
    // 2π/1440 is computed in double and then cast to float: 1440 ticks per turn, a quarter degree
    // each.
    EXPECT_EQ(SimMotorMap{}.ticks_to_rad, static_cast<float>(2.0 * 3.14159265358979323846 / 1440.0));
}

}  // namespace
}  // namespace libvorn::sim
