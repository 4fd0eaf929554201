#pragma once

#include <map>
#include <string>

#include "tuning_records.h"
#include "unified_motion_pid_config.h"

namespace libvorn::gainsette {

// Sets the motions' stopping tolerances from the best motion scores, times a
// safety margin and bounded by the configured limits. Writes them into
// motion_config and reports them; of tune_config only score_error_weight is read.
ToleranceResult deriveTolerances(const std::map<std::string, MotionTuneResult>& tune_results,
                                 const MotionTuneConfig& tune_config,
                                 motion::UnifiedMotionPidConfig& motion_config, const ToleranceConfig& cfg);

// The largest final_score / errorWeight over "distance" and "lateral", at
// least 0. False, and estimate untouched, when neither entry is present or
// each present one gives NaN.
bool maxLinearErrorEstimate(const std::map<std::string, MotionTuneResult>& tune_results, double errorWeight,
                            double& estimate);

}  // namespace libvorn::gainsette
