/*
 * Turns the platform's centimetre odometry into the metre snapshot that a mock odometry read
 * reports, keeping the heading in radians and reading the yaw rate alongside.
 */
#include "odometry_snapshot.h"

#include "mock_platform.h"

namespace libvorn::sim {

namespace {
constexpr float kMetresPerCentimetre = 0.01f;
}  // namespace

OdometrySnapshot readOdometrySnapshot(MockPlatform& platform) {
    platform.autoTick();
    const Pose2D odometry = platform.simOdometry();
    OdometrySnapshot snapshot;
    // Example: 150 cm forward reads 1.5 m.
    snapshot.x_m = odometry.x * kMetresPerCentimetre;
    snapshot.y_m = odometry.y * kMetresPerCentimetre;
    snapshot.heading_rad = odometry.theta;
    snapshot.yaw_rate_rad_s = platform.simYawRate();
    return snapshot;
}

}  // namespace libvorn::sim
