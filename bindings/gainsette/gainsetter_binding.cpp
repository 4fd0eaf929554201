#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include "gain_setter.h"
#include "released_call.h"
#include "robot_object_init.h"
#include "tuner_bindings.h"

namespace py = pybind11;

namespace libvorn::bindings {

using gainsette::Gainsetter;

// The confirm callback wraps the Python callable with a strong reference; each
// call takes the lock, and an exception it raises leaves tune_all as itself.
// None installs an empty callback, which turns the confirm calls off.
void bindGainsetter(py::module_& module) {
    py::class_<Gainsetter> cls(module, "Gainsetter",
                               "Orchestrator that runs every tune phase in dependency order and persists the "
                               "results to the live Drive, IMotor and motion-config objects.");
    defChassisInit(
        cls, "motion_pid_config",
        "Construct an Gainsetter bound to the given drive, odometry, and motion PID config. All three "
        "references must outlive the Gainsetter.");
    cls.def("set_confirm_callback", &Gainsetter::set_confirm_callback, py::arg("callback"),
            "Install a callable invoked before every phase in tune_all(). The argument is a stable phase key "
            "('vel_lpf', 'static_friction', 'firmware_pid', 'encoder_cal', 'characterize:<axis>', "
            "'velocity:<axis>', 'motion:<param>', 'tolerances').")
        .def("tune_all", releasedMethod(&Gainsetter::tune_all), py::arg("cfg"),
             "Run every enabled phase in dependency order. The confirm callback (if installed) fires before "
             "each phase.")
        .def("run_vel_lpf", releasedMethod(&Gainsetter::run_vel_lpf), py::arg("cfg"))
        .def("run_static_friction", releasedMethod(&Gainsetter::run_static_friction), py::arg("cfg"))
        .def("run_firmware_pid", releasedMethod(&Gainsetter::run_firmware_pid), py::arg("cfg"),
             py::arg("max_bemf_speeds") = py::none())
        .def("run_encoder_calibration", releasedMethod(&Gainsetter::run_encoder_calibration), py::arg("cfg"))
        .def("run_characterize", releasedMethod(&Gainsetter::run_characterize), py::arg("axes"),
             py::arg("cfg"))
        .def("run_velocity", releasedMethod(&Gainsetter::run_velocity), py::arg("axes"),
             py::arg("max_velocities"), py::arg("cfg"))
        .def("run_motion", releasedMethod(&Gainsetter::run_motion), py::arg("params"), py::arg("cfg"))
        .def("run_tolerances", releasedMethod(&Gainsetter::run_tolerances), py::arg("motion_results"),
             py::arg("motion_cfg"), py::arg("cfg"));
}

}  // namespace libvorn::bindings
