#pragma once

#include <memory>
#include <vector>

#include "drive.h"
#include "sim_gyro.h"
#include "sim_kinematics.h"
#include "sim_motor.h"
#include "unified_motion_pid_config.h"
#include "wheel_odometry.h"

namespace libvorn::robot {

// The simulated robot over the configured MockPlatform: a motor per wheel in
// the motor map's slot order, each turned around where its wheel is mounted
// inverted, the kinematics of the map's kind, gyro, wheel odometry, a Drive
// and a motion gain set with their defaults. The motors start calibrated with
// the true tick angle; hand them another one to give the calibration work.
class SimRobot {
public:
    // Throws std::runtime_error when no simulation is configured.
    SimRobot();

    SimRobot(const SimRobot&) = delete;
    SimRobot& operator=(const SimRobot&) = delete;

    drive::Drive& drive() { return *drive_; }
    WheelOdometry& odometry() { return *odometry_; }
    motion::UnifiedMotionPidConfig& motionPidConfig() { return motionPidConfig_; }
    SimKinematics& kinematics() { return *kinematics_; }
    SimGyro& gyro() { return gyro_; }
    // In the drive's order.
    const std::vector<SimMotor*>& motors() const { return kinematics_->simMotors(); }

private:
    std::vector<std::unique_ptr<SimMotor>> motors_;
    std::unique_ptr<SimKinematics> kinematics_;
    SimGyro gyro_;
    std::unique_ptr<WheelOdometry> odometry_;
    std::unique_ptr<drive::Drive> drive_;
    motion::UnifiedMotionPidConfig motionPidConfig_;
};

}  // namespace libvorn::robot
