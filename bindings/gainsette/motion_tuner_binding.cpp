/*
 * Exposes MotionTuner: a constructor from drive, odometry and a motion PID config, and methods
 * that tune one parameter or several in sequence.
 */
#include <pybind11/stl.h>

#include "motion_tune.h"
#include "released_call.h"
#include "robot_object_init.h"
#include "tuner_bindings.h"

namespace py = pybind11;

namespace libvorn::bindings {

using gainsette::MotionTuner;

void bindMotionTuner(py::module_& module) {
    py::class_<MotionTuner> cls(module, "MotionTuner", "Hooke-Jeeves coordinate-descent motion PID tuner.");
    // The extra name adds pid_config as a third constructor argument. Per the docstring it is
    // tuned in place, so the object passed from Python is the one whose gains change.
    defChassisInit(
        cls, "pid_config",
        "Construct a MotionTuner.\n\nParameters\n----------\ndrive : Drive\n    Chassis drive "
        "controller.\nodometry : IOdometry\n    Odometry source.\npid_config : UnifiedMotionPidConfig\n "
        "   Motion PID config to tune in place.\n");
    // tune takes a list of parameter names and, per its docstring, returns a dict from name to
    // MotionTuneResult, which stl.h builds as a new dict on every call.
    cls.def("tune_param", releasedMethod(&MotionTuner::tune_param), py::arg("param_name"), py::arg("cfg"),
            "Tune a single motion PID parameter.\n\nValid param names: \"distance\", \"lateral\", "
            "\"heading\".\nUpdates pid_config in place with the best-found gains.\n\nReleases the GIL for "
            "the full tuning loop.\n\nReturns\n-------\nMotionTuneResult\n    Initial/final gains and "
            "scores.")
        .def("tune", releasedMethod(&MotionTuner::tune), py::arg("params"), py::arg("cfg"),
             "Tune multiple motion PID parameters in sequence.\n\nValid param names: \"distance\", "
             "\"lateral\", \"heading\".\nUpdates pid_config in place with best-found gains for "
             "each.\n\nReleases the GIL for the full tuning loop.\n\nReturns\n-------\ndict[str, "
             "MotionTuneResult]\n    Map from param name to result.");
}

}  // namespace libvorn::bindings
