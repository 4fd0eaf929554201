#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "mock_platform.h"
#include "motor_coprocessor.h"

namespace libvorn::robot {

// The platform and the co-processor are process-wide: every test starts from,
// and leaves behind, a detached platform with auto-tick off, idle motor slots
// and a co-processor with nothing on its link, no speed held and zero gains.
// Time passes only through advance(), in the 1 ms steps a simulated experiment
// clock takes.
class SimDriversTest : public ::testing::Test {
protected:
    void SetUp() override { resetHardware(); }
    void TearDown() override { resetHardware(); }

    void configure(const sim::SimMotorMap& motors = {}, const sim::RobotConfig& robot = {},
                   const sim::Pose2D& start = {}) {
        platform.configureSim(robot, motors, map::WorldMap{}, start);
    }

    void advance(double seconds, double step = 0.001) {
        for (double t = 0.0; t < seconds - 1e-9; t += step) platform.tickSim(static_cast<float>(step));
    }

    static sim::SimMotorMap mecanumMotors() {
        sim::SimMotorMap motors;
        motors.kind = sim::DrivetrainKind::MECANUM;
        return motors;
    }

    sim::MockPlatform& platform = sim::MockPlatform::instance();

private:
    void resetHardware() {
        platform.detachSim();
        platform.setAutoTick(false);
        MotorCoprocessor::instance().powerCycle();
        for (std::uint8_t port = 0; port < sim::MockPlatform::kMotorPorts; ++port) {
            platform.setMotor(port, sim::MockMotorState::kOff, 0);
        }
    }
};

}  // namespace libvorn::robot
