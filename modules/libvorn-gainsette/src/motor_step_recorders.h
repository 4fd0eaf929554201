#pragma once

// Back-EMF recordings of several motors at once: one sampling loop reads
// every motor at each tick, so the rate does not fall with their number.
// Null entries are never commanded and read as 0.

#include <utility>
#include <vector>

#include "motor.h"
#include "tuning_records.h"

namespace libvorn::gainsette {

using MotorList = std::vector<drive::IMotor*>;

// Samples the motors as they are; commands and stops nothing.
std::vector<StepResponseData> recordConstantCommand(const MotorList& motors, double command,
                                                    double duration_s, int sample_hz);

// Raw power step, then a zero-power coast; stops the motors and pauses 300 ms.
std::pair<std::vector<StepResponseData>, std::vector<StepResponseData>> recordPwmStepAndCoast(
    const MotorList& motors, int power_percent, double step_duration_s, double coast_duration_s,
    int sample_hz);

// Each motor's firmware loop held at its own target; stops the motors and
// pauses 300 ms. An empty list records nothing and does not pause.
std::vector<StepResponseData> recordVelocitySteps(const MotorList& motors, const std::vector<int>& targets,
                                                  double duration_s, int sample_hz);

}  // namespace libvorn::gainsette
