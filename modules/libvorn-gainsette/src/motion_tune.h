#pragma once

#include <map>
#include <string>
#include <vector>

#include "drive.h"
#include "odometry.h"
#include "tuning_records.h"
#include "unified_motion_pid_config.h"

namespace libvorn::gainsette {

// What one motion trial reports: metres for linear trials, radians for turns.
struct TrialMetrics {
    double final_error = 0.0;
    double overshoot = 0.0;
    double settle_time = 0.0;  // s
};

// Throws std::invalid_argument naming the first setting that sets a trial's
// distance, angle or speed, a timeout, the pause after a trial or the search's
// steps and is not finite: with it a trial or a pause could run without end,
// or the search try gains that are not numbers.
void requireFiniteSearchSettings(const MotionTuneConfig& cfg);

// Tunes kp and kd of the motion controllers in place by pattern search over
// real trials. "distance" and "lateral" tune distance_pid, "heading" tunes
// heading_pid. Keeps no state between calls; every call blocks for its trials.
class MotionTuner {
public:
    MotionTuner(drive::Drive& drive, drive::IOdometry& odometry, motion::UnifiedMotionPidConfig& config);

    // Unknown names are skipped with a warning; a repeated name is tuned again.
    // Both calls refuse a non-finite search setting before anything is read or commanded.
    std::map<std::string, MotionTuneResult> tune(const std::vector<std::string>& params,
                                                 const MotionTuneConfig& cfg);
    // Leaves the best gains in the configuration; when a trial throws, the
    // gains the search began from. A name other than the three throws
    // std::invalid_argument before anything is read or commanded.
    MotionTuneResult tune_param(const std::string& name, const MotionTuneConfig& cfg);

    // Writes the gains, runs one trial (odd indices in the negative direction)
    // and returns its score; lower is better.
    double scoreTrial(const std::string& name, double kp, double kd, int trialIndex,
                      const MotionTuneConfig& cfg);
    TrialMetrics runLinearTrial(int axis, double distance, double speedScale, const MotionTuneConfig& cfg);
    TrialMetrics runTurnTrial(double angleRad, double speedScale, const MotionTuneConfig& cfg);

private:
    drive::Drive& drive_;
    drive::IOdometry& odometry_;
    motion::UnifiedMotionPidConfig& config_;
};

}  // namespace libvorn::gainsette
