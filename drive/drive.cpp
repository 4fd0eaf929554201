/*
 * Implements the chassis velocity controller. Each update reads the kinematics' wheel-based
 * velocity and the gyro, runs one VelocityPid per axis from the desired velocity to a command, and
 * hands that command to the kinematics. The yaw loop is fed only by the gyro's scaled yaw
 * component, which is stored for measuredVelocity.
 */
#include "drive.h"

#include <limits>

namespace libvorn::drive {

namespace {

constexpr double kUnlimited = std::numeric_limits<double>::infinity();

float yawComponent(const GyroReading& reading, std::int32_t yawAxis) {
    switch (yawAxis) {
        case 1:
            return reading.x;
        case 2:
            return reading.y;
        default:
            return reading.z;
    }
}

}  // namespace

Drive::Drive(IKinematics& kinematics, IImu& imu, const VelocityControlConfig& config)
    : kinematics_(kinematics),
      config_(config),
      imu_(imu),
      vxLoop_(config.vx.pid, config.vx.ff),
      vyLoop_(config.vy.pid, config.vy.ff),
      wzLoop_(config.wz.pid, config.wz.ff) {}

DriveCommandResult Drive::update(double dt) {
    const ChassisVelocity measured = kinematics_.estimateVelocity();
    const GyroReading gyro = imu_.readGyro();
    // Stored so measuredVelocity can report wz without reading the gyro again. It stays 0 until
    // the first update.
    lastYawRate_ = yawComponent(gyro, imu_.yaw_axis) * imu_.yaw_scale;

    const ChassisVelocity command{
        vxLoop_.calculate(desired_.vx, 0.0, measured.vx, dt, kUnlimited),
        vyLoop_.calculate(desired_.vy, 0.0, measured.vy, dt, kUnlimited),
        wzLoop_.calculate(desired_.wz, 0.0, static_cast<double>(lastYawRate_), dt, kUnlimited),
    };
    return kinematics_.applyCommand(command, dt);
}

ChassisVelocity Drive::measuredVelocity() {
    const ChassisVelocity measured = kinematics_.estimateVelocity();
    return {measured.vx, measured.vy, static_cast<double>(lastYawRate_)};
}

// desired_ is cleared first so that a later update does not drive back toward the old target.
void Drive::hardStop() {
    desired_ = {};
    resetVelocityControllers();
    kinematics_.stop();
}

void Drive::resetVelocityControllers() {
    vxLoop_.reset();
    vyLoop_.reset();
    wzLoop_.reset();
}

void Drive::setVelocity(const ChassisVelocity& desired) {
    desired_ = desired;
}

void Drive::setVelocityControlConfig(const VelocityControlConfig& config) {
    config_ = config;
    vxLoop_ = VelocityPid(config.vx.pid, config.vx.ff);
    vyLoop_ = VelocityPid(config.vy.pid, config.vy.ff);
    wzLoop_ = VelocityPid(config.wz.pid, config.wz.ff);
}

}  // namespace libvorn::drive
