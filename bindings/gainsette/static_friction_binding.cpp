/*
 * Exposes StaticFrictionMeasurer to Python. It is built from a list of motors, and both of its
 * measuring methods run with the interpreter lock released.
 */
#include <pybind11/stl.h>

#include "released_call.h"
#include "robot_object_init.h"
#include "static_friction.h"
#include "tuner_bindings.h"

namespace py = pybind11;

namespace libvorn::bindings {

using gainsette::StaticFrictionMeasurer;

void bindStaticFrictionMeasurer(py::module_& module) {
    py::class_<StaticFrictionMeasurer> cls(module, "StaticFrictionMeasurer",
                                           "Per-motor static-friction measurement.");
    // The measurer holds bare references, so the instance keeps the list and each motor converted
    // from it alive.
    defMotorListInit(cls, "Construct a StaticFrictionMeasurer from a list of motor references.");
    // The cfg is copied before the lock drops, so edits made from Python during a run do not reach
    // it.
    cls.def("measure_motor", releasedMethod(&StaticFrictionMeasurer::measure_motor), py::arg("motor"),
            py::arg("cfg"), "Measure kS for a single motor.")
        .def("measure", releasedMethod(&StaticFrictionMeasurer::measure), py::arg("cfg"),
             "Measure kS for every motor. Returns dict[port -> StaticFrictionResult].");
}

}  // namespace libvorn::bindings
