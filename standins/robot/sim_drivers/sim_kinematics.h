#pragma once

#include <vector>

#include "drivetrain_model.h"
#include "kinematics.h"
#include "sim_motor.h"

namespace libvorn::robot {

// The drivetrain over SimMotors in the simulator's slot order. Chassis commands
// become open-loop power (percent of full wheel speed), so the drive's own
// loops close the chassis velocity. Holds references: the motors must outlive it.
class SimKinematics : public drive::IKinematics {
public:
    SimKinematics(sim::DrivetrainKind kind, std::vector<SimMotor*> motors, const WheelGeometry& geometry);

    // Scales every wheel down together when one would pass full power, so the
    // chassis keeps its direction; `saturated` then reports it.
    drive::DriveCommandResult applyCommand(const drive::ChassisVelocity& command, double dt) override;
    // From the motors' filtered back-EMF speeds.
    drive::ChassisVelocity estimateVelocity() override;
    void stop() override;
    bool supportsLateral() const override { return kind_ == sim::DrivetrainKind::MECANUM; }
    std::vector<drive::IMotor*> motors() override;
    void applyRawPower(const drive::ChassisVelocity& direction, std::int32_t powerPercent) override;

    sim::DrivetrainKind kind() const { return kind_; }
    const WheelGeometry& geometry() const { return geometry_; }
    const std::vector<SimMotor*>& simMotors() const { return motors_; }

private:
    sim::DrivetrainKind kind_;
    std::vector<SimMotor*> motors_;
    WheelGeometry geometry_;
};

class DifferentialKinematics : public SimKinematics {
public:
    DifferentialKinematics(SimMotor& left, SimMotor& right, const WheelGeometry& geometry = {})
        : SimKinematics(sim::DrivetrainKind::DIFFERENTIAL, {&left, &right}, geometry) {}
};

class MecanumKinematics : public SimKinematics {
public:
    MecanumKinematics(SimMotor& frontLeft, SimMotor& frontRight, SimMotor& backLeft, SimMotor& backRight,
                      const WheelGeometry& geometry = {})
        : SimKinematics(sim::DrivetrainKind::MECANUM, {&frontLeft, &frontRight, &backLeft, &backRight},
                        geometry) {}
};

}  // namespace libvorn::robot
