/*
 * Runs the robot's tuning pipeline over one drive. tune_all takes each enabled phase in a fixed
 * order (velocity filter, static friction, firmware PID, encoder calibration, characterization,
 * velocity, motion, tolerances) and gathers the results into one GainsetteResult. Before each run,
 * it calls the confirm callback with the phase's key. Later phases use earlier results: velocity
 * maxima fall back to the characterization results, and tolerances are derived from the motion
 * results. Each run_ method builds its phase's tuner afresh from the drive's present motor list,
 * or from the drive and odometry.
 */
#include "gain_setter.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "characterize_drive.h"
#include "encoder_calibrator.h"
#include "experiment_clock.h"
#include "firmware_pid_tune.h"
#include "log_call.h"
#include "motion_tune.h"
#include "phase_banner.h"
#include "static_friction.h"
#include "tolerance_deriver.h"
#include "undo_on_throw.h"
#include "vel_lpf_tune.h"
#include "velocity_tune.h"

namespace libvorn::gainsette {

namespace {

// BEMF check: every motor runs at this power for kBemfSpinUp. A peak magnitude of at least
// kBemfResponsivePeak on any motor counts as responsive.
constexpr int kBemfCheckPowerPct = 50;
constexpr int kBemfResponsivePeak = 5;
constexpr auto kBemfSpinUp = std::chrono::milliseconds(300);
constexpr auto kBemfSpinDown = std::chrono::milliseconds(100);

struct DefaultLists {
    std::vector<std::string> characterize;
    std::vector<std::string> velocity;
    std::vector<std::string> motion;
};

DefaultLists defaultLists(bool lateral) {
    if (lateral)
        return {{"forward", "lateral", "angular"}, {"vx", "vy", "wz"}, {"distance", "lateral", "heading"}};
    return {{"forward", "angular"}, {"vx", "wz"}, {"distance", "heading"}};
}

std::vector<std::string> orDefault(const std::vector<std::string>& given, std::vector<std::string> fallback) {
    // A non-empty list replaces the defaults entirely; it is never merged with them.
    return given.empty() ? fallback : given;
}

// The working maximum first, then the characterized one, then a cautious guess.
double resolveMaxVelocity(const std::string& axis, const std::map<std::string, double>& maxima,
                          const std::map<std::string, AxisResult>& characterized) {
    if (const auto it = maxima.find(axis); it != maxima.end()) return it->second;
    static const std::map<std::string, std::string> characterizedAxis = {
        {"vx", "forward"}, {"vy", "lateral"}, {"wz", "angular"}};
    if (const auto name = characterizedAxis.find(axis); name != characterizedAxis.end()) {
        if (const auto it = characterized.find(name->second); it != characterized.end()) {
            return it->second.max_velocity;
        }
    }
    // E.g. vy with no maximum and no lateral characterization gets 0.3, and wz gets 2.0.
    return axis == "wz" ? 2.0 : 0.3;
}

// Stores the entry for key from a one-key phase result, when there is one.
template <typename Result>
void keepEntry(std::map<std::string, Result>& into, const std::map<std::string, Result>& from,
               const std::string& key) {
    // A key missing from the phase's result leaves that key absent from the pipeline result.
    if (const auto it = from.find(key); it != from.end()) into[key] = it->second;
}

// The drive's motor list, fetched anew; when it is empty the phase's warning is logged.
std::vector<drive::IMotor*> motorsOrWarn(drive::Drive& drive, const char* emptyWarning) {
    // Fetched on each call, so each phase sees the motor list as it is at that moment.
    std::vector<drive::IMotor*> motors = drive.kinematics().motors();
    if (motors.empty()) VORN_LOG_WARN(emptyWarning);
    return motors;
}

}  // namespace

Gainsetter::Gainsetter(drive::Drive& drive, drive::IOdometry& odometry,
                       motion::UnifiedMotionPidConfig& motion_pid_config)
    : drive_(drive), odometry_(odometry), motion_pid_config_(motion_pid_config) {}

void Gainsetter::set_confirm_callback(ConfirmCallback callback) {
    std::shared_ptr<const ConfirmCallback> installed;
    // An empty callback installs null, which confirm treats as no callback.
    if (callback) installed = std::make_shared<const ConfirmCallback>(std::move(callback));
    {
        const std::lock_guard<std::mutex> lock(confirmMutex_);
        // The swap leaves the old callback in installed, which is destroyed when the function
        // returns.
        confirm_.swap(installed);
    }
    // The one replaced is released here, outside the lock: releasing a Python
    // callable takes the interpreter lock.
}

std::shared_ptr<const ConfirmCallback> Gainsetter::confirm_callback() const {
    const std::lock_guard<std::mutex> lock(confirmMutex_);
    // A shared copy, so the caller keeps the callback alive after the lock is released.
    return confirm_;
}

void Gainsetter::confirm(const std::string& key) const {
    // The installed object itself, so its state carries from call to call, kept
    // alive for the call in case it installs another one.
    if (const std::shared_ptr<const ConfirmCallback> callback = confirm_callback()) (*callback)(key);
}

bool Gainsetter::checkBemfResponsive() {
    std::vector<drive::IMotor*> motors;
    for (drive::IMotor* motor : drive_.kinematics().motors()) {
        // Null entries are dropped before any motor is driven.
        if (motor != nullptr) motors.push_back(motor);
    }
    if (motors.empty()) return false;
    // Created before the first setSpeed, so it covers the whole spin.
    const StopOnThrow stopOnThrow(motors);

    ExperimentClock& clock = experimentClock();
    for (drive::IMotor* motor : motors) motor->setSpeed(kBemfCheckPowerPct);
    sleepFor(clock, kBemfSpinUp);
    long long peak = 0;  // wide enough for the magnitude of any reading
    for (drive::IMotor* motor : motors)
        peak = std::max(peak, std::llabs(static_cast<long long>(motor->getBemf())));
    // Every motor is stopped before the verdict, on both outcomes.
    for (drive::IMotor* motor : motors) motor->stop();
    sleepFor(clock, kBemfSpinDown);

    if (peak >= kBemfResponsivePeak) return true;
    VORN_LOG_WARN("[Gainsetter] BEMF not responding (peak={}) — BEMF-dependent phase will be skipped", peak);
    return false;
}

GainsetteResult Gainsetter::tune_all(const GainsetteConfig& cfg) {
    // Refused here, not in the motion phase: the refusal ends the pipeline, and
    // would throw away what every phase before it ran the robot for.
    if (cfg.tune_motion) requireFiniteSearchSettings(cfg.motion_cfg);
    GainsetteResult result;
    // Lateral support decides which default axis and parameter lists apply.
    const DefaultLists defaults = defaultLists(drive_.kinematics().supportsLateral());
    const std::vector<std::string> characterizeAxes = orDefault(cfg.characterize_axes, defaults.characterize);
    const std::vector<std::string> velocityAxes = orDefault(cfg.velocity_axes, defaults.velocity);
    const std::vector<std::string> motionParams = orDefault(cfg.motion_params, defaults.motion);

    VORN_LOG_BANNER("  GAIN-SETTE PIPELINE");

    if (cfg.tune_vel_lpf) {
        confirm("vel_lpf");
        // When the check fails, vel_lpf_ran stays false.
        if (checkBemfResponsive()) {
            result.vel_lpf = run_vel_lpf(cfg.vel_lpf_cfg);
            result.vel_lpf_ran = true;
        } else {
            VORN_LOG_WARN("[Gainsetter] vel_lpf: BEMF unavailable — skipped");
        }
    }

    if (cfg.tune_static_friction) {
        confirm("static_friction");
        result.static_friction = run_static_friction(cfg.static_friction_cfg);
        result.static_friction_ran = true;
    }

    if (cfg.tune_firmware_pid) {
        confirm("firmware_pid");
        result.firmware_pid = run_firmware_pid(cfg.firmware_pid_cfg, cfg.max_bemf_speeds);
        // An empty result, with no motors or no admitted ports, counts as not run.
        result.firmware_pid_ran = !result.firmware_pid.empty();
    }

    if (cfg.tune_encoder_cal) {
        confirm("encoder_cal");
        result.encoder_cal = run_encoder_calibration(cfg.encoder_cal_cfg);
        result.encoder_cal_ran = true;
    }

    if (cfg.tune_characterize) {
        for (const std::string& axis : characterizeAxes) {
            confirm("characterize:" + axis);
            // Each axis gets its own confirmation and its own characterization call.
            keepEntry(result.characterize, run_characterize({axis}, cfg.characterize_cfg), axis);
        }
        result.characterize_ran = true;
    }

    if (cfg.tune_velocity) {
        // A working copy: maxima resolved for earlier axes are passed to later calls, and cfg is
        // left unchanged.
        std::map<std::string, double> maxima = cfg.max_velocities;
        for (const std::string& axis : velocityAxes) {
            const double maxVelocity = resolveMaxVelocity(axis, maxima, result.characterize);
            // Written so that NaN goes ahead: only a known non-positive maximum skips.
            if (maxVelocity <= 0.0) {
                VORN_LOG_WARN("[Gainsetter] velocity[{}]: no positive max — skipping", axis);
                continue;
            }
            // The resolved value, whether characterized or guessed, is stored so run_velocity
            // receives it.
            maxima[axis] = maxVelocity;
            confirm("velocity:" + axis);
            keepEntry(result.velocity, run_velocity({axis}, maxima, cfg.velocity_cfg), axis);
        }
        result.velocity_ran = true;
    }

    if (cfg.tune_motion) {
        for (const std::string& param : motionParams) {
            confirm("motion:" + param);
            keepEntry(result.motion, run_motion({param}, cfg.motion_cfg), param);
        }
        result.motion_ran = true;
    }

    // Runs only when motion tuning produced at least one result, and skips silently otherwise.
    if (cfg.tune_tolerances && !result.motion.empty()) {
        confirm("tolerances");
        result.tolerances = run_tolerances(result.motion, cfg.motion_cfg, cfg.tolerance_cfg);
        result.tolerances_ran = true;
    }

    VORN_LOG_BANNER("  GAIN-SETTE COMPLETE");
    return result;
}

std::map<int, VelLpfResult> Gainsetter::run_vel_lpf(const VelLpfConfig& cfg) {
    std::vector<drive::IMotor*> motors =
        motorsOrWarn(drive_, "[Gainsetter] vel_lpf: no drive motors — skipping");
    if (motors.empty()) return {};
    return VelLpfTuner(std::move(motors)).tune(cfg);
}

std::map<int, StaticFrictionResult> Gainsetter::run_static_friction(const StaticFrictionConfig& cfg) {
    std::vector<drive::IMotor*> motors =
        motorsOrWarn(drive_, "[Gainsetter] static_friction: no drive motors — skipping");
    if (motors.empty()) return {};
    return StaticFrictionMeasurer(std::move(motors)).measure(cfg);
}

std::map<int, FirmwarePidResult> Gainsetter::run_firmware_pid(
    const FirmwarePidConfig& cfg, const std::optional<std::map<int, int>>& max_bemf_speeds) {
    std::vector<drive::IMotor*> motors =
        motorsOrWarn(drive_, "[Gainsetter] firmware_pid: no drive motors — skipping");
    if (motors.empty()) return {};
    // Without max_bemf_speeds the map is empty, so every motor is tuned.
    return FirmwarePidTuner(std::move(motors)).tune(max_bemf_speeds.value_or(std::map<int, int>{}), cfg);
}

EncoderCalResult Gainsetter::run_encoder_calibration(const EncoderCalConfig& cfg) {
    EncoderCalResult result = EncoderCalibrator(drive_, odometry_).calibrate(cfg);
    if (result.success) {
        // Re-publishing the kinematics to the co-processor is the robot library's job.
        VORN_LOG_INFO("[Gainsetter] encoder_cal: republishing kinematics + resetting odometry");
        // Resets the odometry so its pose restarts under the new encoder scale.
        odometry_.reset();
    } else {
        VORN_LOG_WARN("[Gainsetter] encoder_cal failed: {}", result.failure_reason);
    }
    return result;
}

std::map<std::string, AxisResult> Gainsetter::run_characterize(const std::vector<std::string>& axes,
                                                               const CharacterizeConfig& cfg) {
    if (axes.empty()) {
        VORN_LOG_WARN("[Gainsetter] characterize: no axes requested — skipping");
        return {};
    }
    return DriveCharacterizer(drive_, odometry_).characterize(axes, cfg);
}

std::map<std::string, VelocityTuneResult> Gainsetter::run_velocity(
    const std::vector<std::string>& axes, const std::map<std::string, double>& max_velocities,
    const VelocityTuneConfig& cfg) {
    if (axes.empty()) {
        VORN_LOG_WARN("[Gainsetter] velocity: no axes requested — skipping");
        return {};
    }
    return VelocityTuner(drive_, odometry_).tune(axes, max_velocities, cfg);
}

std::map<std::string, MotionTuneResult> Gainsetter::run_motion(const std::vector<std::string>& params,
                                                               const MotionTuneConfig& cfg) {
    if (params.empty()) {
        VORN_LOG_WARN("[Gainsetter] motion: no parameters requested — skipping");
        return {};
    }
    return MotionTuner(drive_, odometry_, motion_pid_config_).tune(params, cfg);
}

ToleranceResult Gainsetter::run_tolerances(const std::map<std::string, MotionTuneResult>& motion_results,
                                           const MotionTuneConfig& motion_cfg, const ToleranceConfig& cfg) {
    // Writes to the same motion PID config the motion phase tuned, through the stored reference.
    return deriveTolerances(motion_results, motion_cfg, motion_pid_config_, cfg);
}

}  // namespace libvorn::gainsette
