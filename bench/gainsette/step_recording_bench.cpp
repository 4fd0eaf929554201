#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "process_cpu.h"
#include "motor.h"
#include "motor_step_recorders.h"

namespace {

using namespace libvorn;

// A motor that answers at once, so the figures are the loop's own.
class IdleMotor : public drive::IMotor {
public:
    explicit IdleMotor(std::int32_t port) : port_(port) {}
    void setSpeed(std::int32_t) override {}
    void setVelocity(std::int32_t) override {}
    std::int32_t getBemf() override { return 0; }
    void stop() override {}
    void reset() override {}
    const drive::MotorCalibration& getCalibration() const override { return calibration_; }
    void setCalibration(const drive::MotorCalibration&) override {}
    std::int32_t getPort() const override { return port_; }
    void setFirmwarePid(float, float, float) override {}
    void getFirmwarePid(float& kp, float& ki, float& kd) const override { kp = ki = kd = 0.0F; }

private:
    std::int32_t port_;
    drive::MotorCalibration calibration_;
};

// A 2 s recording of four motors at 500 Hz on the monotonic clock: it
// should take 1000 samples in 2 s while sleeping between them.
void BM_TwoSecondRecordingAt500Hz(benchmark::State& state) {
    IdleMotor m0(0), m1(1), m2(2), m3(3);
    const gainsette::MotorList motors{&m0, &m1, &m2, &m3};
    double samples = 0.0, wall = 0.0, cpu = 0.0;
    for (auto _ : state) {
        const double cpuBefore = libvorn::bench::processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        const auto runs = gainsette::recordConstantCommand(motors, 0.0, 2.0, 500);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        cpu += libvorn::bench::processCpuSeconds() - cpuBefore;
        samples += static_cast<double>(runs.front().times.size());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["samples"] = samples / n;
    state.counters["wall_s"] = wall / n;
    state.counters["cpu_s"] = cpu / n;
    state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_TwoSecondRecordingAt500Hz)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
