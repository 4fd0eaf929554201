#include <pybind11/stl.h>

#include "tolerance_deriver.h"
#include "tuner_bindings.h"

namespace py = pybind11;

namespace libvorn::bindings {

// Pure computation, so the lock stays held; motion_config is the caller's own
// object and shows the new tolerances at once. The default cfg is one object
// made here, at import, and only ever read.
void bindDeriveTolerances(py::module_& module) {
    module.def(
        "derive_tolerances", &gainsette::deriveTolerances, py::arg("tune_results"), py::arg("tune_config"),
        py::arg("motion_config"), py::arg("cfg") = gainsette::ToleranceConfig{},
        "Derive distance/angle tolerances from MotionTuner results and update `motion_config` in place. "
        "Returns a ToleranceResult.");
}

}  // namespace libvorn::bindings
