/*
 * Tunes kp and kd of the distance or heading controller by a pattern search in which every probe
 * is a real trial on the robot. tune runs tune_param for each known name. tune_param scores the
 * starting gains, then each iteration probes kp up and down and kd up and down, shrinking both
 * steps when neither probe helps, until both steps fall below min_delta or max_iterations runs
 * out. scoreTrial writes the probe's gains into the shared configuration, drives one linear or
 * turn trial, and folds overshoot, settle time and final error into a weighted score with
 * penalties for breaching soft limits. Each trial resets odometry, paces its steps at sample_hz,
 * and hard-stops the drive on timeout, on too little progress, or when the motion finishes.
 */
#include "motion_tune.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "bounded_value.h"
#include "experiment_clock.h"
#include "fixed_rate_pacer.h"
#include "heading_unwrap.h"
#include "linear_motion.h"
#include "log_call.h"
#include "motion_params.h"
#include "phase_banner.h"
#include "undo_on_throw.h"

namespace libvorn::gainsette {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr auto kParamPause = std::chrono::milliseconds(500);
constexpr auto kResetPause = std::chrono::milliseconds(50);

// Every setting that sets a trial's distance, angle or speed, a timeout, a
// pause or the search's steps.
constexpr std::pair<const char*, double MotionTuneConfig::*> kSearchSettings[] = {
    {"settle_s", &MotionTuneConfig::settle_s},
    {"min_timeout_s", &MotionTuneConfig::min_timeout_s},
    {"motion_timeout_s", &MotionTuneConfig::motion_timeout_s},
    {"stuck_timeout_s", &MotionTuneConfig::stuck_timeout_s},
    {"linear_test_distance_m", &MotionTuneConfig::linear_test_distance_m},
    {"turn_test_angle_deg", &MotionTuneConfig::turn_test_angle_deg},
    {"min_linear_distance_m", &MotionTuneConfig::min_linear_distance_m},
    {"max_linear_distance_m", &MotionTuneConfig::max_linear_distance_m},
    {"primary_speed_scale", &MotionTuneConfig::primary_speed_scale},
    {"initial_delta_frac", &MotionTuneConfig::initial_delta_frac},
    {"min_delta", &MotionTuneConfig::min_delta},
    {"delta_shrink", &MotionTuneConfig::delta_shrink},
};

// These three names are the only ones tune runs and tune_param accepts.
bool isKnownParam(const std::string& name) {
    return name == "distance" || name == "lateral" || name == "heading";
}

bool isLinearParam(const std::string& name) {
    return name == "distance" || name == "lateral";
}

// "lateral" shares distance_pid with "distance", so tuning both tunes the same block twice, and
// the second search starts from the first one's result.
motion::PidConfig& gainBlock(motion::UnifiedMotionPidConfig& config, const std::string& name) {
    return name == "heading" ? config.heading_pid : config.distance_pid;
}

// A score that is not a number, or infinite, never wins: otherwise a NaN best
// would refuse every later probe.
bool improves(double score, double best) {
    // With a seed score of NaN or infinity as best, any finite probe score wins; a NaN probe score
    // never does.
    return std::isfinite(score) && (!std::isfinite(best) || score < best);
}

// Three times the time the extent takes at constant speed, plus one second, kept between
// min_timeout_s and motion_timeout_s. For example, 0.5 m at 0.25 m/s gives 0.5 / 0.25 * 3 + 1 = 7
// s before bounding.
double trialTimeout(double extent, double speed, const MotionTuneConfig& cfg) {
    return boundedHighFirst(std::abs(extent) / speed * 3.0 + 1.0, cfg.min_timeout_s, cfg.motion_timeout_s);
}

double linearTrialDistance(double maxVelocity, const MotionTuneConfig& cfg) {
    // A NaN limit also becomes 0.0 here, because std::max(0.0, NaN) returns its first argument, so
    // it takes the fixed test distance.
    const double v = std::max(0.0, maxVelocity);
    if (v < 1e-6) return cfg.linear_test_distance_m;
    // The distance covered in 0.8 s at the axis' top speed.
    return boundedHighFirst(0.8 * v, cfg.min_linear_distance_m, cfg.max_linear_distance_m);
}

// Paces a trial's steps and hands the motion the time that really passed.
class TrialSteps {
public:
    // The pacer shares start_ with elapsed(), so ticks and elapsed time are counted from the same
    // instant.
    TrialSteps(ExperimentClock& clock, int sampleHz)
        : clock_(clock),
          start_(clock.now()),
          pacer_(clock, sampleHz, start_),
          fallbackDt_(nominalSampleDt(sampleHz)) {}

    double elapsed() { return secondsBetween(start_, clock_.now()); }

    // The step since the previous one. The first step has none to measure
    // from, and a clock that did not move gives no step: both take the nominal one.
    double stepDt(double elapsedNow) {
        const double dt = elapsedNow - previousElapsed_;
        const bool first = !stepped_;
        previousElapsed_ = elapsedNow;
        stepped_ = true;
        // For example, a first call at 0.003 s returns the nominal step, and a next call at 0.013
        // s returns 0.010.
        return first || dt < 1e-9 ? fallbackDt_ : dt;
    }

    void waitForNextTick() { pacer_.waitForNextTick(); }

private:
    ExperimentClock& clock_;
    SteadyTime start_;
    FixedRatePacer pacer_;
    double fallbackDt_;
    double previousElapsed_ = 0.0;
    bool stepped_ = false;
};

// The displacement along the way the trial drives: negative when the robot went the other way.
double displacementAlong(drive::IOdometry& odometry, int axis, double distance) {
    const drive::OdometryDisplacement d = odometry.getDisplacement();
    // The sign of the commanded distance is multiplied in: for a -0.4 m trial, a forward reading
    // of -0.3 becomes 0.3 of progress.
    return std::copysign(1.0, distance) * (axis == motion::kLateralAxis ? d.lateral : d.forward);
}

// An unfinished trial's error is how far from its target it ended, on either
// side: running past the target, or the wrong way, is no progress. `along` is
// what it reached, taken along the commanded direction.
double unfinishedError(double target, double along) { return std::abs(std::abs(target) - along); }

}  // namespace

void requireFiniteSearchSettings(const MotionTuneConfig& cfg) {
    // Only the twelve settings in the table are checked; score weights, soft limits, sample_hz and
    // max_iterations are not.
    for (const auto& [name, field] : kSearchSettings) {
        const double value = cfg.*field;
        if (!std::isfinite(value)) {
            throw std::invalid_argument(
                fmt::format("MotionTuneConfig.{} must be finite, got {}", name, value));
        }
    }
}

MotionTuner::MotionTuner(drive::Drive& drive, drive::IOdometry& odometry,
                         motion::UnifiedMotionPidConfig& config)
    : drive_(drive), odometry_(odometry), config_(config) {}

std::map<std::string, MotionTuneResult> MotionTuner::tune(const std::vector<std::string>& params,
                                                          const MotionTuneConfig& cfg) {
    // The check comes before the banner and the first trial, so a bad setting commands nothing.
    requireFiniteSearchSettings(cfg);
    std::string joined;
    for (const std::string& name : params) {
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    VORN_LOG_INFO(kBannerRule);
    VORN_LOG_INFO("  MOTION TUNING");
    VORN_LOG_INFO("  Params: {}", joined);
    VORN_LOG_INFO(kBannerRule);

    std::map<std::string, MotionTuneResult> results;
    // A repeated name runs a second full search, and its result replaces the first one in the map.
    for (const std::string& name : params) {
        if (!isKnownParam(name)) {
            VORN_LOG_WARN("[MotionTuner] Unknown param '{}' — skipping", name);
            continue;
        }
        results[name] = tune_param(name, cfg);
        // Stop and pause after every param, so the next param's seed trial starts from rest.
        drive_.hardStop();
        sleepFor(experimentClock(), kParamPause);
    }

    VORN_LOG_BANNER("  MOTION TUNING RESULTS");
    // Results are logged in the map's alphabetical key order, not in the order the params were
    // given.
    for (const auto& [name, r] : results) {
        VORN_LOG_INFO("  {}: kp {:.4f}→{:.4f}, kd {:.4f}→{:.4f}, score {:.4f}→{:.4f}, iters={}", name,
                      r.initial_kp, r.final_kp, r.initial_kd, r.final_kd, r.initial_score, r.final_score,
                      r.iterations);
    }
    VORN_LOG_INFO(kBannerRule);
    return results;
}

MotionTuneResult MotionTuner::tune_param(const std::string& name, const MotionTuneConfig& cfg) {
    // Any other name would drive the linear trials and overwrite distance_pid.
    if (!isKnownParam(name)) {
        throw std::invalid_argument("MotionTuner: unknown param '" + name +
                                    "'; valid params are 'distance', 'lateral' and 'heading'");
    }
    // tune_param can be called on its own, so it repeats the check that tune already made.
    requireFiniteSearchSettings(cfg);
    VORN_LOG_INFO("[MotionTuner] ====================================");
    VORN_LOG_INFO("[MotionTuner] Tuning param '{}'", name);

    // scoreTrial writes into this same block, which is why both the undo and the final write-back
    // go through it.
    motion::PidConfig& block = gainBlock(config_, name);
    double kp = block.kp;
    double kd = block.kd;
    // A failed trial leaves the gains the search began from, not those of its probe.
    const UndoOnThrow restoreOnThrow([&block, kp, kd] {
        block.kp = kp;
        block.kd = kd;
    });
    // For example, kp 2.0 with initial_delta_frac 0.1 and min_delta 0.05 gives a step of 0.2,
    // while kd 0 still gets a step of 0.05 and can move.
    double deltaKp = std::max(cfg.min_delta, cfg.initial_delta_frac * kp);
    double deltaKd = std::max(cfg.min_delta, cfg.initial_delta_frac * kd);

    MotionTuneResult result;
    result.param_name = name;
    result.initial_kp = kp;
    result.initial_kd = kd;

    // The seed trial is index 0, in the positive direction; nextTrial then numbers every probe
    // that runs, so directions keep alternating across the whole search.
    double best = scoreTrial(name, kp, kd, 0, cfg);
    result.initial_score = best;
    int nextTrial = 1;
    VORN_LOG_INFO("[MotionTuner] [{}] Seed: kp={:.4f}, kd={:.4f}, score={:.4f}", name, kp, kd, best);

    // Tries one gain a step up, then down; keeps the first probe that lowers the score.
    const auto probe = [&](bool probeKp, double delta, int iter) {
        double& gain = probeKp ? kp : kd;
        for (const double candidate : {gain + delta, gain - delta}) {
            // kp must stay positive; kd may come down to 0. A step that overflowed
            // gives a gain no controller can run with.
            if (!std::isfinite(candidate) || (probeKp ? candidate <= 0.0 : candidate < 0.0)) continue;
            const double s =
                scoreTrial(name, probeKp ? candidate : kp, probeKp ? kd : candidate, nextTrial++, cfg);
            if (!improves(s, best)) continue;
            best = s;
            gain = candidate;
            VORN_LOG_INFO(probeKp ? "[MotionTuner] [{}] iter={}, kp improved → {:.4f}, score={:.4f}"
                                  : "[MotionTuner] [{}] iter={}, kd improved → {:.4f}, score={:.4f}",
                          name, iter, candidate, s);
            return true;
        }
        return false;
    };

    // Each iteration runs up to four trials. The kd probe already uses a kp that the kp probe may
    // have just improved.
    for (int iter = 0; iter < cfg.max_iterations; ++iter) {
        const bool kpImproved = probe(true, deltaKp, iter);
        const bool kdImproved = probe(false, deltaKd, iter);
        if (!kpImproved && !kdImproved) {
            // Both steps shrink only when neither gain improved. For example, 0.2 with
            // delta_shrink 0.5 and min_delta 0.05 goes 0.1, then 0.05, then 0.025 before it counts
            // as below min_delta.
            deltaKp *= cfg.delta_shrink;
            deltaKd *= cfg.delta_shrink;
            VORN_LOG_INFO(
                "[MotionTuner] [{}] iter={}, no improvement — shrink deltas: delta_kp={:.4f}, "
                "delta_kd={:.4f}",
                name, iter, deltaKp, deltaKd);
        }
        result.iterations = iter + 1;
        // Converged only when both steps are below min_delta; otherwise the loop ends at
        // max_iterations. If max_iterations is zero or less, no iteration runs and iterations
        // keeps its default.
        if (deltaKp < cfg.min_delta && deltaKd < cfg.min_delta) {
            VORN_LOG_INFO("[MotionTuner] [{}] Converged after {} iterations", name, iter + 1);
            break;
        }
    }

    // The last trial may have been a rejected probe whose gains scoreTrial left in the block, so
    // the best gains are written back here.
    block.kp = kp;
    block.kd = kd;
    result.final_kp = kp;
    result.final_kd = kd;
    result.final_score = best;
    VORN_LOG_INFO(
        "[MotionTuner] [{}] Done: kp {:.4f}→{:.4f}, kd {:.4f}→{:.4f}, score {:.4f}→{:.4f} (iters={})", name,
        result.initial_kp, result.final_kp, result.initial_kd, result.final_kd, result.initial_score,
        result.final_score, result.iterations);
    return result;
}

double MotionTuner::scoreTrial(const std::string& name, double kp, double kd, int trialIndex,
                               const MotionTuneConfig& cfg) {
    motion::PidConfig& block = gainBlock(config_, name);
    block.kp = kp;
    block.kd = kd;
    // Alternate directions so the robot works back and forth around its start.
    const double sign = trialIndex % 2 != 0 ? -1.0 : 1.0;

    TrialMetrics m;
    if (name == "heading") {
        m = runTurnTrial(sign * cfg.turn_test_angle_deg * kPi / 180.0, cfg.primary_speed_scale, cfg);
    } else {
        const bool lateral = name == "lateral";
        const double maxVelocity =
            lateral ? config_.lateral_limits.max_velocity : config_.distance_limits.max_velocity;
        m = runLinearTrial(lateral ? motion::kLateralAxis : motion::kForwardAxis,
                           sign * linearTrialDistance(maxVelocity, cfg), cfg.primary_speed_scale, cfg);
    }

    // The settle pause follows every trial, including ones that timed out or got stuck.
    sleepWholeMilliseconds(experimentClock(), cfg.settle_s);

    // For example, overshoot 0.02, settle time 1.5 and error 0.01 with weights 10, 1 and 20 score
    // 0.2 + 1.5 + 0.2 = 1.9.
    double score = m.overshoot * cfg.score_overshoot_weight + m.settle_time * cfg.score_settle_weight +
                   m.final_error * cfg.score_error_weight;

    const bool linear = isLinearParam(name);
    const double overshootSoft = linear ? cfg.linear_overshoot_soft_m : cfg.turn_overshoot_soft_rad;
    const double errorSoft = linear ? cfg.linear_final_error_soft_m : cfg.turn_final_error_soft_rad;
    const double overshootRate =
        linear ? cfg.score_linear_overshoot_breach_per_m : cfg.score_turn_overshoot_breach_per_rad;
    const double errorRate =
        linear ? cfg.score_linear_error_breach_per_m : cfg.score_turn_error_breach_per_rad;
    // Each breach adds its excess times the rate, plus a fixed base. For example, soft 0.03,
    // overshoot 0.05, rate 100 and base 5 add 0.02 * 100 + 5 = 7.
    if (m.overshoot > overshootSoft) {
        score += (m.overshoot - overshootSoft) * overshootRate + cfg.score_constraint_breach_base;
    }
    if (m.final_error > errorSoft) {
        score += (m.final_error - errorSoft) * errorRate + cfg.score_constraint_breach_base;
    }
    return score;
}

TrialMetrics MotionTuner::runLinearTrial(int axis, double distance, double speedScale,
                                         const MotionTuneConfig& cfg) {
    // If anything throws mid-trial, the drive is stopped on the way out.
    const StopOnThrow stopOnThrow(drive_);
    ExperimentClock& clock = experimentClock();
    // Displacement is measured from this reset, so each trial measures only its own travel.
    odometry_.reset();
    // Hold the heading the robot has at the start, read in the frame the reset
    // just set up. A heading read before the reset (the gyro's) would make the
    // trial first turn by whatever the robot turned since the previous reset,
    // and every later trial by that again.
    const double heldHeading = odometry_.getHeading();
    sleepFor(clock, kResetPause);

    const motion::TrapezoidalProfile::Constraints& limits =
        axis == motion::kLateralAxis ? config_.lateral_limits : config_.distance_limits;
    // The speed is floored at 0.05 both before and after scaling: a zero limit with scale 0.5
    // gives max(0.05, 0.025) = 0.05. It sets only the timeout; LinearMotion gets speedScale
    // itself.
    const double speed = std::max(0.05, std::max(0.05, limits.max_velocity) * speedScale);
    const double timeout = trialTimeout(distance, speed, cfg);

    motion::LinearMotion linear({drive_, odometry_, config_},
                                {axis, distance, speedScale, heldHeading, true});
    linear.start();
    TrialSteps steps(clock, cfg.sample_hz);
    const double target = std::abs(distance);
    while (true) {
        const double elapsed = steps.elapsed();
        // The timeout is checked first on every tick, before odometry is read for the stuck check.
        if (elapsed >= timeout) {
            drive_.hardStop();
            const double along = displacementAlong(odometry_, axis, distance);
            VORN_LOG_WARN("[MotionTuner] Linear trial timed out after {:.2f}s", elapsed);
            // An unfinished trial reports overshoot 0 and carries score_timeout_penalty as its
            // settle time, where score_settle_weight scales it. For example, with target 0.4,
            // reaching 0.5 or reaching -0.1 gives an error of 0.1 or 0.5.
            return {unfinishedError(distance, along), 0.0, cfg.score_timeout_penalty};
        }
        const double along = displacementAlong(odometry_, axis, distance);
        const double progress = std::abs(along);
        // The stuck check waits until stuck_timeout_s has passed. It uses the magnitude of
        // progress, so moving far enough the wrong way does not count as stuck.
        if (elapsed >= cfg.stuck_timeout_s && progress < cfg.stuck_linear_progress_m) {
            drive_.hardStop();
            VORN_LOG_WARN("[MotionTuner] Linear trial stuck at t={:.2f}s, progress={:.4f}m", elapsed,
                          progress);
            return {unfinishedError(distance, along), 0.0, cfg.score_timeout_penalty};
        }
        linear.update(steps.stepDt(elapsed));
        if (linear.isFinished()) {
            drive_.hardStop();
            const std::vector<motion::LinearMotionSample>& trace = linear.trace();
            if (trace.empty()) return {};
            double furthest = 0.0;
            for (const motion::LinearMotionSample& sample : trace) {
                furthest = std::max(furthest, std::abs(sample.progress));
            }
            // Overshoot is the furthest progress beyond the target: with target 0.4 and furthest
            // 0.43 it is 0.03. The settle time is the last sample's own elapsed time.
            return {std::abs(trace.back().remaining), std::max(0.0, furthest - target), trace.back().elapsed};
        }
        steps.waitForNextTick();
    }
}

TrialMetrics MotionTuner::runTurnTrial(double angleRad, double speedScale, const MotionTuneConfig& cfg) {
    const StopOnThrow stopOnThrow(drive_);
    ExperimentClock& clock = experimentClock();
    odometry_.reset();
    sleepFor(clock, kResetPause);

    // The angular limit is floored at 0.1 before scaling and the result at 0.05 after; like the
    // linear trial, this speed only sets the timeout.
    const double speed = std::max(0.05, std::max(0.1, config_.angular_limits.max_velocity) * speedScale);
    const double timeout = trialTimeout(angleRad, speed, cfg);
    const double stuckThreshold = cfg.stuck_angular_progress_deg * kPi / 180.0;

    motion::TurnMotion turn({drive_, odometry_, config_}, {angleRad, speedScale, 0.0, true});
    turn.start();
    TrialSteps steps(clock, cfg.sample_hz);
    // Followed across the ±π seam from the zero the reset set, so a turn past
    // half a turn keeps its sign.
    HeadingUnwrap continuous{0.0, 0.0};
    double heading = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
    // Multiplying the heading by this sign makes unfinishedError measure progress along the
    // commanded direction.
    const double direction = std::copysign(1.0, angleRad);
    while (true) {
        const double elapsed = steps.elapsed();
        if (elapsed >= timeout) {
            drive_.hardStop();
            VORN_LOG_WARN("[MotionTuner] Turn trial timed out after {:.2f}s", elapsed);
            return {unfinishedError(angleRad, direction * heading), 0.0, cfg.score_timeout_penalty};
        }
        // Across the seam, an accumulated 3.0 followed by a raw reading of -3.1 gives a gap of
        // -6.1; this rounds to -1 turn, so the heading becomes -3.1 + 2π ≈ 3.183.
        heading = continuous.followNearest(odometry_.getHeading());
        // Both extremes are kept so that overshoot can be taken on either side, whichever way the
        // turn goes.
        lowest = std::min(lowest, heading);
        highest = std::max(highest, heading);
        // The magnitude is used, so turning far enough the wrong way is not counted as stuck.
        if (elapsed >= cfg.stuck_timeout_s && std::abs(heading) < stuckThreshold) {
            drive_.hardStop();
            VORN_LOG_WARN("[MotionTuner] Turn trial stuck at t={:.2f}s, heading={:.4f}rad", elapsed, heading);
            return {unfinishedError(angleRad, direction * heading), 0.0, cfg.score_timeout_penalty};
        }
        turn.update(steps.stepDt(elapsed));
        if (turn.isFinished()) {
            drive_.hardStop();
            const double overshoot =
                angleRad > 0.0 ? std::max(0.0, highest - angleRad) : std::max(0.0, angleRad - lowest);
            // The error uses the heading read before this update, and the settle time is the
            // steps' wall time, not a motion trace's time as in the linear trial.
            return {std::abs(angleRad - heading), overshoot, steps.elapsed()};
        }
        steps.waitForNextTick();
    }
}

}  // namespace libvorn::gainsette
