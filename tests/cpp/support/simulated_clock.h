#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

#include "experiment_clock.h"
#include "experiment_clock_control.h"

namespace libvorn::testing {

// Time that passes only while an experiment sleeps. Each sleep advances the
// clock in steps of at most `maxStep` and hands every step to `onAdvance`, so
// a simulated robot moves exactly as long as the experiment waits.
class SimulatedClock : public gainsette::ExperimentClock {
public:
    using Advance = std::function<void(double dtSeconds)>;

    explicit SimulatedClock(Advance onAdvance = {},
                            std::chrono::nanoseconds maxStep = std::chrono::milliseconds(1))
        : onAdvance_(std::move(onAdvance)), maxStep_(maxStep) {}

    gainsette::SteadyTime now() override {
        ++reads;
        const gainsette::SteadyTime reading = now_;
        now_ += readCost;  // a loop that does work between reads
        return reading;
    }

    void sleepUntil(gainsette::SteadyTime deadline) override {
        ++sleeps;
        advanceTo(deadline);
    }

    void advanceTo(gainsette::SteadyTime deadline) {
        while (now_ < deadline) {
            const auto step = std::min<std::chrono::nanoseconds>(maxStep_, deadline - now_);
            now_ += step;
            if (onAdvance_) onAdvance_(std::chrono::duration<double>(step).count());
        }
    }

    double elapsedSeconds() const { return std::chrono::duration<double>(now_ - start_).count(); }
    void setOnAdvance(Advance onAdvance) { onAdvance_ = std::move(onAdvance); }

    int reads = 0;
    int sleeps = 0;
    std::chrono::nanoseconds readCost{0};

private:
    Advance onAdvance_;
    std::chrono::nanoseconds maxStep_;
    gainsette::SteadyTime start_{std::chrono::seconds(1000)};
    gainsette::SteadyTime now_{start_};
};

// A simulated clock installed as the experiments' clock for the fixture's life.
struct SimulatedTime {
    explicit SimulatedTime(SimulatedClock::Advance onAdvance = {},
                           std::chrono::nanoseconds maxStep = std::chrono::milliseconds(1))
        : clock(std::move(onAdvance), maxStep) {}

    SimulatedClock clock;
    gainsette::control::ScopedClock installed{clock};
};

}  // namespace libvorn::testing
