/*
 * Tests MockPlatform's motor slots, simulated odometry, analog ports and world lifecycle. Each
 * case configures a world through the fixture, commands motor ports by direction and duty, steps
 * it with tickSim and checks pose, yaw rate, odometry in the reset origin's frame, the pose trace
 * and analog readings. Without a world, reads return zero and sensor bindings are dropped; a new
 * configureSim replaces the world with fresh sensors, commands and trace, while the stored motor
 * slots remain.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform_test_fixture.h"

namespace libvorn::sim {
namespace {

constexpr float kHalfPi = 1.5707964f;
// Yaw rate per percent on the left wheel alone: -(0.03 m / 0.15 m) * 30 rad/s / 100.
constexpr float kYawPerLeftPercent = -0.06f;

using MockPlatformTest = PlatformTest;

TEST_F(MockPlatformTest, SetMotorStoresTheSlotAndCommandsTheWorld) {
    const struct {
        std::uint8_t direction;
        std::uint32_t duty;
        float worldPercent;
    } cases[] = {
        {MockMotorState::kForward, 200, 50.0f},
        {MockMotorState::kReverse, 200, -50.0f},
        {MockMotorState::kOff, 200, 0.0f},
        {3, 200, 0.0f},
        {MockMotorState::kForward, 402, 100.0f},
        {MockMotorState::kForward, 800, 100.0f},  // 200 percent, clamped by the world
    };
    // Only port 0, the left wheel, is driven, so yaw rate shows the percent the world received:
    // forward duty 200 is 50 %, giving -3 rad/s.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.direction) << "/" << c.duty);
        configureOpenField();
        // The slot keeps the raw direction and duty even for direction 3 or 200 %; only the world
        // ignores or clamps them.
        platform.setMotor(0, c.direction, c.duty);
        const MockMotorState slot = platform.motorSlot(0);
        EXPECT_EQ(slot.direction, c.direction);
        EXPECT_EQ(slot.duty, c.duty);
        platform.tickSim(0.1f);
        EXPECT_NEAR(platform.simYawRate(), kYawPerLeftPercent * c.worldPercent, 1e-4f);
    }
}

TEST_F(MockPlatformTest, SetMotorOnAMissingPortChangesNothing) {
    configureOpenField();
    // Ports 4 and 255 are out of range: no slot changes and nothing moves.
    platform.setMotor(4, MockMotorState::kForward, 400);
    platform.setMotor(255, MockMotorState::kForward, 400);
    platform.tickSim(0.1f);
    EXPECT_EQ(platform.motorSlot(4).duty, 0u);
    EXPECT_EQ(platform.simPose().x, 0.0f);
    EXPECT_EQ(platform.simYawRate(), 0.0f);
}

TEST_F(MockPlatformTest, MotorSlotsOutliveTheWorldButANewWorldStartsStill) {
    // Set with no world attached; the slot keeps it across configure, but the new world starts
    // with its wheels still.
    platform.setMotor(2, MockMotorState::kReverse, 120);
    configureOpenField();
    EXPECT_EQ(platform.motorSlot(2).duty, 120u);
    platform.tickSim(0.1f);
    EXPECT_EQ(platform.simPose().x, 0.0f);
}

TEST_F(MockPlatformTest, AMotorMapWithANanSettingCountsNoEncoderTicks) {
    // Each NaN makes the wheel angle NaN, which no integer count represents.
    for (const bool nanSpeedLimit : {true, false}) {
        SimMotorMap motors = instantMotors();
        (nanSpeedLimit ? motors.max_wheel_velocity_rad_s : motors.viscous_drag_coeff) =
            std::numeric_limits<float>::quiet_NaN();
        platform.configureSim(RobotConfig{}, motors, map::WorldMap{}, {});
        driveStraight(50);
        platform.tickSim(0.1f);
        // Run once with a NaN speed limit and once with a NaN drag coefficient.
        EXPECT_EQ(platform.motorFeedback(0).encoder_ticks, 0) << nanSpeedLimit;
    }
}

TEST_F(MockPlatformTest, WithoutAWorldEverythingReadsZero) {
    EXPECT_FALSE(platform.hasSim());
    // With no world each call is a no-op and each read returns zero or empty.
    platform.tickSim(0.1f);
    platform.resetOdometryOrigin();
    const Pose2D pose = platform.simPose();
    const Pose2D odometry = platform.simOdometry();
    EXPECT_EQ(pose.x, 0.0f);
    EXPECT_EQ(pose.theta, 0.0f);
    EXPECT_EQ(odometry.x, 0.0f);
    EXPECT_EQ(odometry.y, 0.0f);
    EXPECT_EQ(platform.simYawRate(), 0.0f);
    EXPECT_TRUE(platform.simTrace().empty());
}

TEST_F(MockPlatformTest, OdometryIsTheDisplacementInTheOriginsFrame) {
    // Starting at (100, 50) facing +y, odometry measured in the start pose's frame reads forward
    // motion as x.
    configureOpenField(Pose2D{100.0f, 50.0f, kHalfPi});
    EXPECT_TRUE(platform.hasSim());
    const Pose2D atStart = platform.simOdometry();
    EXPECT_EQ(atStart.x, 0.0f);
    EXPECT_EQ(atStart.y, 0.0f);
    EXPECT_EQ(atStart.theta, 0.0f);

    driveStraight(100);
    platform.tickSim(10.0f / kFullSpeedCmPerS);  // 10 cm along the heading, +y in the world
    const Pose2D pose = platform.simPose();
    EXPECT_NEAR(pose.x, 100.0f, 1e-4f);
    EXPECT_NEAR(pose.y, 60.0f, 1e-4f);
    const Pose2D odometry = platform.simOdometry();
    EXPECT_NEAR(odometry.x, 10.0f, 1e-4f);
    EXPECT_NEAR(odometry.y, 0.0f, 1e-4f);
    EXPECT_NEAR(odometry.theta, 0.0f, 1e-6f);

    // Resetting moves the origin to the current pose, so odometry returns to zero.
    platform.resetOdometryOrigin();
    EXPECT_EQ(platform.simOdometry().x, 0.0f);
}

TEST_F(MockPlatformTest, OdometryHeadingIsWrapped) {
    configureOpenField(Pose2D{0.0f, 0.0f, 3.0f});
    const MockMotorState forward = motorStateForPercent(100);
    // Right wheel alone at 100 % turns at +6 rad/s, so 0.5 s adds 3 rad.
    platform.setMotor(1, forward.direction, forward.duty);  // right wheel only: counter-clockwise
    platform.tickSim(0.5f);                                 // +3 rad
    // The world heading goes from 3 to 6 rad and reads negative once wrapped, while odometry,
    // relative to the start heading, reads the 3 rad turned.
    EXPECT_NEAR(platform.simOdometry().theta, 3.0f, 1e-4f);
    EXPECT_LT(platform.simPose().theta, 0.0f);
}

TEST_F(MockPlatformTest, AnalogReadsABoundSensorElseTheStockValue) {
    map::WorldMap field;
    field.width_cm = 200.0f;
    field.height_cm = 200.0f;
    field.segments.push_back(map::MapSegment{0, 0.0f, 100.0f, 200.0f, 100.0f, 2.0f});
    platform.configureSim(RobotConfig{}, SimMotorMap{}, field, Pose2D{100.0f, 100.0f, 0.0f});
    platform.attachLineSensor(2, 0.0f, 0.0f, "centre");
    platform.attachLineSensor(4, 0.0f, 30.0f, "");
    platform.attachDistanceSensor(5, 0.0f, 0.0f, 0.0f, 100.0f, "front");
    // Port 6 does not exist on the board, so a binding there is never read.
    platform.attachLineSensor(6, 0.0f, 0.0f, "");

    EXPECT_EQ(platform.getAnalog(2), 0u);
    EXPECT_EQ(platform.getAnalog(4), 1023u);
    EXPECT_EQ(platform.getAnalog(5), 275u);  // wall 100 cm ahead, at the edge of range
    EXPECT_EQ(platform.getAnalog(6), 0u);
    // Unbound ports fall back to stock readings near 512 with some variation, hence the tolerance
    // of 60.
    for (const std::uint8_t stockPort : {0, 1, 3}) {
        EXPECT_NEAR(platform.getAnalog(stockPort), 512, 60) << int(stockPort);
    }
}

TEST_F(MockPlatformTest, StockReadingsStayInRangeAndVary) {
    int lowest = 1023;
    int highest = 0;
    // Reads cycle through every analog port; 500 of them must stay within 450 to 575 and not all
    // be equal.
    for (int i = 0; i < 500; ++i) {
        const int reading = platform.getAnalog(static_cast<std::uint8_t>(i % MockPlatform::kAnalogPorts));
        lowest = std::min(lowest, reading);
        highest = std::max(highest, reading);
    }
    EXPECT_GT(lowest, 450);
    EXPECT_LT(highest, 575);
    EXPECT_LT(lowest, highest);
}

TEST_F(MockPlatformTest, ASecondConfigureStartsAFreshWorld) {
    map::WorldMap field;
    field.segments.push_back(map::MapSegment{0, -50.0f, 0.0f, 50.0f, 0.0f, 2.0f});
    platform.configureSim(RobotConfig{}, instantMotors(), field, Pose2D{});
    platform.attachLineSensor(2, 0.0f, 0.0f, "");
    driveStraight(50);
    platform.tickSim(0.1f);
    ASSERT_EQ(platform.getAnalog(2), 0u);
    ASSERT_EQ(platform.simTrace().size(), 2u);

    const Pose2D second{10.0f, 20.0f, 0.5f};
    // Configuring again drops the first world's sensor binding, trace and wheel commands; the
    // trace restarts with only the new start pose.
    platform.configureSim(RobotConfig{}, instantMotors(), field, second);
    EXPECT_NEAR(platform.getAnalog(2), 512, 60);  // the sensor went with the first world
    const auto trace = platform.simTrace();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].x, second.x);
    EXPECT_EQ(trace[0].theta, second.theta);
    platform.tickSim(0.1f);
    EXPECT_EQ(platform.simYawRate(), 0.0f);  // fresh wheel commands
    EXPECT_EQ(platform.simOdometry().x, 0.0f);
}

TEST_F(MockPlatformTest, AttachWithoutAWorldDoesNothing) {
    // Bindings made with no world attached are lost, not kept for the next world.
    platform.attachLineSensor(2, 0.0f, 0.0f, "");
    platform.attachDistanceSensor(3, 0.0f, 0.0f, 0.0f, 100.0f, "");
    configureOpenField();
    EXPECT_NEAR(platform.getAnalog(2), 512, 60);
    EXPECT_NEAR(platform.getAnalog(3), 512, 60);
}

TEST_F(MockPlatformTest, TheAttachedWorldKeepsOnlyTheNewestPoses) {
    configureOpenField();
    driveStraight(10);
    // kAttachedTraceLimit + 100 ticks overflow the trace, so the oldest poses, the start pose
    // among them, are dropped.
    const std::size_t ticks = MockPlatform::kAttachedTraceLimit + 100;
    for (std::size_t i = 0; i < ticks; ++i) {
        platform.tickSim(0.01f);
    }
    const auto trace = platform.simTrace();
    ASSERT_EQ(trace.size(), MockPlatform::kAttachedTraceLimit);
    EXPECT_EQ(trace.back().x, platform.simPose().x);
    EXPECT_LT(trace.front().x, trace.back().x);
    EXPECT_GT(trace.front().x, 0.0f);  // the start pose was dropped
}

}  // namespace
}  // namespace libvorn::sim
