/*
 * Registers IMotor, IKinematics, IImu and IOdometry with their trampoline classes. Python
 * subclasses can then implement them, and C++ callers such as Drive reach the Python overrides.
 * Each class has a default constructor for subclasses to call. Methods that return through output
 * parameters or raw pointers get lambdas that turn the results into Python values. The typing
 * header gives motors a List[IMotor] return annotation.
 */
#include <pybind11/typing.h>

#include "interface_trampolines.h"
#include "motor_retention.h"
#include "robot_bindings.h"

namespace py = pybind11;

namespace libvorn::robot {

using namespace drive;

void bindInterfaces(py::module_& module) {
    // get_calibration copies its result because PyMotor's returned reference only lasts until its
    // next call.
    py::class_<IMotor, PyMotor>(module, "IMotor")
        .def(py::init<>())
        .def("set_speed", &IMotor::setSpeed, py::arg("percent"))
        .def("set_velocity", &IMotor::setVelocity, py::arg("speed"))
        .def("get_bemf", &IMotor::getBemf)
        .def("stop", &IMotor::stop)
        .def("reset", &IMotor::reset)
        .def("get_calibration", &IMotor::getCalibration, py::return_value_policy::copy)
        .def("set_calibration", &IMotor::setCalibration, py::arg("calibration"))
        .def("get_port", &IMotor::getPort)
        .def("set_firmware_pid", &IMotor::setFirmwarePid, py::arg("kp"), py::arg("ki"), py::arg("kd"))
        .def("get_firmware_pid", [](const IMotor& motor) {
            // getFirmwarePid writes through references, so the gains start at zero and come back
            // as a (kp, ki, kd) tuple.
            float kp = 0.0F;
            float ki = 0.0F;
            float kd = 0.0F;
            motor.getFirmwarePid(kp, ki, kd);
            return py::make_tuple(kp, ki, kd);
        });

    py::class_<IKinematics, PyKinematics>(module, "IKinematics")
        .def(py::init<>())
        .def("apply_command", &IKinematics::applyCommand, py::arg("command"), py::arg("dt"))
        .def("estimate_velocity", &IKinematics::estimateVelocity)
        .def("stop", &IKinematics::stop)
        .def("supports_lateral", &IKinematics::supportsLateral)
        // Converted while the call's own motors are still held: a later call
        // may replace what the kinematics keeps before they are Python objects.
        .def("motors",
             [](IKinematics& kinematics) {
                 // Open for the whole conversion, so motors handed back by a Python kinematics
                 // stay held until they are Python objects.
                 const MotorRetentionScope converting;
                 // A non-owning handle to the kinematics, used as the parent so each converted
                 // motor keeps the kinematics alive.
                 const py::object self = py::cast(&kinematics, py::return_value_policy::reference);
                 return py::typing::List<IMotor>(
                     py::cast(kinematics.motors(), py::return_value_policy::reference_internal, self));
             })
        .def("apply_raw_power", &IKinematics::applyRawPower, py::arg("direction"), py::arg("power_percent"));

    // yaw_axis and yaw_scale are plain fields on the base, set directly rather than overridden.
    py::class_<IImu, PyImu>(module, "IImu")
        .def(py::init<>())
        .def("read_gyro", &IImu::readGyro)
        .def_readwrite("yaw_axis", &IImu::yaw_axis)
        .def_readwrite("yaw_scale", &IImu::yaw_scale);

    py::class_<IOdometry, PyOdometry>(module, "IOdometry")
        .def(py::init<>())
        .def("update", &IOdometry::update, py::arg("dt"))
        .def("get_pose", &IOdometry::getPose)
        .def("get_displacement", &IOdometry::getDisplacement)
        .def("get_heading", &IOdometry::getHeading)
        .def("get_imu_heading", &IOdometry::getImuHeading)
        .def("reset", &IOdometry::reset);
}

}  // namespace libvorn::robot
