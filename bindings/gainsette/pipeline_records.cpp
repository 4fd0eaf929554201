/*
 * Registers the two records that cover the whole pipeline with the Python module. One is a config
 * whose fields are all writable from Python, and the other is a result whose fields are all
 * read-only. Both are built by recordClass, so each starts from the native defaults through a
 * no-argument constructor and rejects attributes it does not declare. The function appears last in
 * record_bindings.h, after the per-experiment records that these fields hold.
 */
#include <pybind11/stl.h>

#include "record_bindings.h"
#include "record_class.h"
#include "tuning_records.h"

namespace libvorn::bindings {

using gainsette::GainsetteConfig;
using gainsette::GainsetteResult;

// Nested records read as views into the parent and keep it alive; lists and
// dicts read and write as whole copies. For the result's maps the dict is new
// on every read, its record values are views into the stored elements, which
// is why a result refuses a second __init__.
void bindPipelineRecords(pybind11::module_& module) {
    // This keeps the default SecondInit::Resets. Calling __init__ again on an existing config puts
    // every field back to its native default, including each nested *_cfg record and the axis
    // lists and maps.
    recordClass<GainsetteConfig>(module, "GainsetteConfig",
                                 "Aggregated configuration for the full gain-sette pipeline.")
        .def_readwrite("tune_vel_lpf", &GainsetteConfig::tune_vel_lpf)
        .def_readwrite("tune_static_friction", &GainsetteConfig::tune_static_friction)
        .def_readwrite("tune_firmware_pid", &GainsetteConfig::tune_firmware_pid)
        .def_readwrite("tune_encoder_cal", &GainsetteConfig::tune_encoder_cal)
        .def_readwrite("tune_characterize", &GainsetteConfig::tune_characterize)
        .def_readwrite("tune_velocity", &GainsetteConfig::tune_velocity)
        .def_readwrite("tune_motion", &GainsetteConfig::tune_motion)
        .def_readwrite("tune_tolerances", &GainsetteConfig::tune_tolerances)
        .def_readwrite("vel_lpf_cfg", &GainsetteConfig::vel_lpf_cfg)
        .def_readwrite("static_friction_cfg", &GainsetteConfig::static_friction_cfg)
        .def_readwrite("firmware_pid_cfg", &GainsetteConfig::firmware_pid_cfg)
        .def_readwrite("encoder_cal_cfg", &GainsetteConfig::encoder_cal_cfg)
        .def_readwrite("characterize_cfg", &GainsetteConfig::characterize_cfg)
        .def_readwrite("velocity_cfg", &GainsetteConfig::velocity_cfg)
        .def_readwrite("motion_cfg", &GainsetteConfig::motion_cfg)
        .def_readwrite("tolerance_cfg", &GainsetteConfig::tolerance_cfg)
        .def_readwrite("characterize_axes", &GainsetteConfig::characterize_axes)
        .def_readwrite("velocity_axes", &GainsetteConfig::velocity_axes)
        .def_readwrite("motion_params", &GainsetteConfig::motion_params)
        .def_readwrite("max_velocities", &GainsetteConfig::max_velocities)
        .def_readwrite("max_bemf_speeds", &GainsetteConfig::max_bemf_speeds);

    // Every field here is def_readonly, so Python can read a result but never assign to it. Each
    // stage's result field is paired with a *_ran flag of the same stem. Unlike the per-experiment
    // result records, which keep the default Resets, this one is registered with Refused.
    recordClass<GainsetteResult, SecondInit::Refused>(module, "GainsetteResult",
                                                      "Aggregated results from the full gain-sette pipeline.")
        .def_readonly("vel_lpf", &GainsetteResult::vel_lpf)
        .def_readonly("static_friction", &GainsetteResult::static_friction)
        .def_readonly("firmware_pid", &GainsetteResult::firmware_pid)
        .def_readonly("encoder_cal", &GainsetteResult::encoder_cal)
        .def_readonly("characterize", &GainsetteResult::characterize)
        .def_readonly("velocity", &GainsetteResult::velocity)
        .def_readonly("motion", &GainsetteResult::motion)
        .def_readonly("tolerances", &GainsetteResult::tolerances)
        .def_readonly("vel_lpf_ran", &GainsetteResult::vel_lpf_ran)
        .def_readonly("static_friction_ran", &GainsetteResult::static_friction_ran)
        .def_readonly("firmware_pid_ran", &GainsetteResult::firmware_pid_ran)
        .def_readonly("encoder_cal_ran", &GainsetteResult::encoder_cal_ran)
        .def_readonly("characterize_ran", &GainsetteResult::characterize_ran)
        .def_readonly("velocity_ran", &GainsetteResult::velocity_ran)
        .def_readonly("motion_ran", &GainsetteResult::motion_ran)
        .def_readonly("tolerances_ran", &GainsetteResult::tolerances_ran);
}

}  // namespace libvorn::bindings
