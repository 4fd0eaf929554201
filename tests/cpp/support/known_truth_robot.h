#pragma once

#include "drive.h"
#include "raw_power_chassis.h"
#include "scripted_bemf_motor.h"
#include "simulated_clock.h"
#include "unified_motion_pid_config.h"

namespace libvorn::testing {

// The raw-power odometry with the pose the motions steer by.
class PosedRawPowerOdometry : public RawPowerOdometry {
public:
    using RawPowerOdometry::RawPowerOdometry;
    drive::OdometryPose getPose() override {
        const drive::OdometryDisplacement d = getDisplacement();
        return {static_cast<float>(d.forward), static_cast<float>(d.lateral), 0.0F,
                static_cast<float>(getHeading())};
    }
};

struct Breakaway {
    int forward;
    int reverse;
};

// A whole robot of known figures: four motors with known breakaway powers and
// a 10 % encoder scale error, on a chassis of known top speeds and rates, with
// a motion configuration at its defaults. advance() moves it on in time.
struct KnownTruthRobot {
    static constexpr double kTrueTicksToRad = 0.001;
    static constexpr Breakaway kBreakaway[4] = {{6, 7}, {8, 9}, {7, 7}, {9, 6}};
    static constexpr int kMovingBemf = 40;

    KnownTruthRobot() {
        plant.trueTicksToRad = kTrueTicksToRad;
        plant.axes = {{{0.8, 2.0, 4.0}, {0.6, 1.5, 3.0}, {4.0, 6.0, 8.0}}};
        for (int i = 0; i < 4; ++i) {
            ScriptedBemfMotor& motor = *plant.ownedMotors[i];
            motor = ScriptedBemfMotor(i + 1,
                                      breakawayAt(kBreakaway[i].forward, kBreakaway[i].reverse, kMovingBemf));
            motor.calibration.ticks_to_rad = kTrueTicksToRad * 1.1;
        }
    }

    RawPowerPlant plant;
    RawPowerKinematics kinematics{plant};
    RawPowerGyro gyro{plant};
    PosedRawPowerOdometry odometry{plant};
    drive::Drive drive{kinematics, gyro};
    motion::UnifiedMotionPidConfig motionConfig;

    SimulatedClock::Advance advance() {
        return [this](double dt) { plant.step(dt); };
    }
};

}  // namespace libvorn::testing
