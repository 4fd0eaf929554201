#include <pybind11/pybind11.h>

#include "module_entry.h"
#include "record_bindings.h"
#include "tuner_bindings.h"

namespace py = pybind11;

namespace libvorn::bindings {

// Each class registers after every record its fields, methods and defaults
// name; each experiment's tuner follows its own records.
void bindGainsetteModule(py::module_& module) {
    module.doc() = "Python bindings for libvorn-gainsette (DriveCharacterizer, VelocityTuner)";
    bindCharacterizeRecords(module);
    bindDriveCharacterizer(module);
    bindVelocityRecords(module);
    bindVelocityTuner(module);
    bindMotionRecords(module);
    bindMotionTuner(module);
    bindFirmwarePidRecords(module);
    bindFirmwarePidTuner(module);
    bindStaticFrictionRecords(module);
    bindStaticFrictionMeasurer(module);
    bindVelLpfRecords(module);
    bindVelLpfTuner(module);
    bindToleranceRecords(module);
    bindDeriveTolerances(module);
    bindEncoderCalRecords(module);
    bindEncoderCalibrator(module);
    bindPipelineRecords(module);
    bindGainsetter(module);
}

}  // namespace libvorn::bindings

VORN_PYTHON_MODULE_ENTRY(gainsette, libvorn::bindings::bindGainsetteModule)
