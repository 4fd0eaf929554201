#pragma once

// Replaces the experiments' clock. Only tests link this: the modules always
// run on the monotonic clock.

#include "experiment_clock.h"

namespace libvorn::gainsette::control {

// nullptr restores the monotonic clock. The clock must outlive its installation.
void installClock(ExperimentClock* clock);

// Installs a clock for one scope.
class ScopedClock {
public:
    explicit ScopedClock(ExperimentClock& clock) { installClock(&clock); }
    ~ScopedClock() { installClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace libvorn::gainsette::control
