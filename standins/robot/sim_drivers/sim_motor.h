#pragma once

#include <cstdint>
#include <random>

#include "motor.h"

namespace libvorn::robot {

// A drive motor on one port of the MockPlatform.
//
// Power goes out through the platform's HAL write path; speeds are held by the
// co-processor's firmware velocity loop. Back-EMF reads the simulated motor
// speed in back-EMF units (bemf_units.h) with the motor map's Gaussian noise.
// The calibration's `inverted` turns the motor around: commands and readings
// are negated, so a motor mounted backwards still counts forward as positive.
class SimMotor : public drive::IMotor {
public:
    explicit SimMotor(std::int32_t port, bool inverted = false);

    void setSpeed(std::int32_t percent) override;
    void setVelocity(std::int32_t speed) override;
    std::int32_t getBemf() override;
    void stop() override;
    void reset() override;
    const drive::MotorCalibration& getCalibration() const override { return calibration_; }
    void setCalibration(const drive::MotorCalibration& calibration) override { calibration_ = calibration; }
    std::int32_t getPort() const override { return port_; }
    void setFirmwarePid(float kp, float ki, float kd) override;
    void getFirmwarePid(float& kp, float& ki, float& kd) const override;

    // Encoder count in the motor's own sense; the odometry turns it into an
    // angle with the calibrated tick angle, so a wrong calibration shows there.
    std::int64_t encoderTicks();
    // Motor speed in rad/s from back-EMF through the calibration's low-pass
    // filter; each call takes one reading.
    double filteredVelocity();

private:
    double sign() const { return calibration_.inverted ? -1.0 : 1.0; }
    // Ports beyond the platform's motors read nothing and command nothing.
    bool onPlatform() const;

    std::int32_t port_;
    drive::MotorCalibration calibration_;
    std::mt19937 noise_;
    double filtered_ = 0.0;
    bool filterPrimed_ = false;
};

}  // namespace libvorn::robot
