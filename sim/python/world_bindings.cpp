/*
 * Exposes SimWorld to Python as a class whose methods forward to the C++ world. Callers configure
 * it with robot and motor records, give it a map and a pose, command motors by port and advance it
 * with tick. Sensors attached by analog port are read back through read_analog. The stl header
 * lets optional and vector values cross the boundary. The map property is a view tied to the
 * world, so a Python holder of it keeps the world alive.
 */
#include "world_bindings.h"

#include <pybind11/stl.h>

#include "sim_world.h"

namespace py = pybind11;

namespace libvorn::sim {

void bindSimWorld(py::module_& module) {
    py::class_<SimWorld>(module, "SimWorld")
        .def(py::init<>())
        .def("configure", &SimWorld::configure, py::arg("robot"), py::arg("motors"))
        .def("set_map", &SimWorld::setMap, py::arg("map"))
        // A view of the world's own map; it keeps the world alive.
        .def_property_readonly("map", &SimWorld::map, py::return_value_policy::reference_internal)
        .def("set_pose", &SimWorld::setPose, py::arg("pose"))
        .def_property_readonly("pose", &SimWorld::pose)
        .def_property_readonly("yaw_rate_rad_s", &SimWorld::yawRate)
        .def("set_motor_command", &SimWorld::setMotorCommand, py::arg("port"), py::arg("signed_percent"))
        .def("tick", &SimWorld::tick, py::arg("dt_seconds"))
        .def("attach_line_sensor", &SimWorld::attachLineSensor, py::arg("analog_port"), py::arg("forward_cm"),
             py::arg("strafe_cm"), py::arg("name") = "")
        .def("attach_distance_sensor", &SimWorld::attachDistanceSensor, py::arg("analog_port"),
             py::arg("forward_cm"), py::arg("strafe_cm"), py::arg("mount_angle_rad") = 0.0f,
             py::arg("max_range_cm") = 100.0f, py::arg("name") = "")
        .def("detach_sensor", &SimWorld::detachSensor, py::arg("analog_port"))
        .def(
            "read_analog",
            [](const SimWorld& world, std::uint8_t port) -> py::object {
                // readAnalog yields an optional value.
                const auto reading = world.readAnalog(port);
                // An empty reading becomes None and a present one a Python int, so Python can tell
                // an absent reading from a reading of zero.
                return reading ? py::object(py::int_(*reading)) : py::object(py::none());
            },
            py::arg("analog_port"))
        .def("sensor_world_position", &SimWorld::sensorWorldPosition, py::arg("mount"))
        .def("is_sensor_on_black_line", &SimWorld::isSensorOnBlackLine, py::arg("mount"))
        .def_property_readonly("wheel_omega_left", &SimWorld::wheelOmegaLeft)
        .def_property_readonly("wheel_omega_right", &SimWorld::wheelOmegaRight)
        .def_property_readonly("trace", &SimWorld::trace)
        .def("clear_trace", &SimWorld::clearTrace);
}

}  // namespace libvorn::sim
