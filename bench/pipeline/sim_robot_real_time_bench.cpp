// The simulated robot on the real clock, its world advanced by the platform's
// auto-tick on every read as in `make demo`: how well a 500 Hz sampler keeps
// its rate through the platform, and how close the default pipeline's wall
// time comes to the sleeps its experiments ask for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "characterize_drive.h"
#include "experiment_clock.h"
#include "experiment_clock_control.h"
#include "gain_setter.h"
#include "mock_platform.h"
#include "work_checks.h"
#include "process_cpu.h"
#include "sim_robot.h"

namespace {

using namespace libvorn;
using Clock = std::chrono::steady_clock;

// The default robot on an open floor, auto-ticked with steps long enough to
// carry the world through the experiments' pauses of up to 1 s.
class RealTimeSimRobot {
public:
    RealTimeSimRobot() {
        platform_.configureSim(sim::RobotConfig{}, sim::SimMotorMap{}, map::WorldMap{}, sim::Pose2D{});
        platform_.setAutoTickMaxStep(2.0f);
        platform_.setAutoTick(true);
        robot_ = std::make_unique<robot::SimRobot>();
    }
    ~RealTimeSimRobot() {
        for (robot::SimMotor* motor : robot_->motors()) motor->stop();
        platform_.setAutoTick(false);
        platform_.detachSim();
    }
    robot::SimRobot& robot() { return *robot_; }

private:
    sim::MockPlatform& platform_ = sim::MockPlatform::instance();
    std::unique_ptr<robot::SimRobot> robot_;
};

// The robot's odometry, noting when the displacement reads came and the CPU
// the process had used by the first and the last of them.
class TimedOdometry : public drive::IOdometry {
public:
    explicit TimedOdometry(drive::IOdometry& odometry) : odometry_(odometry) {}

    void update(double dt) override { odometry_.update(dt); }
    drive::OdometryPose getPose() override { return odometry_.getPose(); }
    drive::OdometryDisplacement getDisplacement() override {
        last = Clock::now();
        lastCpu = bench::processCpuSeconds();
        if (reads++ == 0) {
            first = last;
            firstCpu = lastCpu;
        }
        return odometry_.getDisplacement();
    }
    double getHeading() override { return odometry_.getHeading(); }
    double getImuHeading() override { return odometry_.getImuHeading(); }
    void reset() override { odometry_.reset(); }

    int reads = 0;
    Clock::time_point first;
    Clock::time_point last;
    double firstCpu = 0.0;
    double lastCpu = 0.0;

private:
    drive::IOdometry& odometry_;
};

// The monotonic clock with real sleeps, adding up what the experiments asked
// to sleep and how late the sleeps woke.
class SleepCountingClock : public gainsette::ExperimentClock {
public:
    gainsette::SteadyTime now() override { return Clock::now(); }
    void sleepUntil(gainsette::SteadyTime deadline) override {
        ++sleeps;
        requested += std::max(std::chrono::nanoseconds(0), deadline - now());
        std::this_thread::sleep_until(deadline);
        late += std::max(std::chrono::nanoseconds(0), now() - deadline);
    }

    int sleeps = 0;
    std::chrono::nanoseconds requested{0};
    std::chrono::nanoseconds late{0};
};

// One forward trial at 500 Hz: acceleration to the plateau, then 1 s of coasting.
void BM_SimRobotSampler500Hz(benchmark::State& state) {
    gainsette::CharacterizeConfig cfg;
    cfg.trials = 1;
    cfg.decel_timeout = 1.0;
    cfg.sample_hz = 500;
    for (auto _ : state) {
        RealTimeSimRobot sim;
        TimedOdometry odometry(sim.robot().odometry());
        gainsette::DriveCharacterizer characterizer(sim.robot().drive(), odometry);
        benchmark::DoNotOptimize(characterizer.characterize_axis("forward", cfg));
        if (!bench::sampledAPhase(state, odometry.reads)) break;
        const double span = std::chrono::duration<double>(odometry.last - odometry.first).count();
        state.counters["samples"] = odometry.reads;
        state.counters["achieved_hz"] = (odometry.reads - 1) / span;
        state.counters["cpu_pct_of_core"] = 100.0 * (odometry.lastCpu - odometry.firstCpu) / span;
    }
}
BENCHMARK(BM_SimRobotSampler500Hz)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole default pipeline, about two minutes.
void BM_DefaultPipelineSimRobotRealTime(benchmark::State& state) {
    for (auto _ : state) {
        RealTimeSimRobot sim;
        SleepCountingClock clock;
        gainsette::control::ScopedClock installed(clock);
        gainsette::Gainsetter gainsetter(sim.robot().drive(), sim.robot().odometry(),
                                         sim.robot().motionPidConfig());
        const auto started = Clock::now();
        const double cpuBefore = bench::processCpuSeconds();
        const auto result = gainsetter.tune_all(gainsette::GainsetteConfig{});
        const double wall = std::chrono::duration<double>(Clock::now() - started).count();
        if (!bench::everyPhaseWorked(state, result)) break;
        const double slept = std::chrono::duration<double>(clock.requested).count();
        state.counters["wall_s"] = wall;
        state.counters["requested_sleep_s"] = slept;
        state.counters["over_sleep_pct"] = (wall - slept) / slept * 100.0;
        // Where the difference goes: the process' own work and the wake-ups after each deadline.
        state.counters["cpu_s"] = bench::processCpuSeconds() - cpuBefore;
        state.counters["sleeps"] = clock.sleeps;
        state.counters["late_wake_s"] = std::chrono::duration<double>(clock.late).count();
    }
}
BENCHMARK(BM_DefaultPipelineSimRobotRealTime)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
