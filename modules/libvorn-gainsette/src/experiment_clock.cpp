#include "experiment_clock.h"

#include <thread>

#include "experiment_clock_state.h"

namespace libvorn::gainsette {

namespace detail {
std::atomic<ExperimentClock*> installedClock{nullptr};
}  // namespace detail

namespace {

class MonotonicClock final : public ExperimentClock {
public:
    SteadyTime now() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(SteadyTime deadline) override { std::this_thread::sleep_until(deadline); }
};

}  // namespace

ExperimentClock& experimentClock() {
    static MonotonicClock monotonic;
    ExperimentClock* installed = detail::installedClock.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : monotonic;
}

void sleepFor(ExperimentClock& clock, std::chrono::nanoseconds duration) {
    clock.sleepUntil(clock.now() + duration);
}

double secondsBetween(SteadyTime from, SteadyTime to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace libvorn::gainsette
