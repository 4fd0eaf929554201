// Entry of the `sim` module: records, the field-map types of tavrik.map,
// SimWorld and the mock submodule, registered in that order.
#include <pybind11/pybind11.h>

#include "mock_bindings.h"
#include "module_entry.h"
#include "record_bindings.h"
#include "world_bindings.h"

namespace py = pybind11;

namespace {

void reexportMapPackage(py::module_& sim) {
    const py::module_ mapPackage = py::module_::import("tavrik.map");
    for (const char* name : {"WorldMap", "MapSegment", "PlandraParseError"}) {
        sim.attr(name) = mapPackage.attr(name);
    }
}

void body(py::module_& sim) {
    sim.doc() =
        "libvorn simulation bindings \u2014 pure 2D kinematic sim with walls, line sensors, and distance "
        "sensors. See scenes/README.md for the map file format.";
    libvorn::sim::bindRecords(sim);
    reexportMapPackage(sim);
    libvorn::sim::bindSimWorld(sim);
    libvorn::sim::bindMockSubmodule(sim);
}

}  // namespace

VORN_PYTHON_MODULE_ENTRY(sim, body)
