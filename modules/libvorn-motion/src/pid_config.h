#pragma once

#include <limits>

namespace libvorn::motion {

struct PidConfig {
    double kp = 0.0;
    double ki = 0.0;
    double kd = 0.0;
    double integral_limit = 0.0;     // the integral stays within +-this
    double integral_deadband = 0.0;  // the integral grows only while |error| is above this
    double derivative_alpha = 1.0;   // weight of the newest derivative sample, used within [0, 1]
    double output_min = -std::numeric_limits<double>::infinity();
    double output_max = std::numeric_limits<double>::infinity();
};

}  // namespace libvorn::motion
