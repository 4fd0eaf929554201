#pragma once

#include <pybind11/pybind11.h>

namespace libvorn::bindings {

// The records of each experiment, registered in the module's fixed order.
void bindCharacterizeRecords(pybind11::module_& module);
void bindVelocityRecords(pybind11::module_& module);
void bindMotionRecords(pybind11::module_& module);
void bindFirmwarePidRecords(pybind11::module_& module);
void bindStaticFrictionRecords(pybind11::module_& module);
void bindVelLpfRecords(pybind11::module_& module);
void bindToleranceRecords(pybind11::module_& module);
void bindEncoderCalRecords(pybind11::module_& module);
void bindPipelineRecords(pybind11::module_& module);

}  // namespace libvorn::bindings
