#include "motion_tune.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "drive.h"
#include "log_capture.h"
#include "motion_params.h"
#include "simulated_chassis.h"
#include "simulated_clock.h"
#include "unified_motion_pid_config.h"

namespace libvorn::testing {
namespace {

using gainsette::MotionTuneConfig;
using gainsette::MotionTuner;
using gainsette::TrialMetrics;

constexpr double kPi = 3.14159265358979323846;

// Every trial starts with an odometry reset, after the tuner has written the
// trial's gains: so each reset records the gains tried and where the robot
// went during the trial before.
class TrialRecordingOdometry : public SimulatedOdometry {
public:
    struct Trial {
        double kp;
        double kd;
    };

    TrialRecordingOdometry(ChassisPlant& plant, const motion::UnifiedMotionPidConfig& config)
        : SimulatedOdometry(plant), plant_(plant), config_(config) {}

    void reset() override {
        if (!trials.empty()) travels.push_back(getDisplacement());
        trials.push_back({config_.distance_pid.kp, config_.distance_pid.kd});
        // The poisoned trial stalls, so it runs into its timeout on NaN readings.
        if (poisonFirstTrial) {
            plant_.wheelLimit = trials.size() == 1 ? 0.0 : std::numeric_limits<double>::infinity();
        }
        SimulatedOdometry::reset();
    }
    drive::OdometryDisplacement getDisplacement() override {
        if (poisonFirstTrial && trials.size() == 1) {
            return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
        }
        return SimulatedOdometry::getDisplacement();
    }

    std::vector<Trial> trials;
    std::vector<drive::OdometryDisplacement> travels;  // of every trial but the latest
    bool poisonFirstTrial = false;

private:
    ChassisPlant& plant_;
    const motion::UnifiedMotionPidConfig& config_;
};

// Above `runawayAboveKp` of the gains a trial drives with (distance_pid for a
// linear trial, heading_pid for a turn) the chassis runs away, deaf to its
// commands: at `runawaySpeed` along the axis, or `runawayRate` about it, the
// way it was first driven since it last stopped; a negative speed or rate runs
// it the other way.
class RunawayKinematics : public SimulatedKinematics {
public:
    RunawayKinematics(ChassisPlant& plant, const motion::UnifiedMotionPidConfig& config)
        : SimulatedKinematics(plant), config_(config) {}

    drive::DriveCommandResult applyCommand(const drive::ChassisVelocity& command, double dt) override {
        applied.push_back({command, dt});
        const bool linear = command.vx != 0.0 || command.vy != 0.0;
        const double kp = linear ? config_.distance_pid.kp : config_.heading_pid.kp;
        if (!runaway_ && kp > runawayAboveKp && (linear || command.wz != 0.0)) {
            runaway_ = runawayFrom(command);
        }
        return SimulatedKinematics::applyCommand(runaway_.value_or(command), dt);
    }
    void stop() override {
        SimulatedKinematics::stop();
        runaway_.reset();
    }

    // What the drive commanded, before any runaway.
    struct Applied {
        drive::ChassisVelocity command;
        double dt;
    };
    std::vector<Applied> applied;
    double runawayAboveKp = std::numeric_limits<double>::infinity();
    double runawaySpeed = 3.0;  // m/s
    double runawayRate = 3.0;   // rad/s

private:
    drive::ChassisVelocity runawayFrom(const drive::ChassisVelocity& command) const {
        if (command.vx == 0.0 && command.vy == 0.0) {
            return {0.0, 0.0, runawayRate * std::copysign(1.0, command.wz)};
        }
        if (std::abs(command.vy) > std::abs(command.vx)) {
            return {0.0, runawaySpeed * std::copysign(1.0, command.vy), 0.0};
        }
        return {runawaySpeed * std::copysign(1.0, command.vx), 0.0, 0.0};
    }

    const motion::UnifiedMotionPidConfig& config_;
    std::optional<drive::ChassisVelocity> runaway_;
};

// The plant's heading since the reset, never wrapped.
class UnwrappedOdometry : public SimulatedOdometry {
public:
    explicit UnwrappedOdometry(const ChassisPlant& plant) : SimulatedOdometry(plant), plant_(plant) {}

    double getHeading() override { return plant_.heading - origin_; }
    void reset() override {
        SimulatedOdometry::reset();
        origin_ = plant_.heading;
    }

private:
    const ChassisPlant& plant_;
    double origin_ = 0.0;
};

// The default motion configuration over a lagging chassis whose velocity loops
// pass the command through, in simulated time.
class MotionTuneTest : public ::testing::Test {
protected:
    MotionTuneTest() { cfg.settle_s = 0.0; }

    ChassisPlant plant;
    motion::UnifiedMotionPidConfig config;
    RunawayKinematics kinematics{plant, config};
    SimulatedImu imu{plant};
    TrialRecordingOdometry odometry{plant, config};
    drive::Drive drive{kinematics, imu};
    // Nothing moves while the tuner sleeps, so one step takes a sleep of any length.
    SimulatedTime time{{}, std::chrono::nanoseconds::max()};
    MotionTuneConfig cfg;
    MotionTuner tuner{drive, odometry, config};
};

TEST_F(MotionTuneTest, SearchImprovesAPoorSeedAndLeavesTheBestGains) {
    // An undamped heading loop overshoots well past the soft limit.
    config.heading_pid.kp = 3.0;
    config.heading_pid.kd = 0.0;
    LogCapture log;
    const gainsette::MotionTuneResult r = tuner.tune_param("heading", cfg);
    const std::regex improved(
        "info\\|\\[MotionTuner\\] \\[heading\\] iter=[0-9]+, k[pd] improved → [0-9]+\\.[0-9]{4}, "
        "score=[0-9]+\\.[0-9]{4}");
    int improvements = 0;
    for (const std::string& record : log.records()) {
        if (record.find(" improved") == std::string::npos) continue;
        EXPECT_TRUE(std::regex_match(record, improved)) << record;
        ++improvements;
    }
    EXPECT_GT(improvements, 0);

    EXPECT_EQ(r.param_name, "heading");
    EXPECT_EQ(r.initial_kp, 3.0);
    EXPECT_EQ(r.initial_kd, 0.0);
    EXPECT_GT(r.initial_score, 25.0);  // the breach base at least
    EXPECT_LT(r.final_score, 5.0);
    EXPECT_GT(r.iterations, 0);
    EXPECT_EQ(config.heading_pid.kp, r.final_kp);
    EXPECT_EQ(config.heading_pid.kd, r.final_kd);
    EXPECT_EQ(config.distance_pid.kp, motion::UnifiedMotionPidConfig{}.distance_pid.kp);
}

TEST_F(MotionTuneTest, MaxIterationsZeroRunsTheSeedTrialOnly) {
    cfg.max_iterations = 0;
    config.distance_pid.kp = 2.5;
    config.distance_pid.kd = 0.1;
    LogCapture log;
    const gainsette::MotionTuneResult r = tuner.tune_param("distance", cfg);
    EXPECT_EQ(log.records().back(),
              fmt::format("info|[MotionTuner] [distance] Done: kp 2.5000→2.5000, kd 0.1000→0.1000, score "
                          "{0:.4f}→{0:.4f} (iters=0)",
                          r.initial_score));

    EXPECT_EQ(odometry.trials.size(), 1U);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.final_kp, 2.5);
    EXPECT_EQ(r.final_kd, 0.1);
    EXPECT_EQ(r.final_score, r.initial_score);
    EXPECT_GT(r.initial_score, 0.0);
    EXPECT_EQ(config.distance_pid.kp, 2.5);
    EXPECT_EQ(config.distance_pid.kd, 0.1);
}

TEST_F(MotionTuneTest, StopsOnceBothStepsFallBelowMinDelta) {
    // Steps of exactly min_delta: the first shrink takes both below it.
    cfg.max_iterations = 50;
    cfg.initial_delta_frac = 0.0;
    cfg.min_delta = 0.3;
    LogCapture log;
    const gainsette::MotionTuneResult r = tuner.tune_param("heading", cfg);

    EXPECT_LT(r.iterations, 50);
    EXPECT_TRUE(log.contains("info|[MotionTuner] [heading] Converged after " + std::to_string(r.iterations) +
                             " iterations"));
    const std::string shrink = "info|[MotionTuner] [heading] iter=" + std::to_string(r.iterations - 1) +
                               ", no improvement — shrink deltas: delta_kp=0.1500, delta_kd=0.1500";
    EXPECT_EQ(log.records()[log.records().size() - 3], shrink);
}

TEST_F(MotionTuneTest, ProbesSkipNonPositiveKpAndNegativeKdWithoutUsingATrial) {
    cfg.max_iterations = 1;
    cfg.initial_delta_frac = 0.0;
    cfg.min_delta = 0.01;
    config.distance_pid.kp = 0.0;
    config.distance_pid.kd = 0.01;
    tuner.tune_param("distance", cfg);

    // Seed, kp + delta (kp - delta is 0 and skipped), then kd + delta and,
    // when that did not help, kd - delta = 0, which is tried.
    const auto& trials = odometry.trials;
    ASSERT_GE(trials.size(), 3U);
    ASSERT_LE(trials.size(), 4U);
    EXPECT_DOUBLE_EQ(trials[0].kp, 0.0);
    EXPECT_DOUBLE_EQ(trials[1].kp, 0.01);
    EXPECT_DOUBLE_EQ(trials[1].kd, 0.01);
    EXPECT_DOUBLE_EQ(trials[2].kd, 0.02);
    if (trials.size() == 4) {
        EXPECT_EQ(trials[3].kd, 0.0);
    }

    // Trial indices count only the trials run: the directions alternate from positive.
    odometry.reset();
    for (std::size_t i = 0; i < odometry.travels.size(); ++i) {
        const double expected = i % 2 == 0 ? 0.4 : -0.4;
        EXPECT_NEAR(odometry.travels[i].forward, expected, 0.02) << "trial " << i;
    }
}

TEST_F(MotionTuneTest, AProbeWhoseStepOverflowsIsSkippedWithoutATrial) {
    // Finite, but both steps overflow: 1e308 x 3 and 1e308 x 2 are infinite.
    cfg.max_iterations = 2;
    cfg.initial_delta_frac = 1e308;
    config.distance_pid.kp = 3.0;
    config.distance_pid.kd = 2.0;
    const gainsette::MotionTuneResult r = tuner.tune_param("distance", cfg);

    // Every probe is infinite, or negative: only the seed runs.
    ASSERT_EQ(odometry.trials.size(), 1U);
    EXPECT_EQ(r.iterations, 2);
    EXPECT_EQ(r.final_kp, 3.0);
    EXPECT_EQ(r.final_kd, 2.0);
    EXPECT_EQ(r.final_score, r.initial_score);
    EXPECT_EQ(config.distance_pid.kp, 3.0);
    EXPECT_EQ(config.distance_pid.kd, 2.0);
}

TEST_F(MotionTuneTest, NonFiniteSeedScoreDoesNotBlockTheSearch) {
    // The seed trial stalls and reads a NaN displacement, so its score is NaN.
    odometry.poisonFirstTrial = true;
    cfg.max_iterations = 2;
    const gainsette::MotionTuneResult r = tuner.tune_param("distance", cfg);

    EXPECT_TRUE(std::isnan(r.initial_score));
    EXPECT_TRUE(std::isfinite(r.final_score));
    EXPECT_LT(r.final_score, 5.0);
    EXPECT_TRUE(r.final_kp != r.initial_kp || r.final_kd != r.initial_kd);
}

TEST_F(MotionTuneTest, LinearTrialsHoldTheHeadingTheRobotHasAtTheirStart) {
    // The robot turned 0.3 rad since the last reset. Holding that reading after
    // the reset would turn it 0.3 rad more on every trial.
    plant.heading = 0.3;
    for (int trial = 0; trial < 2; ++trial) {
        const TrialMetrics m = tuner.runLinearTrial(motion::kForwardAxis, 0.4, 1.0, cfg);
        EXPECT_NEAR(plant.heading, 0.3, 0.03) << "trial " << trial;
        EXPECT_LT(m.final_error, config.distance_tolerance) << "trial " << trial;
        EXPECT_GT(m.settle_time, 0.8) << "trial " << trial;
        EXPECT_LT(m.settle_time, 4.0) << "trial " << trial;
    }
}

// A trial's first step comes a few clock reads after its clock started. Handed
// that sliver as its dt, and with the loops just reset, a chassis still
// coasting from the trial before read as a jump from 0 and the vx loop's kd
// kicked both wheels backwards at full power.
TEST_F(MotionTuneTest, ATrialStartedWhileTheChassisCoastsTakesTheNominalFirstStepAndNoKick) {
    drive::VelocityControlConfig gains;
    gains.vx.pid = {1.27, 6.4, 0.019};
    gains.wz.pid = {1.0, 0.0, 0.019};
    drive.setVelocityControlConfig(gains);
    time.clock.readCost = std::chrono::microseconds(1);
    const double nominal = 1.0 / cfg.sample_hz;
    struct Case {
        const char* name;
        drive::ChassisVelocity coasting;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"linear", {0.3, 0.0, 0.0}, [&] { tuner.runLinearTrial(motion::kForwardAxis, 0.4, 1.0, cfg); }},
        {"turn", {0.0, 0.0, 1.5}, [&] { tuner.runTurnTrial(kPi / 2.0, 1.0, cfg); }},
    };
    for (const Case& c : cases) {
        kinematics.applied.clear();
        plant.velocity = c.coasting;
        c.run();
        ASSERT_GE(kinematics.applied.size(), 2U) << c.name;
        EXPECT_EQ(kinematics.applied[0].dt, nominal) << c.name;
        EXPECT_NEAR(kinematics.applied[1].dt, nominal, 1e-4) << c.name;
        // No more than the proportional pull toward the profile's start.
        const drive::ChassisVelocity& first = kinematics.applied[0].command;
        EXPECT_GT(first.vx, -1.27 * 0.3 - 1e-9) << c.name;
        EXPECT_GT(first.wz, -1.0 * 1.5 - 1e-9) << c.name;
    }
}

TEST_F(MotionTuneTest, TrialPacingCountsARateBelowOneAsOne) {
    for (const int hz : {0, -5}) {
        cfg.sample_hz = hz;
        odometry.updates = 0;
        const TrialMetrics m = tuner.runTurnTrial(kPi / 2.0, 1.0, cfg);
        // One-second steps until the 4 s timeout at the latest.
        EXPECT_GE(odometry.updates, 1) << hz;
        EXPECT_LE(odometry.updates, 5) << hz;
        EXPECT_TRUE(std::isfinite(m.final_error)) << hz;
    }
}

TEST_F(MotionTuneTest, ANanSettlePauseIsNoPause) {
    cfg.settle_s = 0.0;
    const double before = time.clock.elapsedSeconds();
    tuner.scoreTrial("heading", 4.0, 0.1, 0, cfg);
    const double withoutPause = time.clock.elapsedSeconds() - before;
    cfg.settle_s = std::numeric_limits<double>::quiet_NaN();
    const double start = time.clock.elapsedSeconds();
    EXPECT_TRUE(std::isfinite(tuner.scoreTrial("heading", 4.0, 0.1, 1, cfg)));
    EXPECT_NEAR(time.clock.elapsedSeconds() - start, withoutPause, 0.05);
}

TEST_F(MotionTuneTest, AnAxisWithoutVelocityLimitFailsTheTrialWithOneStopOnTheWayOut) {
    config.distance_limits.max_velocity = 0.0;
    const int stops = plant.stops;
    EXPECT_THROW(tuner.tune_param("distance", cfg), std::invalid_argument);
    EXPECT_EQ(plant.stops, stops + 1);
}

// A chassis whose wheels give no power: every trial ends stuck.
class StuckTrialTest : public MotionTuneTest {
protected:
    StuckTrialTest() { plant.wheelLimit = 0.0; }
};

TEST_F(StuckTrialTest, StuckTrialsScoreTheirRemainderWithTheTimeoutPenalty) {
    struct Case {
        const char* name;
        double distanceMaxVelocity;
        double expectedScore;
    };
    const double turnErrorSoft = 0.03491;
    const Case cases[] = {
        // 50 settle + 5 x error, then the linear error breach: (error - 0.01) x 1000 + 25.
        {"distance", 0.5, 50.0 + 5.0 * 0.4 + (0.4 - 0.01) * 1000.0 + 25.0},
        {"distance", 1.0, 50.0 + 5.0 * 0.5 + (0.5 - 0.01) * 1000.0 + 25.0},
        {"distance", 0.3, 50.0 + 5.0 * 0.24 + (0.24 - 0.01) * 1000.0 + 25.0},
        {"distance", 0.1, 50.0 + 5.0 * 0.2 + (0.2 - 0.01) * 1000.0 + 25.0},
        // Below 1e-6 m/s the configured test distance of 0.5 m is driven.
        {"distance", 1e-7, 50.0 + 5.0 * 0.5 + (0.5 - 0.01) * 1000.0 + 25.0},
        {"lateral", 0.5, 50.0 + 5.0 * 0.32 + (0.32 - 0.01) * 1000.0 + 25.0},
        // Any other linear name is scored with the turn limits and rates.
        {"forward", 0.5, 50.0 + 5.0 * 0.4 + (0.4 - turnErrorSoft) * 250.0 + 25.0},
        {"heading", 0.5, 50.0 + 5.0 * kPi / 2.0 + (kPi / 2.0 - turnErrorSoft) * 250.0 + 25.0},
    };
    for (const Case& c : cases) {
        config.distance_limits.max_velocity = c.distanceMaxVelocity;
        EXPECT_NEAR(tuner.scoreTrial(c.name, 1.0, 0.0, 0, cfg), c.expectedScore, 1e-6)
            << c.name << " " << c.distanceMaxVelocity;
    }
}

TEST_F(StuckTrialTest, StuckTrialsWarnAtTheStuckTimeout) {
    LogCapture log;
    EXPECT_NEAR(tuner.runLinearTrial(motion::kLateralAxis, -0.3, 1.0, cfg).final_error, 0.3, 1e-12);
    EXPECT_EQ(tuner.runTurnTrial(-1.0, 1.0, cfg).final_error, 1.0);
    EXPECT_TRUE(log.contains("warning|[MotionTuner] Linear trial stuck at t=1.50s, progress=0.0000m"));
    EXPECT_TRUE(log.contains("warning|[MotionTuner] Turn trial stuck at t=1.50s, heading=0.0000rad"));
}

TEST_F(StuckTrialTest, TunePausesAfterEachResetTrialAndParameter) {
    // 50 ms after the reset, stuck at 1.5 s, 12.9 ms of settling cut to 12 ms,
    // then 500 ms after the parameter with the drive stopped.
    cfg.max_iterations = 0;
    cfg.settle_s = 0.0129;
    const int stops = plant.stops;
    tuner.tune({"distance"}, cfg);
    EXPECT_NEAR(time.clock.elapsedSeconds(), 0.05 + 1.5 + 0.012 + 0.5, 1e-6);
    EXPECT_EQ(plant.stops, stops + 2);  // the stuck trial's stop and the one after the parameter
}

TEST_F(StuckTrialTest, SettlePausesBeyondAnyDurationAreCapped) {
    // 50 ms after the reset and stuck at 1.5 s, then the pause, at most 1e12 ms.
    struct Case {
        double settle;
        double pause;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{5e8, 5e8}, Case{1e10, 1e9}, Case{inf, 1e9}, Case{-inf, 0.0}}) {
        const double start = time.clock.elapsedSeconds();
        cfg.settle_s = c.settle;
        tuner.scoreTrial("distance", 1.0, 0.0, 0, cfg);
        EXPECT_NEAR(time.clock.elapsedSeconds() - start, 0.05 + 1.5 + c.pause, 1e-6) << c.settle;
    }
}

TEST_F(MotionTuneTest, TrialsThatNeverSettleTimeOut) {
    // A negative tolerance never lets the motions finish.
    config.distance_tolerance = -1.0;
    config.angle_tolerance = -1.0;
    LogCapture log;
    const TrialMetrics linear = tuner.runLinearTrial(motion::kForwardAxis, 0.5, 1.0, cfg);
    const TrialMetrics turn = tuner.runTurnTrial(kPi / 2.0, 1.0, cfg);

    // 0.5 m at 0.5 m/s gives 0.5 / 0.5 x 3 + 1 = 4 s; so does the turn's minimum.
    EXPECT_TRUE(log.contains("warning|[MotionTuner] Linear trial timed out after 4.00s"));
    EXPECT_TRUE(log.contains("warning|[MotionTuner] Turn trial timed out after 4.00s"));
    for (const TrialMetrics& m : {linear, turn}) {
        EXPECT_EQ(m.settle_time, cfg.score_timeout_penalty);
        EXPECT_EQ(m.overshoot, 0.0);
        EXPECT_NEAR(m.final_error, 0.0, 0.02);
    }
}

TEST_F(MotionTuneTest, AnUnfinishedLinearTrialScoresHowFarFromTheTargetItEnded) {
    struct Case {
        int axis;
        double distance;
        double runawaySpeed;
        double side;  // +1: ended past the target, -1: went the wrong way
    };
    const Case cases[] = {
        {motion::kForwardAxis, 0.4, 3.0, 1.0},
        {motion::kForwardAxis, -0.4, 3.0, 1.0},
        {motion::kLateralAxis, 0.3, 3.0, 1.0},
        {motion::kForwardAxis, 0.4, -3.0, -1.0},
        {motion::kLateralAxis, -0.3, -3.0, -1.0},
        // Creeping the wrong way ends stuck, below the 0.03 m of progress.
        {motion::kForwardAxis, 0.4, -0.01, -1.0},
    };
    kinematics.runawayAboveKp = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "axis " << c.axis << ", " << c.distance << " m at "
                                          << c.runawaySpeed << " m/s");
        kinematics.runawaySpeed = c.runawaySpeed;
        const TrialMetrics m = tuner.runLinearTrial(c.axis, c.distance, 1.0, cfg);
        const drive::OdometryDisplacement d = odometry.getDisplacement();
        const double travelled = std::abs(c.axis == motion::kLateralAxis ? d.lateral : d.forward);
        EXPECT_GT(travelled, std::abs(c.runawaySpeed));  // it drove for longer than a second
        EXPECT_NEAR(m.final_error, travelled - c.side * std::abs(c.distance), 1e-9);
        EXPECT_EQ(m.settle_time, cfg.score_timeout_penalty);
        EXPECT_EQ(m.overshoot, 0.0);
    }
}

TEST_F(MotionTuneTest, AProbeThatRunsAwayPastTheTargetIsNotKept) {
    // Any kp above the seed's drives on at 3 m/s until the trial times out.
    cfg.max_iterations = 1;
    kinematics.runawayAboveKp = config.distance_pid.kp;
    const gainsette::MotionTuneResult r = tuner.tune_param("distance", cfg);

    // The first probe, kp + delta, ran away; the search went on from the seed's kp or below.
    odometry.reset();
    ASSERT_GE(odometry.travels.size(), 2U);
    EXPECT_GT(odometry.trials[1].kp, r.initial_kp);
    EXPECT_GT(std::abs(odometry.travels[1].forward), 10.0);
    EXPECT_LE(r.final_kp, r.initial_kp);
    EXPECT_EQ(config.distance_pid.kp, r.final_kp);
    EXPECT_LT(r.final_score, 5.0);
}

TEST_F(MotionTuneTest, AnUnfinishedTurnTrialScoresHowFarFromTheTargetItEnded) {
    struct Case {
        double angleDeg;
        double runawayRate;
        double side;  // +1: ended past the target, -1: turned the wrong way
        bool stuck;
    };
    const Case cases[] = {
        {90.0, 3.0, 1.0, false},
        {-90.0, 3.0, 1.0, false},
        {90.0, -3.0, -1.0, false},
        {-90.0, -3.0, -1.0, false},
        // Creeping the wrong way ends stuck, below the 8 degrees of progress.
        {90.0, -0.02, -1.0, true},
    };
    kinematics.runawayAboveKp = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.angleDeg << " deg at " << c.runawayRate << " rad/s");
        kinematics.runawayRate = c.runawayRate;
        const double angle = c.angleDeg * kPi / 180.0;
        const double start = plant.heading;
        const TrialMetrics m = tuner.runTurnTrial(angle, 1.0, cfg);
        const double turned = std::abs(plant.heading - start);
        EXPECT_GT(turned, std::abs(c.runawayRate));  // it turned for longer than a second
        // A timed-out trial is scored by the heading of its last sample, a step before it stopped.
        const double step = c.stuck ? 0.0 : std::abs(c.runawayRate) / cfg.sample_hz;
        EXPECT_NEAR(m.final_error, turned - step - c.side * std::abs(angle), 1e-9);
        EXPECT_EQ(m.settle_time, cfg.score_timeout_penalty);
        EXPECT_EQ(m.overshoot, 0.0);
    }
}

TEST_F(MotionTuneTest, TurnsPastHalfATurnMeasureAsOnAnOdometryThatDoesNotWrap) {
    // A second robot like the fixture's, tuned with the same configuration.
    ChassisPlant unwrappedPlant;
    SimulatedKinematics unwrappedKinematics{unwrappedPlant};
    SimulatedImu unwrappedImu{unwrappedPlant};
    UnwrappedOdometry unwrappedOdometry{unwrappedPlant};
    drive::Drive unwrappedDrive{unwrappedKinematics, unwrappedImu};
    MotionTuner unwrappedTuner{unwrappedDrive, unwrappedOdometry, config};

    struct Case {
        double angleDeg;
        double angleTolerance;  // negative: the turn never finishes and times out
    };
    // Past a full turn the wrapped heading comes back near zero, inside the stuck threshold.
    for (const Case& c : {Case{200.0, 0.02}, Case{-200.0, 0.02}, Case{400.0, 0.02}, Case{200.0, -1.0}}) {
        SCOPED_TRACE(::testing::Message() << c.angleDeg << " deg, tolerance " << c.angleTolerance);
        config.angle_tolerance = c.angleTolerance;
        const double angle = c.angleDeg * kPi / 180.0;
        const TrialMetrics expected = unwrappedTuner.runTurnTrial(angle, 1.0, cfg);
        const TrialMetrics m = tuner.runTurnTrial(angle, 1.0, cfg);
        EXPECT_NEAR(m.final_error, expected.final_error, 1e-6);
        EXPECT_NEAR(m.overshoot, expected.overshoot, 1e-6);
        EXPECT_NEAR(m.settle_time, expected.settle_time, 1e-6);
        EXPECT_LT(expected.final_error, 0.05);
    }

    config.angle_tolerance = 0.02;
    cfg.turn_test_angle_deg = 200.0;
    const double expectedScore = unwrappedTuner.scoreTrial("heading", 4.0, 0.1, 0, cfg);
    EXPECT_NEAR(tuner.scoreTrial("heading", 4.0, 0.1, 0, cfg), expectedScore, 1e-6);
    EXPECT_LT(expectedScore, 100.0);
}

TEST_F(MotionTuneTest, TuneSkipsUnknownNamesKeepsTheLastOfARepeatAndLogsTheSummary) {
    cfg.max_iterations = 0;
    config.distance_pid.kp = 2.0;
    config.distance_pid.kd = 0.0;
    LogCapture log;
    const auto results = tuner.tune({"distance", "bogus", "distance"}, cfg);

    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(odometry.trials.size(), 2U);
    const gainsette::MotionTuneResult& r = results.at("distance");
    EXPECT_EQ(r.param_name, "distance");

    const std::string rule(60, '=');
    const std::vector<std::string>& records = log.records();
    ASSERT_GE(records.size(), 8U);
    EXPECT_EQ(records[0], "info|" + rule);
    EXPECT_EQ(records[1], "info|  MOTION TUNING");
    EXPECT_EQ(records[2], "info|  Params: distance, bogus, distance");
    EXPECT_EQ(records[3], "info|" + rule);
    EXPECT_EQ(records[4], "info|[MotionTuner] ====================================");
    EXPECT_EQ(records[5], "info|[MotionTuner] Tuning param 'distance'");
    EXPECT_EQ(records[6],
              fmt::format("info|[MotionTuner] [distance] Seed: kp=2.0000, kd=0.0000, score={:.4f}",
                          r.initial_score));
    EXPECT_TRUE(log.contains("warning|[MotionTuner] Unknown param 'bogus' — skipping"));
    const std::size_t n = records.size();
    EXPECT_EQ(records[n - 4], "info|  MOTION TUNING RESULTS");
    EXPECT_EQ(
        records[n - 2],
        fmt::format("info|  distance: kp 2.0000→2.0000, kd 0.0000→0.0000, score {0:.4f}→{0:.4f}, iters=0",
                    r.final_score));
    EXPECT_EQ(records[n - 1], "info|" + rule);
    EXPECT_GE(plant.stops, 2);
}

TEST_F(MotionTuneTest, ARepeatedNameSearchesAgainFromTheGainsTheFirstSearchLeft) {
    config.heading_pid.kp = 3.0;
    config.heading_pid.kd = 0.0;
    cfg.max_iterations = 1;
    const auto results = tuner.tune({"heading", "heading"}, cfg);
    const gainsette::MotionTuneResult& r = results.at("heading");
    EXPECT_TRUE(r.initial_kp != 3.0 || r.initial_kd != 0.0);
    EXPECT_EQ(config.heading_pid.kp, r.final_kp);
    EXPECT_EQ(config.heading_pid.kd, r.final_kd);
}

TEST_F(MotionTuneTest, TuneParamRefusesANameOutsideTheThreeBeforeAnythingMoves) {
    const motion::UnifiedMotionPidConfig untouched;
    for (const char* name : {"Heading", "foo", "forward", ""}) {
        LogCapture log;
        EXPECT_THROW(tuner.tune_param(name, cfg), std::invalid_argument) << name;
        EXPECT_TRUE(log.records().empty()) << name;
    }
    EXPECT_TRUE(odometry.trials.empty());
    EXPECT_EQ(config.distance_pid.kp, untouched.distance_pid.kp);
    EXPECT_EQ(config.distance_pid.kd, untouched.distance_pid.kd);
    EXPECT_EQ(config.heading_pid.kp, untouched.heading_pid.kp);
    EXPECT_EQ(plant.x, 0.0);
    EXPECT_EQ(time.clock.elapsedSeconds(), 0.0);
}

// Each of these settings, not finite, makes a trial or the pause after it
// endless, or the search's steps gains that are not numbers.
const std::pair<const char*, double MotionTuneConfig::*> kSearchSettings[] = {
    {"settle_s", &MotionTuneConfig::settle_s},
    {"min_timeout_s", &MotionTuneConfig::min_timeout_s},
    {"motion_timeout_s", &MotionTuneConfig::motion_timeout_s},
    {"stuck_timeout_s", &MotionTuneConfig::stuck_timeout_s},
    {"linear_test_distance_m", &MotionTuneConfig::linear_test_distance_m},
    {"turn_test_angle_deg", &MotionTuneConfig::turn_test_angle_deg},
    {"min_linear_distance_m", &MotionTuneConfig::min_linear_distance_m},
    {"max_linear_distance_m", &MotionTuneConfig::max_linear_distance_m},
    {"primary_speed_scale", &MotionTuneConfig::primary_speed_scale},
    {"initial_delta_frac", &MotionTuneConfig::initial_delta_frac},
    {"min_delta", &MotionTuneConfig::min_delta},
    {"delta_shrink", &MotionTuneConfig::delta_shrink},
};

TEST_F(MotionTuneTest, ANonFiniteSearchSettingIsRefusedByNameBeforeAnythingMoves) {
    const motion::UnifiedMotionPidConfig untouched;
    const double inf = std::numeric_limits<double>::infinity();
    const std::function<void(const MotionTuneConfig&)> calls[] = {
        [this](const MotionTuneConfig& c) { tuner.tune_param("distance", c); },
        [this](const MotionTuneConfig& c) { tuner.tune_param("heading", c); },
        [this](const MotionTuneConfig& c) { tuner.tune({"distance", "lateral", "heading"}, c); },
    };
    for (const auto& [field, member] : kSearchSettings) {
        for (const double value : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
            for (std::size_t call = 0; call < std::size(calls); ++call) {
                SCOPED_TRACE(::testing::Message() << field << " = " << value << ", call " << call);
                MotionTuneConfig refused = cfg;
                refused.*member = value;
                LogCapture log;
                try {
                    calls[call](refused);
                    ADD_FAILURE() << "not refused";
                } catch (const std::invalid_argument& e) {
                    EXPECT_EQ(std::string(e.what()).rfind("MotionTuneConfig." + std::string(field) + " ", 0),
                              0U)
                        << e.what();
                }
                EXPECT_TRUE(log.records().empty());
            }
        }
    }
    EXPECT_TRUE(odometry.trials.empty());
    EXPECT_EQ(odometry.updates, 0);
    EXPECT_EQ(plant.stops, 0);
    EXPECT_EQ(plant.x, 0.0);
    EXPECT_EQ(plant.heading, 0.0);
    EXPECT_EQ(config.distance_pid.kp, untouched.distance_pid.kp);
    EXPECT_EQ(config.heading_pid.kp, untouched.heading_pid.kp);
    EXPECT_EQ(time.clock.elapsedSeconds(), 0.0);

    // A weight or a stuck threshold only shapes the score or the early stop: any value goes.
    cfg.max_iterations = 0;
    cfg.score_settle_weight = inf;
    cfg.stuck_linear_progress_m = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NO_THROW(tuner.tune_param("distance", cfg));
    EXPECT_EQ(odometry.trials.size(), 1U);
}

TEST_F(MotionTuneTest, TuneWithNoNamesLogsAnEmptyList) {
    LogCapture log;
    EXPECT_TRUE(tuner.tune({}, cfg).empty());
    EXPECT_TRUE(log.contains("info|  Params: "));
    EXPECT_TRUE(odometry.trials.empty());
}

}  // namespace
}  // namespace libvorn::testing
