/*
 * Tests the derivation of distance and angle tolerances from the final scores of motion tuning.
 * Each expected value follows one rule: the score is divided by the error weight plus 1e-9,
 * multiplied by the margin, and held within the configured bounds. The table of cases checks both
 * the returned ToleranceResult and the values written into the motion configuration. Separate
 * tests cover the log lines, a zero error weight, and the helper that takes the largest linear
 * estimate.
 */
#include "tolerance_deriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "log_capture.h"
#include "unified_motion_pid_config.h"

namespace libvorn::testing {
namespace {

using gainsette::MotionTuneResult;
using gainsette::ToleranceConfig;
using gainsette::ToleranceResult;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fills only param_name and final_score; every other field of each result keeps its default.
std::map<std::string, MotionTuneResult> scores(const std::map<std::string, double>& finalScores) {
    std::map<std::string, MotionTuneResult> results;
    for (const auto& [name, score] : finalScores) {
        results[name].param_name = name;
        results[name].final_score = score;
    }
    return results;
}

struct Case {
    const char* what;
    std::map<std::string, double> finalScores;
    ToleranceConfig cfg;
    bool distanceUpdated;
    // Doubles as the expected configuration value. When nothing is updated, this is the
    // configuration's starting value, not ToleranceResult's own default.
    double distance;  // expected in the result and the configuration
    bool angleUpdated;
    double angle;
};

ToleranceConfig withDistanceBounds(double low, double high) {
    ToleranceConfig cfg;
    cfg.min_distance_tolerance_m = low;
    cfg.max_distance_tolerance_m = high;
    return cfg;
}

ToleranceConfig withMargin(double margin) {
    ToleranceConfig cfg;
    cfg.margin_factor = margin;
    return cfg;
}

// The motion configuration starts at 0.01 m and 0.02 rad; weight 5, margin 1.5.
const Case kCases[] = {
    {"nothing to go on", {}, {}, false, 0.01, false, 0.02},
    {"other names are ignored", {{"forward", 0.1}}, {}, false, 0.01, false, 0.02},
    {"distance alone", {{"distance", 0.1}}, {}, true, 0.1 / (5.0 + 1e-9) * 1.5, false, 0.02},
    {"lateral alone", {{"lateral", 0.1}}, {}, true, 0.1 / (5.0 + 1e-9) * 1.5, false, 0.02},
    {"the larger linear estimate, bounded above",
     {{"distance", 0.1}, {"lateral", 0.3}},
     {},
     true,
     0.05,
     false,
     0.02},
    {"negative linear scores give the minimum",
     {{"distance", -1.0}, {"lateral", -2.0}},
     {},
     true,
     0.005,
     false,
     0.02},
    {"heading", {{"heading", 0.2}}, {}, false, 0.01, true, 0.2 / (5.0 + 1e-9) * 1.5},
    {"a negative heading score gives the minimum", {{"heading", -0.2}}, {}, false, 0.01, true, 0.017},
    {"minimum above maximum, large estimate",
     {{"distance", 10.0}},
     withDistanceBounds(0.1, 0.05),
     true,
     0.05,
     false,
     0.02},
    {"minimum above maximum, small estimate",
     {{"distance", 0.001}},
     withDistanceBounds(0.1, 0.05),
     true,
     0.1,
     false,
     0.02},
    // Non-finite inputs never put a non-finite tolerance into the configuration.
    {"an infinite score gives the maximum",
     {{"distance", kInf}, {"heading", kInf}},
     {},
     true,
     0.05,
     true,
     0.087},
    {"a NaN heading score is not written", {{"heading", kNaN}}, {}, false, 0.01, false, 0.02},
    {"a NaN distance score is not written",
     {{"distance", kNaN}, {"heading", 0.2}},
     {},
     false,
     0.01,
     true,
     0.2 / (5.0 + 1e-9) * 1.5},
    {"a NaN linear score adds nothing to the estimate",
     {{"distance", kNaN}, {"lateral", 0.1}},
     {},
     true,
     0.1 / (5.0 + 1e-9) * 1.5,
     false,
     0.02},
    {"a NaN margin writes nothing",
     {{"distance", 0.1}, {"heading", 0.2}},
     withMargin(kNaN),
     false,
     0.01,
     false,
     0.02},
};

TEST(DeriveTolerances, DerivesAndWritesEachTolerance) {
    for (const Case& c : kCases) {
        motion::UnifiedMotionPidConfig config;
        // A default MotionTuneConfig supplies the weight of 5; each case takes a fresh
        // configuration so no write carries over.
        const ToleranceResult r = gainsette::deriveTolerances(scores(c.finalScores), {}, config, c.cfg);
        EXPECT_EQ(r.distance_updated, c.distanceUpdated) << c.what;
        EXPECT_EQ(r.angle_updated, c.angleUpdated) << c.what;
        EXPECT_NEAR(r.derived_distance_tolerance_m, c.distance, 1e-12) << c.what;
        EXPECT_NEAR(r.derived_angle_tolerance_rad, c.angle, 1e-12) << c.what;
        // Exact equality: the configuration receives precisely the value reported in the result.
        EXPECT_EQ(config.distance_tolerance, r.derived_distance_tolerance_m) << c.what;
        EXPECT_EQ(config.angle_tolerance, r.derived_angle_tolerance_rad) << c.what;
    }
}

TEST(DeriveTolerances, LogsEachDerivationAndWarnsWhenNothingChanged) {
    motion::UnifiedMotionPidConfig config;
    LogCapture log;
    // 0.1 / 5 = 0.02 m times 1.5 gives 0.03 m, and 0.2 / 5 = 0.04 rad gives 0.06 rad, matching the
    // log lines below.
    gainsette::deriveTolerances(scores({{"distance", 0.1}, {"heading", 0.2}}), {}, config, {});
    // Empty results produce only the warning line, with no per-axis line.
    gainsette::deriveTolerances({}, {}, config, {});
    EXPECT_EQ(
        log.records(),
        (std::vector<std::string>{
            "info|[ToleranceDeriver] distance: error_est=0.0200m -> tolerance=0.0300m (margin x1.50, clamped "
            "to [0.0050, 0.0500])",
            "info|[ToleranceDeriver] heading: error_est=0.0400rad -> tolerance=0.0600rad (margin x1.50, "
            "clamped to [0.0170, 0.0870])",
            "warning|[ToleranceDeriver] No usable tune_results — config unchanged"}));
}

TEST(DeriveTolerances, AZeroErrorWeightDividesByTheSmallOffset) {
    motion::UnifiedMotionPidConfig config;
    gainsette::MotionTuneConfig tuneConfig;
    tuneConfig.score_error_weight = 0.0;
    // 1e-12 / 1e-9 = 1e-3 m of error, 1.5e-3 m with the margin, raised to the minimum.
    const auto results = scores({{"distance", 1e-12}, {"heading", 2e-11}});
    const ToleranceResult r = gainsette::deriveTolerances(results, tuneConfig, config, {});
    // Heading: 2e-11 / 1e-9 = 0.02 rad times 1.5 gives 0.03 rad, which is inside the angle bounds
    // and so kept.
    EXPECT_NEAR(r.derived_distance_tolerance_m, 0.005, 1e-12);
    EXPECT_NEAR(r.derived_angle_tolerance_rad, 0.03, 1e-9);
}

TEST(MaxLinearErrorEstimate, ReportsWhetherALinearEntryWasFound) {
    double estimate = -7.0;
    // With no distance or lateral entry the function returns false and leaves the output at its
    // sentinel -7.
    EXPECT_FALSE(gainsette::maxLinearErrorEstimate(scores({{"heading", 1.0}}), 2.0, estimate));
    EXPECT_EQ(estimate, -7.0);
    EXPECT_TRUE(gainsette::maxLinearErrorEstimate(scores({{"lateral", -1.0}}), 2.0, estimate));
    // A negative linear score gives an estimate of 0, not -0.5.
    EXPECT_EQ(estimate, 0.0);
    EXPECT_TRUE(
        gainsette::maxLinearErrorEstimate(scores({{"distance", 1.0}, {"lateral", 3.0}}), 2.0, estimate));
    // The larger of 1 / 2 and 3 / 2; the exact 1.5 shows this helper divides by the given weight
    // with no 1e-9 added.
    EXPECT_EQ(estimate, 1.5);
}

}  // namespace
}  // namespace libvorn::testing
