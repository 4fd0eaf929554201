#include "mock_bindings.h"

namespace py = pybind11;

namespace libvorn::sim {

void bindMockSubmodule(py::module_& simModule) {
    py::module_ mock = simModule.def_submodule("mock");
    py::module_::import("sys").attr("modules")["sim.mock"] = mock;
}

}  // namespace libvorn::sim
