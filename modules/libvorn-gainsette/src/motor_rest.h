#pragma once

// Waits for coasting motors to come to rest before an experiment that needs
// them still: a fixed pause is too short for a slow motor, and a recording
// or trial that starts on a coast-down measures the coast.

#include <chrono>
#include <vector>

#include "motor.h"

namespace libvorn::gainsette {

// Six time constants of a slow motor (0.5 s): a coast from full speed has
// fallen to a quarter of a percent of it, and with any friction it has
// stopped. A motor still changing then is kept moving by something that
// waiting longer would not outlast.
inline constexpr std::chrono::seconds kLongestRestWait{3};
// Readings are taken at 100 Hz; a motor is judged on its latest two windows
// of 20, so the wait takes 0.4 s at least. Windows that long see a slow
// motor's last, gentle fall: without friction, one with a 0.5 s time constant
// is judged still within about 3 units of rest at a noise of 1 unit.
inline constexpr int kRestReadingsPerWindow = 20;

// Reads every non-null motor until the mean of its latest window of back-EMF
// readings differs from the window's before it by no more than the readings'
// noise explains, for all of them at once, or until kLongestRestWait has
// passed. Commands nothing. Returns the motors that were still changing when
// the wait gave up; empty when all came to rest.
std::vector<drive::IMotor*> waitUntilStill(const std::vector<drive::IMotor*>& motors);

}  // namespace libvorn::gainsette
