/*
 * Exposes VelLpfTuner to Python. It is built from a list of motors, and it tunes with the
 * interpreter lock released.
 */
#include <pybind11/stl.h>

#include "released_call.h"
#include "robot_object_init.h"
#include "tuner_bindings.h"
#include "vel_lpf_tune.h"

namespace py = pybind11;

namespace libvorn::bindings {

using gainsette::VelLpfTuner;

void bindVelLpfTuner(py::module_& module) {
    py::class_<VelLpfTuner> cls(module, "VelLpfTuner", "Per-motor velocity-LPF alpha tuner.");
    // None entries in the motor list become empty entries that the tuner skips.
    defMotorListInit(cls, "Construct a VelLpfTuner from a list of motor references.");
    // Both methods copy cfg under the lock and keep the motors handed out during the call alive
    // until it returns.
    cls.def("tune_motor", releasedMethod(&VelLpfTuner::tune_motor), py::arg("motor"), py::arg("cfg"),
            "Tune vel_lpf_alpha for a single motor.")
        .def("tune", releasedMethod(&VelLpfTuner::tune), py::arg("cfg"),
             "Tune vel_lpf_alpha for every motor.");
}

}  // namespace libvorn::bindings
