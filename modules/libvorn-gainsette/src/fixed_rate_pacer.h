#pragma once

#include <chrono>

#include "experiment_clock.h"

namespace libvorn::gainsette {

// A rate below 1 counts as 1 wherever a sampling loop divides by it.
int effectiveSampleRate(int sampleHz);
// 1,000,000 / rate microseconds, in integer division.
std::chrono::microseconds samplePeriod(int sampleHz);
// 1.0 / rate seconds, in floating point.
double nominalSampleDt(int sampleHz);

// Paces a sampling loop on absolute deadlines. The first sample is due at
// once; a deadline already reached moves to the present, so a late loop
// never bursts to catch up.
class FixedRatePacer {
public:
    FixedRatePacer(ExperimentClock& clock, int sampleHz);
    FixedRatePacer(ExperimentClock& clock, int sampleHz, SteadyTime firstDeadline);

    // Advances the deadline by one period and sleeps until it, unless it has passed.
    void waitForNextTick();

    std::chrono::microseconds period() const { return period_; }

private:
    ExperimentClock& clock_;
    std::chrono::microseconds period_;
    SteadyTime deadline_;
};

}  // namespace libvorn::gainsette
