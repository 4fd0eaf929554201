/*
 * Publishes the installed test clock, or nullptr, with release ordering for concurrent readers.
 */
#include "experiment_clock_control.h"

#include "experiment_clock_state.h"

namespace libvorn::gainsette::control {

void installClock(ExperimentClock* clock) {
    detail::installedClock.store(clock, std::memory_order_release);
}

}  // namespace libvorn::gainsette::control
