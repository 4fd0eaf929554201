#pragma once

#include <cstdint>

namespace libvorn::drive {

struct MotorCalibration {
    double ticks_to_rad = 1.0;   // radians per encoder tick
    double vel_lpf_alpha = 1.0;  // weight of the newest sample in the velocity low-pass filter
    // Kept by the motor driver; whoever edits a calibration hands it back unchanged.
    double gear_ratio = 1.0;
    bool inverted = false;
};

// One drive motor behind the co-processor.
class IMotor {
public:
    virtual ~IMotor() = default;

    // Open-loop signed power in percent (-100..100); 0 releases the motor.
    virtual void setSpeed(std::int32_t percent) = 0;
    // Speed held by the firmware velocity PID, in back-EMF units.
    virtual void setVelocity(std::int32_t speed) = 0;
    virtual std::int32_t getBemf() = 0;
    virtual void stop() = 0;
    // Clears the measurement state; gains and calibration stay.
    virtual void reset() = 0;
    virtual const MotorCalibration& getCalibration() const = 0;
    virtual void setCalibration(const MotorCalibration& calibration) = 0;
    virtual std::int32_t getPort() const = 0;
    virtual void setFirmwarePid(float kp, float ki, float kd) = 0;
    virtual void getFirmwarePid(float& kp, float& ki, float& kd) const = 0;
};

}  // namespace libvorn::drive
