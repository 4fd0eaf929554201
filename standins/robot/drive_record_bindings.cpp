/*
 * Registers the drive library's plain records as Python classes with read-write fields. Records
 * given a lambda get keyword constructors with zero, false or empty defaults, mapped onto fields
 * in declaration order. AxisVelocityConfig, VelocityControlConfig and MotorCalibration use
 * recordInit with no arguments and are filled field by field afterwards. The stl header converts
 * wheel_commands between a Python list and std::vector. These types are registered before
 * bindInterfaces and bindDrive name them in signatures.
 */
#include <pybind11/stl.h>

#include "chassis_velocity.h"
#include "imu.h"
#include "kinematics.h"
#include "motor.h"
#include "odometry.h"
#include "record_init.h"
#include "robot_bindings.h"
#include "velocity_control_config.h"

namespace py = pybind11;

namespace libvorn::robot {

using bindings::recordInit;

using namespace drive;

void bindDriveRecords(py::module_& module) {
    py::class_<ChassisVelocity>(module, "ChassisVelocity")
        .def("__init__", recordInit<ChassisVelocity>([](double vx, double vy, double wz) {
                 // Aggregate initialisation: the lambda's parameter order must match
                 // ChassisVelocity's field order, or values land in the wrong fields.
                 return ChassisVelocity{vx, vy, wz};
             }),
             py::arg("vx") = 0.0, py::arg("vy") = 0.0, py::arg("wz") = 0.0)
        .def_readwrite("vx", &ChassisVelocity::vx)
        .def_readwrite("vy", &ChassisVelocity::vy)
        .def_readwrite("wz", &ChassisVelocity::wz);

    // def_readwrite hands out the nested pid and ff records by reference tied to this object, so
    // assigning config.pid.kp in Python changes this config in place.
    py::class_<AxisVelocityConfig>(module, "AxisVelocityConfig")
        .def("__init__", recordInit<AxisVelocityConfig>())
        .def_readwrite("pid", &AxisVelocityConfig::pid)
        .def_readwrite("ff", &AxisVelocityConfig::ff);

    // One AxisVelocityConfig per chassis axis, named like the ChassisVelocity components.
    py::class_<VelocityControlConfig>(module, "VelocityControlConfig")
        .def("__init__", recordInit<VelocityControlConfig>())
        .def_readwrite("vx", &VelocityControlConfig::vx)
        .def_readwrite("vy", &VelocityControlConfig::vy)
        .def_readwrite("wz", &VelocityControlConfig::wz);

    py::class_<DriveCommandResult>(module, "DriveCommandResult")
        .def("__init__",
             recordInit<DriveCommandResult>([](std::vector<double> wheelCommands, bool saturated) {
                 // The converted vector is moved into the record rather than copied again.
                 return DriveCommandResult{std::move(wheelCommands), saturated};
             }),
             py::arg("wheel_commands") = std::vector<double>{}, py::arg("saturated") = false)
        .def_readwrite("wheel_commands", &DriveCommandResult::wheel_commands)
        .def_readwrite("saturated", &DriveCommandResult::saturated);

    py::class_<GyroReading>(module, "GyroReading")
        .def("__init__", recordInit<GyroReading>([](float x, float y, float z) {
                 // Python floats are narrowed to single precision here.
                 return GyroReading{x, y, z};
             }),
             py::arg("x") = 0.0F, py::arg("y") = 0.0F, py::arg("z") = 0.0F)
        .def_readwrite("x", &GyroReading::x)
        .def_readwrite("y", &GyroReading::y)
        .def_readwrite("z", &GyroReading::z);

    py::class_<OdometryPose>(module, "OdometryPose")
        .def("__init__", recordInit<OdometryPose>([](float x, float y, float travel, float heading) {
                 // Four floats in field order: x, y, travel, heading; OdometryPose(1, 2) leaves
                 // travel and heading at 0.
                 return OdometryPose{x, y, travel, heading};
             }),
             py::arg("x") = 0.0F, py::arg("y") = 0.0F, py::arg("travel") = 0.0F, py::arg("heading") = 0.0F)
        .def_readwrite("x", &OdometryPose::x)
        .def_readwrite("y", &OdometryPose::y)
        .def_readwrite("travel", &OdometryPose::travel)
        .def_readwrite("heading", &OdometryPose::heading);

    py::class_<OdometryDisplacement>(module, "OdometryDisplacement")
        .def("__init__", recordInit<OdometryDisplacement>([](double forward, double lateral) {
                 // Unlike OdometryPose, these components stay double precision.
                 return OdometryDisplacement{forward, lateral};
             }),
             py::arg("forward") = 0.0, py::arg("lateral") = 0.0)
        .def_readwrite("forward", &OdometryDisplacement::forward)
        .def_readwrite("lateral", &OdometryDisplacement::lateral);

    // Only a no-argument constructor; calibrations are set field by field after construction.
    py::class_<MotorCalibration>(module, "MotorCalibration")
        .def("__init__", recordInit<MotorCalibration>())
        .def_readwrite("ticks_to_rad", &MotorCalibration::ticks_to_rad)
        .def_readwrite("vel_lpf_alpha", &MotorCalibration::vel_lpf_alpha)
        .def_readwrite("gear_ratio", &MotorCalibration::gear_ratio)
        .def_readwrite("inverted", &MotorCalibration::inverted);
}

}  // namespace libvorn::robot
