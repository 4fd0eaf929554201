#pragma once

#include <gtest/gtest.h>

#include "drive.h"
#include "motion.h"
#include "simulated_chassis.h"
#include "unified_motion_pid_config.h"

namespace libvorn::testing {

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
