/*
 * Registers the firmware PID tuning config and result with Python. Only the config fields listed
 * here can be read or set from scripts.
 */
#include "record_bindings.h"
#include "record_class.h"
#include "tuning_records.h"

namespace libvorn::bindings {

using gainsette::FirmwarePidConfig;
using gainsette::FirmwarePidResult;

// Runs after bindMotionRecords and before bindFirmwarePidTuner, so the tuner's signatures can name
// these records. Config fields are read-write; result fields are read-only, and the result's repr
// comes from resultRepr. Assignments go through the strict casters that are force-included into
// every module source. If csv_dir is a std::string it takes only str, so a bytes path raises
// TypeError. An integer field refuses 3.0, and also any value outside its native range.
void bindFirmwarePidRecords(pybind11::module_& module) {
    // raw_pwm_percent, coast_duration_s, plant_trials, validation_trials and
    // min_ise_improvement_frac stay native-only on purpose.
    recordClass<FirmwarePidConfig>(module, "FirmwarePidConfig", "Configuration for the FirmwarePidTuner.")
        .def_readwrite("step_fraction", &FirmwarePidConfig::step_fraction,
                       "Fraction of max BEMF speed used as step command (0-1).")
        .def_readwrite("step_duration_s", &FirmwarePidConfig::step_duration_s,
                       "Duration of each step-response recording (s).")
        .def_readwrite("sample_hz", &FirmwarePidConfig::sample_hz, "Step-response sampling rate (Hz).")
        .def_readwrite("chr_kp_scale", &FirmwarePidConfig::chr_kp_scale, "CHR kp scaling factor.")
        .def_readwrite("chr_ki_scale", &FirmwarePidConfig::chr_ki_scale, "CHR ki scaling factor.")
        .def_readwrite("chr_kd_scale", &FirmwarePidConfig::chr_kd_scale, "CHR kd scaling factor.")
        .def_readwrite("min_response_frac", &FirmwarePidConfig::min_response_frac,
                       "Tail/|command| threshold for accepting the recording.")
        .def_readwrite("csv_dir", &FirmwarePidConfig::csv_dir,
                       "Directory for per-sample CSV dump (empty = disabled).");

    // kp, ki and kd are single precision; reads widen them exactly.
    recordClass<FirmwarePidResult>(module, "FirmwarePidResult",
                                   "Result of tuning a single motor's firmware PID.")
        .def_readonly("motor_port", &FirmwarePidResult::motor_port)
        .def_readonly("plant", &FirmwarePidResult::plant)
        .def_readonly("kp", &FirmwarePidResult::kp)
        .def_readonly("ki", &FirmwarePidResult::ki)
        .def_readonly("kd", &FirmwarePidResult::kd)
        .def_readonly("baseline_ise", &FirmwarePidResult::baseline_ise)
        .def_readonly("tuned_ise", &FirmwarePidResult::tuned_ise)
        .def_readonly("accepted", &FirmwarePidResult::accepted)
        .def("__repr__", &resultRepr<FirmwarePidResult>);
}

}  // namespace libvorn::bindings
