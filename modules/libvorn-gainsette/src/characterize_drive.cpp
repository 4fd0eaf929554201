/*
 * Drives each chassis axis open loop at a fixed raw power, records position during a powered phase
 * and an unpowered coast-down, and reduces the recordings to a plateau velocity, an acceleration
 * and a deceleration. characterize calls characterize_axis per axis; that checks the axis, motors
 * and timeouts, repeats runTrial cfg.trials times and takes field-wise medians over trials with a
 * positive velocity. runTrial resets odometry, applies power, and calls recordPhase twice with one
 * shared HeadingUnwrap, stopping the motors between the phases. The free functions below then
 * smooth the recorded velocities and fit them.
 */
#include "characterize_drive.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>

#include "experiment_clock.h"
#include "fixed_rate_pacer.h"
#include "log_call.h"
#include "motor_list.h"
#include "phase_banner.h"
#include "recording_capacity.h"
#include "sample_statistics.h"
#include "undo_on_throw.h"

namespace libvorn::gainsette {

namespace {

// Speeds below this (m/s or rad/s) are no motion.
constexpr double kMotionFloor = 0.005;
// Steps shorter than this count as repeated timestamps and give no velocity sample.
constexpr double kMinDt = 1e-6;
// A plateau is this many consecutive level samples.
constexpr int kPlateauRun = 20;
// An accel phase with fewer samples than this fails the trial.
constexpr std::size_t kMinAccelSamples = 10;
// The plateau search starts at index 2 and needs 20 level samples, so 22 is the smallest size
// where a run can complete.
constexpr std::size_t kMinPlateauSamples = 22;
// Room reserved up front for the trial list; more trials grow it as they run.
constexpr std::size_t kReservedTrials = 64;

// Any other name gets a zero result from characterize_axis.
bool isKnownAxis(const std::string& axis) {
    return axis == "forward" || axis == "lateral" || axis == "angular";
}

const char* velocityUnit(const std::string& axis) {
    return axis == "angular" ? "rad/s" : "m/s";
}

const char* accelerationUnit(const std::string& axis) {
    return axis == "angular" ? "rad/s²" : "m/s²";
}

// Any name other than forward or lateral maps to rotation, which is why characterize_axis checks
// the name first.
drive::ChassisVelocity axisDirection(const std::string& axis) {
    if (axis == "forward") return {1.0, 0.0, 0.0};
    if (axis == "lateral") return {0.0, 1.0, 0.0};
    return {0.0, 0.0, 1.0};
}

// Peak absolute velocity; 0 for an empty list.
double largestSpeed(const std::vector<PhaseSample>& samples) {
    double peak = 0.0;
    for (const PhaseSample& s : samples) peak = std::max(peak, std::fabs(s.vel));
    return peak;
}

// A least-squares line through the speeds of a band of samples.
struct BandFit {
    std::size_t points = 0;
    double slope = 0.0;  // of |vel| against t; meaningful from three points on
};

// Walks the samples until `stop` says so and fits the ones `inBand` admits.
template <typename InBand, typename Stop>
BandFit fitSpeedBand(const std::vector<PhaseSample>& samples, InBand inBand, Stop stop) {
    std::vector<double> times;
    std::vector<double> speeds;
    for (const PhaseSample& s : samples) {
        const double speed = std::fabs(s.vel);
        // The stop test comes before the band test, so the sample that triggers the stop is not
        // fitted.
        if (stop(speed)) break;
        if (!inBand(speed)) continue;
        times.push_back(s.t);
        speeds.push_back(speed);
    }
    // Below three points the slope is reported as 0 but the count is kept, so callers can tell too
    // few points from a flat fit.
    if (times.size() < 3) return {times.size(), 0.0};
    return {times.size(), leastSquaresSlope(times, speeds)};
}

// The first index where 20 level samples in a row start, or nullopt.
std::optional<std::size_t> plateauStart(const std::vector<PhaseSample>& samples) {
    // Level means at least 70 % of the peak speed and changing by less than kMotionFloor per
    // second; a peak of 1.0 m/s gives a threshold of 0.7 m/s.
    const double threshold = std::max(0.7 * largestSpeed(samples), kMotionFloor);
    int run = 0;
    for (std::size_t i = 2; i < samples.size(); ++i) {
        const double dt = samples[i].t - samples[i - 1].t;
        // A repeated timestamp neither extends nor breaks the run.
        if (dt < kMinDt) continue;
        const bool level = std::fabs(samples[i].vel) >= threshold &&
                           std::fabs(samples[i].vel - samples[i - 1].vel) / dt < kMotionFloor;
        run = level ? run + 1 : 0;
        // Returns the first sample of the run: a run completed at i = 40 started at 21.
        if (run == kPlateauRun) return i - (kPlateauRun - 1);
    }
    return std::nullopt;
}

// Ends an acceleration phase once the speed has set no new peak for 0.1 s.
class PlateauStop {
public:
    // Fills the newest sample's velocity; true when the phase should end.
    bool update(std::vector<PhaseSample>& samples) {
        // Needs at least two samples; recordPhase calls this only from the second sample on.
        const PhaseSample& previous = samples[samples.size() - 2];
        PhaseSample& latest = samples.back();
        const double dt = latest.t - previous.t;
        // On a zero or tiny step the last filtered value stands in for the raw rate.
        const double raw = dt > kMinDt ? (latest.pos - previous.pos) / dt : filtered_;
        if (!started_) {
            // Seeded with the first raw rate rather than 0, so the filter starts at the measured
            // speed.
            filtered_ = raw;
            peak_ = std::fabs(raw);
            peakTime_ = latest.t;
            started_ = true;
        }
        // Same weights as smoothVelocities, which later recomputes every vel of the phase.
        filtered_ = 0.3 * raw + 0.7 * filtered_;
        latest.vel = filtered_;
        // A new peak must beat the old one by more than 1 %.
        if (std::fabs(filtered_) > 1.01 * peak_) {
            peak_ = std::fabs(filtered_);
            peakTime_ = latest.t;
        }
        // Example: peak 0.80 m/s at t = 1.20 s; a speed of 0.79 at t = 1.31 is above 0.56, sets no
        // new peak (below 0.808) and comes 0.11 s later, so the phase ends.
        return std::fabs(filtered_) >= 0.7 * peak_ && latest.t - peakTime_ >= 0.1 && peak_ > kMotionFloor;
    }

private:
    double filtered_ = 0.0;
    double peak_ = 0.0;
    double peakTime_ = 0.0;
    bool started_ = false;
};

bool writeCsv(const std::string& path, const std::vector<PhaseSample>& samples) {
    // Truncates a file of the same name from an earlier trial; a failed open returns false.
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) return false;
    out << "t,pos,vel\n";
    for (const PhaseSample& s : samples) out << s.t << ',' << s.pos << ',' << s.vel << '\n';
    return true;
}

void dumpCsv(const std::string& axis, const std::vector<PhaseSample>& accel,
             const std::vector<PhaseSample>& decel) {
    // Files are named by axis only, so each trial overwrites the previous trial's CSVs.
    const char* dir = std::getenv("LIBVORN_GAINSETTE_CSV");
    // An empty value would put the files at the root of the file system.
    if (dir == nullptr || *dir == '\0') return;
    const std::string decelPath = std::string(dir) + "/decel_" + axis + ".csv";
    if (writeCsv(decelPath, decel)) {
        VORN_LOG_INFO("    Decel CSV written: {} ({} samples)", decelPath, decel.size());
    }
    writeCsv(std::string(dir) + "/accel_" + axis + ".csv", accel);
}

// Median of one AxisResult member, chosen by member pointer, across the given trials.
double medianOfField(const std::vector<AxisResult>& trials, double AxisResult::*field) {
    std::vector<double> values;
    values.reserve(trials.size());
    for (const AxisResult& trial : trials) values.push_back(trial.*field);
    return medianOf(std::move(values));
}

}  // namespace

// Differences positions and filters with 0.3 new, 0.7 old; a step under kMinDt keeps the previous
// value.
void smoothVelocities(std::vector<PhaseSample>& samples) {
    if (samples.size() < 2) return;
    const double firstDt = samples[1].t - samples[0].t;
    // Example: positions 0 and 0.01 m taken 0.01 s apart give 1.0 m/s for both sample 0 and sample
    // 1, since the filter starts from that same rate.
    double v = firstDt > kMinDt ? (samples[1].pos - samples[0].pos) / firstDt : 0.0;
    samples[0].vel = v;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double dt = samples[i].t - samples[i - 1].t;
        if (dt >= kMinDt) v = 0.3 * (samples[i].pos - samples[i - 1].pos) / dt + 0.7 * v;
        samples[i].vel = v;
    }
}

double medianAbsVelocityFrom(const std::vector<PhaseSample>& samples, int start) {
    std::vector<double> speeds;
    // A negative start counts from index 0.
    for (std::size_t i = static_cast<std::size_t>(std::max(start, 0)); i < samples.size(); ++i) {
        speeds.push_back(std::fabs(samples[i].vel));
    }
    return medianOf(std::move(speeds));
}

// Median of the fastest 20 % of moving samples by value, not time: 50 moving samples keep indices
// 40..49 after sorting, and a single one is kept whole since floor(0.8) is 0.
double topWindowMedianVelocity(const std::vector<PhaseSample>& samples) {
    std::vector<double> moving;
    for (const PhaseSample& s : samples) {
        if (std::fabs(s.vel) > kMotionFloor) moving.push_back(std::fabs(s.vel));
    }
    if (moving.empty()) return 0.0;
    std::sort(moving.begin(), moving.end());
    const auto start = static_cast<std::ptrdiff_t>(std::floor(0.8 * static_cast<double>(moving.size())));
    return medianOf(std::vector<double>(moving.begin() + start, moving.end()));
}

double computeAcceleration(const std::vector<PhaseSample>& samples, double vmax) {
    if (vmax < kMotionFloor) return 0.0;
    const BandFit rise = fitSpeedBand(
        samples, [vmax](double speed) { return speed >= 0.1 * vmax; },
        [vmax](double speed) { return speed >= 0.9 * vmax; });
    if (rise.points >= 3) return rise.slope;

    // Too few points in the band: vmax over the time of the first peak.
    double peak = 0.0;
    double peakTime = 0.0;
    for (const PhaseSample& s : samples) {
        if (std::fabs(s.vel) > peak) {
            peak = std::fabs(s.vel);
            peakTime = s.t;
        }
    }
    // Only a strictly greater speed moves the peak, so the earliest sample at the top speed sets
    // its time; a peak at t = 0 gives 0.
    return peakTime <= kMinDt ? 0.0 : vmax / peakTime;
}

// Every coast-down sample in the band counts, wherever it lies in the recording, since the stop
// never fires.
double computeDeceleration(const std::vector<PhaseSample>& samples, double vmax) {
    if (samples.size() < 3 || vmax < kMotionFloor) return 0.0;
    const BandFit fall = fitSpeedBand(
        samples, [vmax](double speed) { return speed >= 0.1 * vmax && speed <= 0.9 * vmax; },
        [](double) { return false; });
    if (fall.points < 3) {
        VORN_LOG_WARN("    Decel: only {} samples in [10%,90%] window (peak={:.4f}); cannot fit", fall.points,
                      vmax);
        return 0.0;
    }
    // A falling speed gives a positive deceleration; a fit without slope is 0, not -0.
    return fall.slope == 0.0 ? 0.0 : -fall.slope;
}

double medianMaxVelocity(const std::vector<AxisResult>& trials) {
    return medianOfField(trials, &AxisResult::max_velocity);
}

double medianAcceleration(const std::vector<AxisResult>& trials) {
    return medianOfField(trials, &AxisResult::acceleration);
}

double medianDeceleration(const std::vector<AxisResult>& trials) {
    return medianOfField(trials, &AxisResult::deceleration);
}

DriveCharacterizer::DriveCharacterizer(drive::Drive& drive, drive::IOdometry& odometry)
    : drive(drive), odometry(odometry) {}

// std::map iterates by name, so the summary lists axes alphabetically, not in request order.
std::map<std::string, AxisResult> DriveCharacterizer::characterize(const std::vector<std::string>& axes,
                                                                   const CharacterizeConfig& cfg) {
    VORN_LOG_INFO(kBannerRule);
    VORN_LOG_INFO("  DRIVE CHARACTERIZATION (raw motor power)");
    VORN_LOG_INFO("  Trials: {}, Power: {}%", cfg.trials, cfg.power_percent);
    VORN_LOG_INFO(kBannerRule);

    std::map<std::string, AxisResult> results;
    for (const std::string& axis : axes) {
        // A refused axis still gets an entry, holding zeros.
        results[axis] = characterize_axis(axis, cfg);
        // Also after an axis that was refused: the robot rests before the next one.
        stopMotors();
        sleepFor(experimentClock(), std::chrono::seconds(1));
    }

    VORN_LOG_BANNER("  RESULTS");
    for (const auto& [axis, result] : results) {
        VORN_LOG_INFO("  {}: max_vel={:.4f} {}, accel={:.4f} {}, decel={:.4f} {}", axis, result.max_velocity,
                      velocityUnit(axis), result.acceleration, accelerationUnit(axis), result.deceleration,
                      accelerationUnit(axis));
    }
    VORN_LOG_INFO(kBannerRule);
    return results;
}

AxisResult DriveCharacterizer::characterize_axis(const std::string& axis, const CharacterizeConfig& cfg) {
    if (!isKnownAxis(axis)) {
        VORN_LOG_WARN("Unknown axis '{}' — skipping", axis);
        return {};
    }
    // Raw power stops only through the drive's motors: without one, the chassis would keep driving.
    std::vector<drive::IMotor*> motors = drive.kinematics().motors();
    if (!hasMotor(motors)) {
        VORN_LOG_WARN("No motors on drive for axis '{}' — skipping", axis);
        return {};
    }
    VORN_LOG_INFO("--- {} axis ---", axis);
    // A negative count throws, where the other bad inputs only skip the axis with zeros.
    if (cfg.trials < 0) throw std::length_error("CharacterizeConfig.trials must not be negative");
    if (!isUsableDuration(cfg.accel_timeout) || !isUsableDuration(cfg.decel_timeout)) {
        VORN_LOG_WARN("  [{}] accel_timeout and decel_timeout must be finite and not negative — skipping",
                      axis);
        return {};
    }
    std::vector<AxisResult> succeeded;
    // Capped at kReservedTrials, so a very large trial count does not allocate up front.
    succeeded.reserve(std::min(static_cast<std::size_t>(cfg.trials), kReservedTrials));

    const char* vUnit = velocityUnit(axis);
    const char* aUnit = accelerationUnit(axis);
    const StopOnThrow hardStopOnThrow(drive);
    // The drive's stop leaves raw power on; the list read above still reaches
    // the motors when reading it again is what failed.
    const StopOnThrow stopMotorsOnThrow(std::move(motors));
    for (int i = 1; i <= cfg.trials; ++i) {
        VORN_LOG_INFO("  [{}] Trial {}/{} (power={}%)", axis, i, cfg.trials, cfg.power_percent);
        const AxisResult trial = runTrial(axis, cfg);
        // Failed trials come back all zero and are left out of the medians.
        if (trial.max_velocity > 0.0) succeeded.push_back(trial);
        VORN_LOG_INFO("    max_vel={:.4f} {}, accel={:.4f} {}, decel={:.4f} {}", trial.max_velocity, vUnit,
                      trial.acceleration, aUnit, trial.deceleration, aUnit);
        stopMotors();
        sleepFor(experimentClock(), std::chrono::milliseconds(500));
    }

    if (succeeded.empty()) {
        VORN_LOG_WARN("  [{}] All {} trials failed", axis, cfg.trials);
        return {};
    }
    // Each field's median is taken on its own, so the three values can come from different trials.
    const AxisResult result{medianMaxVelocity(succeeded), medianAcceleration(succeeded),
                            medianDeceleration(succeeded)};
    if (succeeded.size() >= 2) {
        double lowest = std::numeric_limits<double>::max();
        // 0 works as the starting maximum because every kept velocity is positive.
        double highest = 0.0;
        for (const AxisResult& trial : succeeded) {
            lowest = std::min(lowest, trial.max_velocity);
            highest = std::max(highest, trial.max_velocity);
        }
        VORN_LOG_INFO("  [{}] Median of {} trials (vel spread={:.4f} {})", axis, succeeded.size(),
                      highest - lowest, vUnit);
    }
    return result;
}

AxisResult DriveCharacterizer::runTrial(const std::string& axis, const CharacterizeConfig& cfg) {
    // Positions are measured from this reset; the 50 ms pause comes before power is applied.
    odometry.reset();
    sleepFor(experimentClock(), std::chrono::milliseconds(50));
    drive.kinematics().applyRawPower(axisDirection(axis), cfg.power_percent);

    // One unwrapper serves both phases, so the coast-down angle continues from where the
    // acceleration phase left it.
    HeadingUnwrap heading{odometry.getHeading(), 0.0};
    std::optional<std::vector<PhaseSample>> accel =
        recordPhase(axis, heading, cfg.accel_timeout, cfg.sample_hz, true);
    // Power is cut before the result is checked, so a failed accel phase still stops the robot.
    stopMotors();
    if (!accel) return {};
    // The coast-down has no early stop and runs the full decel_timeout.
    std::optional<std::vector<PhaseSample>> decel =
        recordPhase(axis, heading, cfg.decel_timeout, cfg.sample_hz, false);
    if (!decel) return {};

    // Replaces the vel values PlateauStop wrote during recording.
    smoothVelocities(*accel);
    if (accel->size() < kMinAccelSamples) {
        VORN_LOG_WARN("    Too few samples ({}) in accel phase", accel->size());
        return {};
    }

    std::optional<std::size_t> plateau;
    // Too short for a 20-sample run: go straight to the top-window fallback.
    if (accel->size() >= kMinPlateauSamples) plateau = plateauStart(*accel);
    double vmax = 0.0;
    if (plateau) {
        // Median speed from the plateau's first sample to the end of the phase.
        vmax = medianAbsVelocityFrom(*accel, static_cast<int>(*plateau));
    } else {
        vmax = topWindowMedianVelocity(*accel);
        VORN_LOG_WARN(
            "    No velocity plateau detected — using top-window median ({:.4f}) instead of max ({:.4f})",
            vmax, largestSpeed(*accel));
    }

    // Deceleration uses the accel phase's vmax, so its 10-90 % band is set by top speed, not by
    // the coast-down's own peak.
    AxisResult result{vmax, computeAcceleration(*accel, vmax), 0.0};
    smoothVelocities(*decel);
    result.deceleration = computeDeceleration(*decel, vmax);
    dumpCsv(axis, *accel, *decel);
    return result;
}

std::optional<std::vector<PhaseSample>> DriveCharacterizer::recordPhase(const std::string& axis,
                                                                        HeadingUnwrap& heading,
                                                                        double durationSeconds, int sampleHz,
                                                                        bool stopAtPlateau) {
    ExperimentClock& clock = experimentClock();
    const int hz = effectiveSampleRate(sampleHz);
    FixedRatePacer pacer(clock, hz, clock.now());
    const SteadyTime start = clock.now();
    std::vector<PhaseSample> samples;
    samples.reserve(recordingCapacity(hz, durationSeconds));
    PlateauStop plateau;

    for (;;) {
        // t is taken before the reading, so it stamps when the sample began.
        const double t = secondsBetween(start, clock.now());
        // Checked at the top, so a zero duration returns an empty list rather than nullopt.
        if (t >= durationSeconds) break;
        double pos = 0.0;
        if (axis == "angular") {
            pos = heading.addOneTurnCorrected(odometry.getHeading());
        } else {
            const drive::OdometryDisplacement displacement = odometry.getDisplacement();
            pos = axis == "forward" ? displacement.forward : displacement.lateral;
        }
        // A broken reading would poison every velocity and fit of the trial.
        if (!std::isfinite(pos)) {
            VORN_LOG_WARN("    Non-finite {} position at t={:.3f}s — trial failed", axis, t);
            return std::nullopt;
        }
        samples.push_back({t, pos, 0.0});
        // Plateau tracking needs two samples; the decel phase never stops early.
        if (stopAtPlateau && samples.size() >= 2 && plateau.update(samples)) break;
        pacer.waitForNextTick();
    }
    return samples;
}

void DriveCharacterizer::stopMotors() {
    // The motor list is read again at each stop.
    const std::vector<drive::IMotor*> motors = drive.kinematics().motors();
    // A stop that throws leaves none of the motors after it under power.
    const StopOnThrow stopEveryMotorOnThrow(motors);
    for (drive::IMotor* motor : motors) {
        // Empty entries in the list are skipped.
        if (motor != nullptr) motor->stop();
    }
}

}  // namespace libvorn::gainsette
