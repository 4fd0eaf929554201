/*
 * Registers the motion PID tuning records with Python: MotionTuneResult with read-only fields and
 * a repr, then MotionTuneConfig with every field writable. gainsette_module calls this after the
 * velocity tuner and before bindMotionTuner, so MotionTuner's methods can name both classes. Each
 * assigned value is stored as given, with no unit conversion and no range check beyond what the
 * casters apply.
 */
#include "record_bindings.h"
#include "record_class.h"
#include "tuning_records.h"

namespace libvorn::bindings {

using gainsette::MotionTuneConfig;
using gainsette::MotionTuneResult;

// Each recordClass call returns a class that the chained def calls extend; the fields exposed to
// Python are the ones listed in each chain.
void bindMotionRecords(pybind11::module_& module) {
    // These fields are read-only because they report a finished tuning run. param_name holds one
    // of the names that tune_param accepts, and the initial and final gains and scores let a
    // caller compare the seed trial with the best one.
    recordClass<MotionTuneResult>(module, "MotionTuneResult",
                                  "Result of tuning a single motion PID parameter.")
        .def_readonly("param_name", &MotionTuneResult::param_name,
                      "Parameter name: \"distance\", \"lateral\", or \"heading\".")
        .def_readonly("initial_kp", &MotionTuneResult::initial_kp,
                      "Proportional gain at the start of tuning.")
        .def_readonly("initial_kd", &MotionTuneResult::initial_kd, "Derivative gain at the start of tuning.")
        .def_readonly("final_kp", &MotionTuneResult::final_kp, "Best-found proportional gain.")
        .def_readonly("final_kd", &MotionTuneResult::final_kd, "Best-found derivative gain.")
        .def_readonly("initial_score", &MotionTuneResult::initial_score,
                      "Composite score of the initial (seed) trial.")
        .def_readonly("final_score", &MotionTuneResult::final_score,
                      "Composite score of the best-found gains.")
        .def_readonly("iterations", &MotionTuneResult::iterations,
                      "Number of Hooke-Jeeves iterations performed.")
        .def("__repr__", &resultRepr<MotionTuneResult>);

    using C = MotionTuneConfig;
    // C shortens the many member pointers. Units differ across fields as their docstrings give
    // them: turn_test_angle_deg and stuck_angular_progress_deg are in degrees, while the turn soft
    // limits and their breach rates are in radians. A script that sets turn_overshoot_soft_rad to
    // 5, meaning degrees rather than about 0.087 rad, loosens that limit about 57 times. Assigning
    // 1 to a floating field stores 1.0. If max_iterations is an integer in C++, assigning a
    // fractional value raises TypeError instead of truncating.
    recordClass<C>(module, "MotionTuneConfig", "Configuration for the MotionTuner.")
        .def_readwrite("sample_hz", &C::sample_hz, "Update loop rate (Hz).")
        .def_readwrite("settle_s", &C::settle_s, "Post-trial settle time (s).")
        .def_readwrite("max_iterations", &C::max_iterations, "Maximum Hooke-Jeeves iterations.")
        .def_readwrite("initial_delta_frac", &C::initial_delta_frac,
                       "Fraction of initial gain for first delta.")
        .def_readwrite("min_delta", &C::min_delta, "Minimum delta before stopping.")
        .def_readwrite("delta_shrink", &C::delta_shrink, "Factor to shrink deltas on no improvement.")
        .def_readwrite("linear_test_distance_m", &C::linear_test_distance_m,
                       "Fallback linear test distance (m).")
        .def_readwrite("turn_test_angle_deg", &C::turn_test_angle_deg, "Turn test angle (degrees).")
        .def_readwrite("motion_timeout_s", &C::motion_timeout_s, "Maximum trial duration (s).")
        .def_readwrite("min_timeout_s", &C::min_timeout_s, "Minimum computed timeout (s).")
        .def_readwrite("stuck_timeout_s", &C::stuck_timeout_s, "Time without progress to declare stuck (s).")
        .def_readwrite("stuck_linear_progress_m", &C::stuck_linear_progress_m,
                       "Linear progress threshold for stuck detection (m).")
        .def_readwrite("stuck_angular_progress_deg", &C::stuck_angular_progress_deg,
                       "Angular progress threshold for stuck detection (degrees).")
        .def_readwrite("primary_speed_scale", &C::primary_speed_scale, "Speed scale for trial motions (0–1).")
        .def_readwrite("min_linear_distance_m", &C::min_linear_distance_m,
                       "Minimum clamped test distance (m).")
        .def_readwrite("max_linear_distance_m", &C::max_linear_distance_m,
                       "Maximum clamped test distance (m).")
        .def_readwrite("score_settle_weight", &C::score_settle_weight,
                       "Weight on settle time in the composite score.")
        .def_readwrite("score_overshoot_weight", &C::score_overshoot_weight,
                       "Weight on overshoot in the composite score.")
        .def_readwrite("score_error_weight", &C::score_error_weight,
                       "Weight on final error in the composite score.")
        .def_readwrite("score_timeout_penalty", &C::score_timeout_penalty,
                       "Score returned on timeout or stuck trial.")
        .def_readwrite("score_constraint_breach_base", &C::score_constraint_breach_base,
                       "Base penalty added when a soft limit is breached.")
        .def_readwrite("linear_overshoot_soft_m", &C::linear_overshoot_soft_m,
                       "Soft overshoot limit for linear trials (m).")
        .def_readwrite("linear_final_error_soft_m", &C::linear_final_error_soft_m,
                       "Soft final-error limit for linear trials (m).")
        .def_readwrite("turn_overshoot_soft_rad", &C::turn_overshoot_soft_rad,
                       "Soft overshoot limit for turn trials (rad).")
        .def_readwrite("turn_final_error_soft_rad", &C::turn_final_error_soft_rad,
                       "Soft final-error limit for turn trials (rad).")
        .def_readwrite("score_linear_overshoot_breach_per_m", &C::score_linear_overshoot_breach_per_m,
                       "Penalty rate for linear overshoot breach (score/m).")
        .def_readwrite("score_linear_error_breach_per_m", &C::score_linear_error_breach_per_m,
                       "Penalty rate for linear error breach (score/m).")
        .def_readwrite("score_turn_overshoot_breach_per_rad", &C::score_turn_overshoot_breach_per_rad,
                       "Penalty rate for turn overshoot breach (score/rad).")
        .def_readwrite("score_turn_error_breach_per_rad", &C::score_turn_error_breach_per_rad,
                       "Penalty rate for turn error breach (score/rad).");
}

}  // namespace libvorn::bindings
