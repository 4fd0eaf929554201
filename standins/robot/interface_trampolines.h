#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "imu.h"
#include "interpreter_lock.h"
#include "kinematics.h"
#include "motor.h"
#include "motor_items.h"
#include "motor_retention.h"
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

// Converts an override's result. A result of the wrong type (None included)
// raises TypeError naming the override; left to pybind11, None would surface
// as a mismatch of the outer call's own arguments.
template <typename Result>
Result convertResult(const pybind11::object& result, const char* name,
                     const std::string& expected = pybind11::type_id<Result>()) {
    pybind11::detail::make_caster<Result> caster;
    if (result.is_none() || !caster.load(result, true)) {
        throw pybind11::type_error(std::string(name) + "() returned " +
                                   pybind11::type::handle_of(result).attr("__name__").cast<std::string>() +
                                   ", expected " + expected);
    }
    return pybind11::detail::cast_op<Result>(std::move(caster));
}

template <typename Result, typename Base, typename... Args>
Result callOverride(const Base* self, const char* name, Args&&... args) {
    const bindings::InterpreterLock lock;
    const pybind11::function method = requiredOverride(self, name);
    const pybind11::object result =
        bindings::callPython(method, pybind11::make_tuple(std::forward<Args>(args)...));
    if constexpr (!std::is_void_v<Result>) return convertResult<Result>(result, name);
}

class PyKinematics : public drive::IKinematics {
public:
    drive::DriveCommandResult applyCommand(const drive::ChassisVelocity& command, double dt) override {
        return callOverride<drive::DriveCommandResult>(this, "apply_command", command, dt);
    }
    drive::ChassisVelocity estimateVelocity() override {
        return callOverride<drive::ChassisVelocity>(this, "estimate_velocity");
    }
    void stop() override { callOverride<void>(this, "stop"); }
    bool supportsLateral() const override { return callOverride<bool>(this, "supports_lateral"); }
    // The motors of the latest call stay alive with the kinematics, even when
    // Python built them for that call; a later call's motors replace them, so
    // a kinematics that builds fresh motors each time does not pile them up.
    // The calling thread's retention scope keeps each call's motors too, as
    // the operation that asked for them may still use them after a later call.
    // The result is read once: a sequence may make new objects on each read,
    // and what stays alive must be what was converted.
    std::vector<drive::IMotor*> motors() override {
        const bindings::InterpreterLock lock;
        const pybind11::object result =
            bindings::callPython(requiredOverride(this, "motors"), pybind11::tuple());
        auto motors = convertResult<bindings::MotorItems>(result, "motors", "a sequence of IMotor");
        // Kept before the previous motors go: their release runs Python code,
        // which may ask for the motors again and replace these.
        drive::MotorRetentionScope::retain(bindings::heldFromNative(motors.items));
        lastMotors_ = motors.items;
        return std::move(motors.motors);
    }
    void applyRawPower(const drive::ChassisVelocity& direction, std::int32_t powerPercent) override {
        callOverride<void>(this, "apply_raw_power", direction, powerPercent);
    }

private:
    pybind11::tuple lastMotors_;
};

class PyImu : public drive::IImu {
public:
    drive::GyroReading readGyro() override { return callOverride<drive::GyroReading>(this, "read_gyro"); }
};

class PyOdometry : public drive::IOdometry {
public:
    void update(double dt) override { callOverride<void>(this, "update", dt); }
    drive::OdometryPose getPose() override { return callOverride<drive::OdometryPose>(this, "get_pose"); }
    drive::OdometryDisplacement getDisplacement() override {
        return callOverride<drive::OdometryDisplacement>(this, "get_displacement");
    }
    double getHeading() override { return callOverride<double>(this, "get_heading"); }
    double getImuHeading() override { return callOverride<double>(this, "get_imu_heading"); }
    void reset() override { callOverride<void>(this, "reset"); }
};

class PyMotor : public drive::IMotor {
public:
    void setSpeed(std::int32_t percent) override { callOverride<void>(this, "set_speed", percent); }
    void setVelocity(std::int32_t speed) override { callOverride<void>(this, "set_velocity", speed); }
    std::int32_t getBemf() override { return callOverride<std::int32_t>(this, "get_bemf"); }
    void stop() override { callOverride<void>(this, "stop"); }
    void reset() override { callOverride<void>(this, "reset"); }
    // The reference handed out stays valid until the next call.
    const drive::MotorCalibration& getCalibration() const override {
        calibration_ = callOverride<drive::MotorCalibration>(this, "get_calibration");
        return calibration_;
    }
    void setCalibration(const drive::MotorCalibration& calibration) override {
        callOverride<void>(this, "set_calibration", calibration);
    }
    std::int32_t getPort() const override { return callOverride<std::int32_t>(this, "get_port"); }
    void setFirmwarePid(float kp, float ki, float kd) override {
        callOverride<void>(this, "set_firmware_pid", kp, ki, kd);
    }
    // Python returns the three gains as a tuple (kp, ki, kd).
    void getFirmwarePid(float& kp, float& ki, float& kd) const override {
        std::tie(kp, ki, kd) = callOverride<std::tuple<float, float, float>>(this, "get_firmware_pid");
    }

private:
    mutable drive::MotorCalibration calibration_;
};

}  // namespace libvorn::robot
