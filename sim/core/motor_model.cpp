/*
 * Advances one wheel's angular speed by one step. motorLag turns the step length and time constant
 * into a gain k, and stepWheel applies that gain along with viscous drag and Coulomb friction,
 * holding a still wheel in place by stiction.
 */
#include "motor_model.h"

#include <algorithm>
#include <cmath>

namespace libvorn::sim {

namespace {
constexpr float kStillRadS = 0.0001f;

// Friction opposes the motion, or at rest the command; it is zero only when both are still.
float frictionSign(float omega, float command) {
    if (std::fabs(omega) > kStillRadS) {
        return omega > 0.0f ? 1.0f : -1.0f;
    }
    if (std::fabs(command) > kStillRadS) {
        return command > 0.0f ? 1.0f : -1.0f;
    }
    return 0.0f;
}
}  // namespace

MotorLag motorLag(float dtSeconds, float timeConstantSec) {
    const float a = std::exp(-dtSeconds / std::max(timeConstantSec, 0.0001f));
    // k * dt equals 1 - exp(-dt / tau), the exact lag fraction of one step; e.g. dt = tau gives
    // 0.632.
    return MotorLag{dtSeconds, (1.0f - a) / std::max(dtSeconds, 0.000001f)};
}

float stepWheel(const MotorLag& lag, float omega, float command, float viscousDrag, float coulombFriction) {
    const float drive = lag.k * (command - omega);
    const float friction = frictionSign(omega, command) * coulombFriction;
    if (std::fabs(omega) <= kStillRadS && std::fabs(friction) + 0.000001f >= std::fabs(drive)) {
        return 0.0f;
    }
    float next = omega + lag.dt * (drive - viscousDrag * omega - friction);
    if (std::fabs(command) <= kStillRadS && next * omega < 0.0f) {
        next = 0.0f;
    }
    return next;
}

}  // namespace libvorn::sim
