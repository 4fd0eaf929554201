/*
 * Registers the drive characterization records with Python: AxisResult with read-only fields and a
 * repr, and CharacterizeConfig with every field settable.
 */
#include "record_bindings.h"
#include "record_class.h"
#include "tuning_records.h"

namespace libvorn::bindings {

using gainsette::AxisResult;
using gainsette::CharacterizeConfig;

// gainsette_module calls this before bindDriveCharacterizer, so both classes are already
// registered when that characterizer's methods, which name them, are defined.
void bindCharacterizeRecords(pybind11::module_& module) {
    recordClass<AxisResult>(module, "AxisResult")
        .def_readonly("max_velocity", &AxisResult::max_velocity,
                      "Peak velocity at full power (m/s or rad/s).")
        .def_readonly("acceleration", &AxisResult::acceleration,
                      "Acceleration from 10%%–90%% of max velocity (m/s² or rad/s²).")
        .def_readonly("deceleration", &AxisResult::deceleration,
                      "Deceleration from 90%%–10%% during coast-down (m/s² or rad/s²).")
        .def("__repr__", &resultRepr<AxisResult>);

    // Every field is writable, so a script can adjust one between calls. An integer field refuses
    // a value such as 2.5 with TypeError rather than truncating it.
    recordClass<CharacterizeConfig>(module, "CharacterizeConfig")
        .def_readwrite("power_percent", &CharacterizeConfig::power_percent, "Raw PWM percentage (1–100).")
        .def_readwrite("trials", &CharacterizeConfig::trials, "Number of trials per axis; median is taken.")
        .def_readwrite("accel_timeout", &CharacterizeConfig::accel_timeout,
                       "Maximum seconds to wait for the acceleration phase.")
        .def_readwrite("decel_timeout", &CharacterizeConfig::decel_timeout,
                       "Maximum seconds to record the coast-down phase.")
        .def_readwrite("sample_hz", &CharacterizeConfig::sample_hz,
                       "Position sampling rate in Hz (default 500).");
}

}  // namespace libvorn::bindings
