#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "mock_platform.h"

namespace libvorn::sim {

// The platform is process-wide: every test starts from, and leaves behind, a
// detached platform with auto-tick off, the default cap, the wall clock and
// idle motor slots. Time is a hand-driven clock.
class PlatformTest : public ::testing::Test {
protected:
    static constexpr float kFullSpeedCmPerS = 90.0f;  // 30 rad/s on a 3 cm wheel

    void SetUp() override {
        platform.setTickClock([this] { return clockSeconds; });
        resetPlatform();
    }
    void TearDown() override {
        resetPlatform();
        platform.setTickClock({});
    }

    // Motors that reach their command within one tick, so a tick of dt at
    // full power moves the robot exactly kFullSpeedCmPerS * dt.
    static SimMotorMap instantMotors() {
        SimMotorMap motors;
        motors.motor_time_constant_sec = 0.0f;
        return motors;
    }

    void configureOpenField(const Pose2D& start = {}) {
        platform.configureSim(RobotConfig{}, instantMotors(), map::WorldMap{}, start);
    }

    void driveStraight(std::int32_t percent) {
        const MockMotorState state = motorStateForPercent(percent);
        platform.setMotor(0, state.direction, state.duty);
        platform.setMotor(1, state.direction, state.duty);
    }

    MockPlatform& platform = MockPlatform::instance();
    double clockSeconds = 0.0;

private:
    void resetPlatform() {
        platform.detachSim();
        platform.setAutoTick(false);
        platform.setAutoTickMaxStep(MockPlatform::kDefaultAutoTickMaxStep);
        for (std::uint8_t port = 0; port < MockPlatform::kMotorPorts; ++port) {
            platform.setMotor(port, MockMotorState::kOff, 0);
        }
    }
};

}  // namespace libvorn::sim
