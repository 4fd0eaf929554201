/*
 * Drives one MockPlatform motor port. Power goes into the platform's HAL slot and also over the
 * co-processor link, while speed holds, gains and loop resets go to the co-processor alone.
 * Readings come from the platform's motor feedback, with seeded Gaussian noise on back-EMF, and
 * commands and readings are negated for an inverted motor. Ports off the platform command nothing
 * and read zero.
 */
#include "sim_motor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bemf_units.h"
#include "mock_platform.h"
#include "motor_coprocessor.h"

namespace libvorn::robot {

namespace {

std::uint8_t portByte(std::int32_t port) {
    return static_cast<std::uint8_t>(port);
}

}  // namespace

// Seeded by port: a run in simulated time repeats exactly.
SimMotor::SimMotor(std::int32_t port, bool inverted) : port_(port), noise_(static_cast<std::uint32_t>(port)) {
    // The tick angle starts at the default motor map's, and SimRobot overwrites it with the
    // configured one.
    calibration_.ticks_to_rad = sim::SimMotorMap{}.ticks_to_rad;
    calibration_.inverted = inverted;
}

bool SimMotor::onPlatform() const {
    return port_ >= 0 && port_ < sim::MockPlatform::kMotorPorts;
}

void SimMotor::setSpeed(std::int32_t percent) {
    if (!onPlatform()) return;
    const std::int32_t clamped = std::clamp<std::int32_t>(percent, -100, 100);
    // Clamping comes before inversion, so -150 on an inverted motor goes out as 100.
    const std::int32_t own = calibration_.inverted ? -clamped : clamped;
    const sim::MockMotorState state = sim::motorStateForPercent(own);
    sim::MockPlatform::instance().writeMotorSlot(portByte(port_), state.direction, state.duty);
    MotorCoprocessor::instance().sendPower(portByte(port_), own);
}

void SimMotor::setVelocity(std::int32_t speed) {
    if (!onPlatform()) return;
    MotorCoprocessor::instance().sendVelocity(portByte(port_), sign() * speed);
}

std::int32_t SimMotor::getBemf() {
    if (!onPlatform()) return 0;
    const sim::MotorFeedback feedback = sim::MockPlatform::instance().motorFeedback(portByte(port_));
    double reading = feedback.speed_rad_s * kBemfUnitsPerRadPerSec;
    if (feedback.bemf_noise_stddev > 0.0f) {
        // Noise is added in back-EMF units before the sign and the int32 clamp, so the lround
        // result stays in range.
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
    if (onPlatform()) MotorCoprocessor::instance().clearState(portByte(port_));
}

void SimMotor::setFirmwarePid(float kp, float ki, float kd) {
    if (onPlatform()) MotorCoprocessor::instance().setGains(portByte(port_), {kp, ki, kd});
}

void SimMotor::getFirmwarePid(float& kp, float& ki, float& kd) const {
    MotorCoprocessor::Gains gains;
    // An off-platform port reports the default zero gains.
    if (onPlatform()) gains = MotorCoprocessor::instance().gains(portByte(port_));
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
    // The first reading after construction or reset primes the filter directly. After that, alpha
    // 0.2 moves it a fifth of the way, e.g. from 10 to 12 on a raw 20.
    filtered_ = filterPrimed_ ? alpha * raw + (1.0 - alpha) * filtered_ : raw;
    filterPrimed_ = true;
    return filtered_;
}

}  // namespace libvorn::robot
