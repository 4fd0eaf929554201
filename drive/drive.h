#pragma once

#include "chassis_velocity.h"
#include "imu.h"
#include "kinematics.h"
#include "velocity_control_config.h"
#include "velocity_pid.h"

namespace libvorn::drive {

// The chassis velocity controller: one loop per axis over the kinematics
// model, the yaw loop closed on the gyro alone.
class Drive {
public:
    // Keeps references only: the kinematics and the gyro must outlive the drive.
    Drive(IKinematics& kinematics, IImu& imu, const VelocityControlConfig& config = {});

    // One control step of dt seconds.
    DriveCommandResult update(double dt);
    // vx and vy measured now, wz the yaw rate of the latest update.
    ChassisVelocity measuredVelocity();
    void hardStop();
    void resetVelocityControllers();
    void setVelocity(const ChassisVelocity& desired);
    // Rebuilds the loops from the new gains; their state is lost.
    void setVelocityControlConfig(const VelocityControlConfig& config);

    IKinematics& kinematics() const { return kinematics_; }
    IImu& imu() const { return imu_; }
    const VelocityControlConfig& velocityControlConfig() const { return config_; }
    const ChassisVelocity& desiredVelocity() const { return desired_; }
    const VelocityPid& vxLoop() const { return vxLoop_; }
    const VelocityPid& vyLoop() const { return vyLoop_; }
    const VelocityPid& wzLoop() const { return wzLoop_; }
    float lastYawRate() const { return lastYawRate_; }

private:
    IKinematics& kinematics_;
    ChassisVelocity desired_;
    VelocityControlConfig config_;
    IImu& imu_;
    VelocityPid vxLoop_;
    VelocityPid vyLoop_;
    VelocityPid wzLoop_;
    float lastYawRate_ = 0.0F;
};

}  // namespace libvorn::drive
