/*
 * Drives StaticFrictionMeasurer against scripted motors whose back-EMF reading depends on the
 * commanded power, under simulated time. The tests pin how it finds the smallest power that makes
 * a motor move in each direction. They cover the call order of one measurement, edge
 * configurations of the ramp, the median over a step's readings and clamping of powers to ±100.
 * They also cover port-keyed results from a motor list with their summary log, and a null motor.
 * Each test gets a fresh fixture, so its clock starts anew.
 */
#include "static_friction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "log_capture.h"
#include "scripted_bemf_motor.h"
#include "simulated_clock.h"

namespace libvorn::gainsette {
namespace {

using testing::breakawayAt;
using testing::ScriptedBemfMotor;

struct StaticFrictionTest : ::testing::Test {
    testing::SimulatedTime time;
};

TEST_F(StaticFrictionTest, FindsTheBreakawayInBothDirections) {
    ScriptedBemfMotor motor(4, breakawayAt(7, 12));
    StaticFrictionMeasurer measurer({&motor});
    const StaticFrictionResult result = measurer.measure_motor(&motor, {});

    EXPECT_EQ(result.motor_port, 4);
    EXPECT_EQ(result.ks_positive_pct, 7);
    EXPECT_EQ(result.ks_negative_pct, 12);
    // The average is the integer mean: (7 + 12) / 2 = 9, truncated from 9.5.
    EXPECT_EQ(result.ks_avg_pct, 9);
    EXPECT_TRUE(result.measured);

    // Stop, reset once, a forward ramp from 2 %, then a reverse ramp; left stopped.
    const std::vector<std::string> head(motor.calls.begin(), motor.calls.begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{"stop", "reset", "setSpeed 2", "setSpeed 3"}));
    EXPECT_EQ(std::count(motor.calls.begin(), motor.calls.end(), "reset"), 1);
    EXPECT_EQ(motor.calls.back(), "stop");
    std::vector<std::int32_t> expected;
    for (int pct = 2; pct <= 7; ++pct) expected.push_back(pct);
    for (int pct = 2; pct <= 12; ++pct) expected.push_back(-pct);
    // Each direction ramps from 2 % up to its breakaway: 2..7 forward and -2..-12 in reverse, 6 +
    // 11 = 17 steps.
    EXPECT_EQ(motor.powers, expected);
    // Five readings of each step, each followed by 5 ms, after a 50 ms dwell.
    EXPECT_EQ(motor.reads, 5 * 17);
    // Each step costs 50 ms plus 5 × 5 ms, which is 75 ms. The 17 steps give 1.275 s, and 0.4 s
    // passes outside the steps.
    EXPECT_NEAR(time.clock.elapsedSeconds(), 0.4 + 17 * 0.075, 1e-9);
}

TEST_F(StaticFrictionTest, RampCases) {
    struct Case {
        const char* name;
        StaticFrictionConfig cfg;
        ScriptedBemfMotor::Bemf bemf;
        int positive;
        int negative;
        bool measured;
    };
    auto config = [](int start, int max, int step) {
        StaticFrictionConfig cfg;
        cfg.start_pct = start;
        cfg.max_pct = max;
        cfg.step_pct = step;
        return cfg;
    };
    // A step of 3 applies 2, 5 and 8, so a breakaway at 6 reads as 8, and a start above max
    // applies no power. A motor that moves already at 0 % reports 0 in both directions. One that
    // moves in only one direction is not measured, though that direction keeps its power.
    const Case cases[] = {
        {"motion at the first step", config(2, 50, 1), breakawayAt(1, 1), 2, 2, true},
        {"start above max applies nothing", config(60, 50, 1), breakawayAt(1, 1), 0, 0, false},
        {"motion at 0 % counts as none", config(0, 50, 1), [](std::int32_t) { return 5; }, 0, 0, false},
        {"one direction never moves", config(2, 50, 1), breakawayAt(1000, 9), 0, 9, false},
        {"a step of 0 steps by 1", config(2, 50, 0), breakawayAt(5, 6), 5, 6, true},
        {"coarse steps overshoot the breakaway", config(2, 50, 3), breakawayAt(6, 6), 8, 8, true},
        {"threshold met exactly counts", config(2, 50, 1), breakawayAt(4, 4, 3), 4, 4, true},
        {"reverse readings count by magnitude", config(2, 50, 1),
         [](std::int32_t p) { return p < -3 ? -9 : 0; }, 0, 4, false},
    };
    for (const Case& c : cases) {
        ScriptedBemfMotor motor(1, c.bemf);
        const StaticFrictionResult result = StaticFrictionMeasurer({}).measure_motor(&motor, c.cfg);
        EXPECT_EQ(result.ks_positive_pct, c.positive) << c.name;
        EXPECT_EQ(result.ks_negative_pct, c.negative) << c.name;
        // ks_avg is the truncated integer mean even when only one direction moved: (0 + 9) / 2 =
        // 4.
        EXPECT_EQ(result.ks_avg_pct, (c.positive + c.negative) / 2) << c.name;
        EXPECT_EQ(result.measured, c.measured) << c.name;
    }
}

TEST_F(StaticFrictionTest, MedianIsTheUpperMiddleReadingOfEachStep) {
    // Readings 1, 2, 5, 9 in a scrambled order: the median of four is index 2, which is 5.
    const std::int32_t readings[] = {9, 1, 5, 2};
    for (int threshold : {5, 6}) {
        int next = 0;
        ScriptedBemfMotor motor(1, [&](std::int32_t) { return readings[next++ % 4]; });
        StaticFrictionConfig cfg;
        cfg.samples_per_step = 4;
        cfg.motion_threshold = threshold;
        const StaticFrictionResult result = StaticFrictionMeasurer({}).measure_motor(&motor, cfg);
        EXPECT_EQ(result.ks_positive_pct, threshold == 5 ? 2 : 0) << threshold;
        // Threshold 5 meets the median at the first step, 2 %, in both directions, taking 2 × 4
        // readings. Threshold 6 never does, so both ramps run 2..50, 49 steps of 4 readings each.
        EXPECT_EQ(motor.reads, threshold == 5 ? 8 : 2 * 49 * 4) << threshold;
    }
    // A count of 0 or less takes one reading per step.
    ScriptedBemfMotor motor(1);
    StaticFrictionConfig cfg;
    cfg.samples_per_step = -3;
    cfg.max_pct = 4;
    StaticFrictionMeasurer({}).measure_motor(&motor, cfg);
    // Powers 2, 3 and 4 in each direction, one reading each.
    EXPECT_EQ(motor.reads, 2 * 3);
}

TEST_F(StaticFrictionTest, RampStaysInsideThePowerRange) {
    // The cases push the ramp's top past 100 %, start it at -500 %, or make the step or the top
    // INT_MAX, where adding a step to the power would go past the int range.
    struct Case {
        int start;
        int max;
        int step;
    };
    // No motion at all, so every ramp runs to its top.
    for (const Case& c :
         {Case{2, 150, 1}, Case{-500, 500, 50}, Case{2, INT_MAX, INT_MAX}, Case{2, INT_MAX, 7}}) {
        ScriptedBemfMotor motor(1);
        StaticFrictionConfig cfg;
        cfg.start_pct = c.start;
        cfg.max_pct = c.max;
        cfg.step_pct = c.step;
        StaticFrictionMeasurer({}).measure_motor(&motor, cfg);
        ASSERT_FALSE(motor.powers.empty());
        for (std::int32_t power : motor.powers) {
            EXPECT_GE(power, -100) << c.start << " " << c.max << " " << c.step;
            EXPECT_LE(power, 100) << c.start << " " << c.max << " " << c.step;
        }
    }
}

TEST_F(StaticFrictionTest, MostNegativeReadingCountsAsMotion) {
    ScriptedBemfMotor motor(1, [](std::int32_t) { return INT32_MIN; });
    const StaticFrictionResult result = StaticFrictionMeasurer({}).measure_motor(&motor, {});
    // INT32_MIN has no positive counterpart in int32, yet it still counts as motion at the first
    // step of each direction.
    EXPECT_EQ(result.ks_positive_pct, 2);
    EXPECT_EQ(result.ks_negative_pct, 2);
}

TEST_F(StaticFrictionTest, MeasureKeysByPortAndSkipsNullEntries) {
    testing::LogCapture log;
    ScriptedBemfMotor high(3, breakawayAt(5, 5));
    ScriptedBemfMotor low(1, breakawayAt(8, 8));
    ScriptedBemfMotor lowAgain(1, breakawayAt(4, 6));
    std::vector<drive::IMotor*> motors{&high, nullptr, &low, &lowAgain};
    StaticFrictionMeasurer measurer(motors);
    motors.clear();  // the measurer keeps its own copy

    const auto results = measurer.measure({});
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results.at(1).ks_positive_pct, 4);  // the later motor of port 1
    EXPECT_EQ(results.at(3).ks_positive_pct, 5);
    // low was still driven, so the later entry overwrites a finished result rather than keeping
    // the earlier motor out.
    EXPECT_FALSE(low.calls.empty());

    const std::string rule(60, '=');
    // The summary is the last six records: a banner between rules, then one line per port in
    // ascending order even though port 3 was listed first, then a closing rule. The texts keep %%
    // verbatim.
    const std::vector<std::string> tail(log.records().end() - 6, log.records().end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "info|" + rule,
                        "info|  STATIC-FRICTION RESULTS",
                        "info|" + rule,
                        "info|  port=1: ks_pos=4%%, ks_neg=6%%, ks_avg=5%%, measured=yes",
                        "info|  port=3: ks_pos=5%%, ks_neg=5%%, ks_avg=5%%, measured=yes",
                        "info|" + rule,
                    }));
    // Each motor's measurement also logs its own line before the summary.
    EXPECT_TRUE(
        log.contains("info|[StaticFrictionMeasurer] port=1 ks_pos=4%% ks_neg=6%% ks_avg=5%% measured=yes"));
    // Null entries of the list are skipped without a message.
    for (const std::string& record : log.records()) EXPECT_EQ(record.find("Null motor"), std::string::npos);
}

TEST_F(StaticFrictionTest, NullMotorGivesTheDefaultResult) {
    testing::LogCapture log;
    const StaticFrictionResult result = StaticFrictionMeasurer({}).measure_motor(nullptr, {});
    EXPECT_EQ(result.motor_port, -1);
    EXPECT_FALSE(result.measured);
    // Exactly one record at warning level, unlike null entries in a list, which measure skips
    // silently.
    EXPECT_EQ(log.records(),
              std::vector<std::string>{"warning|[StaticFrictionMeasurer] Null motor pointer — skipping"});
}

}  // namespace
}  // namespace libvorn::gainsette
