/*
 * Converts between the signed percent callers use and the HAL's pair of direction and
 * quarter-percent duty; percentOfMotorState undoes motorStateForPercent for any input whose duty
 * did not saturate.
 */
#include "mock_motor_state.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace libvorn::sim {

MockMotorState motorStateForPercent(std::int32_t signedPercent) {
    MockMotorState state;
    // Zero percent keeps the default kOff with duty 0.
    if (signedPercent > 0) {
        state.direction = MockMotorState::kForward;
    } else if (signedPercent < 0) {
        state.direction = MockMotorState::kReverse;
    }
    // 64 bits hold |INT32_MIN| * 4, so the product itself cannot overflow.
    const std::uint64_t duty = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(signedPercent))) *
                               MockMotorState::kDutyPerPercent;
    // Example: -25 gives kReverse and duty 100, while INT32_MIN gives 2^33, which saturates.
    state.duty =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(duty, std::numeric_limits<std::uint32_t>::max()));
    return state;
}

std::int32_t percentOfMotorState(const MockMotorState& state) {
    // At most 2^30 - 1, so the quotient always fits a signed 32-bit value.
    const auto percent = static_cast<std::int32_t>(state.duty / MockMotorState::kDutyPerPercent);
    switch (state.direction) {
        case MockMotorState::kForward:
            return percent;
        case MockMotorState::kReverse:
            return -percent;
        default:
            return 0;
    }
}

}  // namespace libvorn::sim
