/*
 * Runs the default tune_all pipeline on a simulated robot, once for a differential drivetrain and
 * once for a mecanum one. The platform sim is configured for the chosen kind and the ground truth
 * is read from it. Every motor's encoder scale is then set 10 % off, time is driven by ticking the
 * sim, and the results are compared with that truth. The checks cover the exact order of confirmed
 * stage keys, encoder scale within 1 %, top speed within 2 % per characterized axis, and velocity
 * tuning accepted with less ISE than the baseline. Motion scores must fall below the
 * constraint-breach base.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gain_setter.h"
#include "ground_truth.h"
#include "sim_drivers_fixture.h"
#include "sim_robot.h"
#include "simulated_clock.h"

namespace libvorn::testing {
namespace {

using gainsette::GainsetteConfig;
using gainsette::GainsetteResult;

// One drivetrain case. characterized lists the axes the pipeline should characterize. keys is the
// exact sequence of confirm keys expected from tune_all.
struct RobotCase {
    const char* name;
    sim::DrivetrainKind kind;
    std::vector<std::string> characterized;
    std::vector<std::string> keys;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const RobotCase& robotCase, std::ostream* os) {
    *os << robotCase.name;
}

// SimDriversTest supplies configure and platform; WithParamInterface supplies GetParam for the
// RobotCase.
class SimRobotPipelineTest : public robot::SimDriversTest, public ::testing::WithParamInterface<RobotCase> {};

TEST_P(SimRobotPipelineTest, TheDefaultPipelineFindsTheTruthOfTheSimulatedRobot) {
    sim::SimMotorMap motors;
    motors.kind = GetParam().kind;
    // Must come before groundTruth, so that simSetup reflects the chosen drivetrain kind.
    configure(motors);
    const robot::GroundTruth truth = robot::groundTruth(*platform.simSetup());

    robot::SimRobot simRobot;
    // An encoder scale 10 % off for the calibration to find.
    for (robot::SimMotor* motor : simRobot.motors()) {
        drive::MotorCalibration calibration = motor->getCalibration();
        // 1.1 times the true scale; the calibration must bring it back within 1 % below.
        calibration.ticks_to_rad = truth.ticks_to_rad * 1.1;
        motor->setCalibration(calibration);
    }
    // Each time step ticks the platform sim by dt, narrowed to float.
    SimulatedTime time{[this](double dt) { platform.tickSim(static_cast<float>(dt)); }};
    gainsette::Gainsetter gainsetter(simRobot.drive(), simRobot.odometry(), simRobot.motionPidConfig());
    std::vector<std::string> keys;
    gainsetter.set_confirm_callback([&keys](const std::string& key) { keys.push_back(key); });

    const GainsetteResult r = gainsetter.tune_all(GainsetteConfig{});

    // Compared as vectors, so both the count and the order of stages must match: 10 keys for
    // Differential, 13 for Mecanum.
    EXPECT_EQ(keys, GetParam().keys);
    EXPECT_TRUE(r.vel_lpf_ran && r.static_friction_ran && r.encoder_cal_ran && r.characterize_ran &&
                r.velocity_ran && r.motion_ran && r.tolerances_ran);
    // vel_lpf and static_friction hold one entry per simulated motor.
    EXPECT_EQ(r.vel_lpf.size(), simRobot.motors().size());
    EXPECT_EQ(r.static_friction.size(), simRobot.motors().size());

    EXPECT_TRUE(r.encoder_cal.success) << r.encoder_cal.failure_reason;
    for (robot::SimMotor* motor : simRobot.motors()) {
        EXPECT_NEAR(motor->getCalibration().ticks_to_rad, truth.ticks_to_rad, 0.01 * truth.ticks_to_rad);
    }
    // Only the listed axes are checked; the Differential case has no lateral axis.
    for (const std::string& axis : GetParam().characterized) {
        EXPECT_NEAR(r.characterize.at(axis).max_velocity, truth.max_velocity.at(axis),
                    0.02 * truth.max_velocity.at(axis))
            << axis;
        EXPECT_GT(r.characterize.at(axis).acceleration, 0.0) << axis;
        EXPECT_GT(r.characterize.at(axis).deceleration, 0.0) << axis;
    }
    EXPECT_EQ(r.velocity.size(), GetParam().characterized.size());
    // The link's latency gives every axis a dead time for the CHR rule to work on.
    for (const auto& [axis, v] : r.velocity) {
        EXPECT_TRUE(v.accepted) << axis << ": " << v.plant.method;
        // Each axis's Tu/Tg must exceed the default low_dead_time_ratio.
        EXPECT_GT(v.plant.Tu / v.plant.Tg, GainsetteConfig{}.velocity_cfg.low_dead_time_ratio) << axis;
        EXPECT_LT(v.tuned_ise, v.baseline_ise) << axis;
    }
    // ASSERT stops the test here if the number of motion results is wrong.
    ASSERT_EQ(r.motion.size(), GetParam().characterized.size());
    // A best trial that breached a soft limit, stalled or timed out scores at
    // least the breach base: the tuned motions must settle cleanly on both robots.
    const double cleanScoreBound = GainsetteConfig{}.motion_cfg.score_constraint_breach_base;
    for (const auto& [name, m] : r.motion) {
        EXPECT_LE(m.final_score, m.initial_score) << name;
        EXPECT_LT(m.final_score, cleanScoreBound) << name;
        // At least one tuning iteration must have run for each motion.
        EXPECT_GT(m.iterations, 0) << name;
    }
    EXPECT_EQ(simRobot.motionPidConfig().distance_tolerance, r.tolerances.derived_distance_tolerance_m);
    EXPECT_EQ(simRobot.motionPidConfig().angle_tolerance, r.tolerances.derived_angle_tolerance_rad);
}

// The name generator gives each instance its case name, Differential or Mecanum, as the test
// suffix.
INSTANTIATE_TEST_SUITE_P(
    Drivetrains, SimRobotPipelineTest,
    ::testing::Values(RobotCase{"Differential",
                                sim::DrivetrainKind::DIFFERENTIAL,
                                {"forward", "angular"},
                                {"vel_lpf", "static_friction", "encoder_cal", "characterize:forward",
                                 "characterize:angular", "velocity:vx", "velocity:wz", "motion:distance",
                                 "motion:heading", "tolerances"}},
                      RobotCase{"Mecanum",
                                sim::DrivetrainKind::MECANUM,
                                {"forward", "lateral", "angular"},
                                {"vel_lpf", "static_friction", "encoder_cal", "characterize:forward",
                                 "characterize:lateral", "characterize:angular", "velocity:vx", "velocity:vy",
                                 "velocity:wz", "motion:distance", "motion:lateral", "motion:heading",
                                 "tolerances"}}),
    [](const ::testing::TestParamInfo<RobotCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace libvorn::testing
