#pragma once

#include <cstdint>
#include <vector>

#include "chassis_velocity.h"
#include "motor.h"

namespace libvorn::drive {

struct DriveCommandResult {
    std::vector<double> wheel_commands;
    bool saturated = false;  // the kinematics had to limit the command
};

// The drivetrain's model: chassis commands in, wheel commands out.
class IKinematics {
public:
    virtual ~IKinematics() = default;

    virtual DriveCommandResult applyCommand(const ChassisVelocity& command, double dt) = 0;
    // Chassis velocity measured from the wheels; only vx and vy are meaningful to the drive.
    virtual ChassisVelocity estimateVelocity() = 0;
    virtual void stop() = 0;
    virtual bool supportsLateral() const = 0;
    // The drive's motors, the same order on every call; the kinematics keeps them alive,
    // at least until the calling thread's outermost MotorRetentionScope ends.
    virtual std::vector<IMotor*> motors() = 0;
    // Open-loop power along one unit direction; it stays until each motor is stopped.
    virtual void applyRawPower(const ChassisVelocity& direction, std::int32_t powerPercent) = 0;
};

}  // namespace libvorn::drive
