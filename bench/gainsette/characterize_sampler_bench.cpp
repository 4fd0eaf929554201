#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "characterize_drive.h"
#include "idle_motor.h"
#include "process_cpu.h"
#include "work_checks.h"

namespace {

using namespace libvorn;

// A robot that never moves, so the acceleration phase runs its whole timeout.
// It lists a motor: the characterizer drives no chassis it could not stop.
class StillKinematics : public drive::IKinematics {
public:
    drive::DriveCommandResult applyCommand(const drive::ChassisVelocity&, double) override { return {}; }
    drive::ChassisVelocity estimateVelocity() override { return {}; }
    void stop() override {}
    bool supportsLateral() const override { return true; }
    std::vector<drive::IMotor*> motors() override { return {&motor_}; }
    void applyRawPower(const drive::ChassisVelocity&, std::int32_t) override {}

private:
    bench::IdleMotor motor_{0};
};

class StillGyro : public drive::IImu {
public:
    drive::GyroReading readGyro() override { return {}; }
};

// Counts the sampler's reads and when the first and last one came.
class CountingOdometry : public drive::IOdometry {
public:
    void update(double) override {}
    drive::OdometryPose getPose() override { return {}; }
    drive::OdometryDisplacement getDisplacement() override {
        const auto now = std::chrono::steady_clock::now();
        if (reads++ == 0) first = now;
        last = now;
        return {};
    }
    double getHeading() override { return 0.0; }
    double getImuHeading() override { return 0.0; }
    void reset() override {}

    int reads = 0;
    std::chrono::steady_clock::time_point first;
    std::chrono::steady_clock::time_point last;
};

// One 2 s acceleration phase at 500 Hz on the real clock: about 1000 samples
// and little CPU, since the sampler sleeps to absolute deadlines.
void BM_CharacterizeSampler500Hz(benchmark::State& state) {
    StillKinematics kinematics;
    StillGyro gyro;
    drive::Drive robotDrive(kinematics, gyro);
    gainsette::CharacterizeConfig cfg;
    cfg.trials = 1;
    cfg.accel_timeout = 2.0;
    cfg.decel_timeout = 0.0;
    cfg.sample_hz = 500;
    for (auto _ : state) {
        CountingOdometry odometry;
        gainsette::DriveCharacterizer characterizer(robotDrive, odometry);
        const double cpuBefore = libvorn::bench::processCpuSeconds();
        characterizer.characterize_axis("forward", cfg);
        const double cpu = libvorn::bench::processCpuSeconds() - cpuBefore;
        if (!libvorn::bench::sampledAPhase(state, odometry.reads)) break;
        const double wall = std::chrono::duration<double>(odometry.last - odometry.first).count();
        state.counters["samples"] = odometry.reads;
        state.counters["phase_wall_s"] = wall;
        // The call also rests 0.55 s between phases and trials; CPU over the phase's span only.
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / (wall + 0.55);
    }
}
BENCHMARK(BM_CharacterizeSampler500Hz)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
