#pragma once

#include "gains.h"

namespace libvorn::drive {

// One chassis velocity loop: feedforward plus PID with the derivative on the
// measurement and back-calculation anti-windup. The first measurement after
// construction or a reset takes no derivative sample.
class VelocityPid {
public:
    static constexpr double kDerivativeFilter = 0.3;
    static constexpr double kBackCalculation = 0.4;

    VelocityPid(const PidGains& pid, const Feedforward& ff);

    // `saturated`, when given, reports whether `limit` cut the output. A
    // measurement that is not finite is refused: the step repeats the last
    // output and leaves the state as it was.
    double calculate(double setpoint, double setpointAcceleration, double measurement, double dt,
                     double limit, bool* saturated = nullptr);
    void reset();

    const PidGains& pid() const { return pid_; }
    const Feedforward& ff() const { return ff_; }
    double integral() const { return integral_; }
    double filteredDerivative() const { return filteredDerivative_; }

private:
    PidGains pid_;
    Feedforward ff_;
    double integral_ = 0.0;
    double previousMeasurement_ = 0.0;
    bool hasPreviousMeasurement_ = false;
    double filteredDerivative_ = 0.0;
    double derivativeFilter_ = kDerivativeFilter;
    double backCalculation_ = kBackCalculation;
    double lastOutput_ = 0.0;
};

}  // namespace libvorn::drive
