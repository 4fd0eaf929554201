#include "tolerance_deriver.h"

#include <algorithm>
#include <cmath>

#include "bounded_value.h"
#include "log_call.h"

namespace libvorn::gainsette {

namespace {

// Bounds estimate x margin and writes it into the configuration and the
// result. A value that is not a finite number would stop no motion, or every
// one: it is dropped.
bool deriveTolerance(const char* logFormat, double estimate, double margin, double low, double high,
                     double& configured, double& derived) {
    const double tolerance = boundedHighFirst(estimate * margin, low, high);
    if (!std::isfinite(tolerance)) return false;
    configured = tolerance;
    derived = tolerance;
    VORN_LOG_INFO(logFormat, estimate, tolerance, margin, low, high);
    return true;
}

}  // namespace

bool maxLinearErrorEstimate(const std::map<std::string, MotionTuneResult>& tune_results, double errorWeight,
                            double& estimate) {
    double e = 0.0;
    bool found = false;
    for (const char* name : {"distance", "lateral"}) {
        const auto it = tune_results.find(name);
        if (it == tune_results.end()) continue;
        const double error = it->second.final_score / errorWeight;
        // A NaN says nothing about the error: the entry counts as absent, as a NaN heading does.
        if (std::isnan(error)) continue;
        e = std::max(e, error);
        found = true;
    }
    if (found) estimate = e;
    return found;
}

ToleranceResult deriveTolerances(const std::map<std::string, MotionTuneResult>& tune_results,
                                 const MotionTuneConfig& tune_config,
                                 motion::UnifiedMotionPidConfig& motion_config, const ToleranceConfig& cfg) {
    ToleranceResult result;
    result.derived_distance_tolerance_m = motion_config.distance_tolerance;
    result.derived_angle_tolerance_rad = motion_config.angle_tolerance;

    // The score is a composite; dividing by the error weight reads it as an error.
    const double w = tune_config.score_error_weight + 1e-9;

    double linearError = 0.0;
    if (maxLinearErrorEstimate(tune_results, w, linearError)) {
        result.distance_updated = deriveTolerance(
            "[ToleranceDeriver] distance: error_est={:.4f}m -> tolerance={:.4f}m (margin x{:.2f}, clamped to "
            "[{:.4f}, {:.4f}])",
            linearError, cfg.margin_factor, cfg.min_distance_tolerance_m, cfg.max_distance_tolerance_m,
            motion_config.distance_tolerance, result.derived_distance_tolerance_m);
    }

    const auto heading = tune_results.find("heading");
    if (heading != tune_results.end()) {
        result.angle_updated = deriveTolerance(
            "[ToleranceDeriver] heading: error_est={:.4f}rad -> tolerance={:.4f}rad (margin x{:.2f}, clamped "
            "to "
            "[{:.4f}, {:.4f}])",
            heading->second.final_score / w, cfg.margin_factor, cfg.min_angle_tolerance_rad,
            cfg.max_angle_tolerance_rad, motion_config.angle_tolerance, result.derived_angle_tolerance_rad);
    }

    if (!result.distance_updated && !result.angle_updated) {
        VORN_LOG_WARN("[ToleranceDeriver] No usable tune_results — config unchanged");
    }
    return result;
}

}  // namespace libvorn::gainsette
