/*
 * Checks the velocity low-pass filter tuner, first through its static scorer on hand-made
 * recordings and then through tune_motor and tune on scripted back-EMF motors under a simulated
 * clock. Each motor returns whatever its Bemf callback gives for a read and counts its reads and
 * calls, so a test can see how long the tuner waited for rest, how many samples it recorded, which
 * alpha won the sweep and what calibration was written back. Captured log records pin the warnings
 * for refused input and the banner-and-summary layout of tune.
 */
#include "vel_lpf_tune.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "log_capture.h"
#include "motor_rest.h"
#include "scripted_bemf_motor.h"
#include "simulated_clock.h"

namespace libvorn::gainsette {
namespace {

using testing::ScriptedBemfMotor;

// Expected min_score when the sweep has no candidate at all.
constexpr double kInf = std::numeric_limits<double>::infinity();
// What the wait for rest reads of a motor that is still from the start.
constexpr int kRestReads = 2 * kRestReadingsPerWindow;

// Back-EMF of a resting motor: a level with uniform integer noise of +-amplitude.
ScriptedBemfMotor::Bemf noisyRest(std::int32_t level, std::int32_t amplitude) {
    // The fixed seed makes every run draw the same noise, so the chosen alpha is repeatable; the
    // read argument is ignored. With amplitude 2, rng() % 5 gives 0..4, and subtracting 2 spreads
    // readings over level-2..level+2.
    return [level, amplitude, rng = std::minstd_rand(7)](std::int32_t) mutable {
        return level + static_cast<std::int32_t>(rng() % (2 * amplitude + 1)) - amplitude;
    };
}

TEST(ScoreAlpha, VarianceAndSpreadOfTheFilteredRecording) {
    // With alpha 1 the recording passes through unfiltered: mean 5, each squared deviation 25, so
    // variance 25. The absolute changes are 10, 10, 10, so their spread is 0.
    const AlphaStatistics raw = VelLpfTuner::scoreAlpha({0, 10, 0, 10}, 1.0);
    EXPECT_DOUBLE_EQ(raw.variance, 25.0);
    EXPECT_DOUBLE_EQ(raw.change_spread, 0.0);

    // Filtered 0, 5, 2.5, 6.25: population variance, spread of the changes 5, 2.5, 3.75 over n - 1.
    const AlphaStatistics half = VelLpfTuner::scoreAlpha({0, 10, 0, 10}, 0.5);
    // Mean of the filtered values is 13.75 / 4 = 3.4375, and the squared deviations 11.8164 +
    // 2.4414 + 0.8789 + 7.9102 sum to 23.046875. The change spread matches only the absolute
    // changes: their mean is 3.75, and the squared deviations 1.5625 + 1.5625 + 0 sum to 3.125.
    EXPECT_NEAR(half.variance, 23.046875 / 4.0, 1e-12);
    EXPECT_NEAR(half.change_spread, std::sqrt(3.125 / 3.0), 1e-12);

    // An empty recording or one of a single sample yields zeros rather than a division by zero.
    for (const std::vector<std::int32_t>& tooShort :
         {std::vector<std::int32_t>{}, std::vector<std::int32_t>{42}}) {
        const AlphaStatistics none = VelLpfTuner::scoreAlpha(tooShort, 0.5);
        EXPECT_EQ(none.variance, 0.0);
        EXPECT_EQ(none.change_spread, 0.0);
    }
}

// Each test gets its own SimulatedTime. Tests read elapsed seconds from its clock or hook each
// advance of it.
struct VelLpfTunerTest : ::testing::Test {
    testing::SimulatedTime time;

    // Sets ticks_to_rad, gear_ratio and inverted to values other than the defaults, so a test can
    // tell that writing back changed vel_lpf_alpha alone.
    static ScriptedBemfMotor withCalibration(std::int32_t port, ScriptedBemfMotor::Bemf bemf, double alpha) {
        ScriptedBemfMotor motor(port, std::move(bemf));
        motor.calibration.vel_lpf_alpha = alpha;
        motor.calibration.ticks_to_rad = 0.002;
        motor.calibration.gear_ratio = 3.5;
        motor.calibration.inverted = true;
        return motor;
    }
};

// Both motors rest at level 40. One reads exactly 40 every time, the other 40 with noise of +-2.
TEST_F(VelLpfTunerTest, NoisySignalPicksAConstantACleanOneWouldNot) {
    ScriptedBemfMotor clean = withCalibration(
        1, [](std::int32_t) { return 40; }, 0.7);
    ScriptedBemfMotor noisy = withCalibration(2, noisyRest(40, 2), 0.7);
    const VelLpfResult cleanResult = VelLpfTuner({}).tune_motor(&clean, {});
    const VelLpfResult noisyResult = VelLpfTuner({}).tune_motor(&noisy, {});

    // A flat recording scores every candidate alike, so the first of 0.05 .. 0.95 wins.
    EXPECT_DOUBLE_EQ(cleanResult.tuned_alpha, 0.05);
    // A flat recording scores 0.5 / 1e-9 = 5e8, the figure the summary log prints as
    // 500000000.000000.
    EXPECT_DOUBLE_EQ(cleanResult.min_score, 0.5 / 1e-9);
    EXPECT_GT(noisyResult.tuned_alpha, 0.2);
    EXPECT_LE(noisyResult.tuned_alpha, 0.95 + 1e-9);
    // A candidate on the 0.05 grid divides to a whole number, for instance 0.35 / 0.05 = 7.
    const double step = noisyResult.tuned_alpha / 0.05;
    EXPECT_NEAR(step, std::round(step), 1e-6);  // one of the sweep's candidates

    for (const auto& [motor, result] : {std::pair{&clean, cleanResult}, std::pair{&noisy, noisyResult}}) {
        EXPECT_TRUE(result.applied);
        EXPECT_DOUBLE_EQ(result.initial_alpha, 0.7);
        EXPECT_EQ(motor->reads, kRestReads + 200);  // then 1 s at 200 Hz
        // One stop before recording and one setCalibration at the end, with no other motor calls.
        EXPECT_EQ(motor->calls, (std::vector<std::string>{"stop", "setCalibration"}));
        // Only the filter constant changes; the rest of the record comes back as it was.
        EXPECT_DOUBLE_EQ(motor->calibration.vel_lpf_alpha, result.tuned_alpha);
        EXPECT_DOUBLE_EQ(motor->calibration.ticks_to_rad, 0.002);
        EXPECT_DOUBLE_EQ(motor->calibration.gear_ratio, 3.5);
        EXPECT_TRUE(motor->calibration.inverted);
    }
}

// Coasts down from its speed (back-EMF units) with a 0.5 s time constant and a
// friction of 200 units/s², read with a noise of +-2 that alternates with
// every reading, so that a recording at rest is the same whichever reading it
// starts on.
class CoastingMotor : public ScriptedBemfMotor {
public:
    // Every read goes through reading(), which records the true speed at that moment before
    // returning the noisy integer.
    CoastingMotor(std::int32_t port, double speed)
        : ScriptedBemfMotor(port, [this](std::int32_t) { return reading(); }), speed_(speed) {}

    // Worked step: at 622 units and dt 0.005 s, the deceleration is 622 / 0.5 + 200 = 1444
    // units/s, so the speed drops by 7.22. The max with 0 keeps it from going negative.
    void advance(double dt) { speed_ = std::max(0.0, speed_ - (speed_ / 0.5 + 200.0) * dt); }

    // True speed at each read, oldest first, so a test can check where the recording window fell.
    std::vector<double> speedAtRead;

private:
    std::int32_t reading() {
        speedAtRead.push_back(speed_);
        return static_cast<std::int32_t>(std::lround(speed_)) + (speedAtRead.size() % 2 == 0 ? 2 : -2);
    }

    double speed_;
};

// The demo robot's first motor read 622 units 100 ms after the back-EMF check
// stopped it; recorded at once, its coast-down chose the lightest filter.
TEST_F(VelLpfTunerTest, ACoastingMotorIsRecordedOnceStillAndGetsTheAlphaChosenAtRest) {
    CoastingMotor atRest(1, 0.0);
    CoastingMotor coasting(2, 622.0);
    // Every simulated time step advances both motors, so the coasting one slows down while the
    // tuner waits and records.
    time.clock.setOnAdvance([&](double dt) {
        atRest.advance(dt);
        coasting.advance(dt);
    });
    const VelLpfResult coast = VelLpfTuner({}).tune_motor(&coasting, {});
    const VelLpfResult rest = VelLpfTuner({}).tune_motor(&atRest, {});

    // Identical alpha and score to the still motor show the recording was taken only after the
    // motor came to rest.
    EXPECT_DOUBLE_EQ(coast.tuned_alpha, rest.tuned_alpha);
    EXPECT_DOUBLE_EQ(coast.min_score, rest.min_score);
    // More reads than a still motor needs: the rest wait went on while the motor coasted.
    ASSERT_GT(coasting.speedAtRead.size(), 200U + kRestReads);
    // The last 200 reads are the 1 s recording at 200 Hz, and each of them saw a true speed of
    // exactly 0.
    const std::vector<double> recorded(coasting.speedAtRead.end() - 200, coasting.speedAtRead.end());
    EXPECT_EQ(recorded, std::vector<double>(200, 0.0));
}

TEST_F(VelLpfTunerTest, AMotorThatNeverSettlesIsRecordedAfterTheBoundWithAWarning) {
    testing::LogCapture log;
    // Each read returns 5 more than the last, so the readings never settle.
    std::int32_t reading = 0;
    ScriptedBemfMotor spinning = withCalibration(
        3, [&reading](std::int32_t) { return reading += 5; }, 0.5);
    const VelLpfResult result = VelLpfTuner({}).tune_motor(&spinning, {});
    EXPECT_TRUE(result.applied);
    EXPECT_TRUE(log.contains("warning|[VelLpfTuner] port=3 still turning after 3 s — recording anyway"));
    // The 3 s bound on waiting for rest plus the 1 s recording.
    EXPECT_NEAR(time.clock.elapsedSeconds(), 3.0 + 1.0, 0.01);
}

TEST_F(VelLpfTunerTest, SweepEdges) {
    struct Case {
        const char* name;
        double alphaMin;
        double alphaMax;
        double alphaStep;
        double initialAlpha;
        double tuned;
        double written;
        double minScore;
    };
    // Score of a flat recording. The motor below always reads 0, so every candidate ties and the
    // first candidate wins.
    const double flat = 0.5 / 1e-9;
    // With max below min there are no candidates: the initial alpha stays and min_score is
    // infinite. An initial 1.7 is reported as is but written as 1.0. A first candidate of -0.2 is
    // scored and written as 0. A step of 0 still starts at 0.1. An upper bound of 1e300 stops at
    // 1, so 0.9 comes first.
    const Case cases[] = {
        {"empty range keeps the initial alpha", 0.5, 0.4, 0.05, 0.3, 0.3, 0.3, kInf},
        {"the initial alpha is written back clamped", 0.5, 0.4, 0.05, 1.7, 1.7, 1.0, kInf},
        {"a candidate below 0 is scored as 0", -0.2, 0.95, 0.05, 0.5, 0.0, 0.0, flat},
        {"a step of 0 steps by 0.05", 0.1, 0.95, 0.0, 0.5, 0.1, 0.1, flat},
        {"a far upper bound ends at 1", 0.9, 1e300, 0.05, 0.5, 0.9, 0.9, flat},
    };
    for (const Case& c : cases) {
        ScriptedBemfMotor motor = withCalibration(
            1, [](std::int32_t) { return 0; }, c.initialAlpha);
        VelLpfConfig cfg;
        cfg.alpha_min = c.alphaMin;
        cfg.alpha_max = c.alphaMax;
        cfg.alpha_step = c.alphaStep;
        const VelLpfResult result = VelLpfTuner({}).tune_motor(&motor, cfg);
        EXPECT_TRUE(result.applied) << c.name;
        EXPECT_DOUBLE_EQ(result.tuned_alpha, c.tuned) << c.name;
        EXPECT_DOUBLE_EQ(result.min_score, c.minScore) << c.name;
        EXPECT_DOUBLE_EQ(motor.calibration.vel_lpf_alpha, c.written) << c.name;
    }
}

// Each refusal reports the initial alpha and a min_score of 0, and leaves the calibration
// untouched. The reads column shows whether the refusal came before the rest wait (0 reads), or
// after it with too few samples.
TEST_F(VelLpfTunerTest, RefusedOrTooShortRecordingsWriteNothing) {
    struct Case {
        const char* name;
        VelLpfConfig cfg;
        int reads;
        std::string warning;
    };
    auto config = [](double duration, int hz, double alphaMin = 0.05, double alphaMax = 0.95) {
        VelLpfConfig cfg;
        cfg.measure_duration_s = duration;
        cfg.sample_hz = hz;
        cfg.alpha_min = alphaMin;
        cfg.alpha_max = alphaMax;
        return cfg;
    };
    const std::string duration = "measure_duration_s is not a finite duration >= 0";
    // At 1 Hz for 1 s there is one sample, still too few. A lower bound of -1e300 yields too many
    // candidates and is refused before any read.
    const Case cases[] = {
        {"zero duration", config(0.0, 200), kRestReads, "too few samples (0)"},
        {"a rate below 1 samples at 1 Hz", config(1.0, 0), kRestReads + 1, "too few samples (1)"},
        {"negative duration", config(-1.0, 200), 0, duration},
        {"NaN duration", config(std::nan(""), 200), 0, duration},
        {"infinite duration", config(kInf, 200), 0, duration},
        {"infinite upper bound", config(1.0, 200, 0.05, kInf), 0, "alpha bounds are not finite"},
        {"NaN lower bound", config(1.0, 200, std::nan(""), 0.95), 0, "alpha bounds are not finite"},
        {"far lower bound", config(1.0, 200, -1e300, 0.95), 0, "alpha sweep has too many candidates"},
    };
    for (const Case& c : cases) {
        testing::LogCapture log;
        ScriptedBemfMotor motor = withCalibration(
            6, [](std::int32_t) { return 1; }, 0.4);
        const VelLpfResult result = VelLpfTuner({}).tune_motor(&motor, c.cfg);
        EXPECT_FALSE(result.applied) << c.name;
        EXPECT_EQ(result.motor_port, 6) << c.name;
        EXPECT_DOUBLE_EQ(result.tuned_alpha, 0.4) << c.name;
        EXPECT_EQ(result.min_score, 0.0) << c.name;
        EXPECT_EQ(motor.reads, c.reads) << c.name;
        EXPECT_DOUBLE_EQ(motor.calibration.vel_lpf_alpha, 0.4) << c.name;
        EXPECT_TRUE(log.contains("warning|[VelLpfTuner] port=6 " + c.warning + " — skipping")) << c.name;
    }
}

TEST_F(VelLpfTunerTest, TuneKeysByPortAndLogsTheSummary) {
    testing::LogCapture log;
    ScriptedBemfMotor first = withCalibration(
        2, [](std::int32_t) { return 5; }, 0.5);
    ScriptedBemfMotor second = withCalibration(
        2, [](std::int32_t) { return 5; }, 0.25);
    ScriptedBemfMotor other = withCalibration(
        1, [](std::int32_t) { return 5; }, 0.5);
    // Results are keyed by port, so the later motor on port 2 replaces the earlier one's entry.
    // The nullptr is skipped.
    const auto results = VelLpfTuner({&first, nullptr, &second, &other}).tune({});
    ASSERT_EQ(results.size(), 2U);
    EXPECT_DOUBLE_EQ(results.at(2).initial_alpha, 0.25);  // the later motor of port 2
    // The replaced motor was still tuned and written.
    EXPECT_TRUE(first.calibration.vel_lpf_alpha == 0.05);

    const std::string rule = "info|" + std::string(60, '=');
    const std::vector<std::string> head(log.records().begin(), log.records().begin() + 4);
    EXPECT_EQ(head,
              (std::vector<std::string>{rule, "info|  VELOCITY LPF TUNING", rule,
                                        "info|[VelLpfTuner] Tuning vel_lpf_alpha on motor port=2 (initial "
                                        "alpha=0.500)"}));
    // The summary lists ports in ascending order, though port 2 was tuned first.
    const std::vector<std::string> tail(log.records().end() - 6, log.records().end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        rule, "info|  VELOCITY LPF TUNING RESULTS", rule,
                        "info|  port=1: alpha 0.500 -> 0.050 (score=500000000.000000, applied=yes)",
                        "info|  port=2: alpha 0.250 -> 0.050 (score=500000000.000000, applied=yes)", rule}));
    EXPECT_TRUE(
        log.contains("info|[VelLpfTuner] port=1 tuned alpha 0.500 -> 0.050 (min_score=500000000.000000)"));
}

TEST_F(VelLpfTunerTest, AMotorListedTwiceIsTunedOnce) {
    ScriptedBemfMotor motor = withCalibration(
        4, [](std::int32_t) { return 5; }, 0.7);
    // The same pointer listed twice is tuned once. Its initial_alpha is 0.7, not the 0.05 a second
    // pass would have seen.
    const auto results = VelLpfTuner({&motor, &motor}).tune({});
    ASSERT_EQ(results.size(), 1U);
    EXPECT_DOUBLE_EQ(results.at(4).initial_alpha, 0.7);  // what the motor came with
    EXPECT_DOUBLE_EQ(results.at(4).tuned_alpha, 0.05);
    EXPECT_EQ(motor.calls, (std::vector<std::string>{"stop", "setCalibration"}));
}

TEST_F(VelLpfTunerTest, NullMotor) {
    testing::LogCapture log;
    const VelLpfResult result = VelLpfTuner({}).tune_motor(nullptr, {});
    // With no motor, the result carries port -1 and exactly one warning is logged.
    EXPECT_EQ(result.motor_port, -1);
    EXPECT_FALSE(result.applied);
    EXPECT_EQ(log.records(), std::vector<std::string>{"warning|[VelLpfTuner] Null motor pointer — skipping"});
    // A list of nothing but nulls gives an empty result map.
    EXPECT_TRUE(VelLpfTuner({nullptr, nullptr}).tune({}).empty());
}

}  // namespace
}  // namespace libvorn::gainsette
