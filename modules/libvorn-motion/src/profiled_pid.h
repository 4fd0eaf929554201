#pragma once

#include "pid_config.h"
#include "pid_controller.h"
#include "trapezoidal_profile.h"

namespace libvorn::motion {

// A PID that follows a trapezoidal setpoint toward its goal, with a feedforward
// on the setpoint velocity.
class ProfiledPid {
public:
    ProfiledPid(const PidConfig& config, double velocityFeedforward,
                const TrapezoidalProfile::Constraints& constraints);

    double calculate(double measurement, double dt);

    PidController& controller() { return controller_; }
    const TrapezoidalProfile::Constraints& constraints() const { return constraints_; }
    const TrapezoidalProfile::State& goal() const { return goal_; }
    const TrapezoidalProfile::State& setpoint() const { return setpoint_; }
    // The owning motion places both when it starts.
    void setGoal(const TrapezoidalProfile::State& goal) { goal_ = goal; }
    void setSetpoint(const TrapezoidalProfile::State& setpoint) { setpoint_ = setpoint; }

private:
    PidConfig config_;
    double velocityFeedforward_;
    TrapezoidalProfile::Constraints constraints_;
    PidController controller_;
    TrapezoidalProfile::State goal_;
    TrapezoidalProfile::State setpoint_;
};

}  // namespace libvorn::motion
