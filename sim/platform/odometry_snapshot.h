#pragma once

namespace libvorn::sim {

class MockPlatform;

// What a mock odometry read reports: position in metres relative to the
// origin, heading relative to the origin's, and the yaw rate.
struct OdometrySnapshot {
    float x_m = 0.0f;
    float y_m = 0.0f;
    float heading_rad = 0.0f;
    float yaw_rate_rad_s = 0.0f;
};

// Auto-ticks (if enabled), then reads odometry and yaw rate. The three steps
// take the platform's sim lock one after another, not together.
OdometrySnapshot readOdometrySnapshot(MockPlatform& platform);

}  // namespace libvorn::sim
