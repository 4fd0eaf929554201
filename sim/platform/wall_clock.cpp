/*
 * Measures time from a reference fixed when the function-local static is first initialized, so the
 * first call returns about zero.
 */
#include "wall_clock.h"

#include <chrono>

namespace libvorn::sim {

double wallClockSeconds() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point firstCall = Clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - firstCall);
    return static_cast<double>(elapsed.count()) / 1e9;
}

}  // namespace libvorn::sim
