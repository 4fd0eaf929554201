#pragma once

#include <cstdint>
#include <vector>

#include "odometry.h"
#include "sim_kinematics.h"

namespace libvorn::robot {

// Dead reckoning from the drive motors' encoders, with the simulated robot's
// true heading as the IMU. Every read first takes in the wheel motion since the
// last one, so readings are current without update(). Distances and heading
// scale with each motor's calibrated tick angle, as a real robot's would.
//
// Frame: x forward and y to the left of the pose at the last reset; headings
// count continuously (no wrapping) from that reset, the IMU heading included.
// Both read 0 right after a reset: a heading read before one belongs to the old
// frame, not a heading to hold in the new one.
class WheelOdometry : public drive::IOdometry {
public:
    // Holds a reference: the kinematics and its motors must outlive the odometry.
    explicit WheelOdometry(SimKinematics& kinematics);

    void update(double dt) override;
    drive::OdometryPose getPose() override;
    drive::OdometryDisplacement getDisplacement() override;
    double getHeading() override;
    double getImuHeading() override;
    void reset() override;

private:
    void sync();

    SimKinematics& kinematics_;
    std::vector<std::int64_t> lastTicks_;
    double lastTrueHeading_ = 0.0;
    double x_ = 0.0;
    double y_ = 0.0;
    double travel_ = 0.0;
    double heading_ = 0.0;
    double imuHeading_ = 0.0;
};

}  // namespace libvorn::robot
