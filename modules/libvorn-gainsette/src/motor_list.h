#pragma once

#include <algorithm>
#include <vector>

#include "motor.h"

namespace libvorn::gainsette {

// Whether a drive's motor list holds a motor at all; empty entries do not count.
inline bool hasMotor(const std::vector<drive::IMotor*>& motors) {
    return std::any_of(motors.begin(), motors.end(), [](const drive::IMotor* m) { return m != nullptr; });
}

}  // namespace libvorn::gainsette
