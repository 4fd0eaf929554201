/*
 * Runs per-port PID velocity loops in the mock platform, in back-EMF units. hold sets a port's
 * target and, on first use, installs step as the platform's control loop. step then turns each
 * held port's measured motor speed into a motor command. release drops a port's target and its
 * loop memory; clearState keeps the target but resets the integral and error history. A mutex
 * guards the loop table, and each method taking a port returns early for a port beyond it.
 */
#include "firmware_velocity_loops.h"

#include <algorithm>
#include <cmath>

#include "bemf_units.h"

namespace libvorn::robot {

FirmwareVelocityLoops& FirmwareVelocityLoops::instance() {
    // The platform first, so it outlives the loops it calls.
    sim::MockPlatform::instance();
    // A function-local static built after the platform, so it is destroyed before the platform.
    static FirmwareVelocityLoops loops;
    return loops;
}

void FirmwareVelocityLoops::setGains(std::uint8_t port, const Gains& gains) {
    if (port >= loops_.size()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    loops_[port].gains = gains;
}

FirmwareVelocityLoops::Gains FirmwareVelocityLoops::gains(std::uint8_t port) {
    if (port >= loops_.size()) return {};
    std::lock_guard<std::mutex> lock(mutex_);
    return loops_[port].gains;
}

void FirmwareVelocityLoops::hold(std::uint8_t port, double bemf) {
    if (port >= loops_.size()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Integral and error history are kept, so a new target continues from the previous
        // integral.
        loops_[port].target = bemf;
    }
    // Installed on first use only: until a motor holds a speed, the world steps
    // exactly as the caller asks. Outside our lock, as the platform's comes first.
    std::call_once(installed_, [this] {
        sim::MockPlatform::instance().setControlLoop(kControlPeriodS,
                                                     [this](sim::SimWorld& world) { step(world); });
    });
}

void FirmwareVelocityLoops::release(std::uint8_t port) {
    if (port >= loops_.size()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Loop& loop = loops_[port];
    // Without a target, step skips this port and its last motor command stays in place.
    loop.target.reset();
    loop.integral = 0.0;
    loop.lastError.reset();
}

void FirmwareVelocityLoops::clearState(std::uint8_t port) {
    if (port >= loops_.size()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    loops_[port].integral = 0.0;
    loops_[port].lastError.reset();
}

void FirmwareVelocityLoops::step(sim::SimWorld& world) {
    std::lock_guard<std::mutex> lock(mutex_);
    const double dt = kControlPeriodS;
    for (std::uint8_t port = 0; port < loops_.size(); ++port) {
        Loop& loop = loops_[port];
        if (!loop.target) continue;
        // Motor speed scaled to back-EMF units to match the target: 30 rad/s becomes 3000.
        const double speed = world.motorSpeed(port) * kBemfUnitsPerRadPerSec;
        const double error = *loop.target - speed;
        // After release or clearState there is no previous error, so the first derivative is 0
        // rather than a jump from stale history.
        const double derivative = loop.lastError ? (error - *loop.lastError) / dt : 0.0;
        loop.lastError = error;
        const Gains& g = loop.gains;
        // The output as if this step's error were integrated, used only to decide whether to
        // integrate.
        const double unclamped = g.kp * error + g.ki * (loop.integral + error * dt) + g.kd * derivative;
        // Conditional integration: a saturated output stops the integral from winding up.
        if (std::abs(unclamped) < 100.0 || unclamped * error < 0.0) {
            loop.integral += error * dt;
        }
        const double output = g.kp * error + g.ki * loop.integral + g.kd * derivative;
        // A non-finite output commands 0, since clamping NaN would not give a usable value; 42.5
        // percent rounds to 43.
        const double percent = std::isfinite(output) ? std::clamp(output, -100.0, 100.0) : 0.0;
        world.setMotorCommand(port, static_cast<std::int32_t>(std::lround(percent)));
    }
}

}  // namespace libvorn::robot
