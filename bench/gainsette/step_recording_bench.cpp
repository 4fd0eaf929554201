/*
 * Times gainsette::recordConstantCommand over four idle motors for three iterations. Each run's
 * wall time, process CPU time and the first motor's sample count are summed, then reported as
 * per-iteration averages and as CPU share of one core.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "idle_motor.h"
#include "motor_step_recorders.h"
#include "process_cpu.h"

namespace {

using namespace libvorn;

// A 2 s recording of four motors at 500 Hz on the monotonic clock: it
// should take 1000 samples in 2 s while sleeping between them.
void BM_TwoSecondRecordingAt500Hz(benchmark::State& state) {
    bench::IdleMotor m0(0), m1(1), m2(2), m3(3);
    const gainsette::MotorList motors{&m0, &m1, &m2, &m3};
    double samples = 0.0, wall = 0.0, cpu = 0.0;
    for (auto _ : state) {
        const double cpuBefore = libvorn::bench::processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        const auto runs = gainsette::recordConstantCommand(motors, 0.0, 2.0, 500);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        cpu += libvorn::bench::processCpuSeconds() - cpuBefore;
        // An empty result would count zero samples and yield figures that look fine; the error
        // also stops the loop and the counters below.
        if (runs.empty() || runs.front().times.empty()) {
            state.SkipWithError("the recording took no samples");
            break;
        }
        samples += static_cast<double>(runs.front().times.size());
    }
    if (state.error_occurred()) return;
    const double n = static_cast<double>(state.iterations());
    state.counters["samples"] = samples / n;
    state.counters["wall_s"] = wall / n;
    state.counters["cpu_s"] = cpu / n;
    // cpu and wall are sums over the same iterations, so their ratio needs no division by n: 0.06
    // s CPU over 6 s wall gives 1%.
    state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_TwoSecondRecordingAt500Hz)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
