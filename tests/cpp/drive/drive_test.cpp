/*
 * Tests Drive against a scripted kinematics and IMU that record their calls and return values set
 * by each test. One update reads the wheels' velocity, then the gyro, then applies a single
 * command built by one PID loop per axis, with yaw feedback taken from the gyro only. The tests
 * also cover the choice of gyro axis, hardStop, rebuilding the loops on a new configuration, and a
 * non-finite gyro sample. The fixture's gains of 1, 2 and 4 differ per axis, so each command
 * component shows which loop produced it.
 */
#include "drive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "scripted_robot.h"

namespace {

using libvorn::drive::ChassisVelocity;
using libvorn::drive::Drive;
using libvorn::drive::VelocityControlConfig;
using libvorn::testing::ScriptedImu;
using libvorn::testing::ScriptedKinematics;

// Proportional loops without feedforward, so each output shows its own error.
VelocityControlConfig proportional(double kpVx, double kpVy, double kpWz) {
    VelocityControlConfig config;
    config.vx = {{kpVx, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    config.vy = {{kpVy, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    config.wz = {{kpWz, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    return config;
}

// kinematics and imu are declared before drive, which is built from references to them. They are
// therefore constructed first and destroyed after it.
class DriveTest : public ::testing::Test {
protected:
    ScriptedKinematics kinematics;
    ScriptedImu imu;
    Drive drive{kinematics, imu, proportional(1.0, 2.0, 4.0)};
};

TEST_F(DriveTest, UpdateRunsOneLoopPerAxisAndYawOnTheGyroOnly) {
    // Pointing the IMU at the kinematics' log puts the gyro read into the same ordered call list.
    imu.calls = &kinematics.calls;
    kinematics.measured = {0.1, 0.2, 9.0};  // the wheels' wz is never used
    kinematics.result = {{0.5, -0.5}, true};
    imu.reading = {0.0F, 0.0F, 0.25F};
    // The gyro's z of 0.25 scaled by 2 gives a yaw rate of 0.5, so the wz command is 4 x (1.0 -
    // 0.5) = 2.0.
    imu.yaw_scale = 2.0F;
    drive.setVelocity({0.5, 0.4, 1.0});

    const auto result = drive.update(0.02);

    EXPECT_EQ(kinematics.calls, (std::vector<std::string>{"estimateVelocity", "readGyro", "applyCommand"}));
    ASSERT_EQ(kinematics.commands.size(), 1U);
    EXPECT_DOUBLE_EQ(kinematics.commands[0].vx, 1.0 * (0.5 - 0.1));
    EXPECT_DOUBLE_EQ(kinematics.commands[0].vy, 2.0 * (0.4 - 0.2));
    EXPECT_DOUBLE_EQ(kinematics.commands[0].wz, 4.0 * (1.0 - 0.5));
    EXPECT_EQ(kinematics.dts[0], 0.02);
    EXPECT_EQ(result.wheel_commands, (std::vector<double>{0.5, -0.5}));
    EXPECT_TRUE(result.saturated);
    EXPECT_EQ(drive.lastYawRate(), 0.5F);
}

TEST_F(DriveTest, YawAxisSelectsTheGyroComponent) {
    struct Case {
        std::int32_t axis;
        float yawRate;
    };
    imu.reading = {1.0F, 2.0F, 3.0F};
    // Axes 1, 2 and 3 select x, y and z; any other value, here 0, -1 and 7, falls back to z.
    for (const Case& c :
         {Case{1, 1.0F}, Case{2, 2.0F}, Case{3, 3.0F}, Case{0, 3.0F}, Case{-1, 3.0F}, Case{7, 3.0F}}) {
        imu.yaw_axis = c.axis;
        drive.update(0.01);
        EXPECT_EQ(drive.lastYawRate(), c.yawRate) << c.axis;
    }
}

TEST_F(DriveTest, MeasuredVelocityReportsTheLastYawRateWithoutReadingTheGyro) {
    kinematics.measured = {0.3, -0.1, 5.0};
    imu.reading = {0.0F, 0.0F, 0.7F};
    drive.update(0.01);
    drive.hardStop();
    // Recording the read count first shows that measuredVelocity causes no new gyro read.
    const int reads = imu.reads;

    const ChassisVelocity measured = drive.measuredVelocity();

    EXPECT_EQ(imu.reads, reads);
    EXPECT_EQ(measured.vx, 0.3);
    EXPECT_EQ(measured.vy, -0.1);
    // The last yaw rate survives hardStop. Widening the float to double makes the comparison
    // exact.
    EXPECT_EQ(measured.wz, static_cast<double>(0.7F));
}

TEST_F(DriveTest, HardStopClearsDesiredAndLoopsThenStopsTheKinematics) {
    // A second Drive over the fixture's kinematics and imu, with a default configuration, so the
    // only nonzero gain is vx's integral.
    Drive integrating{kinematics, imu, {}};
    VelocityControlConfig config;
    config.vx.pid = {0.0, 1.0, 0.0};
    integrating.setVelocityControlConfig(config);
    integrating.setVelocity({1.0, 0.0, 0.0});
    integrating.update(0.1);
    ASSERT_GT(integrating.vxLoop().integral(), 0.0);

    integrating.hardStop();

    EXPECT_EQ(kinematics.calls.back(), "stop");
    EXPECT_EQ(integrating.desiredVelocity().vx, 0.0);
    EXPECT_EQ(integrating.vxLoop().integral(), 0.0);
}

TEST_F(DriveTest, NewConfigurationRebuildsTheLoopsAndDropsTheirState) {
    VelocityControlConfig config = proportional(1.0, 1.0, 1.0);
    config.vx.pid.ki = 1.0;
    config.vx.pid.kd = 1.0;
    drive.setVelocityControlConfig(config);
    drive.setVelocity({1.0, 0.0, 0.0});
    // Two updates with errors of 0.5 and then 0.4 leave both an integral and a derivative behind.
    for (double measured : {0.5, 0.6}) {
        kinematics.measured = {measured, 0.0, 0.0};
        drive.update(0.1);
    }
    ASSERT_NE(drive.vxLoop().integral(), 0.0);
    ASSERT_NE(drive.vxLoop().filteredDerivative(), 0.0);

    config.vx.pid.kp = 3.0;
    drive.setVelocityControlConfig(config);

    // The new configuration resets the integral and the filtered derivative, but keeps the desired
    // velocity of 1.0.
    EXPECT_EQ(drive.vxLoop().integral(), 0.0);
    EXPECT_EQ(drive.vxLoop().filteredDerivative(), 0.0);
    EXPECT_EQ(drive.vxLoop().pid().kp, 3.0);
    EXPECT_EQ(drive.velocityControlConfig().vx.pid.kp, 3.0);
    EXPECT_EQ(drive.desiredVelocity().vx, 1.0);

    // The rebuilt loop has no earlier measurement: the one at hand is not
    // differentiated against 0.
    drive.update(0.1);
    EXPECT_EQ(drive.vxLoop().filteredDerivative(), 0.0);
    // The expected command is only kp 3.0 times the error 1.0 - 0.6 = 0.4, which gives 1.2.
    EXPECT_DOUBLE_EQ(kinematics.commands.back().vx, 3.0 * (1.0 - 0.6));
}

// One bad gyro sample is refused by the yaw loop for its step: the wz command
// repeats, and the integral carries on clean.
TEST_F(DriveTest, ANonFiniteGyroSampleDoesNotPoisonTheYawLoop) {
    VelocityControlConfig config = proportional(1.0, 2.0, 4.0);
    config.wz.pid.ki = 1.0;
    drive.setVelocityControlConfig(config);
    drive.setVelocity({0.0, 0.0, 1.0});
    imu.yaw_scale = 2.0F;
    // Scaled by 2, each finite sample gives a yaw rate of 0.5 and an error of 0.5 against the
    // desired 1.0. The NaN in the middle step must neither change the command nor enter the
    // integral.
    for (float gyro : {0.25F, std::numeric_limits<float>::quiet_NaN(), 0.25F}) {
        imu.reading = {0.0F, 0.0F, gyro};
        drive.update(0.02);
    }
    ASSERT_EQ(kinematics.commands.size(), 3U);
    EXPECT_DOUBLE_EQ(kinematics.commands[0].wz, 4.0 * 0.5);
    // The NaN step repeats the first step's command of 2.0.
    EXPECT_DOUBLE_EQ(kinematics.commands[1].wz, 4.0 * 0.5);
    // One step of integral: 0.5 x 0.02.
    EXPECT_DOUBLE_EQ(kinematics.commands[2].wz, 4.0 * 0.5 + 0.5 * 0.02);
}

}  // namespace
