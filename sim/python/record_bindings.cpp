/*
 * Exposes the simulator's plain record types to Python: poses, vectors, sensor mounts, the robot
 * configuration, and the motor map with its drivetrain enum. Fields map one to one onto
 * attributes, except for RobotConfig's two sensor-mount lists, which convert whole vectors through
 * the pybind11 STL casters, and Pose2D's derived degree property. bindRecords registers them on
 * the given module in a fixed order.
 */
#include "record_bindings.h"

#include <pybind11/stl.h>

#include <utility>
#include <vector>

#include "record_init.h"
#include "sim_records.h"

namespace py = pybind11;

namespace libvorn::sim {

using bindings::recordInit;

namespace {

void bindPose(py::module_& m) {
    // pybind11 tries __init__ overloads in registration order, so the form built by
    // recordInit<Pose2D>() alone is tried before the (x, y, theta) one; theta_deg has no setter,
    // so assigning it raises AttributeError, and a heading in degrees goes through from_degrees.
    py::class_<Pose2D>(m, "Pose2D")
        .def("__init__", recordInit<Pose2D>())
        .def("__init__", recordInit<Pose2D>([](float x, float y, float theta) {
                 // Pose2D(10, 5) leaves theta at 0.
                 return Pose2D{x, y, theta};
             }),
             py::arg("x"), py::arg("y"), py::arg("theta") = 0.0f,
             "Construct a pose. x,y in centimeters, theta in radians.")
        .def_static("from_degrees", &poseFromDegrees, py::arg("x"), py::arg("y"), py::arg("theta_deg"),
                    "Convenience constructor taking theta in degrees.")
        .def_readwrite("x", &Pose2D::x)
        .def_readwrite("y", &Pose2D::y)
        .def_readwrite("theta", &Pose2D::theta)
        .def_property_readonly("theta_deg", &thetaDegrees)
        .def("__repr__", &poseText);
}

// Same two-overload layout as Pose2D, with both coordinates required in the explicit form.
void bindVec2(py::module_& m) {
    py::class_<Vec2>(m, "Vec2")
        .def("__init__", recordInit<Vec2>())
        .def("__init__", recordInit<Vec2>([](float x, float y) {
                 return Vec2{x, y};
             }),
             py::arg("x"), py::arg("y"))
        .def_readwrite("x", &Vec2::x)
        .def_readwrite("y", &Vec2::y);
}

// Has no explicit-argument constructor, so a mount is built through recordInit<SensorMount>() and
// its fields are then set one by one.
void bindSensorMount(py::module_& m) {
    py::class_<SensorMount>(m, "SensorMount")
        .def("__init__", recordInit<SensorMount>())
        .def_readwrite("name", &SensorMount::name)
        .def_readwrite("forward_cm", &SensorMount::forward_cm)
        .def_readwrite("strafe_cm", &SensorMount::strafe_cm)
        .def_readwrite("analog_port", &SensorMount::analog_port)
        .def_readwrite("clearance_cm", &SensorMount::clearance_cm);
}

// A mount list reads as a list of copies and is replaced whole on assignment.
template <std::vector<SensorMount> RobotConfig::*list>
void defMountList(py::class_<RobotConfig>& cls, const char* name) {
    // The getter returns the vector by value, so robot.line_sensors.append(m) changes only a
    // temporary list; assign robot.line_sensors = robot.line_sensors + [m] instead. The setter
    // receives its own converted vector and moves it in.
    cls.def_property(
        name, [](const RobotConfig& robot) { return robot.*list; },
        [](RobotConfig& robot, std::vector<SensorMount> mounts) { robot.*list = std::move(mounts); });
}

void bindRobotConfig(py::module_& m) {
    // Kept in a named variable because defMountList adds properties to it after the chained field
    // bindings.
    py::class_<RobotConfig> cls(m, "RobotConfig");
    cls.def("__init__", recordInit<RobotConfig>())
        .def_readwrite("width_cm", &RobotConfig::width_cm)
        .def_readwrite("length_cm", &RobotConfig::length_cm)
        .def_readwrite("rotation_center_forward_cm", &RobotConfig::rotation_center_forward_cm)
        .def_readwrite("rotation_center_strafe_cm", &RobotConfig::rotation_center_strafe_cm)
        .def_readwrite("drive_type", &RobotConfig::drive_type)
        .def_readwrite("wheel_radius_m", &RobotConfig::wheel_radius_m)
        .def_readwrite("track_width_m", &RobotConfig::track_width_m)
        .def_readwrite("wheelbase_m", &RobotConfig::wheelbase_m);
    defMountList<&RobotConfig::line_sensors>(cls, "line_sensors");
    defMountList<&RobotConfig::distance_sensors>(cls, "distance_sensors");
}

void bindMotorMap(py::module_& m) {
    // Python sees only these two values; wheelSlots treats every kind but MECANUM as the two-wheel
    // layout.
    py::enum_<DrivetrainKind>(m, "DrivetrainKind")
        .value("DIFFERENTIAL", DrivetrainKind::DIFFERENTIAL)
        .value("MECANUM", DrivetrainKind::MECANUM);
    // Both the differential and the mecanum port fields are exposed on every map, and kind decides
    // which set wheelSlots reads.
    py::class_<SimMotorMap>(m, "SimMotorMap")
        .def("__init__", recordInit<SimMotorMap>())
        .def_readwrite("kind", &SimMotorMap::kind)
        .def_readwrite("left_port", &SimMotorMap::left_port)
        .def_readwrite("right_port", &SimMotorMap::right_port)
        .def_readwrite("left_inverted", &SimMotorMap::left_inverted)
        .def_readwrite("right_inverted", &SimMotorMap::right_inverted)
        .def_readwrite("fl_port", &SimMotorMap::fl_port)
        .def_readwrite("fr_port", &SimMotorMap::fr_port)
        .def_readwrite("bl_port", &SimMotorMap::bl_port)
        .def_readwrite("br_port", &SimMotorMap::br_port)
        .def_readwrite("fl_inverted", &SimMotorMap::fl_inverted)
        .def_readwrite("fr_inverted", &SimMotorMap::fr_inverted)
        .def_readwrite("bl_inverted", &SimMotorMap::bl_inverted)
        .def_readwrite("br_inverted", &SimMotorMap::br_inverted)
        .def_readwrite("max_wheel_velocity_rad_s", &SimMotorMap::max_wheel_velocity_rad_s)
        .def_readwrite("motor_time_constant_sec", &SimMotorMap::motor_time_constant_sec)
        .def_readwrite("ticks_to_rad", &SimMotorMap::ticks_to_rad)
        .def_readwrite("viscous_drag_coeff", &SimMotorMap::viscous_drag_coeff)
        .def_readwrite("coulomb_friction_rad_s2", &SimMotorMap::coulomb_friction_rad_s2)
        .def_readwrite("bemf_noise_stddev", &SimMotorMap::bemf_noise_stddev);
}

}  // namespace

// Each record is bound before any record whose fields hold it: Vec2 and SensorMount before
// RobotConfig, and DrivetrainKind before SimMotorMap.
void bindRecords(py::module_& module) {
    bindPose(module);
    bindVec2(module);
    bindSensorMount(module);
    bindRobotConfig(module);
    bindMotorMap(module);
}

}  // namespace libvorn::sim
