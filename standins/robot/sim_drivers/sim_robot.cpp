/*
 * Builds the simulated robot from the platform's configured setup. It makes one SimMotor per wheel
 * slot, calibrated with the setup's tick angle, then the kinematics over them, and the odometry
 * and Drive over the kinematics.
 */
#include "sim_robot.h"

#include <stdexcept>

#include "mock_platform.h"
#include "wheel_slots.h"

namespace libvorn::robot {

namespace {

sim::SimSetup configuredSetup() {
    const std::optional<sim::SimSetup> setup = sim::MockPlatform::instance().simSetup();
    // Without a configured setup there is no motor map to build from, so construction fails.
    if (!setup) {
        throw std::runtime_error("no simulation configured: call sim.mock.configure first");
    }
    return *setup;
}

}  // namespace

SimRobot::SimRobot() {
    const sim::SimSetup setup = configuredSetup();
    const sim::WheelSlots wheels = sim::wheelSlots(setup.motors);
    std::vector<SimMotor*> inOrder;
    for (int i = 0; i < wheels.count; ++i) {
        motors_.push_back(std::make_unique<SimMotor>(wheels.slot[i].port, wheels.slot[i].inverted));
        drive::MotorCalibration calibration = motors_.back()->getCalibration();
        calibration.ticks_to_rad = setup.motors.ticks_to_rad;
        motors_.back()->setCalibration(calibration);
        inOrder.push_back(motors_.back().get());
    }
    // The kinematics needs the motors and the odometry needs the kinematics, so they are built in
    // this order.
    kinematics_ =
        std::make_unique<SimKinematics>(setup.motors.kind, inOrder, wheelGeometry(setup.robot, setup.motors));
    odometry_ = std::make_unique<WheelOdometry>(*kinematics_);
    drive_ = std::make_unique<drive::Drive>(*kinematics_, gyro_);
}

}  // namespace libvorn::robot
