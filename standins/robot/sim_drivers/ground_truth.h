#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "mock_platform.h"

namespace libvorn::robot {

// What the simulated robot really does, to compare the tuners' findings with.
struct GroundTruth {
    // Steady speed per chassis axis ("forward", "lateral" in m/s, "angular" in
    // rad/s) under open-loop power along the axis, as the drivers apply it.
    std::map<std::string, double> max_velocity;
    double ticks_to_rad = 0.0;       // the encoders' true tick angle
    double command_latency_s = 0.0;  // from a command's write to the motor's answer
    // The least whole percent of power that turns a motor against its friction;
    // 0 when not even full power does.
    std::int32_t breakaway_percent = 0;
};

// Steady speeds from the continuous motor model (the limit of small steps):
// with friction, a world ticked in coarse steps settles slightly differently.
GroundTruth groundTruth(const sim::SimSetup& setup, std::int32_t powerPercent = 100);

}  // namespace libvorn::robot
