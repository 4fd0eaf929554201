#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "imu.h"
#include "kinematics.h"
#include "motor.h"
#include "odometry.h"

// Python subclasses of the robot interfaces: each override runs under the
// interpreter lock, and a Python exception raised in it leaves as that exception.

namespace libvorn::robot {

// Python looks the overrides up by their snake_case names.
template <typename Base>
pybind11::function requiredOverride(const Base* self, const char* name) {
    pybind11::function override = pybind11::get_override(self, name);
    if (!override) {
        pybind11::pybind11_fail(std::string("pure virtual method not overridden: ") + name);
    }
    return override;
}

class PyKinematics : public drive::IKinematics {
public:
    drive::DriveCommandResult applyCommand(const drive::ChassisVelocity& command, double dt) override {
        PYBIND11_OVERRIDE_PURE_NAME(drive::DriveCommandResult, drive::IKinematics, "apply_command",
                                    applyCommand, command, dt);
    }
    drive::ChassisVelocity estimateVelocity() override {
        PYBIND11_OVERRIDE_PURE_NAME(drive::ChassisVelocity, drive::IKinematics, "estimate_velocity",
                                    estimateVelocity);
    }
    void stop() override { PYBIND11_OVERRIDE_PURE_NAME(void, drive::IKinematics, "stop", stop); }
    bool supportsLateral() const override {
        PYBIND11_OVERRIDE_PURE_NAME(bool, drive::IKinematics, "supports_lateral", supportsLateral);
    }
    // The motors stay alive until the next call even when Python built them for this one.
    std::vector<drive::IMotor*> motors() override {
        pybind11::gil_scoped_acquire gil;
        pybind11::tuple result(requiredOverride<drive::IKinematics>(this, "motors")());
        std::vector<drive::IMotor*> list = result.cast<std::vector<drive::IMotor*>>();
        lastMotors_ = std::move(result);
        return list;
    }
    void applyRawPower(const drive::ChassisVelocity& direction, std::int32_t powerPercent) override {
        PYBIND11_OVERRIDE_PURE_NAME(void, drive::IKinematics, "apply_raw_power", applyRawPower, direction,
                                    powerPercent);
    }

private:
    pybind11::object lastMotors_;
};

class PyImu : public drive::IImu {
public:
    drive::GyroReading readGyro() override {
        PYBIND11_OVERRIDE_PURE_NAME(drive::GyroReading, drive::IImu, "read_gyro", readGyro);
    }
};

class PyOdometry : public drive::IOdometry {
public:
    void update(double dt) override {
        PYBIND11_OVERRIDE_PURE_NAME(void, drive::IOdometry, "update", update, dt);
    }
    drive::OdometryPose getPose() override {
        PYBIND11_OVERRIDE_PURE_NAME(drive::OdometryPose, drive::IOdometry, "get_pose", getPose);
    }
    drive::OdometryDisplacement getDisplacement() override {
        PYBIND11_OVERRIDE_PURE_NAME(drive::OdometryDisplacement, drive::IOdometry, "get_displacement",
                                    getDisplacement);
    }
    double getHeading() override {
        PYBIND11_OVERRIDE_PURE_NAME(double, drive::IOdometry, "get_heading", getHeading);
    }
    double getImuHeading() override {
        PYBIND11_OVERRIDE_PURE_NAME(double, drive::IOdometry, "get_imu_heading", getImuHeading);
    }
    void reset() override { PYBIND11_OVERRIDE_PURE_NAME(void, drive::IOdometry, "reset", reset); }
};

class PyMotor : public drive::IMotor {
public:
    void setSpeed(std::int32_t percent) override {
        PYBIND11_OVERRIDE_PURE_NAME(void, drive::IMotor, "set_speed", setSpeed, percent);
    }
    void setVelocity(std::int32_t speed) override {
        PYBIND11_OVERRIDE_PURE_NAME(void, drive::IMotor, "set_velocity", setVelocity, speed);
    }
    std::int32_t getBemf() override {
        PYBIND11_OVERRIDE_PURE_NAME(std::int32_t, drive::IMotor, "get_bemf", getBemf);
    }
    void stop() override { PYBIND11_OVERRIDE_PURE_NAME(void, drive::IMotor, "stop", stop); }
    void reset() override { PYBIND11_OVERRIDE_PURE_NAME(void, drive::IMotor, "reset", reset); }
    // The reference handed out stays valid until the next call.
    const drive::MotorCalibration& getCalibration() const override {
        pybind11::gil_scoped_acquire gil;
        calibration_ =
            requiredOverride<drive::IMotor>(this, "get_calibration")().cast<drive::MotorCalibration>();
        return calibration_;
    }
    void setCalibration(const drive::MotorCalibration& calibration) override {
        PYBIND11_OVERRIDE_PURE_NAME(void, drive::IMotor, "set_calibration", setCalibration, calibration);
    }
    std::int32_t getPort() const override {
        PYBIND11_OVERRIDE_PURE_NAME(std::int32_t, drive::IMotor, "get_port", getPort);
    }
    void setFirmwarePid(float kp, float ki, float kd) override {
        PYBIND11_OVERRIDE_PURE_NAME(void, drive::IMotor, "set_firmware_pid", setFirmwarePid, kp, ki, kd);
    }
    // Python returns the three gains as a tuple (kp, ki, kd).
    void getFirmwarePid(float& kp, float& ki, float& kd) const override {
        pybind11::gil_scoped_acquire gil;
        const auto gains = requiredOverride<drive::IMotor>(this, "get_firmware_pid")()
                               .cast<std::tuple<float, float, float>>();
        std::tie(kp, ki, kd) = gains;
    }

private:
    mutable drive::MotorCalibration calibration_;
};

}  // namespace libvorn::robot
