/*
 * Turns wheel speeds by slot into a chassis twist: a differential drive takes the radius times the
 * mean of slots 0 and 1 for vx and divides their difference by the track for wz, and a mecanum
 * drive mixes all four slots by sign.
 */
#include "kinematics.h"

#include <algorithm>

namespace libvorn::sim {

ChassisTwist forwardKinematics(DrivetrainKind kind, const std::array<float, 4>& w, const RobotConfig& robot) {
    const float r = robot.wheel_radius_m;
    const float track = std::max(robot.track_width_m, 0.0001f);
    if (kind != DrivetrainKind::MECANUM) {
        return ChassisTwist{r * 0.5f * (w[0] + w[1]), 0.0f, r / track * (w[1] - w[0])};
    }
    const float base = std::max(robot.wheelbase_m, 0.0001f);
    ChassisTwist twist;
    twist.vx = (w[0] + w[1] + w[2] + w[3]) * r * 0.25f;
    twist.vy = (w[0] - w[1] - w[2] + w[3]) * r * 0.25f;
    twist.wz = (-w[0] + w[1] - w[2] + w[3]) * r / ((base + track) * 0.5f * 4.0f);
    return twist;
}

}  // namespace libvorn::sim
