#include <pybind11/pybind11.h>

#include "module_entry.h"
#include "record_bindings.h"

namespace py = pybind11;

namespace libvorn::bindings {

// Each class registers after every record its fields, methods and defaults
// name; each experiment's tuner follows its own records.
void bindGainsetteModule(py::module_& module) {
    module.doc() = "Python bindings for libvorn-gainsette (DriveCharacterizer, VelocityTuner)";
    bindCharacterizeRecords(module);
    // DriveCharacterizer
    bindVelocityRecords(module);
    // VelocityTuner
    bindMotionRecords(module);
    // MotionTuner
    bindFirmwarePidRecords(module);
    // FirmwarePidTuner
    bindStaticFrictionRecords(module);
    // StaticFrictionMeasurer
    bindVelLpfRecords(module);
    // VelLpfTuner
    bindToleranceRecords(module);
    // derive_tolerances
    bindEncoderCalRecords(module);
    // EncoderCalibrator
    bindPipelineRecords(module);
    // Gainsetter
}

}  // namespace libvorn::bindings

VORN_PYTHON_MODULE_ENTRY(gainsette, libvorn::bindings::bindGainsetteModule)
