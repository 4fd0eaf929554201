#pragma once

namespace libvorn::drive {

// A chassis velocity in the robot frame.
struct ChassisVelocity {
    double vx = 0.0;  // m/s, forward
    double vy = 0.0;  // m/s, lateral (left)
    double wz = 0.0;  // rad/s, counter-clockwise
};

}  // namespace libvorn::drive
