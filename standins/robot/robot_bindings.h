#pragma once

#include <pybind11/pybind11.h>

namespace libvorn::robot {

// One registration step per group of robot library types, called in this
// order so that every type is registered before a signature refers to it.
void bindGains(pybind11::module_& module);
void bindDriveRecords(pybind11::module_& module);
void bindInterfaces(pybind11::module_& module);
void bindDrive(pybind11::module_& module);
void bindMotionConfig(pybind11::module_& module);

}  // namespace libvorn::robot
