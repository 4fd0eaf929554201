#pragma once

#include <gtest/gtest.h>

#include <limits>

#include "drive.h"
#include "motion.h"
#include "simulated_chassis.h"
#include "unified_motion_pid_config.h"

namespace libvorn::testing {

// The plant's odometry, except that the readings after update number
// `badUpdate` are NaN (0: before the first update): x when `badX`, else the heading.
class OneBadReading : public SimulatedOdometry {
public:
    using SimulatedOdometry::SimulatedOdometry;

    drive::OdometryPose getPose() override {
        drive::OdometryPose pose = SimulatedOdometry::getPose();
        if (bad() && badX) pose.x = std::numeric_limits<float>::quiet_NaN();
        if (bad() && !badX) pose.heading = std::numeric_limits<float>::quiet_NaN();
        return pose;
    }
    double getHeading() override {
        return bad() && !badX ? std::numeric_limits<double>::quiet_NaN() : SimulatedOdometry::getHeading();
    }

    int badUpdate = 5;
    bool badX = true;

private:
    bool bad() const { return updates == badUpdate; }
};

// The default motion configuration over a simulated chassis whose velocity
// loops pass the command straight through (kV 1, no PID).
class MotionTest : public ::testing::Test {
protected:
    static constexpr double kDt = 0.01;

    // Steps until the motion finishes; returns the steps taken, or -1 after maxSteps.
    int runToFinish(motion::Motion& motion, int maxSteps = 1000) {
        for (int step = 1; step <= maxSteps; ++step) {
            motion.update(kDt);
            if (motion.isFinished()) return step;
        }
        return -1;
    }

    ChassisPlant plant;
    SimulatedKinematics kinematics{plant};
    SimulatedImu imu{plant};
    SimulatedOdometry odometry{plant};
    drive::Drive drive{kinematics, imu};
    motion::UnifiedMotionPidConfig config;
    motion::MotionContext context{drive, odometry, config};
};

}  // namespace libvorn::testing
