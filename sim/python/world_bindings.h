#pragma once

#include <pybind11/pybind11.h>

namespace libvorn::sim {

// The SimWorld class; WorldMap must already be registered.
void bindSimWorld(pybind11::module_& module);

}  // namespace libvorn::sim
