#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "mock_platform.h"

namespace libvorn::robot {

// The co-processor's velocity PIDs, one per motor port. While a port holds a
// speed, its loop runs every kControlPeriodS of simulated time inside the
// platform's step and drives the motor directly (the HAL slot keeps the host's
// last power write). Gains belong to the port, as they live in the firmware.
class FirmwareVelocityLoops {
public:
    static constexpr float kControlPeriodS = 0.002f;  // 500 Hz

    struct Gains {
        float kp = 0.0f;
        float ki = 0.0f;
        float kd = 0.0f;
    };

    static FirmwareVelocityLoops& instance();

    FirmwareVelocityLoops(const FirmwareVelocityLoops&) = delete;
    FirmwareVelocityLoops& operator=(const FirmwareVelocityLoops&) = delete;

    // Ports outside 0..3 are ignored, and read back zero gains.
    void setGains(std::uint8_t port, const Gains& gains);
    Gains gains(std::uint8_t port);
    // Holds `bemf` (back-EMF units, the port's own sense) until released.
    void hold(std::uint8_t port, double bemf);
    void release(std::uint8_t port);
    // Clears the integral and the derivative memory; target and gains stay.
    void clearState(std::uint8_t port);

    // One control period for every held port; the platform calls it under its sim lock.
    void step(sim::SimWorld& world);

private:
    FirmwareVelocityLoops() = default;

    struct Loop {
        Gains gains;
        std::optional<double> target;
        double integral = 0.0;
        std::optional<double> lastError;
    };

    std::mutex mutex_;  // taken inside the platform's sim lock, never the other way round
    std::array<Loop, sim::MockPlatform::kMotorPorts> loops_{};
    std::once_flag installed_;
};

}  // namespace libvorn::robot
