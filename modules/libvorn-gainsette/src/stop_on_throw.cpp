/*
 * A scope guard that hard-stops a drive, or stops each listed motor, only when an exception is
 * leaving the scope that holds it. Any exception a stop throws is swallowed.
 */
#include "stop_on_throw.h"

#include <exception>
#include <utility>

namespace libvorn::gainsette {

namespace {

template <typename Stop>
void swallowing(Stop&& stop) noexcept {
    try {
        stop();
    } catch (...) {
        // The exception already leaving the experiment is the one its caller hears of.
    }
}

}  // namespace

StopOnThrow::StopOnThrow(drive::Drive& drive)
    : drive_(&drive), unwindingAtEntry_(std::uncaught_exceptions()) {}

StopOnThrow::StopOnThrow(std::vector<drive::IMotor*> motors)
    : motors_(std::move(motors)), unwindingAtEntry_(std::uncaught_exceptions()) {}

StopOnThrow::~StopOnThrow() {
    // Stops only if more exceptions are in flight than at construction. A guard built while one
    // exception was unwinding (count 1) and destroyed with the count still 1 does nothing.
    if (std::uncaught_exceptions() <= unwindingAtEntry_) return;
    if (drive_ != nullptr) swallowing([this] { drive_->hardStop(); });
    for (drive::IMotor* motor : motors_) {
        if (motor != nullptr) swallowing([motor] { motor->stop(); });
    }
}

}  // namespace libvorn::gainsette
