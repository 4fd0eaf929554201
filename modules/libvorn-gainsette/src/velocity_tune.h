#pragma once

// Tunes the drive's chassis velocity loops, one axis at a time, from a
// baseline and a tuned closed-loop step response.

#include <map>
#include <string>
#include <vector>

#include "drive.h"
#include "odometry.h"
#include "tuning_records.h"

namespace libvorn::gainsette {

class VelocityTuner {
public:
    // Keeps references only. The odometry is held for the same construction
    // as the other chassis tuners; the step responses read the drive alone.
    VelocityTuner(drive::Drive& drive, drive::IOdometry& odometry);

    // Tunes every listed axis ("vx", "vy", "wz") that has a maximum velocity.
    std::map<std::string, VelocityTuneResult> tune(const std::vector<std::string>& axes,
                                                   const std::map<std::string, double>& max_velocities,
                                                   const VelocityTuneConfig& cfg);

    // The step command is cfg.step_command_frac of max_velocity. Gains that
    // are rejected, or whose tuned step throws, give way to the saved configuration.
    VelocityTuneResult tune_axis(const std::string& axis, double max_velocity, const VelocityTuneConfig& cfg);

    // One closed-loop step on the axis, sampled at sample_hz, then a hard stop.
    StepResponseData recordStepResponse(const std::string& axis, double command, double duration_s,
                                        int sample_hz);

private:
    drive::Drive& drive_;
    drive::IOdometry& odometry_;
};

}  // namespace libvorn::gainsette
