/*
 * Implements the process-wide mock hardware: motor writes land in a slot store under one lock and,
 * when a SimWorld is attached, become percent commands to it under the other lock. Reads of sim
 * state first run an auto-tick that advances the world by capped clock time. Every advance is
 * split at the firmware control loop's due times, so the loop runs at its own simulated period.
 * Attaching or detaching a world bumps a serial and drops the control loop, so firmware registered
 * against an old world cannot drive a new one.
 */
#include "mock_platform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "geometry.h"
#include "wall_clock.h"

namespace libvorn::sim {

namespace {

// Truncates the steady clock's nanosecond count to 32 bits, so the analog noise sequence differs
// from run to run and cannot be replayed.
std::uint32_t clockSeed() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

}  // namespace

MockPlatform& MockPlatform::instance() {
    // Function-local static initialization runs once even under concurrent first calls; the object
    // comes from new and the pointer is never deleted.
    static MockPlatform* const platform = new MockPlatform();
    return *platform;
}

// Every analog pin starts at the stock value, so getAnalog on a port with no bound sensor returns
// 512 scaled by noise.
MockPlatform::MockPlatform() : noiseEngine_(clockSeed()), tickClock_(wallClockSeconds) {
    analogValues_.fill(kStockAnalogValue);
}

void MockPlatform::configureSim(const RobotConfig& robot, const SimMotorMap& motors, map::WorldMap map,
                                const Pose2D& start) {
    std::lock_guard<std::mutex> lock(simMutex_);
    // The previous world is destroyed here, and with it any sensors attached to it, so they must
    // be attached again.
    attachedWorld_ = std::make_unique<SimWorld>();
    // Bumped under simMutex_ along with the world swap, so setControlLoop, which checks it under
    // the same lock, rejects any serial read before this point.
    ++simSerial_;
    controlLoop_ = {};
    attachedWorld_->setTraceLimit(kAttachedTraceLimit);
    attachedWorld_->configure(robot, motors);
    attachedWorld_->setMap(std::move(map));
    attachedWorld_->setPose(start);
    // The origin equals the start pose, so simOdometry reads all zeros until the world moves.
    odometryOrigin_ = start;
}

void MockPlatform::detachSim() {
    std::lock_guard<std::mutex> lock(simMutex_);
    attachedWorld_.reset();
    ++simSerial_;
    controlLoop_ = {};
}

bool MockPlatform::hasSim() {
    std::lock_guard<std::mutex> lock(simMutex_);
    return attachedWorld_ != nullptr;
}

void MockPlatform::attachLineSensor(std::uint8_t analogPort, float forwardCm, float strafeCm,
                                    const std::string& name) {
    std::lock_guard<std::mutex> lock(simMutex_);
    if (attachedWorld_) {
        attachedWorld_->attachLineSensor(analogPort, forwardCm, strafeCm, name);
    }
}

void MockPlatform::attachDistanceSensor(std::uint8_t analogPort, float forwardCm, float strafeCm,
                                        float mountAngleRad, float maxRangeCm, const std::string& name) {
    std::lock_guard<std::mutex> lock(simMutex_);
    if (attachedWorld_) {
        attachedWorld_->attachDistanceSensor(analogPort, forwardCm, strafeCm, mountAngleRad, maxRangeCm,
                                             name);
    }
}

void MockPlatform::tickSim(float dtSeconds) {
    std::lock_guard<std::mutex> lock(simMutex_);
    advanceLocked(dtSeconds);
}

void MockPlatform::advanceLocked(float dtSeconds) {
    if (!attachedWorld_) {
        return;
    }
    // With no loop, or with a step that is zero, negative, NaN or infinite, the whole step goes to
    // the world in one call and untilControl_ is left alone.
    if (!controlLoop_ || !(dtSeconds > 0.0f) || !std::isfinite(dtSeconds)) {
        attachedWorld_->tick(dtSeconds);
        return;
    }
    // Split the step at the loop's due times so the firmware runs at its own
    // rate whatever steps the caller takes.
    double remaining = dtSeconds;
    // Example: period 0.02 s, a 0.05 s step and untilControl_ at 0 run the loop, tick 0.02, run
    // it, tick 0.02, run it, tick the last 0.01, and leave untilControl_ at 0.01 for the next
    // advance.
    for (int periods = 0; remaining > 0.0; ++periods) {
        // Past the cap, the remaining time is one tick with no further loop runs.
        if (periods == kMaxControlPeriodsPerAdvance) {
            attachedWorld_->tick(static_cast<float>(remaining));
            return;
        }
        // A due loop runs before the world step that starts at its due time; adding the period
        // rather than resetting to it keeps the schedule from drifting.
        if (untilControl_ <= 0.0) {
            controlLoop_(*attachedWorld_);
            untilControl_ += controlPeriod_;
        }
        // A due time within 0.1 us of the step's end is its end: float steps
        // and periods would otherwise leave slivers of steps.
        const double step = untilControl_ >= remaining - 1e-7 ? remaining : untilControl_;
        attachedWorld_->tick(static_cast<float>(step));
        remaining -= step;
        untilControl_ -= step;
    }
}

void MockPlatform::autoTick() {
    std::lock_guard<std::mutex> lock(simMutex_);
    autoTickLocked();
}

void MockPlatform::autoTickLocked() {
    if (!autoTickEnabled_ || !attachedWorld_) {
        return;
    }
    const double now = tickClock_();
    const double dt = now - lastAutoTick_;
    // Example: with reads every 0.4 ms, the first two return here and the third, 1.2 ms after the
    // last tick, advances 1.2 ms.
    if (dt >= 0.0 && dt < kMinAutoTickStep) {
        return;  // the time counts toward the next tick
    }
    // A clock that went back restarts the reference.
    lastAutoTick_ = now;
    // Only a negative dt gets here without advancing, since a zero dt already returned above.
    if (dt > 0.0) {
        // Wall time beyond the cap is dropped: after a pause the world takes one capped step.
        advanceLocked(static_cast<float>(std::min(static_cast<double>(autoTickMaxStep_), dt)));
    }
}

void MockPlatform::setAutoTick(bool enabled) {
    std::lock_guard<std::mutex> lock(simMutex_);
    autoTickEnabled_ = enabled;
    // Restarting the reference stops the first tick after enabling from covering all the time
    // since the clock's origin or the previous tick.
    lastAutoTick_ = tickClock_();
}

void MockPlatform::setAutoTickMaxStep(float maxStepSeconds) {
    std::lock_guard<std::mutex> lock(simMutex_);
    if (maxStepSeconds > 0.0f) {
        autoTickMaxStep_ = maxStepSeconds;
    }
}

void MockPlatform::setMotor(std::uint8_t port, std::uint8_t direction, std::uint32_t duty) {
    // Ports 4 and up are dropped before either lock is taken, with no slot write and no world
    // command.
    if (port >= kMotorPorts) {
        return;
    }
    writeMotorSlot(port, direction, duty);
    // The world sees the write as a signed percent: forward is positive, reverse negative, any
    // other direction 0, and duty is divided by 4 with truncation, so duty 3 commands 0.
    MockMotorState state;
    state.direction = direction;
    state.duty = duty;
    // writeMotorSlot has already released halMutex_ on return, so the two locks are never held
    // together.
    std::lock_guard<std::mutex> lock(simMutex_);
    if (attachedWorld_) {
        attachedWorld_->setMotorCommand(port, percentOfMotorState(state));
    }
}

void MockPlatform::writeMotorSlot(std::uint8_t port, std::uint8_t direction, std::uint32_t duty) {
    if (port >= kMotorPorts) {
        return;
    }
    std::lock_guard<std::mutex> lock(halMutex_);
    motorSlots_[port].direction = direction;
    motorSlots_[port].duty = duty;
}

MockMotorState MockPlatform::motorSlot(std::uint8_t port) {
    if (port >= kMotorPorts) {
        return {};
    }
    std::lock_guard<std::mutex> lock(halMutex_);
    return motorSlots_[port];
}

std::uint16_t MockPlatform::getAnalog(std::uint8_t port) {
    // Out-of-range ports return 0 without auto-ticking.
    if (port >= kAnalogPorts) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(simMutex_);
        // The auto-tick runs under the same lock hold as the sensor read, so the reading reflects
        // the advanced world.
        autoTickLocked();
        if (attachedWorld_) {
            // An empty result means no sim sensor is bound to the port; the sim lock is released
            // before the fallback, which takes halMutex_.
            if (const auto reading = attachedWorld_->readAnalog(port)) {
                return *reading;
            }
        }
    }
    return stockAnalogReading(port);
}

std::uint16_t MockPlatform::stockAnalogReading(std::uint8_t port) {
    std::lock_guard<std::mutex> lock(halMutex_);
    // Relative noise: about 1 % of the stored value, like a real pin's jitter.
    const float value = static_cast<float>(analogValues_[port]) * (1.0f + analogNoise_(noiseEngine_));
    return static_cast<std::uint16_t>(std::clamp(value, 0.0f, static_cast<float>(kMaxAnalogReading)));
}

MotorFeedback MockPlatform::motorFeedback(std::uint8_t port) {
    std::lock_guard<std::mutex> lock(simMutex_);
    autoTickLocked();
    MotorFeedback feedback;
    if (!attachedWorld_) {
        return feedback;
    }
    const SimMotorMap& motors = attachedWorld_->motors();
    feedback.speed_rad_s = attachedWorld_->motorSpeed(port);
    feedback.bemf_noise_stddev = motors.bemf_noise_stddev;
    // A tick size that is zero, negative or NaN leaves encoder_ticks at 0 rather than dividing by
    // it.
    if (motors.ticks_to_rad > 0.0f) {
        // floor rounds toward minus infinity: an angle of 0.5 rad at 0.25 rad per tick reads 2,
        // and -0.1 rad reads -1.
        const double ticks = std::floor(attachedWorld_->motorAngle(port) / motors.ticks_to_rad);
        constexpr double kTickLimit = 9.0e18;  // inside the 64-bit range
        // A NaN angle (a motor map with a NaN setting) has no count to convert: it reads 0.
        if (!std::isnan(ticks)) {
            // An infinite angle is clamped to 9e18 in magnitude before the cast, because
            // converting a double outside the 64-bit range to an integer is undefined.
            feedback.encoder_ticks = static_cast<std::int64_t>(std::clamp(ticks, -kTickLimit, kTickLimit));
        }
    }
    return feedback;
}

std::optional<SimSetup> MockPlatform::simSetup() {
    std::lock_guard<std::mutex> lock(simMutex_);
    if (!attachedWorld_) {
        return std::nullopt;
    }
    // Copies of the records, so callers can use them after the lock is released.
    return SimSetup{attachedWorld_->robot(), attachedWorld_->motors()};
}

std::uint64_t MockPlatform::simSerial() const {
    return simSerial_.load();
}

bool MockPlatform::setControlLoop(std::uint64_t world, float periodSeconds, ControlLoop loop) {
    std::lock_guard<std::mutex> lock(simMutex_);
    // A stale serial leaves everything as it was, including any loop already set.
    if (world != simSerial_.load()) return false;
    // An empty loop, or a period that is zero, negative, NaN or infinite, clears the loop.
    const bool usable = loop && periodSeconds > 0.0f && std::isfinite(periodSeconds);
    controlLoop_ = usable ? std::move(loop) : ControlLoop{};
    controlPeriod_ = usable ? periodSeconds : 0.0;
    // Zero makes a new loop run at the start of the next advance.
    untilControl_ = 0.0;
    return true;
}

double MockPlatform::simHeadingTurned() {
    std::lock_guard<std::mutex> lock(simMutex_);
    return attachedWorld_ ? attachedWorld_->headingTurned() : 0.0;
}

Pose2D MockPlatform::simPose() {
    std::lock_guard<std::mutex> lock(simMutex_);
    return attachedWorld_ ? attachedWorld_->pose() : Pose2D{};
}

float MockPlatform::simYawRate() {
    std::lock_guard<std::mutex> lock(simMutex_);
    return attachedWorld_ ? attachedWorld_->yawRate() : 0.0f;
}

Pose2D MockPlatform::simOdometry() {
    std::lock_guard<std::mutex> lock(simMutex_);
    if (!attachedWorld_) {
        return {};
    }
    const Pose2D p = attachedWorld_->pose();
    const Pose2D& o = odometryOrigin_;
    // Rotates the world-frame displacement by minus the origin heading: with the origin facing +y
    // (theta pi/2), a move of dy = 10 cm reads x = 10 forward and y = 0.
    const float dx = p.x - o.x;
    const float dy = p.y - o.y;
    const float c = std::cos(o.theta);
    const float s = std::sin(o.theta);
    Pose2D odometry;
    odometry.x = s * dy + c * dx;
    odometry.y = c * dy - s * dx;
    odometry.theta = wrapAngle(p.theta - o.theta);
    return odometry;
}

std::vector<Pose2D> MockPlatform::simTrace() {
    std::lock_guard<std::mutex> lock(simMutex_);
    return attachedWorld_ ? attachedWorld_->trace() : std::vector<Pose2D>{};
}

void MockPlatform::resetOdometryOrigin() {
    std::lock_guard<std::mutex> lock(simMutex_);
    if (attachedWorld_) {
        // Without a world the origin is kept, and configureSim replaces it anyway.
        odometryOrigin_ = attachedWorld_->pose();
    }
}

void MockPlatform::setTickClock(TickClock clock) {
    std::lock_guard<std::mutex> lock(simMutex_);
    // Calling an empty std::function throws std::bad_function_call, so an empty clock is replaced
    // by the wall clock instead of being stored.
    tickClock_ = clock ? std::move(clock) : TickClock(wallClockSeconds);
}

}  // namespace libvorn::sim
