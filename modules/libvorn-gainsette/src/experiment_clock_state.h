#pragma once

// Reached only by the clock itself and the test-side control.

#include <atomic>

#include "experiment_clock.h"

namespace libvorn::gainsette::detail {

extern std::atomic<ExperimentClock*> installedClock;

}  // namespace libvorn::gainsette::detail
