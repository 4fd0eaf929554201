#pragma once

namespace libvorn::drive {

// The robot library's shared gain records.
struct PidGains {
    double kp = 0.0;
    double ki = 0.0;
    double kd = 0.0;
};

struct Feedforward {
    double kS = 0.0;
    double kV = 1.0;
    double kA = 0.0;
};

}  // namespace libvorn::drive
