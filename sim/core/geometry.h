#pragma once

#include "sim_records.h"

namespace libvorn::sim {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;

// Steps of 2 pi into [-pi, pi]. Non-finite angles give NaN; angles so large
// that a step no longer changes them are reduced by a remainder first.
float wrapAngle(float angle);

// The position at a local (forward, strafe) offset from the pose.
Vec2 offsetPosition(const Pose2D& pose, float forward, float strafe);

// The pose moved by a local (forward, strafe) offset, rotated by its starting
// heading, and turned by `turn`.
Pose2D composePose(const Pose2D& pose, float forward, float strafe, float turn);

}  // namespace libvorn::sim
