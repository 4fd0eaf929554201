#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "tuning_records.h"

// Checks that a benchmark's work happened: one that measured no work reports
// an error instead of a figure that looks fine.

namespace libvorn::bench {

// Reports the benchmark as an error, and returns false, when the characterizer
// took fewer than two samples: without them there is no phase to time.
inline bool sampledAPhase(benchmark::State& state, int reads) {
    if (reads >= 2) return true;
    state.SkipWithError("the characterizer took fewer than two samples: no phase to time");
    return false;
}

// The phases of a pipeline run with every default phase on that did none of
// their work, comma-separated; a characterized axis without a top speed is one
// the characterizer skipped. A benchmark of such a run measures less than it says.
inline std::string phasesWithoutWork(const gainsette::GainsetteResult& result) {
    bool characterized = !result.characterize.empty();
    for (const auto& [axis, found] : result.characterize) characterized = characterized && found.max_velocity > 0.0;
    const std::pair<bool, const char*> phases[] = {
        {!result.vel_lpf.empty(), "vel_lpf"},       {!result.static_friction.empty(), "static_friction"},
        {result.encoder_cal.success, "encoder_cal"}, {characterized, "characterize"},
        {!result.velocity.empty(), "velocity"},      {!result.motion.empty(), "motion"},
        {result.tolerances_ran, "tolerances"},
    };
    std::string idle;
    for (const auto& [worked, name] : phases) {
        if (!worked) idle += (idle.empty() ? "" : ", ") + std::string(name);
    }
    return idle;
}

// Reports the benchmark as an error, and returns false, when a phase of the run did none of its work.
inline bool everyPhaseWorked(benchmark::State& state, const gainsette::GainsetteResult& result) {
    const std::string idle = phasesWithoutWork(result);
    if (idle.empty()) return true;
    state.SkipWithError(("phases without work: " + idle).c_str());
    return false;
}

}  // namespace libvorn::bench
