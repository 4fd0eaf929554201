#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "mock_platform.h"

namespace libvorn::robot {

// The motor co-processor at the far end of the host's link. It runs every
// kControlPeriodS of simulated time inside the platform's step: first it takes
// in the host's commands that have crossed the link, then it runs the velocity
// PID of every port that holds a speed and drives that motor directly (the HAL
// slot keeps the host's last power write).
//
// The link is the robot's dead time: a command (power or a speed to hold) takes
// effect kCommandLatencyS after it was written, rounded up to the next control
// period, on the real clock and in simulated time alike. Gains and resets of a
// loop's memory are the co-processor's own registers and apply at once.
// Commands still in flight and speeds held when a fresh world is attached
// belonged to the old one: they are dropped.
class MotorCoprocessor {
public:
    static constexpr float kControlPeriodS = 0.002f;  // 500 Hz
    static constexpr int kLatencyPeriods = 15;
    static constexpr double kCommandLatencyS = kLatencyPeriods * static_cast<double>(kControlPeriodS);

    struct Gains {
        float kp = 0.0f;
        float ki = 0.0f;
        float kd = 0.0f;
    };

    static MotorCoprocessor& instance();

    MotorCoprocessor(const MotorCoprocessor&) = delete;
    MotorCoprocessor& operator=(const MotorCoprocessor&) = delete;

    // Ports outside 0..3 are ignored, and read back zero gains.
    void setGains(std::uint8_t port, const Gains& gains);
    Gains gains(std::uint8_t port);
    // Open-loop power in percent, the port's own sense; releases the port's loop.
    void sendPower(std::uint8_t port, std::int32_t percent);
    // Holds `bemf` (back-EMF units, the port's own sense) until power is sent.
    void sendVelocity(std::uint8_t port, double bemf);
    // Clears the integral and the derivative memory; target and gains stay.
    void clearState(std::uint8_t port);
    // Drops the commands still on the link, releases every loop and zeroes the gains.
    void powerCycle();

    // One control period; the platform calls it under its sim lock.
    void step(sim::SimWorld& world);

private:
    MotorCoprocessor() = default;

    struct Command {
        std::int64_t due_period = 0;
        std::uint64_t world = 0;     // the platform's sim serial when it was written
        std::optional<double> hold;  // a speed to hold, else open-loop power
        std::int32_t power = 0;
        bool releases = false;  // ends the loop's hold and clears its memory
    };

    struct Loop {
        Gains gains;
        std::optional<double> target;
        std::uint64_t world = 0;  // the world the target was set for
        double integral = 0.0;
        std::optional<double> lastError;
    };

    void send(std::uint8_t port, Command command);
    void deliver(std::uint8_t port, const Command& command, sim::SimWorld& world);
    void release(Loop& loop);
    // Drops what was sent for, or held in, any other world.
    void forgetOtherWorlds(std::uint64_t world);
    void runLoop(std::uint8_t port, sim::SimWorld& world);

    std::mutex mutex_;  // taken inside the platform's sim lock, never the other way round
    std::array<Loop, sim::MockPlatform::kMotorPorts> loops_{};
    std::array<std::deque<Command>, sim::MockPlatform::kMotorPorts> link_{};
    std::int64_t period_ = 0;                    // control periods run so far
    std::optional<std::uint64_t> installedFor_;  // the world the control loop runs on
};

}  // namespace libvorn::robot
