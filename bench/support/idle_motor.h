/*
 * Provides an IMotor for benchmarks whose commands do nothing and whose reads return zero. It
 * keeps only the port given at construction and a default calibration.
 */
#pragma once

#include <cstdint>

#include "motor.h"

namespace libvorn::bench {

// A motor that answers at once, so the figures are the loop's own.
class IdleMotor : public drive::IMotor {
public:
    explicit IdleMotor(std::int32_t port) : port_(port) {}
    void setSpeed(std::int32_t) override {}
    void setVelocity(std::int32_t) override {}
    std::int32_t getBemf() override { return 0; }
    void stop() override {}
    void reset() override {}
    // Returns a reference to a member that setCalibration never changes, valid as long as the
    // motor lives.
    const drive::MotorCalibration& getCalibration() const override { return calibration_; }
    void setCalibration(const drive::MotorCalibration&) override {}
    std::int32_t getPort() const override { return port_; }
    void setFirmwarePid(float, float, float) override {}
    void getFirmwarePid(float& kp, float& ki, float& kd) const override { kp = ki = kd = 0.0F; }

private:
    std::int32_t port_;
    drive::MotorCalibration calibration_;
};

}  // namespace libvorn::bench
