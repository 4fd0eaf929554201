#pragma once

#include <array>

#include "sim_records.h"

namespace libvorn::sim {

// Chassis velocity: vx forward and vy to the left in m/s, wz counter-clockwise in rad/s.
struct ChassisTwist {
    float vx = 0.0f;
    float vy = 0.0f;
    float wz = 0.0f;
};

// Forward kinematics from the wheel speeds by slot (rad/s). Any kind but
// MECANUM is differential, which reads slots 0 (left) and 1 (right).
ChassisTwist forwardKinematics(DrivetrainKind kind, const std::array<float, 4>& wheelOmega,
                               const RobotConfig& robot);

}  // namespace libvorn::sim
