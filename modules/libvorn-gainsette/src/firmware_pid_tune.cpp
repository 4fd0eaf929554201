/*
 * Tunes the firmware velocity PID of a set of motors in parallel. tune builds one MotorWork per
 * distinct motor and reads its gains, giving starters to any that have none. It then runs
 * raw-power step-and-coast trials on all motors together and, from each motor's averaged response,
 * identifies a plant and derives CHR gains and a validation target. When any motor has a target,
 * closed-loop trials run first on the prior gains and then on the tuned ones. acceptOrRevert keeps
 * tuned gains only where the mean ISE fell enough, and a scope guard gives prior gains back to
 * motors left without a verdict when something throws.
 */
#include "firmware_pid_tune.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "experiment_clock.h"
#include "firmware_pid_summary.h"
#include "log_call.h"
#include "motor_list.h"
#include "motor_rest.h"
#include "motor_step_recorders.h"
#include "phase_banner.h"
#include "recording_limits.h"
#include "step_response.h"
#include "undo_on_throw.h"

namespace libvorn::gainsette {

namespace {

// Pause after gains are written and motors reset, before recording starts.
constexpr auto kSettlePause = std::chrono::milliseconds(100);
constexpr float kStarterKp = 0.3F;
constexpr float kStarterKi = 2.0F;
constexpr float kStarterKd = 0.0F;
// All three gains must be below this for the motor to count as having no gains.
constexpr float kNoGains = 0.01F;
// Targets go to the motor as 32-bit integers; lround must not overflow either.
constexpr double kLargestTarget = 2147483647.0;

struct FloatGains {
    float kp = 0.0F;
    float ki = 0.0F;
    float kd = 0.0F;
};

// Everything one tune call learns about one active motor.
struct MotorWork {
    // Not owned; taken from distinctMotors of the tuner's list.
    drive::IMotor* motor = nullptr;
    // Restored on rejection, on a skipped validation, and on a throw before the verdict.
    FloatGains prior;
    // Set only after prior holds read values, so the throw guard never writes the default zeros to
    // a motor.
    bool priorSettled = false;
    // Accepted or given its prior gains back.
    bool finished = false;
    // Stays 0 for motors not validated; those motors are then held at 0 during the other motors'
    // validation trials.
    int target = 0;
    // One recording per plant trial; identifyAndDerive averages them.
    std::vector<StepResponseData> steps;
    FloatGains tuned;
    bool hasGains = false;
    // Set only after the gains are derived, so it implies hasGains.
    bool validate = false;
    std::vector<StepResponseData> baseline;
    std::vector<StepResponseData> tunedRuns;
};

bool isFinite(const FloatGains& g) {
    return std::isfinite(g.kp) && std::isfinite(g.ki) && std::isfinite(g.kd);
}

// Reads the motor's gains, gives it the starters when it has none, and resets it.
FloatGains settlePriorGains(drive::IMotor& motor) {
    FloatGains g;
    motor.getFirmwarePid(g.kp, g.ki, g.kd);
    // E.g. 0.005, 0, 0 gets the starters, but 0.005, 0, 0.02 keeps its own gains. NaN gains fail
    // every comparison, so they are kept as they are.
    if (std::fabs(g.kp) < kNoGains && std::fabs(g.ki) < kNoGains && std::fabs(g.kd) < kNoGains) {
        VORN_LOG_INFO(
            "[FirmwarePidTuner] port={} no prior firmware PID gains — applying starters kp={} ki={} kd={}",
            motor.getPort(), kStarterKp, kStarterKi, kStarterKd);
        motor.setFirmwarePid(kStarterKp, kStarterKi, kStarterKd);
        g = {kStarterKp, kStarterKi, kStarterKd};
    }
    motor.reset();
    return g;
}

// Every trial starts from rest: a trial that starts on a motor still coasting
// from the one before scores the coast, and its verdict would not compare
// with the others'.
void waitForRest(const MotorList& motors) {
    // waitUntilStill returns the motors still moving after the longest wait. Each is logged, and
    // the trial starts regardless.
    for (drive::IMotor* motor : waitUntilStill(motors)) {
        VORN_LOG_WARN("[FirmwarePidTuner] port={} still turning after {} s — starting the trial anyway",
                      motor->getPort(), kLongestRestWait.count());
    }
}

void restorePrior(const MotorWork& w) {
    w.motor->setFirmwarePid(w.prior.kp, w.prior.ki, w.prior.kd);
}

// The order follows work, so index i of a recording belongs to work[i].
MotorList motorsOf(const std::vector<MotorWork>& work) {
    MotorList motors;
    for (const MotorWork& w : work) motors.push_back(w.motor);
    return motors;
}

// Identifies the motor's plant from its averaged raw-power steps and derives
// its gains and validation target.
void identifyAndDerive(MotorWork& w, FirmwarePidResult& r, int power, const FirmwarePidConfig& cfg) {
    const int port = w.motor->getPort();
    const StepResponseData avg = averageResponses(w.steps);
    // The tail mean also serves as max_bemf in the log and as the base of the validation target.
    const double tail = tailMeanAbs(avg.measured);
    // E.g. power -40 and min_response_frac 0.25 give threshold 10, so a tail of 8 fails. The
    // negated test makes a NaN tail fail too.
    const double threshold = std::fabs(static_cast<double>(power)) * cfg.min_response_frac;
    if (!(tail >= threshold)) {
        VORN_LOG_WARN("[FirmwarePidTuner] port={} insufficient raw PWM response: tail={:.2f} < {:.2f}", port,
                      tail, threshold);
        r.plant.method = "insufficient_response";
        return;
    }

    const double command = static_cast<double>(power);
    std::optional<PlantParams> plant = identifyPlantInflection(avg, command);
    // The dereference below depends on the rise-time method returning a plant whenever the
    // inflection method gives none.
    if (!plant) plant = identifyPlantRiseTime(avg, command);
    // Stored before the checks below, so a rejected motor still reports its identified plant.
    r.plant = *plant;
    VORN_LOG_INFO(
        "[FirmwarePidTuner] port={} raw PWM plant ({}): Ks={:.4f} BEMF/%%PWM, Tu={:.4f}s, Tg={:.4f}s, "
        "max_bemf={:.2f}",
        port, plant->method, plant->Ks, plant->Tu, plant->Tg, tail);
    // The negated test also rejects NaN; a rejected motor keeps hasGains false and later gets its
    // prior gains back.
    if (!(plant->Ks > 0.0)) {
        VORN_LOG_WARN("[FirmwarePidTuner] port={} Ks<=0 — rejecting", port);
        return;
    }

    const drive::PidGains g = chrGains(*plant, cfg.chr_kp_scale, cfg.chr_ki_scale, cfg.chr_kd_scale);
    if (!(g.kp > 0.0)) {
        VORN_LOG_WARN("[FirmwarePidTuner] port={} CHR kp<=0 — rejecting", port);
        return;
    }
    // Narrowed to float for the firmware; a value beyond float range becomes infinity and is
    // caught next.
    const FloatGains narrowed{static_cast<float>(g.kp), static_cast<float>(g.ki), static_cast<float>(g.kd)};
    if (!isFinite(narrowed)) {
        VORN_LOG_WARN("[FirmwarePidTuner] port={} CHR gains are not finite — rejecting", port);
        r.plant.method += "+non_finite_gains";
        return;
    }
    r.kp = narrowed.kp;
    r.ki = narrowed.ki;
    r.kd = narrowed.kd;
    w.tuned = narrowed;
    w.hasGains = true;

    // E.g. tail 120 with step_fraction 0.5 gives target 60. A wanted value below 0.5 rounds to 0,
    // so validate stays false and the motor is reverted. A NaN value fails the range test and
    // takes the warning branch.
    const double wanted = std::fabs(tail) * cfg.step_fraction;
    if (std::fabs(wanted) < kLargestTarget) {
        const long target = std::lround(wanted);
        if (target > 0) {
            w.target = static_cast<int>(target);
            w.validate = true;
        }
    } else {
        VORN_LOG_WARN("[FirmwarePidTuner] port={} validation target {} out of range — skipping validation",
                      port, wanted);
    }
    VORN_LOG_INFO(
        "[FirmwarePidTuner] port={} ControlTheory CHR_PID gains: kp={:.4f}, ki={:.4f}, kd={:.4f}, "
        "validation_target={}",
        port, r.kp, r.ki, r.kd, w.target);
}

// One validation pass: each trial holds every active motor at its target
// (0 without one); the recordings of the motors being validated are kept.
void runValidationTrials(std::vector<MotorWork>& work, const FirmwarePidConfig& cfg, const char* format,
                         std::vector<StepResponseData> MotorWork::*runs) {
    // Every active motor runs in every trial, so the load matches the plant trials. Only validated
    // motors keep their recordings.
    const MotorList active = motorsOf(work);
    std::vector<int> targets;
    for (const MotorWork& w : work) targets.push_back(w.target);
    // At least one trial is run, even when the setting is zero or negative.
    const int trials = std::max(1, cfg.validation_trials);
    for (int trial = 1; trial <= trials; ++trial) {
        VORN_LOG_INFO(format, trial, trials);
        waitForRest(active);
        std::vector<StepResponseData> recorded =
            recordVelocitySteps(active, targets, cfg.step_duration_s, cfg.sample_hz);
        for (std::size_t i = 0; i < work.size(); ++i) {
            // Here runs selects baseline or tunedRuns, so one routine serves both passes.
            if (work[i].validate) (work[i].*runs).push_back(std::move(recorded[i]));
        }
    }
}

// Baseline trials on the prior gains, then the tuned gains in, then the tuned trials.
void validate(std::vector<MotorWork>& work, std::map<int, FirmwarePidResult>& results,
              const FirmwarePidConfig& cfg) {
    runValidationTrials(work, cfg, "[FirmwarePidTuner] MAV baseline validation trial {}/{}",
                        &MotorWork::baseline);
    for (const MotorWork& w : work) {
        // Taken before any tuned gains are written, so it reflects the prior gains only.
        if (w.validate) results[w.motor->getPort()].baseline_ise = meanIse(w.baseline);
    }
    for (const MotorWork& w : work) {
        // Only motors being validated switch gains; the others hold their prior gains through the
        // tuned pass.
        if (w.hasGains && w.validate) {
            w.motor->setFirmwarePid(w.tuned.kp, w.tuned.ki, w.tuned.kd);
            w.motor->reset();
        }
    }
    // Lets the new gains and resets take hold before the tuned trials.
    sleepFor(experimentClock(), kSettlePause);
    runValidationTrials(work, cfg, "[FirmwarePidTuner] MAV tuned validation trial {}/{}",
                        &MotorWork::tunedRuns);
}

// Keeps the tuned gains that improved the mean ISE enough; every other motor
// gets its prior gains back.
void acceptOrRevert(std::vector<MotorWork>& work, std::map<int, FirmwarePidResult>& results,
                    const FirmwarePidConfig& cfg) {
    for (MotorWork& w : work) {
        const int port = w.motor->getPort();
        FirmwarePidResult& r = results[port];
        if (w.hasGains && w.validate) {
            r.tuned_ise = meanIse(w.tunedRuns);
            // E.g. baseline 2.0 with min_ise_improvement_frac 0.1 needs tuned below 1.8, so 1.9 is
            // rejected. A NaN ISE fails the test and is reverted.
            if (r.tuned_ise < (1.0 - cfg.min_ise_improvement_frac) * r.baseline_ise) {
                r.accepted = true;
                VORN_LOG_INFO("[FirmwarePidTuner] port={} gains ACCEPTED ({:.2f}%% mean ISE improvement)",
                              port, (r.baseline_ise - r.tuned_ise) * 100.0 / (r.baseline_ise + 1e-12));
                w.finished = true;
                continue;
            }
            VORN_LOG_WARN(
                "[FirmwarePidTuner] port={} gains REJECTED — reverting (baseline_ise={:.6f}, "
                "tuned_ise={:.6f})",
                port, r.baseline_ise, r.tuned_ise);
        }
        // Reached by rejected motors and by motors never validated. Either way finished is set,
        // which disarms the throw guard for that motor.
        restorePrior(w);
        w.finished = true;
    }
}

void logSummary(const std::map<int, FirmwarePidResult>& results) {
    VORN_LOG_BANNER("  FIRMWARE PID TUNING RESULTS");
    for (const auto& [port, r] : results) {
        VORN_LOG_INFO(
            "  port={}: accepted={}, Ks={:.4f}, Tu={:.4f}s, Tg={:.4f}s, kp={:.4f}, ki={:.4f}, kd={:.4f}, "
            "baseline_ise={:.6f}, tuned_ise={:.6f}",
            port, r.accepted ? "yes" : "no", r.plant.Ks, r.plant.Tu, r.plant.Tg, r.kp, r.ki, r.kd,
            r.baseline_ise, r.tuned_ise);
    }
    VORN_LOG_INFO(kBannerRule);
}

void writeSummaryCsv(const std::string& csvDir, const std::map<int, FirmwarePidResult>& results) {
    const std::string path = firmwarePidSummaryPath(csvDir);
    if (writeFirmwarePidSummary(csvDir, results)) {
        VORN_LOG_INFO("[FirmwarePidTuner] wrote summary CSV → {}", path);
    } else {
        VORN_LOG_WARN("[FirmwarePidTuner] could not open summary CSV: {}", path);
    }
}

}  // namespace

FirmwarePidTuner::FirmwarePidTuner(std::vector<drive::IMotor*> motors) : motors_(std::move(motors)) {}

std::map<int, FirmwarePidResult> FirmwarePidTuner::tune(const std::map<int, int>& max_bemf_speeds,
                                                        const FirmwarePidConfig& cfg) {
    VORN_LOG_BANNER("  FIRMWARE PID TUNING (parallel step response)");

    std::map<int, FirmwarePidResult> results;
    std::vector<MotorWork> work;
    // Two tunings of a motor listed twice would each write and judge their own
    // gains into the one result of its port.
    for (drive::IMotor* motor : distinctMotors(motors_)) {
        const int port = motor->getPort();
        // An empty map tunes every motor; a non-empty one limits the tuning to the ports it names.
        if (!max_bemf_speeds.empty() && max_bemf_speeds.count(port) == 0) {
            VORN_LOG_WARN("[FirmwarePidTuner] port={} no max_bemf_speed — skipping", port);
            continue;
        }
        FirmwarePidResult fresh;
        fresh.motor_port = port;
        // Each admitted port gets a result up front, so early returns still report it.
        results[port] = fresh;
        MotorWork entry;
        entry.motor = motor;
        work.push_back(entry);
    }
    if (work.empty()) {
        VORN_LOG_WARN("[FirmwarePidTuner] no motors with usable max-BEMF speeds");
        return results;
    }
    // Checked before any gains are read or written, so an unrecordable setting leaves the motors
    // untouched.
    if (!isRecordable(cfg.sample_hz, cfg.step_duration_s) ||
        !isRecordable(cfg.sample_hz, cfg.coast_duration_s)) {
        VORN_LOG_WARN(
            "[FirmwarePidTuner] cannot record step_duration_s={} coast_duration_s={} at {} Hz — skipping",
            cfg.step_duration_s, cfg.coast_duration_s, cfg.sample_hz);
        for (auto& entry : results) entry.second.plant.method = "invalid_recording";
        return results;
    }

    // A failure before a motor's verdict gives it its prior gains back, as a rejection does.
    const UndoOnThrow restorePriorsOnThrow([&work] {
        for (const MotorWork& w : work) {
            if (w.priorSettled && !w.finished) undoStep([&w] { restorePrior(w); });
        }
    });
    for (MotorWork& w : work) {
        w.prior = settlePriorGains(*w.motor);
        w.priorSettled = true;
    }
    sleepFor(experimentClock(), kSettlePause);

    // E.g. 150 becomes 100 and -250 becomes -100.
    const int power = std::clamp(cfg.raw_pwm_percent, -100, 100);
    if (power == 0) {
        VORN_LOG_WARN("[FirmwarePidTuner] raw_pwm_percent is zero — skipping");
        return results;
    }

    const MotorList active = motorsOf(work);
    const int plantTrials = std::max(1, cfg.plant_trials);
    for (int trial = 1; trial <= plantTrials; ++trial) {
        VORN_LOG_INFO("[FirmwarePidTuner] raw PWM plant trial {}/{} (all motors, pwm={}%%, {:.2f}s)", trial,
                      plantTrials, power, cfg.step_duration_s);
        waitForRest(active);
        auto recorded =
            recordPwmStepAndCoast(active, power, cfg.step_duration_s, cfg.coast_duration_s, cfg.sample_hz);
        // recorded.first holds one response per active motor, in the order of work.
        for (std::size_t i = 0; i < work.size(); ++i) work[i].steps.push_back(std::move(recorded.first[i]));
    }

    for (MotorWork& w : work) {
        FirmwarePidResult& r = results[w.motor->getPort()];
        identifyAndDerive(w, r, power, cfg);
    }

    // Without any target, validation is skipped and acceptOrRevert restores every motor's prior
    // gains.
    if (std::any_of(work.begin(), work.end(), [](const MotorWork& w) { return w.validate; })) {
        validate(work, results, cfg);
    }
    acceptOrRevert(work, results, cfg);

    logSummary(results);
    // The CSV is written only when a directory is configured.
    if (!cfg.csv_dir.empty()) writeSummaryCsv(cfg.csv_dir, results);
    return results;
}

// Runs a one-motor tuner with a one-entry map, so the port filter admits the motor. If tune
// returns nothing for the port, the result carries only the port.
FirmwarePidResult FirmwarePidTuner::tune_motor(drive::IMotor* motor, int max_bemf_speed,
                                               const FirmwarePidConfig& cfg) {
    if (motor == nullptr) {
        VORN_LOG_WARN("[FirmwarePidTuner] Null motor pointer — skipping");
        return {};
    }
    const int port = motor->getPort();
    const std::map<int, FirmwarePidResult> results =
        FirmwarePidTuner({motor}).tune({{port, max_bemf_speed}}, cfg);
    const auto found = results.find(port);
    if (found != results.end()) return found->second;
    FirmwarePidResult missing;
    missing.motor_port = port;
    return missing;
}

}  // namespace libvorn::gainsette
