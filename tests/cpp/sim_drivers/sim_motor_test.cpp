/*
 * Checks SimMotor one motor at a time against the simulated platform. The tests cover what a power
 * write puts into its port's HAL slot, what ports outside the platform do, and how back-EMF,
 * encoder ticks and the pose follow a command under either mounting. They also cover the noise on
 * back-EMF readings and how the calibration's inversion and velocity filter take effect. Each test
 * starts from idle slots and moves time only through advance().
 */
#include "sim_motor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "motor_coprocessor.h"
#include "sim_drivers_fixture.h"

namespace libvorn::robot {
namespace {

using MotorTest = SimDriversTest;

// Duty is four per percent, so full power is 400 and 50 % is 200.
struct HalWriteCase {
    std::int32_t port;
    bool inverted;
    std::int32_t percent;
    std::uint8_t direction;
    std::uint32_t duty;
};

TEST_F(MotorTest, PowerGoesOutThroughTheHalSlotOfItsOwnPort) {
    // Inversion flips the sign before the clamp: -250 on an inverted motor becomes +250 and goes
    // out forward at the full 400.
    const HalWriteCase cases[] = {
        {0, false, 50, sim::MockMotorState::kForward, 200},
        {1, true, 50, sim::MockMotorState::kReverse, 200},
        {2, false, -30, sim::MockMotorState::kReverse, 120},
        {3, false, 150, sim::MockMotorState::kForward, 400},  // clamped to full power
        {3, true, -250, sim::MockMotorState::kForward, 400},
        {0, false, 0, sim::MockMotorState::kOff, 0},
    };
    for (const HalWriteCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "port " << c.port << " inverted " << c.inverted << " percent " << c.percent);
        SimMotor motor(c.port, c.inverted);
        EXPECT_EQ(motor.getPort(), c.port);
        motor.setSpeed(c.percent);
        const sim::MockMotorState slot = platform.motorSlot(static_cast<std::uint8_t>(c.port));
        EXPECT_EQ(slot.direction, c.direction);
        EXPECT_EQ(slot.duty, c.duty);
        for (std::uint8_t other = 0; other < sim::MockPlatform::kMotorPorts; ++other) {
            if (other != c.port) {
                EXPECT_EQ(platform.motorSlot(other).duty, 0u) << "port " << int(other);
            }
        }
        // stop() writes zero duty at once, without time passing.
        motor.stop();
        EXPECT_EQ(platform.motorSlot(static_cast<std::uint8_t>(c.port)).duty, 0u);
    }
}

TEST_F(MotorTest, PortsOffThePlatformDoNothingAndReadZero) {
    configure();
    // 256 narrowed to a byte would be port 0, so the zero duty on every slot and the still pose
    // after the loop show that none of these writes reached a real port.
    for (const std::int32_t port : {-1, 4, 255, 256}) {
        SimMotor motor(port);
        motor.setSpeed(80);
        motor.setVelocity(500);
        motor.setFirmwarePid(1.0f, 2.0f, 3.0f);
        advance(0.1);
        EXPECT_EQ(motor.getBemf(), 0) << port;
        EXPECT_EQ(motor.encoderTicks(), 0) << port;
        // Starting the gains at -1 makes a read that leaves them untouched fail the zero sum.
        float kp = -1.0f, ki = -1.0f, kd = -1.0f;
        motor.getFirmwarePid(kp, ki, kd);
        EXPECT_EQ(kp + ki + kd, 0.0f) << port;
    }
    for (std::uint8_t port = 0; port < sim::MockPlatform::kMotorPorts; ++port) {
        EXPECT_EQ(platform.motorSlot(port).duty, 0u);
    }
    EXPECT_EQ(platform.simPose().x, 0.0f);
}

struct MountingCase {
    bool wheelInverted;   // in the motor map: the wheel turns against its port
    bool driverInverted;  // in the motor's calibration
    bool wheelForward;
};

// Back-EMF follows the motor's own command in 0.01 rad/s units whatever the
// mounting; the wheel turns forward when the driver undoes the mounting.
TEST_F(MotorTest, BackEmfFollowsTheCommandAndInversionUndoesTheMounting) {
    // The wheel rolls forward exactly when the two inversions agree.
    const MountingCase cases[] = {
        {false, false, true}, {true, true, true}, {true, false, false}, {false, true, false}};
    for (const MountingCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "wheel inverted " << c.wheelInverted << ", driver inverted " << c.driverInverted);
        sim::SimMotorMap motors;
        motors.left_inverted = motors.right_inverted = c.wheelInverted;
        configure(motors);
        SimMotor left(0, c.driverInverted);
        SimMotor right(1, c.driverInverted);
        left.setSpeed(50);
        right.setSpeed(50);
        advance(1.5);
        // 50 % of 30 rad/s, after 15 time constants.
        EXPECT_EQ(left.getBemf(), 1500);
        EXPECT_EQ(right.getBemf(), 1500);
        EXPECT_GT(left.encoderTicks(), 0);
        const float x = platform.simPose().x;
        // 0.45 m/s for 1.5 s, behind the link's latency and the motor's lag.
        const double moving = 1.5 - MotorCoprocessor::kCommandLatencyS - motors.motor_time_constant_sec;
        // A first-order motor trails a steady speed by about one time constant of travel, which is
        // why the time constant is subtracted along with the latency; x is in cm, hence the factor
        // 100.
        EXPECT_NEAR(std::abs(x), 0.45 * 100.0 * moving, 0.5);
        EXPECT_EQ(x > 0.0f, c.wheelForward);

        left.setSpeed(-20);
        advance(1.5);
        // 20 % of 30 rad/s is 6 rad/s, which reads as -600.
        EXPECT_EQ(left.getBemf(), -600);
    }
}

TEST_F(MotorTest, BackEmfNoiseIsGaussianWithTheMotorMapsSpread) {
    sim::SimMotorMap motors;
    motors.bemf_noise_stddev = 20.0f;
    configure(motors);
    SimMotor motor(0);
    motor.setSpeed(40);
    advance(1.5);
    std::vector<double> readings;
    // No time passes between these reads, so each is a fresh draw around the same 1200, which is
    // 40 % of 3000; the mean's own spread is 20/√4000, about 0.32, well inside the tolerance of 2.
    for (int i = 0; i < 4000; ++i) readings.push_back(motor.getBemf());
    double mean = 0.0;
    for (const double r : readings) mean += r;
    mean /= readings.size();
    double variance = 0.0;
    for (const double r : readings) variance += (r - mean) * (r - mean);
    const double stddev = std::sqrt(variance / readings.size());
    EXPECT_NEAR(mean, 1200.0, 2.0);
    EXPECT_NEAR(stddev, 20.0, 1.5);
}

TEST_F(MotorTest, CalibrationComesBackWholeAndItsInversionTurnsTheMotor) {
    configure();
    SimMotor motor(0);
    EXPECT_FLOAT_EQ(static_cast<float>(motor.getCalibration().ticks_to_rad), sim::SimMotorMap{}.ticks_to_rad);
    drive::MotorCalibration calibration;
    calibration.ticks_to_rad = 0.0125;
    calibration.vel_lpf_alpha = 0.3;
    calibration.gear_ratio = 2.5;
    calibration.inverted = true;
    motor.setCalibration(calibration);
    const drive::MotorCalibration& back = motor.getCalibration();
    EXPECT_EQ(back.ticks_to_rad, 0.0125);
    EXPECT_EQ(back.vel_lpf_alpha, 0.3);
    EXPECT_EQ(back.gear_ratio, 2.5);
    EXPECT_TRUE(back.inverted);

    motor.setSpeed(50);
    // The inversion applies at once: a positive command goes out reversed, while the back-EMF
    // checked below stays positive because it follows the motor's own sense.
    EXPECT_EQ(platform.motorSlot(0).direction, sim::MockMotorState::kReverse);
    advance(1.0);
    EXPECT_GT(motor.getBemf(), 1400);
    EXPECT_GT(platform.simPose().theta, 0.0f);  // the left wheel runs backwards: a left turn
}

TEST_F(MotorTest, VelocityEstimateFollowsTheCalibrationsFilter) {
    configure();
    SimMotor motor(0);
    drive::MotorCalibration calibration = motor.getCalibration();
    calibration.vel_lpf_alpha = 0.25;
    motor.setCalibration(calibration);
    EXPECT_EQ(motor.filteredVelocity(), 0.0);
    motor.setSpeed(100);
    advance(1.5);
    // Each reading of a steady 30 rad/s closes a quarter of the gap.
    EXPECT_NEAR(motor.filteredVelocity(), 7.5, 0.01);
    // The second reading closes a quarter of the remaining 22.5, reaching 13.125.
    EXPECT_NEAR(motor.filteredVelocity(), 7.5 + 0.25 * 22.5, 0.01);
    motor.reset();
    // reset() seeds the estimate with the current 30 rad/s instead of filtering towards it.
    EXPECT_NEAR(motor.filteredVelocity(), 30.0, 0.01);
}

}  // namespace
}  // namespace libvorn::robot
