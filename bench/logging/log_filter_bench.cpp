#include <benchmark/benchmark.h>

#include <string>

#include "log_call.h"

// The figures are those of a refused statement only while the filter refuses it.
static bool filterRefuses(benchmark::State& state, libvorn::logging::LogLevel level) {
    if (!libvorn::logging::shouldLog(level, __FILE__)) return true;
    state.SkipWithError("the filter passes the statement: it would be formatted and written");
    return false;
}

// A statement refused by the filter (it is off for the module's life): the
// arguments are neither copied nor formatted.
static void BM_FilteredOutStatement(benchmark::State& state) {
    if (!filterRefuses(state, libvorn::logging::kInfo)) return;
    const std::string name = "vx";
    double value = 0.25;
    for (auto _ : state) {
        VORN_LOG_INFO("  [{}] kp={:.4f} ki={:.4f}", name, value, value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_FilteredOutStatement);

static void BM_FilteredOutWithoutArguments(benchmark::State& state) {
    if (!filterRefuses(state, libvorn::logging::kWarn)) return;
    for (auto _ : state) {
        VORN_LOG_WARN("[VelocityTuner] Null motor pointer — skipping");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FilteredOutWithoutArguments);
