#pragma once

#include <memory>

#include "pid_config.h"

namespace libvorn::motion {

struct UnifiedMotionPidConfig;

// PID on an error, with a bounded integral, a deadband and a filtered derivative.
class PidController {
public:
    explicit PidController(const PidConfig& config);

    void reset();
    double calculate(double error, double dt);

    const PidConfig& config() const { return config_; }
    double integral() const { return integral_; }
    double filteredDerivative() const { return filteredDerivative_; }

private:
    PidConfig config_;
    double integral_ = 0.0;
    double previousError_ = 0.0;
    double filteredDerivative_ = 0.0;
    bool firstCall_ = true;
};

std::unique_ptr<PidController> makePidController(const PidConfig& config);

// Which block of the motion configuration a controller is built from.
inline constexpr int kHeadingBlock = 1;

// The heading controller for block kHeadingBlock, the distance controller for any other.
std::unique_ptr<PidController> makeMotionPid(const UnifiedMotionPidConfig& config, int block);

}  // namespace libvorn::motion
