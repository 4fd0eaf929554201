#pragma once

#include <cstdint>

namespace libvorn::sim {

// One motor port's last HAL write.
struct MockMotorState {
    static constexpr std::uint8_t kOff = 0;
    static constexpr std::uint8_t kReverse = 1;
    static constexpr std::uint8_t kForward = 2;
    // Duty is in quarter percent: full power is 400.
    static constexpr std::uint32_t kDutyPerPercent = 4;

    std::uint8_t direction = kOff;
    std::uint32_t duty = 0;
};

// The HAL write that commands `signedPercent`. A magnitude whose duty does not
// fit 32 bits saturates at the largest duty.
MockMotorState motorStateForPercent(std::int32_t signedPercent);

// The signed percent a HAL write commands; 0 for a direction that is neither
// forward nor reverse.
std::int32_t percentOfMotorState(const MockMotorState& state);

}  // namespace libvorn::sim
