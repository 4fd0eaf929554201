/*
 * Binds the motion layer's configuration records and the trapezoidal profile. PidConfig and
 * UnifiedMotionPidConfig are built by recordInit and filled field by field. State and Constraints
 * take keyword arguments and are nested under TrapezoidalProfile, so Python reaches them as
 * TrapezoidalProfile.State and TrapezoidalProfile.Constraints. calculate is a static method taking
 * a time, current and goal states, and constraints.
 */
#include "record_init.h"
#include "robot_bindings.h"
#include "trapezoidal_profile.h"
#include "unified_motion_pid_config.h"

namespace py = pybind11;

namespace libvorn::robot {

using bindings::recordInit;

using namespace motion;

void bindMotionConfig(py::module_& module) {
    // PidConfig has no keyword constructor: Python sets gains, integral limits, derivative
    // filtering and output bounds one by one after construction.
    py::class_<PidConfig>(module, "PidConfig")
        .def("__init__", recordInit<PidConfig>())
        .def_readwrite("kp", &PidConfig::kp)
        .def_readwrite("ki", &PidConfig::ki)
        .def_readwrite("kd", &PidConfig::kd)
        .def_readwrite("integral_limit", &PidConfig::integral_limit)
        .def_readwrite("integral_deadband", &PidConfig::integral_deadband)
        .def_readwrite("derivative_alpha", &PidConfig::derivative_alpha)
        .def_readwrite("output_min", &PidConfig::output_min)
        .def_readwrite("output_max", &PidConfig::output_max);

    // Held in a variable so the nested classes can use it as their scope, and so calculate can be
    // added only after State and Constraints are registered for its signature.
    py::class_<TrapezoidalProfile> profile(module, "TrapezoidalProfile");
    using State = TrapezoidalProfile::State;
    using Constraints = TrapezoidalProfile::Constraints;
    py::class_<State>(profile, "State")
        .def("__init__", recordInit<State>([](double position, double velocity) {
                 // State(2.0) is at position 2 with velocity 0; order must match the record's
                 // fields.
                 return State{position, velocity};
             }),
             py::arg("position") = 0.0, py::arg("velocity") = 0.0)
        .def_readwrite("position", &State::position)
        .def_readwrite("velocity", &State::velocity);
    py::class_<Constraints>(profile, "Constraints")
        .def("__init__",
             recordInit<Constraints>([](double velocity, double acceleration, double deceleration) {
                 // The lambda's short parameter names differ from the keywords, but order alone
                 // fills max_velocity, max_acceleration and max_deceleration.
                 return Constraints{velocity, acceleration, deceleration};
             }),
             py::arg("max_velocity") = 0.0, py::arg("max_acceleration") = 0.0,
             py::arg("max_deceleration") = 0.0)
        .def_readwrite("max_velocity", &Constraints::max_velocity)
        .def_readwrite("max_acceleration", &Constraints::max_acceleration)
        .def_readwrite("max_deceleration", &Constraints::max_deceleration);
    // Static, so it needs no profile instance: TrapezoidalProfile.calculate(t, current, goal,
    // constraints).
    profile.def_static("calculate", &TrapezoidalProfile::calculate, py::arg("t"), py::arg("current"),
                       py::arg("goal"), py::arg("constraints"));

    using Config = UnifiedMotionPidConfig;
    // Every field is read-write; ones holding bound class types come back by reference to this
    // config, so nested edits change it in place.
    py::class_<Config>(module, "UnifiedMotionPidConfig")
        .def("__init__", recordInit<Config>())
        .def_readwrite("distance_pid", &Config::distance_pid)
        .def_readwrite("heading_pid", &Config::heading_pid)
        .def_readwrite("velocity_ff", &Config::velocity_ff)
        .def_readwrite("speed_scale_decay", &Config::speed_scale_decay)
        .def_readwrite("speed_scale_min", &Config::speed_scale_min)
        .def_readwrite("speed_scale_recovery", &Config::speed_scale_recovery)
        .def_readwrite("heading_scale_decay", &Config::heading_scale_decay)
        .def_readwrite("heading_scale_min", &Config::heading_scale_min)
        .def_readwrite("heading_scale_recovery", &Config::heading_scale_recovery)
        .def_readwrite("recovery_cycles", &Config::recovery_cycles)
        .def_readwrite("recovery_below", &Config::recovery_below)
        .def_readwrite("distance_tolerance", &Config::distance_tolerance)
        .def_readwrite("angle_tolerance", &Config::angle_tolerance)
        .def_readwrite("saturation_heading_error", &Config::saturation_heading_error)
        .def_readwrite("recovery_heading_error", &Config::recovery_heading_error)
        .def_readwrite("distance_limits", &Config::distance_limits)
        .def_readwrite("lateral_limits", &Config::lateral_limits)
        .def_readwrite("angular_limits", &Config::angular_limits);
}

}  // namespace libvorn::robot
