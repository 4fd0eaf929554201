/*
 * Finds the lowest open-loop power that moves each motor. measure runs measure_motor on every
 * non-null motor and logs a summary. measure_motor stops, pauses and resets the motor, then ramps
 * forward through rampUntilMotion and, after another stop and pause, in reverse. Each ramp step
 * sets the power, dwells, takes readings 5 ms apart, and ends the ramp with stop() at the first
 * step whose median magnitude reaches the threshold.
 */
#include "static_friction.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "experiment_clock.h"
#include "log_call.h"
#include "phase_banner.h"
#include "recording_capacity.h"
#include "undo_on_throw.h"

namespace libvorn::gainsette {

namespace {

// The motor takes power in -100..100 percent; the ramp never leaves that range.
constexpr std::int64_t kMaxPowerPct = 100;

const char* yesNo(bool value) {
    return value ? "yes" : "no";
}

}  // namespace

StaticFrictionMeasurer::StaticFrictionMeasurer(std::vector<drive::IMotor*> motors)
    : motors_(std::move(motors)) {}

int StaticFrictionMeasurer::rampUntilMotion(drive::IMotor& motor, const StaticFrictionConfig& cfg,
                                            bool positive) {
    ExperimentClock& clock = experimentClock();
    // At least one reading per step, so the median index below always finds an element.
    const int readings = std::max(1, cfg.samples_per_step);
    // Wide arithmetic, so a step near the largest int cannot overflow the ramp.
    const std::int64_t step = std::max(1, cfg.step_pct);
    const std::int64_t sign = positive ? 1 : -1;
    const std::int64_t top = std::min<std::int64_t>(cfg.max_pct, kMaxPowerPct);
    // Reserved up to the recording limit only; a larger count grows the list as its readings come in.
    std::vector<std::int64_t> magnitudes;
    magnitudes.reserve(
        static_cast<std::size_t>(std::min(static_cast<double>(readings), kMaxRecordingSamples)));

    // E.g. start 5, step 5 and max 30 try 5, 10, ... 30, six steps; a max below the start tries
    // none and returns 0.
    for (std::int64_t pct = std::max<std::int64_t>(cfg.start_pct, -kMaxPowerPct); pct <= top; pct += step) {
        motor.setSpeed(static_cast<std::int32_t>(sign * pct));
        if (cfg.dwell_ms > 0) sleepFor(clock, std::chrono::milliseconds(cfg.dwell_ms));
        magnitudes.clear();
        for (int i = 0; i < readings; ++i) {
            // Widened first: the magnitude of the most negative reading does not fit an int32.
            magnitudes.push_back(std::llabs(static_cast<std::int64_t>(motor.getBemf())));
            sleepFor(clock, std::chrono::milliseconds(5));
        }
        std::sort(magnitudes.begin(), magnitudes.end());
        // For an even count the upper middle is taken, e.g. index 2 of 4; with three or more
        // readings, a single spike cannot reach the median alone.
        if (magnitudes[magnitudes.size() / 2] >= cfg.motion_threshold) {
            motor.stop();
            // pct is returned, not sign * pct, so the reverse ramp reports the same kind of value
            // as the forward one.
            return static_cast<int>(pct);
        }
    }
    motor.stop();
    return 0;
}

StaticFrictionResult StaticFrictionMeasurer::measure_motor(drive::IMotor* motor,
                                                           const StaticFrictionConfig& cfg) {
    StaticFrictionResult result;
    if (motor == nullptr) {
        VORN_LOG_WARN("[StaticFrictionMeasurer] Null motor pointer — skipping");
        return result;
    }
    const StopOnThrow stopOnThrow(std::vector<drive::IMotor*>{motor});
    ExperimentClock& clock = experimentClock();
    result.motor_port = motor->getPort();
    VORN_LOG_INFO("[StaticFrictionMeasurer] Measuring kS on motor port={}", result.motor_port);

    motor->stop();
    sleepFor(clock, std::chrono::milliseconds(200));
    // reset() comes after the motor has been stopped for 200 ms and before either ramp.
    motor->reset();
    const int forward = rampUntilMotion(*motor, cfg, true);
    motor->stop();
    sleepFor(clock, std::chrono::milliseconds(200));
    const int reverse = rampUntilMotion(*motor, cfg, false);
    motor->stop();

    result.ks_positive_pct = forward;
    result.ks_negative_pct = reverse;
    // Integer division truncates: 15 and 20 give 17.
    result.ks_avg_pct = (forward + reverse) / 2;
    // Measured only when both ramps saw motion; a 0 from either direction marks it as not found.
    result.measured = forward > 0 && reverse > 0;
    VORN_LOG_INFO("[StaticFrictionMeasurer] port={} ks_pos={}%% ks_neg={}%% ks_avg={}%% measured={}",
                  result.motor_port, forward, reverse, result.ks_avg_pct, yesNo(result.measured));
    return result;
}

std::map<int, StaticFrictionResult> StaticFrictionMeasurer::measure(const StaticFrictionConfig& cfg) {
    VORN_LOG_BANNER("  STATIC-FRICTION MEASUREMENT");

    std::map<int, StaticFrictionResult> results;
    for (drive::IMotor* motor : motors_) {
        // Null entries are skipped here without the warning measure_motor would log.
        if (motor == nullptr) continue;
        const int port = motor->getPort();
        results[port] = measure_motor(motor, cfg);
    }

    VORN_LOG_BANNER("  STATIC-FRICTION RESULTS");
    // The map yields ports in ascending order.
    for (const auto& [port, result] : results) {
        VORN_LOG_INFO("  port={}: ks_pos={}%%, ks_neg={}%%, ks_avg={}%%, measured={}", port,
                      result.ks_positive_pct, result.ks_negative_pct, result.ks_avg_pct,
                      yesNo(result.measured));
    }
    VORN_LOG_INFO(kBannerRule);
    return results;
}

}  // namespace libvorn::gainsette
