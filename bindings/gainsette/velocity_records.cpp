/*
 * Registers the velocity tuner's records: a raw step-response recording, the identified plant
 * parameters, the per-axis tuning result and the tuner's config. The first three are read-only in
 * Python and print their one-line text through resultRepr. The config is writable field by field,
 * and every record starts from the native defaults through a no-argument constructor.
 */
#include <pybind11/stl.h>

#include "record_bindings.h"
#include "record_class.h"
#include "tuning_records.h"

namespace libvorn::bindings {

using gainsette::PlantParams;
using gainsette::StepResponseData;
using gainsette::VelocityTuneConfig;
using gainsette::VelocityTuneResult;

void bindVelocityRecords(pybind11::module_& module) {
    // Read-only from Python, so the recording cannot be edited. A second __init__ still resets the
    // whole record to its native defaults.
    recordClass<StepResponseData>(module, "StepResponseData",
                                  "Raw step-response recording for one velocity axis.")
        .def_readonly("times", &StepResponseData::times, "Elapsed time (s) for each sample.")
        .def_readonly("commanded", &StepResponseData::commanded,
                      "Commanded velocity at each sample (m/s or rad/s).")
        .def_readonly("measured", &StepResponseData::measured,
                      "Measured velocity at each sample (m/s or rad/s).")
        .def("__repr__", &resultRepr<StepResponseData>);

    // No field is writable, which leaves repr and a second __init__ as the only ways the record's
    // state changes from Python.
    recordClass<PlantParams>(module, "PlantParams", "First-order-plus-dead-time plant parameters.")
        .def_readonly("Ks", &PlantParams::Ks, "Static gain (steady-state output / step input).")
        .def_readonly("Tu", &PlantParams::Tu, "Dead time in seconds.")
        .def_readonly("Tg", &PlantParams::Tg, "Time constant (lag) in seconds.")
        .def_readonly("method", &PlantParams::method,
                      "Identification method: \"inflection\", \"rise_time\", or \"insufficient_response\".")
        .def("__repr__", &resultRepr<PlantParams>);

    // pid and ff are the robot library's types: reading them needs that
    // library's module imported, which registers them. Their fields are
    // writable there, so they read as copies.
    auto result = recordClass<VelocityTuneResult>(module, "VelocityTuneResult",
                                                  "Result of tuning a single velocity axis.");
    result.def_readonly("axis", &VelocityTuneResult::axis, "Axis name: \"vx\", \"vy\", or \"wz\".")
        .def_readonly("plant", &VelocityTuneResult::plant, "Identified FOPDT plant parameters.");
    // defReadonlyCopy returns pid by value. Setting kp on the object read from result.pid
    // therefore changes that copy only, not the stored gains.
    defReadonlyCopy(result, "pid", &VelocityTuneResult::pid, "CHR PID gains (PidGains).");
    // The same holds for ff: writing kS, kV or kA on the returned Feedforward leaves the result
    // unchanged.
    defReadonlyCopy(result, "ff", &VelocityTuneResult::ff, "Feedforward config (Feedforward).");
    // The chain restarts from result because defReadonlyCopy returns void and cannot be chained.
    result
        .def_readonly("baseline_ise", &VelocityTuneResult::baseline_ise,
                      "ISE of the baseline (pre-tune) step response.")
        .def_readonly("tuned_ise", &VelocityTuneResult::tuned_ise,
                      "ISE of the tuned step response (0 if not run).")
        .def_readonly("accepted", &VelocityTuneResult::accepted,
                      "True if the tuned gains were applied and accepted.")
        .def("__repr__", &resultRepr<VelocityTuneResult>);

    // Every field is writable and reset by a second __init__. These bindings do not enforce the
    // 0–1 range given for step_command_frac.
    recordClass<VelocityTuneConfig>(module, "VelocityTuneConfig", "Configuration for the VelocityTuner.")
        .def_readwrite("step_duration_s", &VelocityTuneConfig::step_duration_s,
                       "Duration of each step-response recording (s).")
        .def_readwrite("step_command_frac", &VelocityTuneConfig::step_command_frac,
                       "Fraction of max_velocity used as step command (0–1).")
        .def_readwrite("sample_hz", &VelocityTuneConfig::sample_hz, "Step-response sampling rate (Hz).")
        .def_readwrite("chr_kp_scale", &VelocityTuneConfig::chr_kp_scale, "CHR kp scaling factor.")
        .def_readwrite("chr_ki_scale", &VelocityTuneConfig::chr_ki_scale, "CHR ki scaling factor.")
        .def_readwrite("chr_kd_scale", &VelocityTuneConfig::chr_kd_scale, "CHR kd scaling factor.")
        .def_readwrite("min_response_frac", &VelocityTuneConfig::min_response_frac,
                       "Tail/|command| threshold — below this, tuning is skipped.")
        .def_readwrite("low_dead_time_ratio", &VelocityTuneConfig::low_dead_time_ratio,
                       "Tu/Tg below this triggers early-return without CHR.")
        .def_readwrite("low_dead_time_gain_tol", &VelocityTuneConfig::low_dead_time_gain_tol,
                       "|Ks-1| tolerance accompanying the low-dead-time check.");
}

}  // namespace libvorn::bindings
