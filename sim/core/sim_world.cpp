#include "sim_world.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry.h"
#include "kinematics.h"
#include "motor_model.h"
#include "sensor_models.h"
#include "wall_collision.h"
#include "wheel_slots.h"

namespace libvorn::sim {

namespace {

constexpr std::uint8_t kMotorPorts = 4;

// A per-slot wheel quantity seen from the motor on `port` (the first wheel it
// drives), negated for an inverted wheel; 0 when the port drives no wheel.
template <typename T>
T ofMotorOnPort(const SimMotorMap& motors, const std::array<T, 4>& bySlot, std::uint8_t port) {
    const WheelSlots wheels = wheelSlots(motors);
    for (int i = 0; i < wheels.count; ++i) {
        if (wheels.slot[i].port == port) {
            return wheels.slot[i].inverted ? -bySlot[i] : bySlot[i];
        }
    }
    return T{};
}

// The change from one wrapped heading to the next, the short way round.
double shorterWay(float from, float to) {
    return std::remainder(static_cast<double>(to) - from, static_cast<double>(kTwoPi));
}

float longestSubStep(const SimMotorMap& motors, const RobotConfig& robot) {
    const float full = std::fabs(motors.max_wheel_velocity_rad_s);
    const float fastestTurn = std::fabs(forwardKinematics(motors.kind, {-full, full, -full, full}, robot).wz);
    // Settings of no finite turn rate make the wheels, and so the move, NaN anyway.
    const bool turnsFaster = std::isfinite(fastestTurn) &&
                             fastestTurn * SimWorld::kMaxSubStepSeconds > SimWorld::kMaxSubStepTurnRad;
    return turnsFaster ? SimWorld::kMaxSubStepTurnRad / fastestTurn : SimWorld::kMaxSubStepSeconds;
}

struct SubSteps {
    int count;
    float seconds;
};

// Equal sub-steps no longer than `longest`; past the bound, that many of `longest`.
SubSteps subStepsOf(float dtSeconds, float longest) {
    if (dtSeconds <= longest) {
        return {1, dtSeconds};  // exactly the tick
    }
    // In single precision, so that 0.55 s is 11 steps of 50 ms and not 12 for the
    // last bits of 0.55f / 0.05f.
    const float needed = std::ceil(dtSeconds / longest);
    if (needed > SimWorld::kMaxSubSteps) {
        return {SimWorld::kMaxSubSteps, longest};
    }
    const int count = static_cast<int>(needed);
    return {count, dtSeconds / static_cast<float>(count)};
}

bool isFinite(const Pose2D& pose) {
    return std::isfinite(pose.x) && std::isfinite(pose.y) && std::isfinite(pose.theta);
}

}  // namespace

SimWorld::SimWorld() : sub_step_seconds_(longestSubStep(motors_, robot_)) {}

void SimWorld::configure(const RobotConfig& robot, const SimMotorMap& motors) {
    robot_ = robot;
    motors_ = motors;
    sub_step_seconds_ = longestSubStep(motors_, robot_);
    wheel_cmd_.fill(0.0f);
    wheel_omega_.fill(0.0f);
    yaw_rate_rad_s_ = 0.0f;
}

void SimWorld::setMap(map::WorldMap map) {
    map_ = std::move(map);
}

void SimWorld::setPose(const Pose2D& pose) {
    pose_ = pose;
    trace_.clear();
    appendTrace(pose);
}

void SimWorld::setMotorCommand(std::uint8_t port, std::int32_t signedPercent) {
    if (port >= kMotorPorts) {
        return;
    }
    const std::int32_t percent = std::clamp<std::int32_t>(signedPercent, -100, 100);
    wheel_cmd_[port] = static_cast<float>(percent) / 100.0f * motors_.max_wheel_velocity_rad_s;
}

void SimWorld::tick(float dtSeconds) {
    if (!(dtSeconds > 0.0f) || !std::isfinite(dtSeconds)) {
        return;
    }
    const SubSteps steps = subStepsOf(dtSeconds, sub_step_seconds_);
    const EdgeList edges = wallEdges(map_);
    for (int i = 0; i < steps.count; ++i) {
        step(steps.seconds, edges);
    }
    appendTrace(pose_);
}

void SimWorld::step(float dtSeconds, const EdgeList& edges) {
    const MotorLag lag = motorLag(dtSeconds, motors_.motor_time_constant_sec);
    const WheelSlots wheels = wheelSlots(motors_);
    for (int i = 0; i < wheels.count; ++i) {
        const WheelSlot& slot = wheels.slot[i];
        // A wheel mapped past the four command slots has no command.
        float command = slot.port < kMotorPorts ? wheel_cmd_[slot.port] : 0.0f;
        if (slot.inverted) {
            command = -command;
        }
        wheel_omega_[i] = stepWheel(lag, wheel_omega_[i], command, motors_.viscous_drag_coeff,
                                    motors_.coulomb_friction_rad_s2);
        // The encoders see the same speeds the kinematics below integrates.
        wheel_angle_[i] += static_cast<double>(wheel_omega_[i]) * static_cast<double>(dtSeconds);
    }

    const ChassisTwist twist = forwardKinematics(motors_.kind, wheel_omega_, robot_);
    yaw_rate_rad_s_ = twist.wz;
    const Pose2D target = composePose(pose_, twist.vx * 100.0f * dtSeconds, twist.vy * 100.0f * dtSeconds,
                                      twist.wz * dtSeconds);

    const float headingBefore = pose_.theta;
    // A move from or to a pose off the number line meets no wall, as no contact
    // can be placed there; its steps would stand in place to the pass limit, in
    // every sub-step of the tick.
    if (edges.empty() || !isFinite(pose_) || !isFinite(target)) {
        pose_ = target;
    } else {
        const Path path = simulateSegment(pose_, target, robot_, edges);
        if (!path.empty()) {
            pose_ = path.back();
        }
    }
    heading_turned_ += shorterWay(headingBefore, pose_.theta);
}

float SimWorld::motorSpeed(std::uint8_t port) const {
    return ofMotorOnPort(motors_, wheel_omega_, port);
}

double SimWorld::motorAngle(std::uint8_t port) const {
    return ofMotorOnPort(motors_, wheel_angle_, port);
}

std::vector<Pose2D> SimWorld::trace() const {
    if (trace_limit_ != 0 && trace_.size() > trace_limit_) {
        return std::vector<Pose2D>(trace_.end() - static_cast<std::ptrdiff_t>(trace_limit_), trace_.end());
    }
    return trace_;
}

void SimWorld::setTraceLimit(std::size_t maxPoses) {
    trace_limit_ = maxPoses;
    if (trace_limit_ != 0 && trace_.size() > trace_limit_) {
        trace_.erase(trace_.begin(), trace_.end() - static_cast<std::ptrdiff_t>(trace_limit_));
    }
}

void SimWorld::appendTrace(const Pose2D& pose) {
    trace_.push_back(pose);
    // Trimming only once the trace holds twice the bound keeps appends amortised O(1).
    if (trace_limit_ != 0 && trace_.size() / 2 >= trace_limit_) {
        trace_.erase(trace_.begin(), trace_.end() - static_cast<std::ptrdiff_t>(trace_limit_));
    }
}

void SimWorld::attachLineSensor(std::uint8_t analogPort, float forwardCm, float strafeCm,
                                const std::string& name) {
    sensor_bindings_[analogPort] =
        SensorBinding{kLineSensor, SensorMount{name, forwardCm, strafeCm, analogPort, 0.0f}, 0.0f, 100.0f};
}

void SimWorld::attachDistanceSensor(std::uint8_t analogPort, float forwardCm, float strafeCm,
                                    float mountAngleRad, float maxRangeCm, const std::string& name) {
    sensor_bindings_[analogPort] = SensorBinding{
        kDistanceSensor, SensorMount{name, forwardCm, strafeCm, analogPort, 0.0f}, mountAngleRad, maxRangeCm};
}

std::optional<std::uint16_t> SimWorld::readAnalog(std::uint8_t analogPort) const {
    const auto found = sensor_bindings_.find(analogPort);
    if (found == sensor_bindings_.end()) {
        return std::nullopt;
    }
    const SensorBinding& sensor = found->second;
    const Vec2 p = sensorWorldPosition(sensor.mount);
    if (sensor.kind == kLineSensor) {
        return isOnBlackLine(map_, p.x, p.y) ? kLineSensorOnBlack : kLineSensorOnFloor;
    }
    if (sensor.kind == kDistanceSensor) {
        const float d =
            rayCast(p.x, p.y, pose_.theta + sensor.mount_angle_rad, sensor.max_range_cm, wallEdges(map_));
        return distanceReading(d, sensor.max_range_cm);
    }
    return std::nullopt;
}

Vec2 SimWorld::sensorWorldPosition(const SensorMount& mount) const {
    return offsetPosition(pose_, mount.forward_cm - robot_.rotation_center_forward_cm,
                          mount.strafe_cm - robot_.rotation_center_strafe_cm);
}

bool SimWorld::isSensorOnBlackLine(const SensorMount& mount) const {
    const Vec2 p = sensorWorldPosition(mount);
    return isOnBlackLine(map_, p.x, p.y);
}

}  // namespace libvorn::sim
