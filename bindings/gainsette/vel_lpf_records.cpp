/*
 * Registers VelLpfConfig, which is writable, and VelLpfResult, which is read-only with a one-line
 * repr. Both are Python records whose no-argument constructor yields the native defaults.
 */
#include "record_bindings.h"
#include "record_class.h"
#include "tuning_records.h"

namespace libvorn::bindings {

using gainsette::VelLpfConfig;
using gainsette::VelLpfResult;

void bindVelLpfRecords(pybind11::module_& module) {
    // The alpha_min, alpha_max and alpha_step fields are independent settings here. Nothing in
    // this binding checks their order or that the step is positive.
    recordClass<VelLpfConfig>(module, "VelLpfConfig", "Configuration for the VelLpfTuner.")
        .def_readwrite("alpha_min", &VelLpfConfig::alpha_min)
        .def_readwrite("alpha_max", &VelLpfConfig::alpha_max)
        .def_readwrite("alpha_step", &VelLpfConfig::alpha_step)
        .def_readwrite("measure_duration_s", &VelLpfConfig::measure_duration_s)
        .def_readwrite("sample_hz", &VelLpfConfig::sample_hz)
        .def_readwrite("noise_weight", &VelLpfConfig::noise_weight)
        .def_readwrite("lag_weight", &VelLpfConfig::lag_weight);

    // Each result carries the motor's port, so results from a per-motor run can be matched to
    // motors. The repr is its gainsette::resultText line.
    recordClass<VelLpfResult>(module, "VelLpfResult", "Per-motor vel_lpf_alpha tuning result.")
        .def_readonly("motor_port", &VelLpfResult::motor_port)
        .def_readonly("initial_alpha", &VelLpfResult::initial_alpha)
        .def_readonly("tuned_alpha", &VelLpfResult::tuned_alpha)
        .def_readonly("min_score", &VelLpfResult::min_score)
        .def_readonly("applied", &VelLpfResult::applied)
        .def("__repr__", &resultRepr<VelLpfResult>);
}

}  // namespace libvorn::bindings
