/*
 * Exposes FirmwarePidTuner, built from a list of motors, with tuning for one motor or for all of
 * them.
 */
#include <pybind11/stl.h>

#include "firmware_pid_tune.h"
#include "released_call.h"
#include "robot_object_init.h"
#include "tuner_bindings.h"

namespace py = pybind11;

namespace libvorn::bindings {

using gainsette::FirmwarePidTuner;

void bindFirmwarePidTuner(py::module_& module) {
    py::class_<FirmwarePidTuner> cls(module, "FirmwarePidTuner", "Per-motor firmware velocity-PID tuner.");
    defMotorListInit(cls, "Construct a FirmwarePidTuner from a list of motor references.");
    // The dict argument of tune converts through the strict dict caster, which holds each key and
    // value while converting them. If the key type is an integer, a float key such as 1.0 is
    // refused.
    cls.def("tune_motor", releasedMethod(&FirmwarePidTuner::tune_motor), py::arg("motor"),
            py::arg("max_bemf_speed"), py::arg("cfg"), "Tune a single motor's firmware velocity PID.")
        .def("tune", releasedMethod(&FirmwarePidTuner::tune), py::arg("max_bemf_speeds"), py::arg("cfg"),
             "Tune every motor; max_bemf_speeds is a dict[int, int] keyed by port.");
}

}  // namespace libvorn::bindings
