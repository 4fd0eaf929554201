#pragma once

#include <pybind11/pybind11.h>

namespace libvorn::bindings {

// The tuners, the tolerance function and the orchestrator, each registered
// after the records its methods and defaults name.
void bindDriveCharacterizer(pybind11::module_& module);
void bindVelocityTuner(pybind11::module_& module);
void bindMotionTuner(pybind11::module_& module);
void bindFirmwarePidTuner(pybind11::module_& module);
void bindStaticFrictionMeasurer(pybind11::module_& module);
void bindVelLpfTuner(pybind11::module_& module);
void bindDeriveTolerances(pybind11::module_& module);
void bindEncoderCalibrator(pybind11::module_& module);
void bindGainsetter(pybind11::module_& module);

}  // namespace libvorn::bindings
