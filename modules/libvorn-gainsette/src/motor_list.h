#pragma once

#include <algorithm>
#include <vector>

#include "motor.h"

namespace libvorn::gainsette {

// Whether a drive's motor list holds a motor at all; empty entries do not count.
inline bool hasMotor(const std::vector<drive::IMotor*>& motors) {
    return std::any_of(motors.begin(), motors.end(), [](const drive::IMotor* m) { return m != nullptr; });
}

// Each motor of the list once, in the order of its first listing, without the
// empty entries: a motor listed twice is tuned and written once.
inline std::vector<drive::IMotor*> distinctMotors(const std::vector<drive::IMotor*>& motors) {
    std::vector<drive::IMotor*> distinct;
    distinct.reserve(motors.size());
    for (drive::IMotor* motor : motors) {
        if (motor != nullptr && std::find(distinct.begin(), distinct.end(), motor) == distinct.end()) {
            distinct.push_back(motor);
        }
    }
    return distinct;
}

}  // namespace libvorn::gainsette
