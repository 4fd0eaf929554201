#include "linear_motion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "log_call.h"

namespace libvorn::motion {

namespace {

// Used only to wrap angles into one turn, as 2 * kPi.
constexpr double kPi = 3.14159265358979323846;
// Weight of the newest sample in the exponential velocity filter: from a filtered 0.0, a sample of
// 0.1 gives 0.03.
constexpr double kVelocityFilter = 0.3;
// A linear motion counts as settled only below this filtered speed, as well as within distance
// tolerance.
constexpr double kLinearSettledVelocity = 0.02;  // m/s
constexpr double kTurnSettledVelocity = 0.05;    // rad/s
// Keeps the maximum speed above zero, since the profile throws for a non-positive max_velocity: a
// scale of 0 becomes 0.01, so 0.005 m/s on the default forward limit of 0.5 m/s.
constexpr double kMinSpeedScale = 0.01;

double clampedSpeedScale(double scale) {
    return std::clamp(scale, kMinSpeedScale, 1.0);
}

// kLateralAxis selects the lateral limits; any other axis value, forward included, uses the
// distance limits.
const TrapezoidalProfile::Constraints& axisLimits(const UnifiedMotionPidConfig& config, std::int32_t axis) {
    return axis == kLateralAxis ? config.lateral_limits : config.distance_limits;
}

// Works on a copy, so the shared configuration's limits stay unchanged.
TrapezoidalProfile::Constraints withMaxVelocity(TrapezoidalProfile::Constraints limits, double maxVelocity) {
    limits.max_velocity = maxVelocity;
    return limits;
}

double smoothed(double sample, double filtered) {
    return kVelocityFilter * sample + (1.0 - kVelocityFilter) * filtered;
}

// A finished motion keeps the chassis commanded to rest.
void holdAtRest(drive::Drive& drive, double dt) {
    // dt is not checked by the caller here, so the drive is stepped only for a positive dt.
    drive.setVelocity({});
    if (dt > 0.0) drive.update(dt);
}

// Reached only from update after dt was checked positive, so the drive is always stepped.
void stopAtTarget(drive::Drive& drive, double dt) {
    drive.hardStop();
    drive.setVelocity({});
    drive.update(dt);
}

// The turn's extra term near the goal. A tolerance of zero or less leaves the
// limit of the ratio, the sign of what remains, where 0/0 would be NaN.
double goalErrorTerm(double remaining, double tolerance) {
    // With a positive tolerance the term grows linearly and then saturates: tolerance 0.02 and
    // 0.01 remaining give 0.5, 0.05 remaining gives 1.0.
    if (!(tolerance > 0.0)) return remaining > 0.0 ? 1.0 : (remaining < 0.0 ? -1.0 : 0.0);
    return std::clamp(remaining / tolerance, -1.0, 1.0);
}

// Progress is measured from the start pose, so the setpoint starts at zero at rest; resetting the
// controller clears its integral and its first-step state, and the goal is the target at rest.
void resetProfile(ProfiledPid& profile, double goal) {
    profile.setSetpoint({0.0, 0.0});
    profile.controller().reset();
    profile.setGoal({goal, 0.0});
}

}  // namespace

// maxSpeed_ is declared before main_, so it is already set when main_ is built; speed scale 0.5 on
// the default forward limit gives 0.25 m/s, which also caps the profile's cruise speed.
LinearMotion::LinearMotion(const MotionContext& context, const LinearMotionParams& params)
    : context_(context),
      params_(params),
      maxSpeed_(clampedSpeedScale(params.speed_scale) * axisLimits(context.config, params.axis).max_velocity),
      headingController_(makeMotionPid(context.config, kHeadingBlock)),
      main_(context.config.distance_pid, context.config.velocity_ff,
            withMaxVelocity(axisLimits(context.config, params.axis), maxSpeed_)) {}

// Reached again from every update; started_ makes all but the first call return at once.
void LinearMotion::start() {
    if (started_) return;
    started_ = true;
    finished_ = false;
    speedScale_ = 1.0;
    headingScale_ = 1.0;
    recoveryCounter_ = 0;
    previousProgress_ = 0.0;
    filteredVelocity_ = 0.0;
    elapsed_ = 0.0;
    trace_.clear();

    // The start pose may be non-finite here; update replaces it from the first finite reading.
    setStartPose(context_.odometry.getPose());

    context_.drive.resetVelocityControllers();
    headingController_->reset();
    resetProfile(main_, params_.distance_m);
}

void LinearMotion::update(double dt) {
    // Lets a caller use update alone without calling start first.
    start();
    drive::Drive& drive = context_.drive;
    if (finished_) {
        holdAtRest(drive, dt);
        return;
    }
    // Negated so that a NaN step is refused too.
    if (!(dt > 0.0)) {
        VORN_LOG_WARN("LinearMotion::update called with invalid dt={:.6f}s (must be > 0)", dt);
        return;
    }
    const UnifiedMotionPidConfig& config = context_.config;
    elapsed_ += dt;
    // The odometry is advanced before it is read, so the pose below belongs to this step.
    context_.odometry.update(dt);

    const drive::OdometryPose pose = context_.odometry.getPose();
    const double heading = context_.odometry.getHeading();
    // One bad reading would stay in the velocity filter and the controllers for good.
    if (!std::isfinite(pose.x) || !std::isfinite(pose.y) || !std::isfinite(pose.heading) ||
        !std::isfinite(heading)) {
        VORN_LOG_WARN("LinearMotion::update refused a non-finite odometry reading (x={}, y={}, heading={})",
                      pose.x, pose.y, std::isfinite(heading) ? static_cast<double>(pose.heading) : heading);
        return;
    }
    // A start pose that was not finite is taken from the first good reading.
    if (!std::isfinite(x0_) || !std::isfinite(y0_) || !std::isfinite(h0_)) setStartPose(pose);

    // Progress in the frame the motion started in.
    const double dx = static_cast<double>(pose.x) - x0_;
    const double dy = static_cast<double>(pose.y) - y0_;
    // Rotates the displacement into the start frame: with h0 = pi/2, dx = 0 and dy = 1 give
    // forward 1 and lateral 0.
    const double forward = std::cos(h0_) * dx + std::sin(h0_) * dy;
    const double lateral = std::cos(h0_) * dy - std::sin(h0_) * dx;
    // std::remainder wraps into [-pi, pi]: target 3.1 and heading -3.1 give about -0.083, not 6.2.
    const double headingError = std::remainder(params_.target_heading_rad - heading, 2.0 * kPi);

    const bool forwardAxis = params_.axis == kForwardAxis;
    const double progress = forwardAxis ? forward : lateral;
    const double crossTrack = forwardAxis ? lateral : forward;
    // A finite difference of progress; on the first step previousProgress_ is 0, which matches
    // progress measured from the start pose.
    filteredVelocity_ = smoothed((progress - previousProgress_) / dt, filteredVelocity_);
    previousProgress_ = progress;
    const double remaining = params_.distance_m - progress;

    // Needs both closeness and a low filtered speed; with distance_target false the motion never
    // finishes by itself.
    if (params_.distance_target && std::abs(remaining) <= config.distance_tolerance &&
        std::abs(filteredVelocity_) < kLinearSettledVelocity) {
        finished_ = true;
        stopAtTarget(drive, dt);
        return;
    }

    const double headingOutput = headingController_->calculate(headingError, dt);
    const double profileOutput = main_.calculate(progress, dt);
    // Clamped first, then scaled, so a lowered speedScale_ still cuts a command already at the
    // limit.
    const double mainCommand = std::clamp(profileOutput, -maxSpeed_, maxSpeed_) * speedScale_;
    const double headingCommand = headingOutput * headingScale_;
    // The main command goes on vx or vy according to the axis; the heading correction is always on
    // wz.
    const drive::ChassisVelocity command = forwardAxis
                                               ? drive::ChassisVelocity{mainCommand, 0.0, headingCommand}
                                               : drive::ChassisVelocity{0.0, mainCommand, headingCommand};
    drive.setVelocity(command);
    const drive::DriveCommandResult result = drive.update(dt);

    const TrapezoidalProfile::State& setpoint = main_.setpoint();
    // Both error and remaining carry the remaining distance; aux_output is always 0 for this
    // motion.
    record({elapsed_,
            dt,
            params_.distance_m,
            progress,
            setpoint.position,
            crossTrack,
            remaining,
            remaining,
            headingError,
            filteredVelocity_,
            command.vx,
            command.vy,
            command.wz,
            profileOutput,
            0.0,
            headingOutput,
            setpoint.position,
            setpoint.velocity,
            heading,
            speedScale_,
            headingScale_,
            result.saturated});
    // Runs after recording, so each sample shows the scales that produced its command.
    adaptScales(result.saturated, std::abs(headingError));
}

void LinearMotion::setStartPose(const drive::OdometryPose& pose) {
    x0_ = pose.x;
    y0_ = pose.y;
    h0_ = pose.heading;
}

void LinearMotion::record(const LinearMotionSample& sample) {
    // erase keeps the vector's storage, so a long motion stops allocating.
    if (trace_.size() >= kTraceLimit) {
        // At 3000 samples the oldest 1500 are erased, leaving the newest 1500 before the push
        // makes 1501.
        trace_.erase(trace_.begin(), trace_.end() - static_cast<std::ptrdiff_t>(kTraceKeep));
    }
    trace_.push_back(sample);
}

void LinearMotion::adaptScales(bool saturated, double headingError) {
    const UnifiedMotionPidConfig& config = context_.config;
    // Each branch tests its own condition, so a heading error that fails every
    // comparison (NaN) changes nothing.
    if (saturated && headingError > config.saturation_heading_error) {
        // Slow the main axis first; only at its floor give up heading authority.
        recoveryCounter_ = 0;
        // The small margin treats a scale that has reached its floor as at the floor: decay 0.9
        // from 1.0 reaches the 0.3 floor through max after 12 steps, and heading then starts to
        // decay.
        if (speedScale_ > config.speed_scale_min + 1e-6) {
            speedScale_ = std::max(speedScale_ * config.speed_scale_decay, config.speed_scale_min);
        } else {
            headingScale_ = std::max(headingScale_ * config.heading_scale_decay, config.heading_scale_min);
        }
    } else if (!saturated && headingError < config.recovery_heading_error) {
        // Capped so a long unsaturated run cannot overflow the counter.
        if (recoveryCounter_ < std::numeric_limits<std::int32_t>::max()) ++recoveryCounter_;
        // The counter is cleared only by a saturated step, so once past recovery_cycles every
        // qualifying step adds 0.02 to each scale until both reach recovery_below.
        if (recoveryCounter_ >= config.recovery_cycles &&
            (speedScale_ < config.recovery_below || headingScale_ < config.recovery_below)) {
            speedScale_ = std::min(speedScale_ + config.speed_scale_recovery, 1.0);
            headingScale_ = std::min(headingScale_ + config.heading_scale_recovery, 1.0);
        }
    }
}

// Built like LinearMotion: maxAngularSpeed_ is declared before profile_ and caps both the profile
// and the final command.
TurnMotion::TurnMotion(const MotionContext& context, const TurnMotionParams& params)
    : context_(context),
      params_(params),
      maxAngularSpeed_(clampedSpeedScale(params.speed_scale) * context.config.angular_limits.max_velocity),
      profile_(context.config.heading_pid, context.config.velocity_ff,
               withMaxVelocity(context.config.angular_limits, maxAngularSpeed_)) {}

void TurnMotion::start() {
    if (started_) return;
    started_ = true;
    finished_ = false;
    // The turn is counted from this heading; a non-finite one is replaced on the first good
    // reading.
    previousHeading_ = context_.odometry.getHeading();
    turnedAngle_ = 0.0;
    filteredAngularVelocity_ = 0.0;
    context_.drive.resetVelocityControllers();
    resetProfile(profile_, params_.angle_rad);
}

void TurnMotion::update(double dt) {
    start();
    drive::Drive& drive = context_.drive;
    if (finished_) {
        holdAtRest(drive, dt);
        return;
    }
    // Returns without commanding or logging, so the drive keeps its previous command.
    if (!(dt > 0.0)) return;
    const UnifiedMotionPidConfig& config = context_.config;
    context_.odometry.update(dt);
    const double heading = context_.odometry.getHeading();
    if (!std::isfinite(heading)) return;
    // A start heading that was not finite is taken from the first good reading.
    if (!std::isfinite(previousHeading_)) previousHeading_ = heading;

    // This step's turn within [-pi, pi), so crossing the seam counts as a small turn.
    double step = std::fmod(heading - previousHeading_ + kPi, 2.0 * kPi);
    if (step < 0.0) step += 2.0 * kPi;
    step -= kPi;
    previousHeading_ = heading;
    turnedAngle_ += step;
    const double remaining = params_.angle_rad - turnedAngle_;
    filteredAngularVelocity_ = smoothed(step / dt, filteredAngularVelocity_);

    // Same finish rule as the linear motion, on turned angle and filtered angular speed.
    if (params_.angle_target && std::abs(remaining) <= config.angle_tolerance &&
        std::abs(filteredAngularVelocity_) < kTurnSettledVelocity) {
        finished_ = true;
        stopAtTarget(drive, dt);
        return;
    }

    double output = profile_.calculate(turnedAngle_, dt);
    if (params_.error_gain > 0.0) {
        // Error gain 0.5, 0.01 rad remaining and tolerance 0.02 add 0.25 rad/s on top of the
        // profile output.
        output += params_.error_gain * goalErrorTerm(remaining, config.angle_tolerance);
    }
    // Clamped after the goal term is added, so the extra push cannot exceed the turn's speed
    // limit.
    drive.setVelocity({0.0, 0.0, std::clamp(output, -maxAngularSpeed_, maxAngularSpeed_)});
    drive.update(dt);
}

}  // namespace libvorn::motion
