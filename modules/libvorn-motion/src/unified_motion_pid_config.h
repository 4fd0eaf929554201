#pragma once

#include <cstdint>

#include "pid_config.h"
#include "trapezoidal_profile.h"

namespace libvorn::motion {

// Gains, profile limits, tolerances and adaptation constants of both motions.
// The defaults suit a small robot of about 0.5 m/s; the tuners refine them in place.
struct UnifiedMotionPidConfig {
    PidConfig distance_pid{3.0, 0.0, 0.05, 0.2, 0.005, 0.5, -0.5, 0.5};
    PidConfig heading_pid{4.0, 0.0, 0.1, 0.5, 0.01, 0.5, -3.0, 3.0};
    double velocity_ff = 1.0;
    double speed_scale_decay = 0.9;
    double speed_scale_min = 0.3;
    double speed_scale_recovery = 0.02;
    double heading_scale_decay = 0.9;
    double heading_scale_min = 0.3;
    double heading_scale_recovery = 0.02;
    std::int32_t recovery_cycles = 10;
    double recovery_below = 1.0;
    double distance_tolerance = 0.01;        // m
    double angle_tolerance = 0.02;           // rad
    double saturation_heading_error = 0.05;  // rad
    double recovery_heading_error = 0.02;    // rad
    TrapezoidalProfile::Constraints distance_limits{0.5, 1.0, 1.0};
    TrapezoidalProfile::Constraints lateral_limits{0.4, 0.8, 0.8};
    TrapezoidalProfile::Constraints angular_limits{3.0, 6.0, 6.0};
};

}  // namespace libvorn::motion
