#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim_records.h"
#include "tavrik/world_map.h"
#include "wall_collision.h"

namespace libvorn::sim {

inline constexpr std::uint8_t kLineSensor = 0;
inline constexpr std::uint8_t kDistanceSensor = 1;

struct SensorBinding {
    std::uint8_t kind = kLineSensor;
    SensorMount mount;
    float mount_angle_rad = 0.0f;  // ray direction relative to the heading
    float max_range_cm = 100.0f;
};

// One robot on one field map. Not thread-safe; callers serialise access.
class SimWorld {
public:
    SimWorld();

    // Takes both records and stops the wheels; pose, map, trace and sensors stay.
    void configure(const RobotConfig& robot, const SimMotorMap& motors);
    void setMap(map::WorldMap map);
    const map::WorldMap& map() const { return map_; }
    // Restarts the trace with this pose.
    void setPose(const Pose2D& pose);
    Pose2D pose() const { return pose_; }
    float yawRate() const { return yaw_rate_rad_s_; }
    // Ports above 3 are ignored; the percent is clamped to [-100, 100].
    void setMotorCommand(std::uint8_t port, std::int32_t signedPercent);
    // Advances by dt seconds; a non-positive or non-finite dt does nothing. A tick
    // longer than subStepSeconds() runs as equal sub-steps no longer than it, each
    // stepped as a tick of its own length, so one long tick does what as many short
    // ticks do, with one trace entry. A tick of more than kMaxSubSteps sub-steps
    // runs that many of subStepSeconds() and drops the rest of its time.
    void tick(float dtSeconds);
    // The longest sub-step of a tick: kMaxSubStepSeconds, or shorter where the
    // fastest turn the settings allow (both sides' wheels at the full speed, in
    // opposite senses) would turn the chassis more than kMaxSubStepTurnRad in it.
    float subStepSeconds() const { return sub_step_seconds_; }
    float wheelOmegaLeft() const { return wheel_omega_[0]; }
    float wheelOmegaRight() const { return wheel_omega_[1]; }
    const RobotConfig& robot() const { return robot_; }
    const SimMotorMap& motors() const { return motors_; }
    // The motor on `port`, in the sense of its own command (rad/s): an inverted
    // wheel's speed negated. 0 when no wheel is driven by the port.
    float motorSpeed(std::uint8_t port) const;
    // The angle that motor has turned since the world was built (rad), as its encoder counts it.
    double motorAngle(std::uint8_t port) const;
    // How far the robot has turned in its ticks since the world was built (rad,
    // counter-clockwise, not wrapped): each sub-step adds its change of the heading
    // the short way round, which is its turn, as a sub-step turns less than half a
    // turn; a turn along a wall counts, the wheels' turn a wall cut off does not.
    // set_pose is no turn.
    double headingTurned() const { return heading_turned_; }

    // The recorded poses, oldest first.
    std::vector<Pose2D> trace() const;
    void clearTrace() { trace_.clear(); }
    // Keeps at most the newest maxPoses poses (0: no bound, the default).
    void setTraceLimit(std::size_t maxPoses);

    void attachLineSensor(std::uint8_t analogPort, float forwardCm, float strafeCm,
                          const std::string& name = "");
    void attachDistanceSensor(std::uint8_t analogPort, float forwardCm, float strafeCm,
                              float mountAngleRad = 0.0f, float maxRangeCm = 100.0f,
                              const std::string& name = "");
    void detachSensor(std::uint8_t analogPort) { sensor_bindings_.erase(analogPort); }
    // 0..1023 from the sensor bound to the port, or nothing when none is bound.
    std::optional<std::uint16_t> readAnalog(std::uint8_t analogPort) const;
    Vec2 sensorWorldPosition(const SensorMount& mount) const;
    bool isSensorOnBlackLine(const SensorMount& mount) const;

    static constexpr float kMaxSubStepSeconds = 0.05f;  // no less than the auto-tick's default cap
    // A quarter turn: well inside the half turn past which the short way round is
    // the other way, with room for a wheel's small overshoot of its full speed.
    static constexpr float kMaxSubStepTurnRad = 1.5707964f;
    // 1000 s at the longest sub-step, which a robot circling in a 24-wall arena
    // steps in 0.2 s: a tick of any length returns promptly.
    static constexpr int kMaxSubSteps = 20000;

private:
    // One sub-step: motor model, kinematics and the move among `edges`.
    void step(float dtSeconds, const EdgeList& edges);
    void appendTrace(const Pose2D& pose);

    RobotConfig robot_;
    SimMotorMap motors_;
    map::WorldMap map_;
    Pose2D pose_;
    std::array<float, 4> wheel_cmd_{};     // rad/s, by motor port
    std::array<float, 4> wheel_omega_{};   // rad/s, by wheel slot
    std::array<double, 4> wheel_angle_{};  // rad turned, by wheel slot; double so encoders do not drift
    double heading_turned_ = 0.0;
    float yaw_rate_rad_s_ = 0.0f;
    std::vector<Pose2D> trace_;
    std::map<std::uint8_t, SensorBinding> sensor_bindings_;
    std::size_t trace_limit_ = 0;
    float sub_step_seconds_;  // of robot_ and motors_, set with them
};

}  // namespace libvorn::sim
