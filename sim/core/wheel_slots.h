#pragma once

#include <array>
#include <cstdint>

#include "sim_records.h"

namespace libvorn::sim {

// The motor port and mounting of one wheel slot.
struct WheelSlot {
    std::uint8_t port;
    bool inverted;  // the wheel turns against its motor
};

// The wheels of a motor map in slot order: left, right for DIFFERENTIAL (and
// any kind but MECANUM); front-left, front-right, back-left, back-right for MECANUM.
struct WheelSlots {
    std::array<WheelSlot, 4> slot;
    int count;
};

WheelSlots wheelSlots(const SimMotorMap& motors);

}  // namespace libvorn::sim
