/*
 * Registers StaticFrictionConfig, which is writable field by field, and StaticFrictionResult,
 * which is read-only and has a one-line repr. Both are Python records that start from the native
 * defaults.
 */
#include "record_bindings.h"
#include "record_class.h"
#include "tuning_records.h"

namespace libvorn::bindings {

using gainsette::StaticFrictionConfig;
using gainsette::StaticFrictionResult;

void bindStaticFrictionRecords(pybind11::module_& module) {
    // A second __init__ resets every field to its native default. A misspelt field name raises an
    // error instead of adding an attribute.
    recordClass<StaticFrictionConfig>(module, "StaticFrictionConfig",
                                      "Configuration for the StaticFrictionMeasurer.")
        .def_readwrite("start_pct", &StaticFrictionConfig::start_pct)
        .def_readwrite("max_pct", &StaticFrictionConfig::max_pct)
        .def_readwrite("step_pct", &StaticFrictionConfig::step_pct)
        .def_readwrite("dwell_ms", &StaticFrictionConfig::dwell_ms)
        .def_readwrite("samples_per_step", &StaticFrictionConfig::samples_per_step)
        .def_readwrite("motion_threshold", &StaticFrictionConfig::motion_threshold);

    // This keeps the default SecondInit::Resets, so a second __init__ clears a result back to its
    // defaults. The repr is the record's one-line text from gainsette::resultText.
    recordClass<StaticFrictionResult>(module, "StaticFrictionResult", "Per-motor kS measurement result.")
        .def_readonly("motor_port", &StaticFrictionResult::motor_port)
        .def_readonly("ks_positive_pct", &StaticFrictionResult::ks_positive_pct)
        .def_readonly("ks_negative_pct", &StaticFrictionResult::ks_negative_pct)
        .def_readonly("ks_avg_pct", &StaticFrictionResult::ks_avg_pct)
        .def_readonly("measured", &StaticFrictionResult::measured)
        .def("__repr__", &resultRepr<StaticFrictionResult>);
}

}  // namespace libvorn::bindings
