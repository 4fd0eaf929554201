#pragma once

#include <cstdint>
#include <vector>

#include "chassis_velocity.h"
#include "sim_records.h"

namespace libvorn::robot {

// What the drivers know of the chassis: the simulator's geometry, in metres.
struct WheelGeometry {
    double wheel_radius_m = 0.03;
    double track_width_m = 0.15;
    double wheelbase_m = 0.15;               // mecanum only
    double max_wheel_velocity_rad_s = 30.0;  // at 100 percent power
};

WheelGeometry wheelGeometry(const sim::RobotConfig& robot, const sim::SimMotorMap& motors);

// Wheel speeds (rad/s, forward positive) in the simulator's slot order that
// move the chassis at `velocity`: left, right, or front-left, front-right,
// back-left, back-right. The inverse of the simulator's kinematics.
std::vector<double> wheelSpeedsFor(sim::DrivetrainKind kind, const WheelGeometry& geometry,
                                   const drive::ChassisVelocity& velocity);

// The chassis motion that wheel motions (in slot order) make: velocities from
// speeds, displacements from angle changes.
drive::ChassisVelocity chassisMotionOf(sim::DrivetrainKind kind, const WheelGeometry& geometry,
                                       const std::vector<double>& wheels);

// Open-loop power per wheel that moves the chassis along `direction`, the
// fastest wheel at `powerPercent`; all zero along a direction the drivetrain
// cannot move in.
std::vector<std::int32_t> rawPowerPattern(sim::DrivetrainKind kind, const WheelGeometry& geometry,
                                          const drive::ChassisVelocity& direction, std::int32_t powerPercent);

}  // namespace libvorn::robot
