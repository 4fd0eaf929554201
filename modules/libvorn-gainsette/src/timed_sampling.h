#pragma once

// The fixed-length sampling loop of the recordings: the first sample at once, then
// one per period on absolute deadlines until the duration has passed.

#include "experiment_clock.h"
#include "fixed_rate_pacer.h"
#include "recording_capacity.h"
#include "tuning_records.h"

namespace libvorn::gainsette {

// Calls takeSample(elapsed seconds) at sample_hz while elapsed < duration_s.
template <typename TakeSample>
void sampleFor(double duration_s, int sample_hz, TakeSample&& takeSample) {
    ExperimentClock& clock = experimentClock();
    const SteadyTime start = clock.now();
    FixedRatePacer pacer(clock, sample_hz, start);
    while (true) {
        const double elapsed = secondsBetween(start, clock.now());
        if (!(elapsed < duration_s)) break;
        takeSample(elapsed);
        pacer.waitForNextTick();
    }
}

// Room in all three lists for the recording, so sampling does not reallocate.
inline void reserveSamples(StepResponseData& data, int sample_hz, double duration_s) {
    const std::size_t capacity = recordingCapacity(effectiveSampleRate(sample_hz), duration_s);
    data.times.reserve(capacity);
    data.commanded.reserve(capacity);
    data.measured.reserve(capacity);
}

}  // namespace libvorn::gainsette
