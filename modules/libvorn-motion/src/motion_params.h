#pragma once

#include <cstdint>

namespace libvorn::motion {

inline constexpr std::int32_t kForwardAxis = 0;
inline constexpr std::int32_t kLateralAxis = 1;

struct LinearMotionParams {
    std::int32_t axis = kForwardAxis;
    double distance_m = 0.0;          // signed, along the axis
    double speed_scale = 1.0;         // fraction of the axis' maximum velocity, within [0.01, 1]
    double target_heading_rad = 0.0;  // compared with the odometry heading
    bool distance_target = true;      // finish by itself at the target
};

struct TurnMotionParams {
    double angle_rad = 0.0;    // signed angle to turn
    double speed_scale = 1.0;  // fraction of the maximum angular velocity, within [0.01, 1]
    double error_gain = 0.0;   // weight of an extra push near the goal; 0 switches it off
    bool angle_target = true;  // finish by itself at the target
};

}  // namespace libvorn::motion
