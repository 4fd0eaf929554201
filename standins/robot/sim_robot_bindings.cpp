/*
 * Registers Python classes for the simulated drive hardware, the kinematics and wheel odometry
 * built over it, the simulated robot, and a ground_truth function that reports the configured
 * simulation's true values. Constructors that store references (kinematics over motors, odometry
 * over kinematics) pair each reference argument with keep_alive. Python therefore keeps every
 * referenced object alive while the new one lives. ground_truth reads the setup from the
 * MockPlatform singleton and raises until a setup has been configured.
 */
#include "sim_robot_bindings.h"

#include <pybind11/stl.h>

#include <stdexcept>

#include "ground_truth.h"
#include "sim_robot.h"

namespace py = pybind11;

namespace libvorn::robot {

namespace {

// Fills WheelGeometry in member order: radius, track width, wheelbase, then maximum wheel
// velocity. The argument order here must stay in step with the struct.
WheelGeometry geometryOf(double wheelRadius, double trackWidth, double wheelbase, double maxWheelVelocity) {
    return WheelGeometry{wheelRadius, trackWidth, wheelbase, maxWheelVelocity};
}

// Computes the truth for the current setup at the given power percent. It copies the truth's four
// fields into a dict under the keys that the ground_truth docstring names.
py::dict groundTruthOfConfiguredSim(std::int32_t powerPercent) {
    const std::optional<sim::SimSetup> setup = sim::MockPlatform::instance().simSetup();
    // pybind11's default translation raises this std::runtime_error in Python as RuntimeError.
    if (!setup) throw std::runtime_error("no simulation configured: call sim.mock.configure first");
    const GroundTruth truth = groundTruth(*setup, powerPercent);
    py::dict result;
    result["max_velocity"] = truth.max_velocity;
    result["ticks_to_rad"] = truth.ticks_to_rad;
    result["command_latency_s"] = truth.command_latency_s;
    result["breakaway_percent"] = truth.breakaway_percent;
    return result;
}

}  // namespace

void bindSimRobot(py::module_& module) {
    // A default-constructed WheelGeometry supplies the keyword defaults below. Python's defaults
    // therefore follow the struct's member initialisers as they stand when this runs.
    const WheelGeometry defaults;

    // Naming drive::IMotor as the base lets a SimMotor pass wherever that interface is taken.
    // pybind11 needs the base already registered when this line runs.
    py::class_<SimMotor, drive::IMotor>(
        module, "SimMotor",
        "A drive motor on one MockPlatform port. Back-EMF is in units of 0.01 "
        "rad/s; `inverted` turns commands and readings around.")
        .def(py::init<std::int32_t, bool>(), py::arg("port"), py::arg("inverted") = false);

    // The kinematics and odometry hold references: their Python objects keep the motors alive.
    py::class_<SimKinematics, drive::IKinematics>(module, "SimKinematics");
    // For a constructor, keep_alive<1, N> uses 1 for the new object and N for the N-th Python
    // argument counted from 2. Here those are the left and right motors; the numeric arguments
    // need no keep_alive.
    py::class_<DifferentialKinematics, SimKinematics>(
        module, "DifferentialKinematics",
        "Two wheels, left and right; chassis commands become open-loop power.")
        .def(py::init([](SimMotor& left, SimMotor& right, double wheelRadius, double trackWidth,
                         double maxWheelVelocity) {
                 // A two-wheel drive gets 0.0 for the wheelbase. pybind11 takes ownership of the
                 // raw pointer that the factory returns.
                 return new DifferentialKinematics(
                     left, right, geometryOf(wheelRadius, trackWidth, 0.0, maxWheelVelocity));
             }),
             py::arg("left"), py::arg("right"), py::arg("wheel_radius_m") = defaults.wheel_radius_m,
             py::arg("track_width_m") = defaults.track_width_m,
             py::arg("max_wheel_velocity_rad_s") = defaults.max_wheel_velocity_rad_s, py::keep_alive<1, 2>(),
             py::keep_alive<1, 3>());
    // Arguments 2 to 5 are the four motors, and each is tied to the new kinematics' lifetime.
    py::class_<MecanumKinematics, SimKinematics>(
        module, "MecanumKinematics", "Four mecanum wheels; chassis commands become open-loop power.")
        .def(py::init([](SimMotor& frontLeft, SimMotor& frontRight, SimMotor& backLeft, SimMotor& backRight,
                         double wheelRadius, double trackWidth, double wheelbase, double maxWheelVelocity) {
                 return new MecanumKinematics(
                     frontLeft, frontRight, backLeft, backRight,
                     geometryOf(wheelRadius, trackWidth, wheelbase, maxWheelVelocity));
             }),
             py::arg("front_left"), py::arg("front_right"), py::arg("back_left"), py::arg("back_right"),
             py::arg("wheel_radius_m") = defaults.wheel_radius_m,
             py::arg("track_width_m") = defaults.track_width_m, py::arg("wheelbase_m") = defaults.wheelbase_m,
             py::arg("max_wheel_velocity_rad_s") = defaults.max_wheel_velocity_rad_s, py::keep_alive<1, 2>(),
             py::keep_alive<1, 3>(), py::keep_alive<1, 4>(), py::keep_alive<1, 5>());

    py::class_<SimGyro, drive::IImu>(module, "SimGyro", "The simulated yaw rate (rad/s) on z.")
        .def(py::init<>());

    // keep_alive<1, 2> holds the kinematics, which in turn holds its motors. The whole chain from
    // odometry down to the motors stays alive as long as the odometry does.
    py::class_<WheelOdometry, drive::IOdometry>(
        module, "WheelOdometry",
        "Dead reckoning from the kinematics' motor encoders at their calibrated tick angle; the IMU "
        "heading is the simulated robot's true turn. Both count from the last reset, unwrapped.")
        .def(py::init<SimKinematics&>(), py::arg("kinematics"), py::keep_alive<1, 2>());

    // reference_internal on each property returns a reference into the robot. It keeps the robot
    // alive while the returned Python object lives.
    py::class_<SimRobot>(module, "SimRobot",
                         "The simulated robot over the configured MockPlatform (sim.mock.configure). In real "
                         "time, switch sim.mock.enable_auto_tick on so that reads advance the world.")
        .def(py::init<>())
        .def_property_readonly("drive", &SimRobot::drive, py::return_value_policy::reference_internal)
        .def_property_readonly("odometry", &SimRobot::odometry, py::return_value_policy::reference_internal)
        .def_property_readonly("motion_pid_config", &SimRobot::motionPidConfig,
                               py::return_value_policy::reference_internal)
        // Each motor in the list keeps the robot alive, as reference_internal
        // applies to every element.
        .def_property_readonly("motors", &SimRobot::motors, py::return_value_policy::reference_internal);

    // power_percent defaults to 100 and is handed to groundTruth unchanged.
    module.def("ground_truth", &groundTruthOfConfiguredSim, py::arg("power_percent") = 100,
               "The configured simulation's truth: {'max_velocity': {axis: steady speed under open-loop "
               "power along it}, 'ticks_to_rad': the true encoder tick angle, 'command_latency_s': the time "
               "from a motor command's write to the motor's answer, 'breakaway_percent': the least whole "
               "percent of power that turns a motor against its friction (0: none does)}. Axes 'forward' and "
               "'lateral' in m/s, 'angular' in rad/s.");
}

}  // namespace libvorn::robot
