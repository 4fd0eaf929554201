#include "velocity_pid.h"

#include <cmath>

namespace libvorn::drive {

VelocityPid::VelocityPid(const PidGains& pid, const Feedforward& ff) : pid_(pid), ff_(ff) {}

double VelocityPid::calculate(double setpoint, double setpointAcceleration, double measurement, double dt,
                              double limit, bool* saturated) {
    // One bad reading would stay in the filter and the integral for good.
    if (!std::isfinite(measurement)) {
        if (saturated != nullptr) *saturated = false;
        return lastOutput_;
    }
    // The first measurement after a reset has nothing to differentiate
    // against: taken against 0, a wheel still turning from the previous motion
    // would read as a jump and kick the output the wrong way.
    if (hasPreviousMeasurement_) {
        const double sample = dt > 0.0 ? (measurement - previousMeasurement_) / dt : 0.0;
        filteredDerivative_ += (sample - filteredDerivative_) * derivativeFilter_;
    }
    previousMeasurement_ = measurement;
    hasPreviousMeasurement_ = true;

    const double staticTerm = setpoint != 0.0 ? ff_.kS * std::copysign(1.0, setpoint) : 0.0;
    const double error = setpoint - measurement;
    const double raw = ff_.kV * setpoint + staticTerm + ff_.kA * setpointAcceleration + pid_.kp * error +
                       pid_.ki * integral_ - pid_.kd * filteredDerivative_;

    const double bound = std::abs(limit);
    double out = raw;
    if (raw > bound) {
        out = bound;
    } else if (raw < -bound) {
        out = -bound;
    }
    if (saturated != nullptr) *saturated = out != raw;

    // Integrate freely inside the limit; at the limit only an error that pulls
    // the output back in may integrate, sped up by the back-calculation term.
    if (pid_.ki > 0.0 && dt > 0.0 && (out == raw || (out - raw) * error > 0.0)) {
        integral_ += (error + backCalculation_ * (out - raw)) * dt;
    }
    lastOutput_ = out;
    return out;
}

void VelocityPid::reset() {
    integral_ = 0.0;
    previousMeasurement_ = 0.0;
    hasPreviousMeasurement_ = false;
    filteredDerivative_ = 0.0;
    lastOutput_ = 0.0;
}

}  // namespace libvorn::drive
