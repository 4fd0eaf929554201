#include <gtest/gtest.h>

#include <cmath>

#include "linear_motion.h"
#include "motion_fixture.h"

namespace {

using libvorn::motion::TurnMotion;
using libvorn::motion::TurnMotionParams;
using TurnMotionTest = libvorn::testing::MotionTest;

constexpr double kPi = 3.14159265358979323846;

TEST_F(TurnMotionTest, TurnsByTheAngleAndFinishesByItself) {
    struct Case {
        double startHeading;
        double angle;
    };
    // The last case crosses the +-pi seam: +3.0 to 3.5 - 2pi counts as half a radian.
    for (const Case& c : {Case{0.0, kPi / 2}, Case{1.0, -kPi / 2}, Case{3.0, 0.5}}) {
        SCOPED_TRACE(::testing::Message() << "from " << c.startHeading << " by " << c.angle);
        plant = {};
        plant.heading = c.startHeading;
        TurnMotion motion(context, {c.angle, 1.0, 0.0, true});

        ASSERT_GT(runToFinish(motion), 0);

        EXPECT_NEAR(motion.turnedAngle(), c.angle, config.angle_tolerance);
        EXPECT_NEAR(plant.heading - c.startHeading, c.angle, config.angle_tolerance + 1e-6);
        EXPECT_EQ(plant.stops, 1);
        motion.update(kDt);
        EXPECT_EQ(drive.desiredVelocity().wz, 0.0);
    }
}

TEST_F(TurnMotionTest, ErrorGainPushesTowardTheGoal) {
    // Without the profile's help (no gains, no feedforward), only the extra term turns.
    config.heading_pid = {};
    config.velocity_ff = 0.0;
    TurnMotion motion(context, {0.5, 1.0, 0.4, true});
    motion.update(kDt);
    EXPECT_DOUBLE_EQ(drive.desiredVelocity().wz, 0.4);
}

// A bad heading at the start is replaced by the first good one.
TEST_F(TurnMotionTest, ANonFiniteHeadingIsRefusedForItsStep) {
    for (int badUpdate : {5, 0}) {
        SCOPED_TRACE(badUpdate);
        plant = {};
        libvorn::testing::OneBadReading glitchy(plant);
        glitchy.badX = false;
        glitchy.badUpdate = badUpdate;
        TurnMotion motion({drive, glitchy, config}, {kPi / 2, 1.0, 0.0, true});
        ASSERT_GT(runToFinish(motion), 0);
        EXPECT_NEAR(motion.turnedAngle(), kPi / 2, config.angle_tolerance);
        EXPECT_NEAR(plant.heading, kPi / 2, config.angle_tolerance + 1e-3);
    }
}

// With no tolerance the extra term is the sign of what remains, the limit of
// remaining / tolerance, and 0 when nothing remains: never NaN.
TEST_F(TurnMotionTest, ErrorTermWithoutAPositiveToleranceTakesTheSignOfWhatRemains) {
    struct Case {
        double tolerance;
        double angle;
        double wz;
    };
    config.heading_pid = {};
    config.velocity_ff = 0.0;
    for (const Case& c :
         {Case{0.0, 0.0, 0.0}, Case{0.0, 0.5, 0.4}, Case{-0.1, -0.5, -0.4}, Case{-0.1, 0.5, 0.4}}) {
        SCOPED_TRACE(::testing::Message() << c.tolerance << " " << c.angle);
        config.angle_tolerance = c.tolerance;
        TurnMotion motion(context, {c.angle, 1.0, 0.4, false});
        motion.update(kDt);
        EXPECT_EQ(drive.desiredVelocity().wz, c.wz);
    }
}

// The first update starts the motion even when its step is refused, so the
// turn counts from the heading of that call.
TEST_F(TurnMotionTest, NonPositiveStepDoesNothingAfterStarting) {
    TurnMotion motion(context, {0.5, 1.0, 0.0, true});
    motion.update(0.0);
    motion.update(-1.0);
    EXPECT_EQ(odometry.updates, 0);
    EXPECT_EQ(motion.turnedAngle(), 0.0);

    plant.heading = 0.2;
    motion.update(kDt);
    EXPECT_NEAR(motion.turnedAngle(), 0.2, 1e-6);
}

}  // namespace
