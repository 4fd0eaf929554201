/*
 * Supplies the process-wide experiment clock and the sleep and timing helpers built on it.
 * experimentClock returns a clock a test stored in detail::installedClock, or a monotonic clock
 * with real sleeps when none is stored. The sleep helpers always compute a deadline from the given
 * clock's own reading, so they follow a simulated clock as readily as the real one.
 */
#include "experiment_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>

#include "experiment_clock_state.h"

namespace libvorn::gainsette {

namespace detail {
// Null means none installed; experimentClock reads it with acquire ordering.
std::atomic<ExperimentClock*> installedClock{nullptr};
}  // namespace detail

namespace {

constexpr double kLongestPauseMs = 1e12;

class MonotonicClock final : public ExperimentClock {
public:
    SteadyTime now() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(SteadyTime deadline) override { std::this_thread::sleep_until(deadline); }
};

}  // namespace

// Never destroyed: an experiment on a thread that goes on while the exiting
// process runs its static destructors still reads it.
ExperimentClock& experimentClock() {
    static MonotonicClock* const monotonic = new MonotonicClock();
    ExperimentClock* installed = detail::installedClock.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : *monotonic;
}

void sleepFor(ExperimentClock& clock, std::chrono::nanoseconds duration) {
    clock.sleepUntil(clock.now() + duration);
}

void sleepWholeMilliseconds(ExperimentClock& clock, double seconds) {
    // E.g. 0.0017 s gives 1 ms; 0.0004 s gives 0, and NaN fails the test below, so neither sleeps.
    const double ms = std::trunc(seconds * 1000.0);
    if (ms > 0.0) {
        // The cap keeps the int64 conversion in range for huge settings.
        sleepFor(clock, std::chrono::milliseconds(static_cast<std::int64_t>(std::min(ms, kLongestPauseMs))));
    }
}

double secondsBetween(SteadyTime from, SteadyTime to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace libvorn::gainsette
