#include "pid_controller.h"

#include <cmath>

#include "unified_motion_pid_config.h"

namespace libvorn::motion {

PidController::PidController(const PidConfig& config) : config_(config) {}

void PidController::reset() {
    integral_ = 0.0;
    previousError_ = 0.0;
    filteredDerivative_ = 0.0;
    firstCall_ = true;
}

double PidController::calculate(double error, double dt) {
    // Negated so that a NaN step is refused too; a non-finite error would
    // stay in the integral and the derivative filter for good.
    if (!(dt > 0.0) || !std::isfinite(error)) return 0.0;

    if (std::abs(error) > config_.integral_deadband) {
        integral_ += error * dt;
        if (integral_ > config_.integral_limit) {
            integral_ = config_.integral_limit;
        } else if (integral_ < -config_.integral_limit) {
            integral_ = -config_.integral_limit;
        }
    }

    // No derivative kick on the first step: there is no previous error yet.
    double derivative = 0.0;
    if (firstCall_) {
        firstCall_ = false;
    } else {
        // fmax and fmin clamp a NaN weight too, to 0.
        const double alpha = std::fmin(std::fmax(config_.derivative_alpha, 0.0), 1.0);
        filteredDerivative_ = alpha * (error - previousError_) / dt + (1.0 - alpha) * filteredDerivative_;
        derivative = filteredDerivative_;
    }

    double out = config_.kp * error + config_.ki * integral_ + config_.kd * derivative;
    if (out > config_.output_max) {
        out = config_.output_max;
    } else if (out < config_.output_min) {
        out = config_.output_min;
    }
    previousError_ = error;
    return out;
}

std::unique_ptr<PidController> makePidController(const PidConfig& config) {
    return std::make_unique<PidController>(config);
}

std::unique_ptr<PidController> makeMotionPid(const UnifiedMotionPidConfig& config, int block) {
    return makePidController(block == kHeadingBlock ? config.heading_pid : config.distance_pid);
}

}  // namespace libvorn::motion
