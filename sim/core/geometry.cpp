/*
 * Keeps headings in [-pi, pi] and moves poses in the robot's frame: offsetPosition rotates a
 * (forward, strafe) offset by the heading onto the position, and composePose also adds a wrapped
 * turn.
 */
#include "geometry.h"

#include <cmath>
#include <limits>

namespace libvorn::sim {

float wrapAngle(float angle) {
    if (!std::isfinite(angle)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    // Past about 1.3e8 rad a step of 2 pi rounds away and the loops below would never end.
    const float stepped = angle > 0.0f ? angle - kTwoPi : angle + kTwoPi;
    // After fmod the angle lies within 2 pi, so each loop below runs at most once.
    if (stepped == angle) {
        angle = std::fmod(angle, kTwoPi);
    }
    while (angle > kPi) {
        angle -= kTwoPi;
    }
    while (angle < -kPi) {
        angle += kTwoPi;
    }
    return angle;
}

Vec2 offsetPosition(const Pose2D& pose, float forward, float strafe) {
    const float c = std::cos(pose.theta);
    const float s = std::sin(pose.theta);
    return Vec2{(c * forward + pose.x) - s * strafe, (s * forward + pose.y) + c * strafe};
}

Pose2D composePose(const Pose2D& pose, float forward, float strafe, float turn) {
    const Vec2 position = offsetPosition(pose, forward, strafe);
    return Pose2D{position.x, position.y, wrapAngle(pose.theta + turn)};
}

}  // namespace libvorn::sim
