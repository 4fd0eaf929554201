#pragma once

namespace libvorn::motion {

// One commanding step of a linear motion.
struct LinearMotionSample {
    double elapsed = 0.0;  // s since start, this step included
    double dt = 0.0;
    double target = 0.0;
    double progress = 0.0;  // m along the axis since start
    double setpoint = 0.0;
    double cross_track = 0.0;  // m along the other axis
    double error = 0.0;
    double remaining = 0.0;
    double heading_error = 0.0;
    double velocity = 0.0;  // filtered progress velocity
    double cmd_vx = 0.0;
    double cmd_vy = 0.0;
    double cmd_wz = 0.0;
    double profile_output = 0.0;  // before clamping and scaling
    double aux_output = 0.0;
    double heading_output = 0.0;  // before scaling
    double profile_position = 0.0;
    double profile_velocity = 0.0;
    double heading = 0.0;
    double speed_scale = 0.0;
    double heading_scale = 0.0;
    bool saturated = false;
};

}  // namespace libvorn::motion
