/*
 * Spins the robot in place until the IMU heading has turned cfg.total_angle_rad, then rescales
 * every motor's ticks_to_rad by the ratio of IMU angle to wheel-odometry angle. calibrate checks
 * the motor list and config, resets odometry and motors, runs a paced loop that updates drive and
 * odometry and accumulates both headings, then hard-stops and settles before checking the totals.
 * Writes go motor by motor; if one throws, the motors already tried get their prior calibration
 * back in reverse order. The result reports up to four motors' new tick angles and the shared
 * scale.
 */
#include "encoder_calibrator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

#include "experiment_clock.h"
#include "fixed_rate_pacer.h"
#include "heading_unwrap.h"
#include "log_call.h"
#include "motor_list.h"
#include "phase_banner.h"
#include "undo_on_throw.h"

namespace libvorn::gainsette {

namespace {

// Result arrays hold this many motors; further motors are still rescaled but not reported.
constexpr std::size_t kReportedMotors = 4;

// A motor's calibration before the write and the new ticks_to_rad, kept so a failed write can
// restore the prior.
struct Rescaling {
    drive::IMotor* motor;
    drive::MotorCalibration prior;
    double ticksToRad;
};

// Linear search by pointer; returns the one entry for that motor.
std::vector<Rescaling>::const_iterator findRescaling(const std::vector<Rescaling>& rescalings,
                                                     const drive::IMotor* motor) {
    return std::find_if(rescalings.begin(), rescalings.end(),
                        [motor](const Rescaling& r) { return r.motor == motor; });
}

// One entry per motor: a motor listed twice would otherwise be rescaled again
// from what its first listing wrote.
std::vector<Rescaling> rescalingOfEachMotor(const std::vector<drive::IMotor*>& motors, double scale) {
    std::vector<Rescaling> rescalings;
    for (drive::IMotor* motor : distinctMotors(motors)) {
        // Example: a prior of 0.001 rad per tick with scale 1.05 gives 0.00105.
        const drive::MotorCalibration prior = motor->getCalibration();
        rescalings.push_back({motor, prior, prior.ticks_to_rad * scale});
    }
    return rescalings;
}

bool allFinite(const std::vector<Rescaling>& rescalings) {
    return std::all_of(rescalings.begin(), rescalings.end(),
                       [](const Rescaling& r) { return std::isfinite(r.ticksToRad); });
}

double spinTimeout(const EncoderCalConfig& cfg) {
    // The rate is floored at 0.001 rad/s, so a zero rate gives a long but finite timeout.
    const double rate = std::max(std::fabs(cfg.angular_velocity_rad_s), 0.001);
    // 1.5 times the ideal spin time, never under 2 s: 6.28 rad at 1.0 rad/s gives 9.42 s.
    return std::max(1.5 * std::fabs(cfg.total_angle_rad / rate), 2.0);
}

// A non-finite spin rate or target would command the drive with it or never end the spin.
bool isUsableSpin(const EncoderCalConfig& cfg) {
    return std::isfinite(cfg.angular_velocity_rad_s) && std::isfinite(cfg.total_angle_rad) &&
           std::isfinite(cfg.settle_s) && std::isfinite(spinTimeout(cfg));
}

// Takes the result by value, sets and logs the reason, and returns the copy, so each check is a
// one-line early return.
EncoderCalResult failed(EncoderCalResult result, const char* reason) {
    result.failure_reason = reason;
    VORN_LOG_WARN("[EncoderCalibrator] {}", result.failure_reason);
    return result;
}

}  // namespace

EncoderCalibrator::EncoderCalibrator(drive::Drive& drive, drive::IOdometry& odometry)
    : drive(drive), odometry(odometry) {}

EncoderCalResult EncoderCalibrator::calibrate(const EncoderCalConfig& cfg) {
    EncoderCalResult result;
    const std::vector<drive::IMotor*> motors = drive.kinematics().motors();
    // A list of only empty entries has nothing to rescale either.
    if (!hasMotor(motors)) return failed(result, "no motors on drive");
    if (!isUsableSpin(cfg)) return failed(result, "spin rate, angle and settle time must be finite");
    // Only a warning: every motor is still rescaled.
    if (motors.size() > kReportedMotors) {
        VORN_LOG_WARN("[EncoderCalibrator] More than 4 motors ({}) — only first 4 will be reported",
                      motors.size());
    }
    VORN_LOG_BANNER("  ENCODER CALIBRATION (IMU as ground truth)");

    const StopOnThrow stopOnThrow(drive);
    ExperimentClock& clock = experimentClock();
    // Odometry and each non-empty motor entry are reset, then 300 ms pass before the start
    // headings are read.
    odometry.reset();
    for (drive::IMotor* motor : motors) {
        if (motor != nullptr) motor->reset();
    }
    sleepFor(clock, std::chrono::milliseconds(300));

    HeadingUnwrap imu{odometry.getImuHeading(), 0.0};
    VORN_LOG_INFO("[EncoderCalibrator] imu_start={:.4f}rad", imu.previous);
    drive.setVelocity({0.0, 0.0, cfg.angular_velocity_rad_s});

    const double nominalDt = nominalSampleDt(cfg.sample_hz);
    HeadingUnwrap wheels{odometry.getHeading(), 0.0};
    const SteadyTime start = clock.now();
    FixedRatePacer pacer(clock, cfg.sample_hz, start);
    const double timeout = spinTimeout(cfg);
    bool finiteReadings = true;
    for (;;) {
        const double elapsed = secondsBetween(start, clock.now());
        // The nominal period capped at 50 ms, except on a first pass with no elapsed time, which
        // uses the uncapped nominal period.
        const double dt = elapsed > 0.0 ? std::min(nominalDt, 0.05) : nominalDt;
        drive.update(dt);
        odometry.update(dt);
        imu.addShortestWay(odometry.getImuHeading());
        wheels.addShortestWay(odometry.getHeading());
        // A non-finite heading ends the spin and later fails the calibration.
        finiteReadings = std::isfinite(imu.accumulated) && std::isfinite(wheels.accumulated);
        if (!finiteReadings) break;
        // Judged on the IMU alone and in either direction, since both sides are absolute values.
        if (std::fabs(imu.accumulated) >= std::fabs(cfg.total_angle_rad)) break;
        // A timeout ends the spin without failing it; the angle checks after settling decide.
        if (elapsed > timeout) {
            VORN_LOG_WARN("[EncoderCalibrator] Timeout after {:.2f}s — imu_accum={:.4f}rad", elapsed,
                          imu.accumulated);
            break;
        }
        pacer.waitForNextTick();
    }

    drive.hardStop();
    sleepWholeMilliseconds(clock, cfg.settle_s);

    result.imu_total_angle_rad = imu.accumulated;
    result.odom_total_angle_rad = wheels.accumulated;
    VORN_LOG_INFO("[EncoderCalibrator] imu_total={:.4f}rad odom_total={:.4f}rad", imu.accumulated,
                  wheels.accumulated);
    // A broken heading must not turn into a scale.
    if (!finiteReadings) return failed(result, "non-finite heading reading");
    // Judged on the IMU angle, so a short spin fails however far odometry moved.
    if (std::fabs(imu.accumulated) < cfg.min_required_angle_rad) {
        result.failure_reason = "insufficient rotation";
        VORN_LOG_WARN("[EncoderCalibrator] {} (|imu|={:.4f} < {:.4f})", result.failure_reason,
                      std::fabs(imu.accumulated), cfg.min_required_angle_rad);
        return result;
    }
    // Keeps the division below away from zero; imu 6.30 rad over odometry 6.00 rad gives scale
    // 1.05.
    if (std::fabs(wheels.accumulated) < 1e-6) return failed(result, "odometry did not move");

    // Signed: headings that count in opposite directions flip every scale.
    const double scale = imu.accumulated / wheels.accumulated;
    VORN_LOG_INFO("[EncoderCalibrator] scale = imu/odom = {:.6f}", scale);
    const std::vector<Rescaling> rescalings = rescalingOfEachMotor(motors, scale);
    // Checked before the first write, so that a tick angle which is not finite reaches no motor.
    if (!allFinite(rescalings)) return failed(result, "non-finite scaled ticks_to_rad");
    // All or nothing: wheels on two scales would disagree on every distance.
    // A motor whose write threw gets its prior back too, in case it took it.
    std::size_t attempted = 0;
    // Restores, in reverse order, the first `attempted` entries, including the one whose write
    // threw.
    const UndoOnThrow restorePriorsOnThrow([&rescalings, &attempted] {
        for (std::size_t k = attempted; k-- > 0;) {
            undoStep([&r = rescalings[k]] { r.motor->setCalibration(r.prior); });
        }
    });
    for (const Rescaling& r : rescalings) {
        drive::MotorCalibration calibration = r.prior;
        calibration.ticks_to_rad = r.ticksToRad;
        // Counted before the write, so a write that throws is restored as well.
        ++attempted;
        r.motor->setCalibration(calibration);
        VORN_LOG_INFO("[EncoderCalibrator] motor port={} ticks_to_rad: {:.8f} -> {:.8f}", r.motor->getPort(),
                      r.prior.ticks_to_rad, r.ticksToRad);
    }
    // Slots follow the caller's motor order; an empty entry leaves its slot untouched, and a motor
    // listed twice reports the same value in both slots.
    for (std::size_t i = 0; i < std::min(motors.size(), kReportedMotors); ++i) {
        if (motors[i] == nullptr) continue;
        result.ticks_to_rad[i] = findRescaling(rescalings, motors[i])->ticksToRad;
        // Every reported motor shares the one scale.
        result.scale_factors[i] = scale;
    }

    // Reached only when every write returned.
    result.success = true;
    VORN_LOG_BANNER("  ENCODER CALIBRATION COMPLETE", "  Caller must re-publish kinematics config to STM32!");
    return result;
}

}  // namespace libvorn::gainsette
