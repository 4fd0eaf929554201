// The whole default tuning pipeline in simulated time, and the pipeline's own
// cost on the real clock beyond the sleeps its experiments ask for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "experiment_clock.h"
#include "experiment_clock_control.h"
#include "gain_setter.h"
#include "known_truth_robot.h"
#include "work_checks.h"
#include "simulated_clock.h"

namespace {

using libvorn::bench::everyPhaseWorked;
using libvorn::gainsette::ExperimentClock;
using libvorn::gainsette::GainsetteConfig;
using libvorn::gainsette::Gainsetter;
using libvorn::gainsette::SteadyTime;
using libvorn::testing::KnownTruthRobot;
using libvorn::testing::SimulatedTime;

// Each iteration builds a fresh robot and runs tune_all with the default config; simulated_s comes
// from the clock that time holds, built from robot.advance().
void BM_DefaultPipelineSimulated(benchmark::State& state) {
    double simulated = 0.0;
    for (auto _ : state) {
        KnownTruthRobot robot;
        SimulatedTime time{robot.advance()};
        Gainsetter gainsetter(robot.drive, robot.odometry, robot.motionConfig);
        // A run in which some phase did none of its work is reported as an error, and the loop
        // stops before simulated is updated.
        if (!everyPhaseWorked(state, gainsetter.tune_all(GainsetteConfig{}))) break;
        simulated = time.clock.elapsedSeconds();
    }
    state.counters["simulated_s"] = simulated;
}
BENCHMARK(BM_DefaultPipelineSimulated)->Unit(benchmark::kMillisecond);

// The monotonic clock with real sleeps that also moves the robot on by the
// time that really passed, and adds up what the experiments asked to sleep.
class RealClockMovingRobot : public ExperimentClock {
public:
    // last_ starts at construction, so the first plant step also covers setup between building
    // this clock and the first sleep.
    explicit RealClockMovingRobot(KnownTruthRobot& robot)
        : robot_(robot), last_(std::chrono::steady_clock::now()) {}

    SteadyTime now() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(SteadyTime deadline) override {
        // A deadline already past adds zero rather than a negative span, so requested counts only
        // sleep that still lay ahead.
        requested += std::max(std::chrono::nanoseconds(0), deadline - now());
        std::this_thread::sleep_until(deadline);
        const SteadyTime woke = now();
        // The plant steps by the time since the previous wake, so the pipeline's own work between
        // sleeps counts too: woken at 0 s, working 1 ms and waking from a sleep at 11.2 ms steps
        // the robot by 0.0112 s.
        robot_.plant.step(std::chrono::duration<double>(woke - last_).count());
        last_ = woke;
    }

    std::chrono::nanoseconds requested{0};

private:
    KnownTruthRobot& robot_;
    SteadyTime last_;
};

// One pass of every default phase, each cut short.
GainsetteConfig shortRealTimeConfig() {
    GainsetteConfig cfg;
    cfg.vel_lpf_cfg.measure_duration_s = 0.1;
    cfg.vel_lpf_cfg.alpha_step = 0.3;
    cfg.static_friction_cfg.dwell_ms = 10;
    cfg.static_friction_cfg.samples_per_step = 2;
    cfg.encoder_cal_cfg.total_angle_rad = 3.5;
    cfg.encoder_cal_cfg.angular_velocity_rad_s = 3.0;
    cfg.encoder_cal_cfg.settle_s = 0.1;
    cfg.characterize_axes = {"forward"};
    cfg.characterize_cfg.trials = 1;
    cfg.characterize_cfg.accel_timeout = 0.5;
    cfg.characterize_cfg.decel_timeout = 0.3;
    cfg.velocity_axes = {"vx"};
    cfg.velocity_cfg.step_duration_s = 0.3;
    cfg.motion_params = {"heading"};
    cfg.motion_cfg.max_iterations = 0;
    cfg.motion_cfg.settle_s = 0.0;
    return cfg;
}

void BM_ShortPipelineRealClockOverhead(benchmark::State& state) {
    double overheadPct = 0.0;
    double sleptS = 0.0;
    for (auto _ : state) {
        KnownTruthRobot robot;
        RealClockMovingRobot clock(robot);
        // Declared after clock, so it is destroyed first and never outlives the clock it was
        // given.
        libvorn::gainsette::control::ScopedClock installed(clock);
        Gainsetter gainsetter(robot.drive, robot.odometry, robot.motionConfig);
        const auto started = std::chrono::steady_clock::now();
        const auto result = gainsetter.tune_all(shortRealTimeConfig());
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!everyPhaseWorked(state, result)) break;
        sleptS = std::chrono::duration<double>(clock.requested).count();
        // Overhead is wall time beyond the requested sleep, as a share of that sleep: 5.5 s of
        // wall over 5.0 s asked gives 10%.
        overheadPct = (wall - sleptS) / sleptS * 100.0;
    }
    state.counters["requested_sleep_s"] = sleptS;
    state.counters["overhead_pct"] = overheadPct;
}
// A single iteration, since each run spends its requested sleeps on the real clock.
BENCHMARK(BM_ShortPipelineRealClockOverhead)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
