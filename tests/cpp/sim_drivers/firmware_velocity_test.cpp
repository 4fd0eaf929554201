#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "sim_drivers_fixture.h"
#include "sim_motor.h"

namespace libvorn::robot {
namespace {

using FirmwareVelocityTest = SimDriversTest;

// Integrated absolute error of a 1 s step to `target`, sampled every 1 ms.
double stepError(SimMotor& motor, std::int32_t target) {
    motor.setVelocity(target);
    double error = 0.0;
    for (int ms = 0; ms < 1000; ++ms) {
        sim::MockPlatform::instance().tickSim(0.001f);
        error += std::abs(target - motor.getBemf()) * 0.001;
    }
    return error;
}

TEST_F(FirmwareVelocityTest, GainsAreTheFirmwaresAndReadBackAsWritten) {
    SimMotor motor(2);
    motor.setFirmwarePid(0.3f, 2.0f, 0.01f);
    float kp = 0.0f, ki = 0.0f, kd = 0.0f;
    SimMotor(2).getFirmwarePid(kp, ki, kd);  // another driver of the same port sees them
    EXPECT_EQ(kp, 0.3f);
    EXPECT_EQ(ki, 2.0f);
    EXPECT_EQ(kd, 0.01f);
    SimMotor(1).getFirmwarePid(kp, ki, kd);
    EXPECT_EQ(kp + ki + kd, 0.0f);
}

struct StepCase {
    const char* name;
    float kp, ki, kd;
    double maxFinalError;  // back-EMF units after 1 s
    double minFinalError;
};

// Good gains settle on the target, poor ones show: no integral leaves a steady
// error, a tiny gain barely moves, a huge one oscillates on the 1 % output steps.
TEST_F(FirmwareVelocityTest, PoorGainsShowAsAPoorStepResponse) {
    const StepCase cases[] = {
        {"proportional-integral", 0.05f, 1.0f, 0.0f, 15.0, 0.0},
        {"proportional only", 0.02f, 0.0f, 0.0f, 1e9, 300.0},
        {"tiny gain", 0.0005f, 0.0f, 0.0f, 1e9, 1000.0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        configure();
        SimMotor motor(0);
        motor.setFirmwarePid(c.kp, c.ki, c.kd);
        stepError(motor, 1500);
        const double finalError = std::abs(1500 - motor.getBemf());
        EXPECT_LE(finalError, c.maxFinalError);
        EXPECT_GE(finalError, c.minFinalError);
        motor.stop();
    }
}

// A stale integral would carry one trial's effort into the next.
TEST_F(FirmwareVelocityTest, ResetClearsTheIntegralButKeepsTheTargetAndGains) {
    configure();
    SimMotor motor(0);
    motor.setFirmwarePid(0.01f, 0.5f, 0.0f);  // the integral carries nearly all the output
    stepError(motor, 1000);
    advance(2.0);
    EXPECT_NEAR(motor.getBemf(), 1000, 10);
    motor.reset();
    advance(0.1);
    EXPECT_LT(motor.getBemf(), 800);
    advance(4.0);
    EXPECT_NEAR(motor.getBemf(), 1000, 10);
}

// The loop runs every 2 ms of simulated time however coarsely the world is
// stepped, so the response is the same for 1 ms and 50 ms steps.
TEST_F(FirmwareVelocityTest, TheLoopRateDoesNotDependOnTheStepSize) {
    double reached[2];
    const double steps[] = {0.001, 0.05};
    for (int i = 0; i < 2; ++i) {
        configure();
        SimMotor motor(1);
        motor.setFirmwarePid(0.05f, 1.0f, 0.0f);
        motor.setVelocity(800);
        advance(0.2, steps[i]);
        reached[i] = motor.getBemf();
        motor.stop();
        advance(0.1);  // the stop crosses the link before the next world starts
    }
    EXPECT_GT(reached[0], 400.0);
    EXPECT_NEAR(reached[1], reached[0], 0.02 * reached[0]);
}

TEST_F(FirmwareVelocityTest, InvertedMotorHoldsItsSpeedInItsOwnSense) {
    sim::SimMotorMap motors;
    motors.right_inverted = true;
    configure(motors);
    SimMotor left(0);
    SimMotor right(1, true);
    for (SimMotor* motor : {&left, &right}) {
        motor->setFirmwarePid(0.05f, 1.0f, 0.0f);
        motor->setVelocity(-600);
    }
    advance(1.0);
    EXPECT_NEAR(left.getBemf(), -600, 15);
    EXPECT_NEAR(right.getBemf(), -600, 15);
    EXPECT_NEAR(platform.simPose().theta, 0.0f, 1e-3f);  // both wheels backwards together
    EXPECT_LT(platform.simPose().x, -10.0f);
}

TEST_F(FirmwareVelocityTest, PowerOrStopReleasesTheLoop) {
    configure();
    SimMotor motor(0);
    motor.setFirmwarePid(0.05f, 1.0f, 0.0f);
    motor.setVelocity(1500);
    advance(0.5);
    motor.setSpeed(20);
    advance(1.5);
    EXPECT_EQ(motor.getBemf(), 600);
    motor.setVelocity(1500);
    advance(0.5);
    motor.stop();
    advance(1.5);
    EXPECT_EQ(motor.getBemf(), 0);
}

}  // namespace
}  // namespace libvorn::robot
