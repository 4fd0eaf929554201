#pragma once

#include <pybind11/pybind11.h>

namespace libvorn::robot {

// One registration step per group of robot library types, in the order the
// module entry calls them (a type is registered before any that refers to it).
void bindGains(pybind11::module_& module);

}  // namespace libvorn::robot
