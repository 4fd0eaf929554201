#pragma once

// The one clock every experiment reads and sleeps on. By default it is the
// monotonic clock with real sleeps; C++ tests install a simulated clock (see
// testing/experiment_clock_control.h) so experiments run in simulated time.

#include <chrono>

namespace libvorn::gainsette {

using SteadyTime = std::chrono::steady_clock::time_point;

class ExperimentClock {
public:
    virtual ~ExperimentClock() = default;
    virtual SteadyTime now() = 0;
    virtual void sleepUntil(SteadyTime deadline) = 0;
};

// The installed clock, or the monotonic clock when none is installed.
ExperimentClock& experimentClock();

// Sleeps until `duration` after the clock's present reading.
void sleepFor(ExperimentClock& clock, std::chrono::nanoseconds duration);

// Sleeps `seconds` cut to whole milliseconds; none when that is zero, negative or
// NaN. Capped at about 31 years, so that any setting converts to a duration.
void sleepWholeMilliseconds(ExperimentClock& clock, double seconds);

double secondsBetween(SteadyTime from, SteadyTime to);

}  // namespace libvorn::gainsette
