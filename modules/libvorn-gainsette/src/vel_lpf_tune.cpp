#include "vel_lpf_tune.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "fixed_rate_pacer.h"
#include "log_call.h"
#include "motor_list.h"
#include "motor_rest.h"
#include "phase_banner.h"
#include "recording_capacity.h"
#include "undo_on_throw.h"
#include "timed_sampling.h"

namespace libvorn::gainsette {

namespace {

// Bounds a sweep that a tiny step or a far-off lower bound would make endless.
constexpr double kMaxCandidates = 1.0e6;

double clampUnit(double alpha) {
    return std::clamp(alpha, 0.0, 1.0);
}

double sweepStep(const VelLpfConfig& cfg) {
    return cfg.alpha_step > 1e-9 ? cfg.alpha_step : 0.05;
}

// Why the sweep could not end or the recording could not be sized; empty when it can run.
const char* refusalReason(const VelLpfConfig& cfg) {
    if (!isUsableDuration(cfg.measure_duration_s)) return "measure_duration_s is not a finite duration >= 0";
    if (!std::isfinite(cfg.alpha_min) || !std::isfinite(cfg.alpha_max)) return "alpha bounds are not finite";
    // Candidates at or above 1 end the sweep, so only the part below 1 counts.
    const double span = std::min(cfg.alpha_max, 1.0) - cfg.alpha_min;
    if (span / sweepStep(cfg) > kMaxCandidates) return "alpha sweep has too many candidates";
    return nullptr;
}

std::vector<std::int32_t> recordAtRest(drive::IMotor& motor, const VelLpfConfig& cfg) {
    std::vector<std::int32_t> recording;
    recording.reserve(recordingCapacity(effectiveSampleRate(cfg.sample_hz), cfg.measure_duration_s));
    sampleFor(cfg.measure_duration_s, cfg.sample_hz, [&](double) { recording.push_back(motor.getBemf()); });
    return recording;
}

}  // namespace

VelLpfTuner::VelLpfTuner(std::vector<drive::IMotor*> motors) : motors_(std::move(motors)) {}

AlphaStatistics VelLpfTuner::scoreAlpha(const std::vector<std::int32_t>& recording, double alpha) {
    const std::size_t n = recording.size();
    // Checked before the first reading is touched: an empty recording has none.
    if (n < 2) return {};

    std::vector<double> filtered(n);
    filtered[0] = recording[0];
    for (std::size_t i = 1; i < n; ++i) {
        filtered[i] = alpha * recording[i] + (1.0 - alpha) * filtered[i - 1];
    }
    double mean = 0.0;
    for (double f : filtered) mean += f;
    mean /= static_cast<double>(n);
    double variance = 0.0;
    for (double f : filtered) variance += (f - mean) * (f - mean);
    variance /= static_cast<double>(n);

    const double changes = static_cast<double>(n - 1);
    double meanChange = 0.0;
    for (std::size_t i = 1; i < n; ++i) meanChange += std::fabs(filtered[i] - filtered[i - 1]);
    meanChange /= changes;
    double spread = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
        const double deviation = std::fabs(filtered[i] - filtered[i - 1]) - meanChange;
        spread += deviation * deviation;
    }
    return {variance, std::sqrt(spread / changes)};
}

VelLpfResult VelLpfTuner::tune_motor(drive::IMotor* motor, const VelLpfConfig& cfg) {
    VelLpfResult result;
    if (motor == nullptr) {
        VORN_LOG_WARN("[VelLpfTuner] Null motor pointer — skipping");
        return result;
    }
    result.motor_port = motor->getPort();
    result.initial_alpha = motor->getCalibration().vel_lpf_alpha;
    result.tuned_alpha = result.initial_alpha;
    if (const char* reason = refusalReason(cfg)) {
        VORN_LOG_WARN("[VelLpfTuner] port={} {} — skipping", result.motor_port, reason);
        return result;
    }
    VORN_LOG_INFO("[VelLpfTuner] Tuning vel_lpf_alpha on motor port={} (initial alpha={:.3f})",
                  result.motor_port, result.initial_alpha);

    const StopOnThrow stopOnThrow(std::vector<drive::IMotor*>{motor});
    motor->stop();
    // A motor still coasting from what drove it last records its coast-down,
    // which scores the lightest filter, the largest alpha.
    if (!waitUntilStill({motor}).empty()) {
        VORN_LOG_WARN("[VelLpfTuner] port={} still turning after {} s — recording anyway", result.motor_port,
                      kLongestRestWait.count());
    }
    const std::vector<std::int32_t> recording = recordAtRest(*motor, cfg);
    if (recording.size() < 2) {
        VORN_LOG_WARN("[VelLpfTuner] port={} too few samples ({}) — skipping", result.motor_port,
                      recording.size());
        return result;
    }

    const double step = sweepStep(cfg);
    double best = std::numeric_limits<double>::infinity();
    double bestAlpha = result.initial_alpha;
    // The step accumulates on the running value; the tolerance keeps the last
    // value of a range such as 0.05 .. 0.95.
    for (double alpha = cfg.alpha_min; alpha <= cfg.alpha_max + 1e-9; alpha += step) {
        const double a = clampUnit(alpha);
        const AlphaStatistics stats = scoreAlpha(recording, a);
        const double score =
            cfg.lag_weight * 1.0 / (stats.change_spread + 1e-9) + cfg.noise_weight * stats.variance;
        if (score < best) {
            best = score;
            bestAlpha = a;
        }
        // Every later candidate clamps to 1 as well and cannot score lower.
        if (a >= 1.0) break;
    }
    result.tuned_alpha = bestAlpha;
    result.min_score = best;

    drive::MotorCalibration calibration = motor->getCalibration();
    calibration.vel_lpf_alpha = clampUnit(bestAlpha);
    motor->setCalibration(calibration);
    result.applied = true;
    VORN_LOG_INFO("[VelLpfTuner] port={} tuned alpha {:.3f} -> {:.3f} (min_score={:.6f})", result.motor_port,
                  result.initial_alpha, result.tuned_alpha, result.min_score);
    return result;
}

std::map<int, VelLpfResult> VelLpfTuner::tune(const VelLpfConfig& cfg) {
    VORN_LOG_BANNER("  VELOCITY LPF TUNING");

    std::map<int, VelLpfResult> results;
    // A second tuning of a motor listed twice would start from the first one's
    // alpha and report that as the motor's own.
    for (drive::IMotor* motor : distinctMotors(motors_)) {
        VelLpfResult result = tune_motor(motor, cfg);
        results[motor->getPort()] = result;
    }

    VORN_LOG_BANNER("  VELOCITY LPF TUNING RESULTS");
    for (const auto& [port, result] : results) {
        VORN_LOG_INFO("  port={}: alpha {:.3f} -> {:.3f} (score={:.6f}, applied={})", port,
                      result.initial_alpha, result.tuned_alpha, result.min_score,
                      result.applied ? "yes" : "no");
    }
    VORN_LOG_INFO(kBannerRule);
    return results;
}

}  // namespace libvorn::gainsette
