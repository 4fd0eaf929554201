#include "sim_records.h"

#include <cstdio>

#include "geometry.h"

namespace libvorn::sim {

namespace {
std::string fixedSix(float value) {
    // %f never uses an exponent, so the largest float needs 39 integer digits.
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
    return text;
}
}  // namespace

Pose2D poseFromDegrees(float x, float y, float thetaDeg) {
    const float product = thetaDeg * kPi;
    return Pose2D{x, y, product / 180.0f};
}

float thetaDegrees(const Pose2D& pose) {
    const float product = pose.theta * 180.0f;
    return product / kPi;
}

std::string poseText(const Pose2D& pose) {
    return "Pose2D(x=" + fixedSix(pose.x) + ", y=" + fixedSix(pose.y) + ", theta=" + fixedSix(pose.theta) +
           ")";
}

}  // namespace libvorn::sim
