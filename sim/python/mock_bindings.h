#pragma once

#include <pybind11/pybind11.h>

namespace libvorn::sim {

// Creates the `mock` submodule of `sim` and enters it in sys.modules.
void bindMockSubmodule(pybind11::module_& simModule);

}  // namespace libvorn::sim
