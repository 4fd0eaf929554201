/*
 * Runs a PID on the gap between a trapezoidal setpoint and the measurement, adding a feedforward
 * proportional to the setpoint's velocity. Each calculate first moves the setpoint one step toward
 * the goal.
 */
#include "profiled_pid.h"

#include <cmath>

namespace libvorn::motion {

ProfiledPid::ProfiledPid(const PidConfig& config, double velocityFeedforward,
                         const TrapezoidalProfile::Constraints& constraints)
    : config_(config),
      velocityFeedforward_(velocityFeedforward),
      constraints_(constraints),
      controller_(config) {}

double ProfiledPid::calculate(double measurement, double dt) {
    // A bad step or reading is refused before the setpoint advances.
    if (!(dt > 0.0) || !std::isfinite(measurement)) return 0.0;
    // The profile steps from the previous setpoint, not from the measurement, so the plan runs on
    // its own while the PID closes the gap.
    setpoint_ = TrapezoidalProfile::calculate(dt, setpoint_, goal_, constraints_);
    return controller_.calculate(setpoint_.position - measurement, dt) +
           setpoint_.velocity * velocityFeedforward_;
}

}  // namespace libvorn::motion
