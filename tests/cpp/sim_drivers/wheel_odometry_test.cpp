#include <gtest/gtest.h>

#include <cmath>

#include "sim_drivers_fixture.h"
#include "sim_robot.h"

namespace libvorn::robot {
namespace {

using OdometryTest = SimDriversTest;

void believeScale(SimRobot& robot, double factor) {
    for (SimMotor* motor : robot.motors()) {
        drive::MotorCalibration calibration = motor->getCalibration();
        calibration.ticks_to_rad *= factor;
        motor->setCalibration(calibration);
    }
}

// Distance and heading scale with the believed tick angle against the true
// one, for both drivetrains; the IMU sees the true turn whatever the belief.
TEST_F(OdometryTest, AWrongTickAngleScalesDistanceAndHeadingButNotTheImu) {
    for (const bool mecanum : {false, true}) {
        for (const double belief : {1.0, 1.1, 0.9}) {
            SCOPED_TRACE(::testing::Message()
                         << (mecanum ? "mecanum" : "differential") << ", belief x" << belief);
            configure(mecanum ? mecanumMotors() : sim::SimMotorMap{});
            SimRobot robot;
            believeScale(robot, belief);
            WheelOdometry& odometry = robot.odometry();

            robot.kinematics().applyRawPower({1.0, 0.0, 0.0}, 50);
            advance(1.0);
            const double trueForward = platform.simOdometry().x / 100.0;
            EXPECT_GT(trueForward, 0.3);
            EXPECT_NEAR(odometry.getDisplacement().forward, belief * trueForward, 0.002 * trueForward);
            EXPECT_NEAR(odometry.getDisplacement().lateral, 0.0, 1e-4);

            odometry.reset();
            const double turnedAtReset = platform.simHeadingTurned();
            robot.kinematics().applyRawPower({0.0, 0.0, 1.0}, 50);
            advance(1.5);  // past half a turn: headings are not wrapped
            const double imu = odometry.getImuHeading();
            EXPECT_GT(imu, 3.5);
            EXPECT_NEAR(odometry.getHeading(), belief * imu, 0.002 * imu);
            EXPECT_NEAR(imu, platform.simHeadingTurned() - turnedAtReset, 1e-9);
            robot.kinematics().stop();
        }
    }
}

TEST_F(OdometryTest, ReadsAreCurrentWithoutUpdateAndResetStartsFromZero) {
    configure();
    SimRobot robot;
    WheelOdometry& odometry = robot.odometry();
    robot.kinematics().applyRawPower({1.0, 0.0, 0.0}, 40);
    advance(0.5);
    EXPECT_GT(odometry.getDisplacement().forward, 0.05);
    EXPECT_GT(odometry.getPose().x, 0.05f);
    EXPECT_GT(odometry.getPose().travel, 0.05f);
    odometry.reset();
    const drive::OdometryPose pose = odometry.getPose();
    EXPECT_EQ(pose.x, 0.0f);
    EXPECT_EQ(pose.heading, 0.0f);
    EXPECT_EQ(odometry.getDisplacement().forward, 0.0);
    EXPECT_EQ(odometry.getImuHeading(), 0.0);
    odometry.update(0.01);
    EXPECT_EQ(odometry.getDisplacement().forward, 0.0);  // no time has passed
}

// A new tick angle rescales motion from then on; what was counted stays.
TEST_F(OdometryTest, ANewCalibrationDoesNotMoveWhatWasAlreadyCounted) {
    configure();
    SimRobot robot;
    robot.kinematics().applyRawPower({1.0, 0.0, 0.0}, 40);
    advance(1.0);
    const double before = robot.odometry().getDisplacement().forward;
    believeScale(robot, 2.0);
    EXPECT_EQ(robot.odometry().getDisplacement().forward, before);
    robot.kinematics().stop();
    advance(1.0);
    const double coasted = robot.odometry().getDisplacement().forward - before;
    EXPECT_GT(coasted, 0.0);
}

// Positions are in the frame of the last reset, whatever the field heading.
TEST_F(OdometryTest, DisplacementIsInTheFrameOfTheLastReset) {
    configure({}, {}, sim::Pose2D{50.0f, 20.0f, 1.0f});
    SimRobot robot;
    robot.kinematics().applyRawPower({0.0, 0.0, 1.0}, 30);
    advance(0.5);
    robot.kinematics().stop();
    advance(1.0);
    robot.odometry().reset();
    const double headingAtReset = robot.odometry().getImuHeading();
    robot.kinematics().applyRawPower({1.0, 0.0, 0.0}, 50);
    advance(1.0);
    const drive::OdometryDisplacement moved = robot.odometry().getDisplacement();
    EXPECT_EQ(headingAtReset, 0.0);
    EXPECT_GT(moved.forward, 0.3);
    EXPECT_NEAR(moved.lateral, 0.0, 1e-3);
}

// Ticks so long, at a tick angle so small, that the counts stop at the ends of
// their range: from one end to the other is further than a 64-bit count holds.
// A tick runs at most a bounded number of sub-steps, about 1000 s here.
TEST_F(OdometryTest, CountsFromOneEndOfTheirRangeToTheOtherReadAsThatFarBack) {
    sim::SimMotorMap motors;
    motors.ticks_to_rad = 1e-15f;  // 9e18 counts are 9000 rad
    configure(motors);
    SimRobot robot;
    WheelOdometry& odometry = robot.odometry();
    robot.kinematics().applyRawPower({1.0, 0.0, 0.0}, 100);
    platform.tickSim(1e20f);
    const double forward = odometry.getDisplacement().forward;
    ASSERT_GT(forward, 0.0);
    ASSERT_TRUE(std::isfinite(forward));

    robot.kinematics().applyRawPower({1.0, 0.0, 0.0}, -100);
    platform.tickSim(1e21f);
    platform.tickSim(1e21f);
    EXPECT_NEAR(odometry.getDisplacement().forward, -forward, 1e-9 * forward);
    robot.kinematics().stop();
}

TEST_F(OdometryTest, GyroReadsTheSimulatedYawRate) {
    configure();
    SimRobot robot;
    robot.kinematics().applyRawPower({0.0, 0.0, 1.0}, 25);
    advance(1.0);
    const drive::GyroReading reading = robot.gyro().readGyro();
    EXPECT_NEAR(reading.z, 3.0f, 0.01f);  // 25 % of 12 rad/s
    EXPECT_EQ(reading.z, platform.simYawRate());
    EXPECT_EQ(reading.x, 0.0f);
    EXPECT_EQ(reading.y, 0.0f);
}

}  // namespace
}  // namespace libvorn::robot
