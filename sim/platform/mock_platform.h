#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mock_motor_state.h"
#include "sim_world.h"

namespace libvorn::sim {

// The robot and motor records of the attached world.
struct SimSetup {
    RobotConfig robot;
    SimMotorMap motors;
};

// What the co-processor reports of one motor.
struct MotorFeedback {
    float speed_rad_s = 0.0f;        // in the sense of the motor's own command
    std::int64_t encoder_ticks = 0;  // counted at the motor map's true tick angle
    float bemf_noise_stddev = 0.0f;  // the motor map's back-EMF noise level
};

// The process-wide mock hardware: the motor and analog store that a mock build
// of the robot's drivers reads, with an optional attached SimWorld that turns
// motor commands into motion and answers odometry and sensor reads.
//
// Two locks: `halMutex_` for the hardware store, `simMutex_` for the world and
// the auto-tick state. No operation holds both, so callers on any thread (with
// or without the interpreter lock) cannot deadlock. The attached world is only
// ever touched under `simMutex_`; it is never handed out.
class MockPlatform {
public:
    static constexpr std::uint8_t kMotorPorts = 4;
    static constexpr std::uint8_t kAnalogPorts = 6;
    static constexpr std::uint16_t kStockAnalogValue = 512;
    static constexpr std::uint16_t kMaxAnalogReading = 1023;
    static constexpr float kDefaultAutoTickMaxStep = 0.05f;
    // Auto-ticks at the default cap are stepped whole, as the simulated robot's
    // control loop is, bit for bit as before ticks were split.
    static_assert(kDefaultAutoTickMaxStep <= SimWorld::kMaxSubStepSeconds);
    // A read sooner than this after the last auto-tick does not tick, and its time
    // counts toward the next: far from the origin a shorter step's move would be
    // lost to single-precision rounding (1 ms is 0.09 cm at full speed, 180 float
    // steps at x = 5000 cm), and 1 ms is short beside any sensor's rate.
    static constexpr double kMinAutoTickStep = 0.001;
    // Nothing reads the attached world's trace, but every auto-tick appends to
    // it; the newest poses are plenty for diagnostics.
    static constexpr std::size_t kAttachedTraceLimit = 4096;

    using TickClock = std::function<double()>;
    // Runs with the sim lock held, so it must not call back into the platform.
    using ControlLoop = std::function<void(SimWorld& world)>;
    // Beyond this many control periods in one advance, the rest is one plain step,
    // so a huge step cannot hang the caller.
    static constexpr int kMaxControlPeriodsPerAdvance = 100000;

    // The one instance, built on first use and never destroyed: a thread that
    // runs a native experiment on it goes on while the exiting process runs
    // its static destructors. It is defined in the shared simulator library,
    // so every module that links the library sees the same one.
    static MockPlatform& instance();

    MockPlatform(const MockPlatform&) = delete;
    MockPlatform& operator=(const MockPlatform&) = delete;

    // Replaces any attached world with a fresh one on `map` at `start`, which
    // also becomes the odometry origin. Motor slots and auto-tick stay; the
    // control loop goes, as firmware belongs to the world it drives.
    void configureSim(const RobotConfig& robot, const SimMotorMap& motors, map::WorldMap map,
                      const Pose2D& start);
    void detachSim();
    bool hasSim();

    // Sensors of the attached world; without a world nothing happens.
    void attachLineSensor(std::uint8_t analogPort, float forwardCm, float strafeCm, const std::string& name);
    void attachDistanceSensor(std::uint8_t analogPort, float forwardCm, float strafeCm, float mountAngleRad,
                              float maxRangeCm, const std::string& name);

    // Advances the attached world by `dtSeconds`, uncapped; auto-tick timing is untouched.
    void tickSim(float dtSeconds);
    // Advances the attached world by the clock time since the last auto-tick,
    // at most the maximum step, when auto-tick is on and at least the minimum
    // step has passed.
    void autoTick();
    void setAutoTick(bool enabled);
    // Ignores values that are not positive (NaN included).
    void setAutoTickMaxStep(float maxStepSeconds);

    // The HAL write path: stores the slot, then commands the attached world.
    void setMotor(std::uint8_t port, std::uint8_t direction, std::uint32_t duty);
    // The HAL store alone, for drivers whose co-processor commands the world itself.
    void writeMotorSlot(std::uint8_t port, std::uint8_t direction, std::uint32_t duty);
    MockMotorState motorSlot(std::uint8_t port);
    // A bound sim sensor's reading, else the port's stock value with noise;
    // 0 for ports that do not exist.
    std::uint16_t getAnalog(std::uint8_t port);

    // The motor on `port` as its driver reads it; auto-ticks first, like every
    // HAL read of sim state. Zeros without a world or for a port without a wheel.
    MotorFeedback motorFeedback(std::uint8_t port);
    std::optional<SimSetup> simSetup();
    // Changes whenever a world is attached or detached, so firmware can tell
    // what it was told for a world that is gone. Takes no lock, so firmware can
    // read it under its own lock, in order with what it was told.
    std::uint64_t simSerial() const;
    // Firmware for the world of serial `world` that runs every `periodSeconds`
    // of simulated time, before each world step that starts at or after its
    // due time, until a world is attached or detached; an empty loop removes
    // it. While `world` is not the attached world's serial, nothing changes and
    // it returns false: firmware told of a world that has gone meanwhile must
    // not drive the next one.
    bool setControlLoop(std::uint64_t world, float periodSeconds, ControlLoop loop);

    // The attached world's heading turned (rad, not wrapped), or 0 without one.
    double simHeadingTurned();
    Pose2D simPose();
    float simYawRate();
    // Displacement since the origin in the origin's frame (forward, left), cm and rad.
    Pose2D simOdometry();
    std::vector<Pose2D> simTrace();
    void resetOdometryOrigin();

    // Test seam: replaces the auto-tick time source; an empty clock restores
    // the wall clock. Call setAutoTick afterwards to restart the reference time.
    void setTickClock(TickClock clock);

private:
    MockPlatform();

    // The caller holds simMutex_.
    void autoTickLocked();
    void advanceLocked(float dtSeconds);
    std::uint16_t stockAnalogReading(std::uint8_t port);

    std::mutex halMutex_;
    std::array<MockMotorState, kMotorPorts> motorSlots_{};
    std::array<std::uint16_t, kAnalogPorts> analogValues_;
    std::mt19937 noiseEngine_;
    std::normal_distribution<float> analogNoise_{0.0f, 0.01f};

    std::mutex simMutex_;
    std::unique_ptr<SimWorld> attachedWorld_;
    std::atomic<std::uint64_t> simSerial_{0};  // changed under simMutex_, read without it
    Pose2D odometryOrigin_{};
    bool autoTickEnabled_ = false;
    TickClock tickClock_;
    double lastAutoTick_ = 0.0;
    float autoTickMaxStep_ = kDefaultAutoTickMaxStep;
    ControlLoop controlLoop_;
    double controlPeriod_ = 0.0;
    double untilControl_ = 0.0;  // simulated time until the loop is next due
};

}  // namespace libvorn::sim
