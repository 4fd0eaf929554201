/*
 * Binds Drive for Python: it is built on a kinematics object and an IMU, taken by reference, plus
 * an optional VelocityControlConfig. keep_alive<1, 2> and keep_alive<1, 3> tie the kinematics and
 * the imu to the drive's lifetime. The kinematics and imu properties hand back views of those same
 * objects. The config and the desired velocity come back as copies, so editing them in Python does
 * not reach the drive; set_velocity_control_config and set_velocity do.
 */
#include "drive.h"
#include "robot_bindings.h"

namespace py = pybind11;

namespace libvorn::robot {

using namespace drive;

void bindDrive(py::module_& module) {
    py::class_<Drive>(module, "Drive")
        // The drive holds references: the Python objects live as long as it does.
        .def(py::init<IKinematics&, IImu&, const VelocityControlConfig&>(), py::arg("kinematics"),
             py::arg("imu"), py::arg("config") = VelocityControlConfig{}, py::keep_alive<1, 2>(),
             py::keep_alive<1, 3>())
        .def("update", &Drive::update, py::arg("dt"))
        .def("measured_velocity", &Drive::measuredVelocity)
        .def("hard_stop", &Drive::hardStop)
        .def("reset_velocity_controllers", &Drive::resetVelocityControllers)
        .def("set_velocity", &Drive::setVelocity, py::arg("velocity"))
        .def("set_velocity_control_config", &Drive::setVelocityControlConfig, py::arg("config"))
        .def_property_readonly("velocity_control_config", &Drive::velocityControlConfig,
                               py::return_value_policy::copy)
        .def_property_readonly("desired_velocity", &Drive::desiredVelocity, py::return_value_policy::copy)
        .def_property_readonly("last_yaw_rate", &Drive::lastYawRate)
        .def_property_readonly("kinematics", &Drive::kinematics, py::return_value_policy::reference_internal)
        .def_property_readonly("imu", &Drive::imu, py::return_value_policy::reference_internal);
}

}  // namespace libvorn::robot
