/*
 * Turns chassis velocities into per-wheel open-loop power through the shared wheel model, and back
 * again. Commands map each wheel's speed to a percent of full wheel speed. Estimates run the
 * motors' filtered speeds through the inverse model, and raw power patterns go straight to the
 * motors.
 */
#include "sim_kinematics.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace libvorn::robot {

SimKinematics::SimKinematics(sim::DrivetrainKind kind, std::vector<SimMotor*> motors,
                             const WheelGeometry& geometry)
    : kind_(kind), motors_(std::move(motors)), geometry_(geometry) {}

drive::DriveCommandResult SimKinematics::applyCommand(const drive::ChassisVelocity& command, double) {
    drive::DriveCommandResult result;
    const std::vector<double> speeds = wheelSpeedsFor(kind_, geometry_, command);
    // The floor keeps a zero full speed from dividing by zero. For example, wheel speeds of 12 and
    // 6 rad/s at a full speed of 10 give 120 and 60 percent, and the largest, 120, then scales
    // them to 100 and 50.
    const double fullSpeed = std::max(geometry_.max_wheel_velocity_rad_s, 1e-9);
    double largest = 0.0;
    for (const double s : speeds) {
        result.wheel_commands.push_back(s / fullSpeed * 100.0);
        largest = std::max(largest, std::abs(result.wheel_commands.back()));
    }
    if (largest > 100.0) {
        result.saturated = true;
        for (double& percent : result.wheel_commands) percent *= 100.0 / largest;
    }
    // Only as many wheels as both lists hold are driven, and a non-finite percent is sent as zero.
    for (std::size_t i = 0; i < motors_.size() && i < result.wheel_commands.size(); ++i) {
        const double percent = result.wheel_commands[i];
        motors_[i]->setSpeed(std::isfinite(percent) ? static_cast<std::int32_t>(std::lround(percent)) : 0);
    }
    return result;
}

drive::ChassisVelocity SimKinematics::estimateVelocity() {
    std::vector<double> speeds;
    for (SimMotor* motor : motors_) speeds.push_back(motor->filteredVelocity());
    return chassisMotionOf(kind_, geometry_, speeds);
}

void SimKinematics::stop() {
    for (SimMotor* motor : motors_) motor->stop();
}

std::vector<drive::IMotor*> SimKinematics::motors() {
    return std::vector<drive::IMotor*>(motors_.begin(), motors_.end());
}

void SimKinematics::applyRawPower(const drive::ChassisVelocity& direction, std::int32_t powerPercent) {
    const std::vector<std::int32_t> pattern = rawPowerPattern(kind_, geometry_, direction, powerPercent);
    for (std::size_t i = 0; i < motors_.size() && i < pattern.size(); ++i) motors_[i]->setSpeed(pattern[i]);
}

}  // namespace libvorn::robot
