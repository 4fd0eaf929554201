/*
 * Integrates the drive motors' encoder counts into a pose and tracks the simulator's true heading
 * as an IMU heading. Every public read and reset first calls sync. It converts each wheel's tick
 * change since the last call to an angle, turns those angles into one chassis step through the
 * shared wheel model, and adds that step in the current frame.
 */
#include "wheel_odometry.h"

#include <cmath>
#include <cstdint>

#include "mock_platform.h"

namespace libvorn::robot {

namespace {

double trueHeading() {
    return sim::MockPlatform::instance().simHeadingTurned();
}

// The counts from one read to the next, taken in unsigned arithmetic: counts
// near opposite ends of their range are further apart than an int64 holds.
double ticksBetween(std::int64_t from, std::int64_t to) {
    const auto ufrom = static_cast<std::uint64_t>(from);
    const auto uto = static_cast<std::uint64_t>(to);
    // For example, going from INT64_MIN to INT64_MAX would overflow the signed difference, while
    // the unsigned one gives 2^64 - 1.
    return to >= from ? static_cast<double>(uto - ufrom) : -static_cast<double>(ufrom - uto);
}

}  // namespace

WheelOdometry::WheelOdometry(SimKinematics& kinematics) : kinematics_(kinematics) {
    for (SimMotor* motor : kinematics_.simMotors()) lastTicks_.push_back(motor->encoderTicks());
    lastTrueHeading_ = trueHeading();
}

void WheelOdometry::sync() {
    const std::vector<SimMotor*>& motors = kinematics_.simMotors();
    std::vector<double> turned(motors.size());
    for (std::size_t i = 0; i < motors.size(); ++i) {
        const std::int64_t ticks = motors[i]->encoderTicks();
        // The tick angle of now: a new calibration scales motion from here on.
        turned[i] = ticksBetween(lastTicks_[i], ticks) * motors[i]->getCalibration().ticks_to_rad;
        lastTicks_[i] = ticks;
    }
    const drive::ChassisVelocity step = chassisMotionOf(kinematics_.kind(), kinematics_.geometry(), turned);
    // The step is rotated by the heading at the middle of the turn rather than at its start, which
    // follows arcs more closely. A 1 m step turning 0.2 rad is laid down at heading 0.1.
    const double midHeading = heading_ + 0.5 * step.wz;
    x_ += step.vx * std::cos(midHeading) - step.vy * std::sin(midHeading);
    y_ += step.vx * std::sin(midHeading) + step.vy * std::cos(midHeading);
    travel_ += std::hypot(step.vx, step.vy);
    heading_ += step.wz;

    const double heading = trueHeading();
    // Only the change is accumulated, so reset can zero the IMU heading without touching the
    // simulator.
    imuHeading_ += heading - lastTrueHeading_;
    lastTrueHeading_ = heading;
}

void WheelOdometry::update(double) {
    sync();
}

drive::OdometryPose WheelOdometry::getPose() {
    sync();
    drive::OdometryPose pose;
    pose.x = static_cast<float>(x_);
    pose.y = static_cast<float>(y_);
    pose.travel = static_cast<float>(travel_);
    pose.heading = static_cast<float>(heading_);
    return pose;
}

drive::OdometryDisplacement WheelOdometry::getDisplacement() {
    sync();
    return drive::OdometryDisplacement{x_, y_};
}

double WheelOdometry::getHeading() {
    sync();
    return heading_;
}

double WheelOdometry::getImuHeading() {
    sync();
    return imuHeading_;
}

void WheelOdometry::reset() {
    // Syncing first discards the motion before the reset instead of carrying it into the new
    // frame.
    sync();
    x_ = y_ = travel_ = heading_ = imuHeading_ = 0.0;
}

}  // namespace libvorn::robot
