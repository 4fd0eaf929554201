#include "motor_coprocessor.h"

#include <algorithm>
#include <cmath>

#include "bemf_units.h"

namespace libvorn::robot {

// Never destroyed, like the platform it runs on: a native experiment may still
// command it while the exiting process runs its static destructors.
MotorCoprocessor& MotorCoprocessor::instance() {
    static MotorCoprocessor* const coprocessor = new MotorCoprocessor();
    return *coprocessor;
}

void MotorCoprocessor::setGains(std::uint8_t port, const Gains& gains) {
    if (port >= loops_.size()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    loops_[port].gains = gains;
}

MotorCoprocessor::Gains MotorCoprocessor::gains(std::uint8_t port) {
    if (port >= loops_.size()) return {};
    std::lock_guard<std::mutex> lock(mutex_);
    return loops_[port].gains;
}

void MotorCoprocessor::sendPower(std::uint8_t port, std::int32_t percent) {
    Command command;
    command.power = percent;
    command.releases = true;
    send(port, command);
}

void MotorCoprocessor::sendVelocity(std::uint8_t port, double bemf) {
    Command command;
    command.hold = bemf;
    send(port, command);
}

void MotorCoprocessor::send(std::uint8_t port, Command command) {
    if (port >= loops_.size()) return;
    // Bring the world up to now first, so the latency counts from the write and
    // not from the last read of a lazily ticked world.
    sim::MockPlatform& platform = sim::MockPlatform::instance();
    platform.autoTick();
    bool install = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Read under our lock, so commands join the link in the order of their
        // worlds: one read before it could arrive after the next world's first
        // command and drop that world's commands as the old world's.
        command.world = platform.simSerial();
        command.due_period = period_ + kLatencyPeriods;
        std::deque<Command>& queue = link_[port];
        // Commands due in one period merge into the last, keeping any release
        // before it; this also keeps the link short while no world runs the
        // co-processor.
        if (!queue.empty() && queue.back().due_period == command.due_period &&
            queue.back().world == command.world) {
            command.releases = command.releases || queue.back().releases;
            queue.back() = command;
        } else {
            queue.push_back(command);
        }
        if (installedFor_ != command.world) {
            installedFor_ = command.world;
            forgetOtherWorlds(command.world);
            install = true;
        }
    }
    // The platform drops the loop with its world, so each world gets it on the
    // first command sent to it: until then the world steps exactly as asked.
    // Outside our lock, as the platform's comes first; for the world read under
    // it, so a world attached meanwhile is refused the loop and gets it with
    // its own first command.
    if (install) {
        platform.setControlLoop(command.world, kControlPeriodS, [this](sim::SimWorld& world) { step(world); });
    }
}

void MotorCoprocessor::forgetOtherWorlds(std::uint64_t world) {
    for (std::uint8_t port = 0; port < loops_.size(); ++port) {
        std::deque<Command>& queue = link_[port];
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [world](const Command& command) { return command.world != world; }),
                    queue.end());
        if (loops_[port].target && loops_[port].world != world) release(loops_[port]);
    }
}

void MotorCoprocessor::clearState(std::uint8_t port) {
    if (port >= loops_.size()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    loops_[port].integral = 0.0;
    loops_[port].lastError.reset();
}

void MotorCoprocessor::powerCycle() {
    std::lock_guard<std::mutex> lock(mutex_);
    loops_ = {};
    for (std::deque<Command>& queue : link_) queue.clear();
}

void MotorCoprocessor::step(sim::SimWorld& world) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::uint8_t port = 0; port < loops_.size(); ++port) {
        std::deque<Command>& queue = link_[port];
        while (!queue.empty() && queue.front().due_period <= period_) {
            if (queue.front().world == installedFor_) deliver(port, queue.front(), world);
            queue.pop_front();
        }
        runLoop(port, world);
    }
    ++period_;
}

void MotorCoprocessor::deliver(std::uint8_t port, const Command& command, sim::SimWorld& world) {
    Loop& loop = loops_[port];
    if (command.releases) release(loop);
    if (command.hold) {
        loop.target = command.hold;
        loop.world = command.world;
    } else {
        world.setMotorCommand(port, command.power);
    }
}

void MotorCoprocessor::release(Loop& loop) {
    loop.target.reset();
    loop.integral = 0.0;
    loop.lastError.reset();
}

void MotorCoprocessor::runLoop(std::uint8_t port, sim::SimWorld& world) {
    Loop& loop = loops_[port];
    if (!loop.target) return;
    const double dt = kControlPeriodS;
    const double speed = world.motorSpeed(port) * kBemfUnitsPerRadPerSec;
    const double error = *loop.target - speed;
    const double derivative = loop.lastError ? (error - *loop.lastError) / dt : 0.0;
    loop.lastError = error;
    const Gains& g = loop.gains;
    const double unclamped = g.kp * error + g.ki * (loop.integral + error * dt) + g.kd * derivative;
    // Conditional integration: a saturated output stops the integral from winding up.
    if (std::abs(unclamped) < 100.0 || unclamped * error < 0.0) {
        loop.integral += error * dt;
    }
    const double output = g.kp * error + g.ki * loop.integral + g.kd * derivative;
    const double percent = std::isfinite(output) ? std::clamp(output, -100.0, 100.0) : 0.0;
    world.setMotorCommand(port, static_cast<std::int32_t>(std::lround(percent)));
}

}  // namespace libvorn::robot
