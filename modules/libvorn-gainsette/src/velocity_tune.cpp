/*
 * Tunes the chassis velocity PID of each requested axis from step responses. For an axis,
 * tune_axis records a baseline step with the current gains and identifies a
 * first-order-plus-dead-time plant, by the inflection method or else by rise time. It derives CHR
 * gains, installs them on that axis alone and records a second step. The gains stay only if the
 * tuned ISE is strictly lower; otherwise, or if the tuned step throws, the saved configuration is
 * restored. tune runs the axes in the order given, with a hard stop and a pause after each.
 */
#include "velocity_tune.h"

#include <chrono>
#include <cmath>

#include "experiment_clock.h"
#include "fixed_rate_pacer.h"
#include "log_call.h"
#include "phase_banner.h"
#include "recording_limits.h"
#include "step_response.h"
#include "undo_on_throw.h"
#include "timed_sampling.h"

namespace libvorn::gainsette {

namespace {

using namespace std::chrono_literals;

// The pause follows the hard stop, so the next recording starts after a fixed wait rather than
// straight out of this one's stop.
constexpr auto kAfterRecordingPause = 300ms;
constexpr auto kBetweenAxesPause = 500ms;

bool isKnownAxis(const std::string& axis) {
    return axis == "vx" || axis == "vy" || axis == "wz";
}

// "vx" and "vy" pick their own component; anything else is the turn rate.
double& component(drive::ChassisVelocity& velocity, const std::string& axis) {
    if (axis == "vx") return velocity.vx;
    if (axis == "vy") return velocity.vy;
    return velocity.wz;
}

drive::AxisVelocityConfig& block(drive::VelocityControlConfig& config, const std::string& axis) {
    if (axis == "vx") return config.vx;
    if (axis == "vy") return config.vy;
    return config.wz;
}

bool isFinite(const drive::PidGains& gains) {
    return std::isfinite(gains.kp) && std::isfinite(gains.ki) && std::isfinite(gains.kd);
}

// Puts back the configuration the axis had before its gains were tried.
void revert(drive::Drive& drive, const drive::VelocityControlConfig& saved) {
    drive.setVelocityControlConfig(saved);
    drive.resetVelocityControllers();
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += ", ";
        text += item;
    }
    return text;
}

}  // namespace

VelocityTuner::VelocityTuner(drive::Drive& drive, drive::IOdometry& odometry)
    : drive_(drive), odometry_(odometry) {}

StepResponseData VelocityTuner::recordStepResponse(const std::string& axis, double command, double duration_s,
                                                   int sample_hz) {
    StepResponseData data;
    // An unrecordable rate or duration returns empty data without commanding the robot.
    if (!isRecordable(sample_hz, duration_s)) return data;
    // If update or measuredVelocity throws mid-step, the guard hard-stops the drive. A normal exit
    // relies on the explicit hardStop below.
    const StopOnThrow stopOnThrow(drive_);

    drive::ChassisVelocity setpoint;
    // Only the tested component is set; the other components keep ChassisVelocity's defaults.
    component(setpoint, axis) = command;
    drive_.setVelocity(setpoint);

    reserveSamples(data, sample_hz, duration_s);
    sampleFor(duration_s, sample_hz, [&](double elapsed) {
        // The first sample has no previous time, so it uses the nominal period. Later samples use
        // the real gap: samples at 0.010 s and 0.0155 s give dt 0.0055 s, so a late tick is
        // integrated over its true length.
        const double dt = data.times.empty() ? nominalSampleDt(sample_hz) : elapsed - data.times.back();
        drive_.update(dt);
        drive::ChassisVelocity measured = drive_.measuredVelocity();
        data.times.push_back(elapsed);
        data.commanded.push_back(command);
        data.measured.push_back(component(measured, axis));
    });

    drive_.hardStop();
    sleepFor(experimentClock(), kAfterRecordingPause);
    return data;
}

VelocityTuneResult VelocityTuner::tune_axis(const std::string& axis, double max_velocity,
                                            const VelocityTuneConfig& cfg) {
    VelocityTuneResult result;
    result.axis = axis;
    if (!isKnownAxis(axis)) {
        VORN_LOG_WARN("[VelocityTuner] Unknown axis '{}' — skipping", axis);
        return result;
    }
    VORN_LOG_INFO("[VelocityTuner] Tuning axis '{}'", axis);
    // Taken before any gains change. Both the rejection path and the throw guard restore exactly
    // this copy.
    const drive::VelocityControlConfig saved = drive_.velocityControlConfig();

    // For example, a max_velocity of 1.2 m/s with a step_command_frac of 0.5 commands 0.6 m/s.
    const double command = max_velocity * cfg.step_command_frac;
    if (!std::isfinite(command)) {
        VORN_LOG_WARN("[VelocityTuner] [{}] Step command {} is not finite — skipping", axis, command);
        result.plant.method = "non_finite_command";
        return result;
    }
    if (!isRecordable(cfg.sample_hz, cfg.step_duration_s)) {
        VORN_LOG_WARN("[VelocityTuner] [{}] Cannot record {} s at {} Hz — skipping", axis,
                      cfg.step_duration_s, cfg.sample_hz);
        result.plant.method = "invalid_recording";
        return result;
    }

    VORN_LOG_INFO("[VelocityTuner] [{}] Running baseline step response (command={:.4f})", axis, command);
    const StepResponseData baseline = recordStepResponse(axis, command, cfg.step_duration_s, cfg.sample_hz);
    result.baseline_ise = computeIse(baseline);
    VORN_LOG_INFO("[VelocityTuner] [{}] Baseline ISE={:.6f}", axis, result.baseline_ise);

    const double tail = tailMeanAbs(baseline.measured);
    const double threshold = std::fabs(command) * cfg.min_response_frac;
    // The negated test also treats a NaN tail as insufficient. With a command of 0.6 and a
    // min_response_frac of 0.1, the tail must reach 0.06.
    if (!(tail >= threshold)) {
        VORN_LOG_WARN("[VelocityTuner] [{}] Insufficient response: tail={:.4f} < {:.4f} — skipping", axis,
                      tail, threshold);
        result.plant.method = "insufficient_response";
        return result;
    }

    // The rise-time identification is used only when the inflection method yields no plant.
    if (const std::optional<PlantParams> inflection = identifyPlantInflection(baseline, command)) {
        result.plant = *inflection;
        VORN_LOG_INFO("[VelocityTuner] [{}] Plant (inflection): Ks={:.4f}, Tu={:.4f}s, Tg={:.4f}s", axis,
                      result.plant.Ks, result.plant.Tu, result.plant.Tg);
    } else {
        result.plant = identifyPlantRiseTime(baseline, command);
        VORN_LOG_INFO("[VelocityTuner] [{}] Plant (rise_time): Ks={:.4f}, Tu={:.4f}s, Tg={:.4f}s", axis,
                      result.plant.Ks, result.plant.Tu, result.plant.Tg);
    }
    const PlantParams& plant = result.plant;
    // The negated test also rejects a NaN Ks. The result leaves accepted false and the drive's
    // configuration untouched.
    if (!(plant.Ks > 0.0)) {
        VORN_LOG_WARN("[VelocityTuner] [{}] Ks <= 0 — rejecting", axis);
        return result;
    }

    // With Tu 0.02 s and Tg 0.5 s the ratio is 0.04. If the limit is 0.05 and Ks is 1.1 within a
    // tolerance of 0.15, the baseline gains stay, tuned_ise equals baseline_ise, and accepted
    // stays false. A NaN ratio fails the comparison and goes on to CHR.
    const double ratio = plant.Tu / plant.Tg;
    if (ratio <= cfg.low_dead_time_ratio && std::fabs(plant.Ks - 1.0) <= cfg.low_dead_time_gain_tol) {
        VORN_LOG_INFO(
            "[VelocityTuner] [{}] Low dead-time (Tu/Tg={:.4f}) + near-unity Ks — skipping CHR, returning "
            "baseline gains",
            axis, ratio);
        result.plant.method += "+low_dead_time_baseline";
        result.tuned_ise = result.baseline_ise;
        return result;
    }

    result.pid = chrGains(plant, cfg.chr_kp_scale, cfg.chr_ki_scale, cfg.chr_kd_scale);
    // The negated test also catches a NaN kp here, before the finiteness check.
    if (!(result.pid.kp > 0.0)) {
        VORN_LOG_WARN("[VelocityTuner] [{}] CHR gave kp <= 0 — rejecting", axis);
        return result;
    }
    // Catches an infinite kp, or a non-finite ki or kd, that passed the kp test.
    if (!isFinite(result.pid)) {
        VORN_LOG_WARN("[VelocityTuner] [{}] CHR gains are not finite — rejecting", axis);
        result.pid = {};
        result.plant.method += "+non_finite_gains";
        return result;
    }
    VORN_LOG_INFO("[VelocityTuner] [{}] CHR gains: kp={:.4f}, ki={:.4f}, kd={:.4f}", axis, result.pid.kp,
                  result.pid.ki, result.pid.kd);

    // Gains are tried from here on; a failed tuned step reverts them as a rejection does.
    const UndoOnThrow revertOnThrow([this, &saved] { revert(drive_, saved); });
    // Starts from the live configuration, so only this axis's block differs from the saved one.
    drive::VelocityControlConfig tunedConfig = drive_.velocityControlConfig();
    // The axis block gets the CHR gains with a fixed feedforward, replacing the feedforward it
    // had.
    block(tunedConfig, axis) = {result.pid, drive::Feedforward{0.0, 1.0, 0.0}};
    drive_.setVelocityControlConfig(tunedConfig);
    // The reset makes the tuned step start from fresh controller state rather than from the
    // baseline run's.
    drive_.resetVelocityControllers();

    VORN_LOG_INFO("[VelocityTuner] [{}] Running tuned step response", axis);
    const StepResponseData tuned = recordStepResponse(axis, command, cfg.step_duration_s, cfg.sample_hz);
    result.tuned_ise = computeIse(tuned);
    VORN_LOG_INFO("[VelocityTuner] [{}] Tuned ISE={:.6f} (baseline={:.6f})", axis, result.tuned_ise,
                  result.baseline_ise);

    // Only a strict improvement is accepted, so an equal or NaN tuned ISE is rejected. A baseline
    // of 0.08 and a tuned ISE of 0.06 report 25.00.
    if (result.baseline_ise > result.tuned_ise) {
        result.accepted = true;
        VORN_LOG_INFO("[VelocityTuner] [{}] Gains ACCEPTED (ISE improved {:.2f}%%)", axis,
                      (result.baseline_ise - result.tuned_ise) * 100.0 / result.baseline_ise);
    } else {
        VORN_LOG_WARN("[VelocityTuner] [{}] Gains REJECTED (ISE did not improve) — reverting", axis);
        // On acceptance nothing reverts, since the guard acts only when an exception unwinds.
        revert(drive_, saved);
    }
    return result;
}

std::map<std::string, VelocityTuneResult> VelocityTuner::tune(
    const std::vector<std::string>& axes, const std::map<std::string, double>& max_velocities,
    const VelocityTuneConfig& cfg) {
    VORN_LOG_INFO(kBannerRule);
    VORN_LOG_INFO("  VELOCITY TUNING");
    VORN_LOG_INFO("  Axes: {}", joined(axes));
    VORN_LOG_INFO(kBannerRule);

    std::map<std::string, VelocityTuneResult> results;
    // An axis listed twice is tuned twice, starting from the first run's outcome, and its later
    // result overwrites the earlier one.
    for (const std::string& axis : axes) {
        const auto maximum = max_velocities.find(axis);
        if (maximum == max_velocities.end()) {
            VORN_LOG_WARN("[VelocityTuner] No max_velocity for axis '{}' — skipping", axis);
            continue;
        }
        results[axis] = tune_axis(axis, maximum->second, cfg);
        // Runs after every tuned axis, skipped or rejected ones included, so the next axis starts
        // from a stopped drive.
        drive_.hardStop();
        sleepFor(experimentClock(), kBetweenAxesPause);
    }

    VORN_LOG_BANNER("  VELOCITY TUNING RESULTS");
    // The map iterates in key order, so the summary lists the axes sorted rather than in the
    // requested order.
    for (const auto& [axis, r] : results) {
        VORN_LOG_INFO(
            "  {}: accepted={}, Ks={:.4f}, Tu={:.4f}s, Tg={:.4f}s, kp={:.4f}, ki={:.4f}, kd={:.4f}, "
            "baseline_ise={:.6f}, tuned_ise={:.6f}",
            axis, r.accepted ? "yes" : "no", r.plant.Ks, r.plant.Tu, r.plant.Tg, r.pid.kp, r.pid.ki, r.pid.kd,
            r.baseline_ise, r.tuned_ise);
    }
    VORN_LOG_INFO(kBannerRule);
    return results;
}

}  // namespace libvorn::gainsette
