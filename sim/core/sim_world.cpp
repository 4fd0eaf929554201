#include "sim_world.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry.h"
#include "kinematics.h"
#include "motor_model.h"
#include "sensor_models.h"
#include "wall_collision.h"

namespace libvorn::sim {

namespace {

constexpr std::uint8_t kMotorPorts = 4;

struct WheelSlot {
    std::uint8_t port;
    bool inverted;
};

struct WheelSlots {
    std::array<WheelSlot, 4> slot;
    int count;
};

WheelSlots wheelSlots(const SimMotorMap& m) {
    if (m.kind == DrivetrainKind::MECANUM) {
        return WheelSlots{{{{m.fl_port, m.fl_inverted},
                            {m.fr_port, m.fr_inverted},
                            {m.bl_port, m.bl_inverted},
                            {m.br_port, m.br_inverted}}},
                          4};
    }
    return WheelSlots{
        {{{m.left_port, m.left_inverted}, {m.right_port, m.right_inverted}, {0, false}, {0, false}}}, 2};
}

}  // namespace

void SimWorld::configure(const RobotConfig& robot, const SimMotorMap& motors) {
    robot_ = robot;
    motors_ = motors;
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
    }

    const ChassisTwist twist = forwardKinematics(motors_.kind, wheel_omega_, robot_);
    yaw_rate_rad_s_ = twist.wz;
    const Pose2D target = composePose(pose_, twist.vx * 100.0f * dtSeconds, twist.vy * 100.0f * dtSeconds,
                                      twist.wz * dtSeconds);

    const EdgeList edges = wallEdges(map_);
    if (edges.empty()) {
        pose_ = target;
    } else {
        const Path path = simulateSegment(pose_, target, robot_, edges);
        if (!path.empty()) {
            pose_ = path.back();
        }
    }
    appendTrace(pose_);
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
