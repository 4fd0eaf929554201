/*
 * Derives sampling periods from a rate and paces loops on absolute deadlines, so per-tick overruns
 * do not pile up as drift.
 */
#include "fixed_rate_pacer.h"

#include <algorithm>

namespace libvorn::gainsette {

int effectiveSampleRate(int sampleHz) {
    return std::max(1, sampleHz);
}

std::chrono::microseconds samplePeriod(int sampleHz) {
    // Integer division rounds down: 300 Hz gives 3333 µs, so ticks come slightly faster than
    // nominal.
    return std::chrono::microseconds(1000000 / effectiveSampleRate(sampleHz));
}

double nominalSampleDt(int sampleHz) {
    return 1.0 / static_cast<double>(effectiveSampleRate(sampleHz));
}

FixedRatePacer::FixedRatePacer(ExperimentClock& clock, int sampleHz)
    : FixedRatePacer(clock, sampleHz, clock.now()) {}

FixedRatePacer::FixedRatePacer(ExperimentClock& clock, int sampleHz, SteadyTime firstDeadline)
    : clock_(clock), period_(samplePeriod(sampleHz)), deadline_(firstDeadline) {}

void FixedRatePacer::waitForNextTick() {
    deadline_ += period_;
    const SteadyTime now = clock_.now();
    // A late tick returns at once and restarts the schedule from now.
    if (deadline_ <= now) {
        deadline_ = now;
        return;
    }
    clock_.sleepUntil(deadline_);
}

}  // namespace libvorn::gainsette
