/*
 * Checks ProfiledPid. Each calculate advances a trapezoidal setpoint by dt toward the goal from
 * setGoal. It then returns the PID output on setpoint minus measurement, plus the feedforward gain
 * times the setpoint velocity. Bad steps and measurements leave the setpoint unmoved. Invalid
 * limits surface only when calculate runs.
 */
#include "profiled_pid.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using libvorn::motion::PidConfig;
using libvorn::motion::ProfiledPid;

// Only kp is set; every other PidConfig field keeps its default.
PidConfig proportional(double kp) {
    PidConfig c;
    c.kp = kp;
    return c;
}

// The limits are max velocity, acceleration and deceleration. First step: 2*(0.01-0) + 0.5*0.2 =
// 0.12. On the second, the setpoint 0.04 minus the measurement 0.03 leaves an error of 0.01.
TEST(ProfiledPid, AdvancesTheSetpointOneStepAndAddsVelocityFeedforward) {
    ProfiledPid pid(proportional(2.0), 0.5, {1.0, 2.0, 2.0});
    pid.setGoal({1.0, 0.0});
    // After 0.1 s of accelerating at 2: position 0.01, velocity 0.2.
    EXPECT_NEAR(pid.calculate(0.0, 0.1), 2.0 * 0.01 + 0.5 * 0.2, 1e-12);
    // The next step starts from that setpoint: 0.04 and 0.4 after 0.2 s.
    EXPECT_NEAR(pid.calculate(0.03, 0.1), 2.0 * 0.01 + 0.5 * 0.4, 1e-12);
    EXPECT_NEAR(pid.setpoint().position, 0.04, 1e-12);
}

// A dt of zero, negative or NaN returns 0 and leaves the setpoint at its start.
TEST(ProfiledPid, NonPositiveStepChangesNothing) {
    ProfiledPid pid(proportional(1.0), 1.0, {1.0, 1.0, 1.0});
    pid.setGoal({1.0, 0.0});
    EXPECT_EQ(pid.calculate(0.0, 0.0), 0.0);
    EXPECT_EQ(pid.calculate(0.0, -0.1), 0.0);
    EXPECT_EQ(pid.calculate(0.0, std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(pid.setpoint().position, 0.0);
    EXPECT_EQ(pid.setpoint().velocity, 0.0);
}

// The integral staying 0 shows the inner PID was not called for the refused step.
TEST(ProfiledPid, ANonFiniteMeasurementChangesNothing) {
    ProfiledPid pid(proportional(1.0), 1.0, {1.0, 1.0, 1.0});
    pid.setGoal({1.0, 0.0});
    EXPECT_EQ(pid.calculate(std::numeric_limits<double>::quiet_NaN(), 0.1), 0.0);
    EXPECT_EQ(pid.setpoint().position, 0.0);
    EXPECT_EQ(pid.setpoint().velocity, 0.0);
    EXPECT_EQ(pid.controller().integral(), 0.0);
}

TEST(ProfiledPid, InvalidLimitsThrowFromCalculate) {
    // A max velocity of 0 is accepted here; the constructor does not throw.
    ProfiledPid pid(proportional(1.0), 1.0, {0.0, 1.0, 1.0});
    pid.setGoal({1.0, 0.0});
    EXPECT_THROW(pid.calculate(0.0, 0.1), std::invalid_argument);
}

}  // namespace
