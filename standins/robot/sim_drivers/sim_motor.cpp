#include "sim_motor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bemf_units.h"
#include "firmware_velocity_loops.h"
#include "mock_platform.h"

namespace libvorn::robot {

namespace {

std::uint8_t portByte(std::int32_t port) {
    return static_cast<std::uint8_t>(port);
}

}  // namespace

// Seeded by port: a run in simulated time repeats exactly.
SimMotor::SimMotor(std::int32_t port, bool inverted) : port_(port), noise_(static_cast<std::uint32_t>(port)) {
    calibration_.ticks_to_rad = sim::SimMotorMap{}.ticks_to_rad;
    calibration_.inverted = inverted;
}

bool SimMotor::onPlatform() const {
    return port_ >= 0 && port_ < sim::MockPlatform::kMotorPorts;
}

void SimMotor::setSpeed(std::int32_t percent) {
    if (!onPlatform()) return;
    FirmwareVelocityLoops::instance().release(portByte(port_));
    const std::int32_t clamped = std::clamp<std::int32_t>(percent, -100, 100);
    const sim::MockMotorState state = sim::motorStateForPercent(calibration_.inverted ? -clamped : clamped);
    sim::MockPlatform::instance().setMotor(portByte(port_), state.direction, state.duty);
}

void SimMotor::setVelocity(std::int32_t speed) {
    if (!onPlatform()) return;
    FirmwareVelocityLoops::instance().hold(portByte(port_), sign() * speed);
}

std::int32_t SimMotor::getBemf() {
    if (!onPlatform()) return 0;
    const sim::MotorFeedback feedback = sim::MockPlatform::instance().motorFeedback(portByte(port_));
    double reading = feedback.speed_rad_s * kBemfUnitsPerRadPerSec;
    if (feedback.bemf_noise_stddev > 0.0f) {
        reading += std::normal_distribution<double>(0.0, feedback.bemf_noise_stddev)(noise_);
    }
    constexpr double kLimit = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::lround(std::clamp(sign() * reading, -kLimit, kLimit)));
}

void SimMotor::stop() {
    setSpeed(0);
}

void SimMotor::reset() {
    filterPrimed_ = false;
    filtered_ = 0.0;
    if (onPlatform()) FirmwareVelocityLoops::instance().clearState(portByte(port_));
}

void SimMotor::setFirmwarePid(float kp, float ki, float kd) {
    if (onPlatform()) FirmwareVelocityLoops::instance().setGains(portByte(port_), {kp, ki, kd});
}

void SimMotor::getFirmwarePid(float& kp, float& ki, float& kd) const {
    FirmwareVelocityLoops::Gains gains;
    if (onPlatform()) gains = FirmwareVelocityLoops::instance().gains(portByte(port_));
    kp = gains.kp;
    ki = gains.ki;
    kd = gains.kd;
}

std::int64_t SimMotor::encoderTicks() {
    if (!onPlatform()) return 0;
    const std::int64_t ticks = sim::MockPlatform::instance().motorFeedback(portByte(port_)).encoder_ticks;
    return calibration_.inverted ? -ticks : ticks;
}

double SimMotor::filteredVelocity() {
    const double raw = getBemf() / kBemfUnitsPerRadPerSec;
    const double alpha = std::clamp(calibration_.vel_lpf_alpha, 0.0, 1.0);
    filtered_ = filterPrimed_ ? alpha * raw + (1.0 - alpha) * filtered_ : raw;
    filterPrimed_ = true;
    return filtered_;
}

}  // namespace libvorn::robot
