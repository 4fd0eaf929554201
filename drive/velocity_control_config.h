#pragma once

#include "gains.h"

namespace libvorn::drive {

// Gains of one chassis velocity loop.
struct AxisVelocityConfig {
    PidGains pid;
    Feedforward ff;
};

struct VelocityControlConfig {
    AxisVelocityConfig vx;
    AxisVelocityConfig vy;
    AxisVelocityConfig wz;
};

}  // namespace libvorn::drive
