/*
 * Runs the whole Gainsetter tune_all with a default GainsetteConfig against a KnownTruthRobot
 * whose true parameters are constants. Each stage's result is then compared with that truth:
 * breakaway percents exactly, the encoder scale within 2 %, each axis's top speed within 3 % and
 * its acceleration and deceleration within 10 %. It also checks that motion tuning made no score
 * worse and that the derived tolerances were written into the robot's motion config.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gain_setter.h"
#include "known_truth_robot.h"

namespace libvorn::testing {
namespace {

using gainsette::GainsetteConfig;
using gainsette::GainsetteResult;

TEST(WholePipeline, TheDefaultPipelineRecoversTheRobotsTruth) {
    KnownTruthRobot robot;
    // Named and kept in scope until the test ends, across the tune_all run below.
    SimulatedTime time{robot.advance()};
    gainsette::Gainsetter gainsetter(robot.drive, robot.odometry, robot.motionConfig);
    std::vector<std::string> keys;
    // Records every key passed to the confirm callback; the count is checked against 13 below.
    gainsetter.set_confirm_callback([&keys](const std::string& key) { keys.push_back(key); });

    const GainsetteResult r = gainsetter.tune_all(GainsetteConfig{});

    EXPECT_EQ(keys.size(), 13U);
    EXPECT_TRUE(r.vel_lpf_ran && r.static_friction_ran && r.encoder_cal_ran && r.characterize_ran &&
                r.velocity_ran && r.motion_ran && r.tolerances_ran);

    ASSERT_EQ(r.vel_lpf.size(), 4U);
    ASSERT_EQ(r.static_friction.size(), 4U);
    for (int i = 0; i < 4; ++i) {
        // Results are keyed from 1 while kBreakaway is indexed from 0. at() throws if a key is
        // missing.
        const gainsette::StaticFrictionResult& s = r.static_friction.at(i + 1);
        EXPECT_TRUE(s.measured) << i;
        EXPECT_EQ(s.ks_positive_pct, KnownTruthRobot::kBreakaway[i].forward) << i;
        EXPECT_EQ(s.ks_negative_pct, KnownTruthRobot::kBreakaway[i].reverse) << i;
        EXPECT_TRUE(r.vel_lpf.at(i + 1).applied) << i;
    }

    EXPECT_TRUE(r.encoder_cal.success) << r.encoder_cal.failure_reason;
    for (const auto& motor : robot.plant.ownedMotors) {
        EXPECT_NEAR(motor->calibration.ticks_to_rad, KnownTruthRobot::kTrueTicksToRad,
                    KnownTruthRobot::kTrueTicksToRad * 0.02);
    }

    struct AxisTruth {
        const char* name;
        RawPowerAxis truth;
    };
    // Plant axes 0, 1 and 2 are looked up in the results under "forward", "lateral" and "angular".
    for (const AxisTruth& a :
         {AxisTruth{"forward", robot.plant.axes[0]}, AxisTruth{"lateral", robot.plant.axes[1]},
          AxisTruth{"angular", robot.plant.axes[2]}}) {
        const gainsette::AxisResult& c = r.characterize.at(a.name);
        EXPECT_NEAR(c.max_velocity, a.truth.topSpeed, 0.03 * a.truth.topSpeed) << a.name;
        EXPECT_NEAR(c.acceleration, a.truth.acceleration, 0.1 * a.truth.acceleration) << a.name;
        EXPECT_NEAR(c.deceleration, a.truth.deceleration, 0.1 * a.truth.deceleration) << a.name;
    }

    EXPECT_EQ(r.velocity.size(), 3U);
    ASSERT_EQ(r.motion.size(), 3U);
    for (const auto& [name, m] : r.motion) {
        EXPECT_LE(m.final_score, m.initial_score) << name;
    }
    // Exact equality: the tolerances stage must have stored its derived values in
    // robot.motionConfig itself.
    EXPECT_EQ(robot.motionConfig.distance_tolerance, r.tolerances.derived_distance_tolerance_m);
    EXPECT_EQ(robot.motionConfig.angle_tolerance, r.tolerances.derived_angle_tolerance_rad);
}

}  // namespace
}  // namespace libvorn::testing
