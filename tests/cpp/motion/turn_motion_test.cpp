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
