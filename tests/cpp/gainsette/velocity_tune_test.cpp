/*
 * Tests VelocityTuner, which steps one chassis axis through a drive::Drive and records the
 * response. From the recording it fits Ks, Tu and Tg, derives CHR PID gains and runs a second step
 * with them, keeping the gains only when the ISE falls and otherwise restoring the whole velocity
 * configuration. A Rig joins a first-order-plus-dead-time chassis, a Drive with distinct gains per
 * block, and a SimulatedTime whose advance hook steps the chassis, so the plant moves only while
 * the tuner sleeps. Tests check the fitted plant, installed or reverted gains, stop counts,
 * elapsed simulated time and exact log lines. Other tests cover early refusals, recordStepResponse
 * sampling, and tune over a list of axes.
 */
#include "velocity_tune.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "drive.h"
#include "fopdt_chassis.h"
#include "log_capture.h"
#include "simulated_chassis.h"
#include "simulated_clock.h"
#include "step_response.h"

namespace libvorn::gainsette {
namespace {

using testing::FopdtChassis;
using testing::LogCapture;
using testing::SimulatedTime;

// Used to feed invalid durations, commands and plant gains.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Gains that tell each block apart, with a feedforward the tuner must replace.
drive::VelocityControlConfig distinctConfig() {
    drive::VelocityControlConfig config;
    // vx has kS 0.02 and vy has kA 0.04, so an expected feedforward of {0, 1, 0} after tuning
    // shows that both were reset.
    config.vx = {{0.01, 0.0, 0.0}, {0.02, 1.0, 0.0}};
    config.vy = {{0.03, 0.0, 0.0}, {0.0, 1.0, 0.04}};
    config.wz = {{0.05, 0.0, 0.0}, {0.0, 1.0, 0.0}};
    return config;
}

// Compares all six gains of vx, vy and wz through member pointers, with exact equality, since a
// revert must restore the same values.
void expectSameConfig(const drive::VelocityControlConfig& a, const drive::VelocityControlConfig& b) {
    for (auto block : {&drive::VelocityControlConfig::vx, &drive::VelocityControlConfig::vy,
                       &drive::VelocityControlConfig::wz}) {
        EXPECT_EQ((a.*block).pid.kp, (b.*block).pid.kp);
        EXPECT_EQ((a.*block).pid.ki, (b.*block).pid.ki);
        EXPECT_EQ((a.*block).pid.kd, (b.*block).pid.kd);
        EXPECT_EQ((a.*block).ff.kS, (b.*block).ff.kS);
        EXPECT_EQ((a.*block).ff.kV, (b.*block).ff.kV);
        EXPECT_EQ((a.*block).ff.kA, (b.*block).ff.kA);
    }
}

// A drive over a lagging chassis, moving only while the tuner sleeps.
struct Rig {
    // The same axis is used for x, y and yaw. The first test expects the fit to recover 0.7, 0.05
    // and 0.2 from the default.
    explicit Rig(FopdtChassis::Axis axis = {0.7, 0.05, 0.2}) : chassis(axis, axis, axis) {}

    FopdtChassis chassis;
    // Members are built in declaration order, so the chassis exists before the Drive that refers
    // to it, and the Drive exists before the tuner.
    drive::Drive drive{chassis, chassis, distinctConfig()};
    testing::ChassisPlant unusedPlant;
    // The tuner is constructed with an odometry, which here runs over a ChassisPlant that nothing
    // advances.
    testing::SimulatedOdometry odometry{unusedPlant};
    // Each simulated time step advances the chassis by the same dt.
    SimulatedTime time{[this](double dt) { chassis.advance(dt); }};
    VelocityTuner tuner{drive, odometry};
};

// A chassis that reports one velocity on every axis, whatever it is told.
class DeafChassis : public drive::IKinematics, public drive::IImu {
public:
    // Ignores every command, and the estimate and gyro yaw always return the constructed velocity.
    // Any two steps on it therefore record the same data.
    explicit DeafChassis(double velocity) : velocity_(velocity) {}
    drive::DriveCommandResult applyCommand(const drive::ChassisVelocity&, double) override { return {}; }
    drive::ChassisVelocity estimateVelocity() override { return {velocity_, velocity_, velocity_}; }
    void stop() override {}
    bool supportsLateral() const override { return true; }
    std::vector<drive::IMotor*> motors() override { return {}; }
    void applyRawPower(const drive::ChassisVelocity&, std::int32_t) override {}
    drive::GyroReading readGyro() override { return {0.0F, 0.0F, static_cast<float>(velocity_)}; }

private:
    double velocity_;
};

TEST(VelocityTuner, AcceptsGainsThatLowerTheIse) {
    Rig rig;
    LogCapture log;
    // A maximum of 0.8 gives a step command of 0.4, as the log line below shows.
    const VelocityTuneResult r = rig.tuner.tune_axis("vy", 0.8, {});

    EXPECT_EQ(r.axis, "vy");
    EXPECT_EQ(r.plant.method, "inflection");
    EXPECT_NEAR(r.plant.Ks, 0.7, 0.01);
    EXPECT_NEAR(r.plant.Tu, 0.05, 0.02);  // the sampling adds up to a period or two
    EXPECT_NEAR(r.plant.Tg, 0.2, 0.03);
    EXPECT_TRUE(r.accepted);
    EXPECT_GT(r.baseline_ise, r.tuned_ise);
    EXPECT_GT(r.tuned_ise, 0.0);
    EXPECT_EQ(r.ff.kV, 1.0);

    // The CHR gains with the default scales, installed in the vy block alone.
    const drive::PidGains expected = chrGains(r.plant, 0.3, 0.6, 0.15);
    EXPECT_DOUBLE_EQ(r.pid.kp, expected.kp);
    drive::VelocityControlConfig want = distinctConfig();
    want.vy = {r.pid, {0.0, 1.0, 0.0}};
    // Only vy changes; vx and wz keep their distinct gains.
    expectSameConfig(rig.drive.velocityControlConfig(), want);
    // The running vy loop picks up the new gains as well as the stored configuration.
    EXPECT_EQ(rig.drive.vyLoop().pid().ki, r.pid.ki);

    // Two recordings of 2 s, each ending in a hard stop and 300 ms.
    EXPECT_EQ(rig.chassis.stops, 2);
    // Two recordings of 2 s, each followed by 0.3 s after the stop: 2 × 2.3 = 4.6 s.
    EXPECT_NEAR(rig.time.clock.elapsedSeconds(), 2 * 2.3, 0.01);
    const std::vector<std::string> expectedLog{
        "info|[VelocityTuner] Tuning axis 'vy'",
        "info|[VelocityTuner] [vy] Running baseline step response (command=0.4000)",
        fmt::format("info|[VelocityTuner] [vy] Baseline ISE={:.6f}", r.baseline_ise),
        fmt::format("info|[VelocityTuner] [vy] Plant (inflection): Ks={:.4f}, Tu={:.4f}s, Tg={:.4f}s",
                    r.plant.Ks, r.plant.Tu, r.plant.Tg),
        fmt::format("info|[VelocityTuner] [vy] CHR gains: kp={:.4f}, ki={:.4f}, kd={:.4f}", r.pid.kp,
                    r.pid.ki, r.pid.kd),
        "info|[VelocityTuner] [vy] Running tuned step response",
        fmt::format("info|[VelocityTuner] [vy] Tuned ISE={:.6f} (baseline={:.6f})", r.tuned_ise,
                    r.baseline_ise),
        fmt::format("info|[VelocityTuner] [vy] Gains ACCEPTED (ISE improved {:.2f}%%)",
                    (r.baseline_ise - r.tuned_ise) * 100 / r.baseline_ise),
    };
    EXPECT_EQ(log.records(), expectedLog);
    ASSERT_FALSE(log.files().empty());
    EXPECT_NE(log.files().front().find("velocity_tune"), std::string::npos);
}

TEST(VelocityTuner, RecordingSamplesTheAxisAtTheConfiguredRate) {
    Rig rig;
    // 0.5 s at 100 Hz gives 50 samples at 0, 0.01 .. 0.49. After the recording the stop and its
    // 0.3 s follow, for 0.8 s in all.
    const StepResponseData data = rig.tuner.recordStepResponse("wz", -0.6, 0.5, 100);
    ASSERT_EQ(data.times.size(), 50U);
    EXPECT_EQ(data.measured.capacity(), 55U);  // reserved for 1.1 x the expected samples
    EXPECT_EQ(data.times.front(), 0.0);
    EXPECT_NEAR(data.times.back(), 0.49, 1e-9);
    EXPECT_EQ(data.commanded.back(), -0.6);
    EXPECT_LT(data.measured.back(), -0.3);  // the yaw rate, from the gyro
    EXPECT_EQ(rig.chassis.commands.front().vx, 0.0);
    EXPECT_EQ(rig.chassis.commands.front().vy, 0.0);
    EXPECT_LT(rig.chassis.commands.front().wz, -0.6);  // feedforward plus the block's kp
    EXPECT_EQ(rig.chassis.stops, 1);
    // The drive's desired velocity is back at zero once the recording ends.
    EXPECT_EQ(rig.drive.desiredVelocity().wz, 0.0);
    EXPECT_NEAR(rig.time.clock.elapsedSeconds(), 0.8, 1e-6);
}

TEST(VelocityTuner, RevertsTheWholeConfigurationWhenTheIseRises) {
    Rig rig;
    LogCapture log;
    VelocityTuneConfig cfg;
    cfg.chr_kp_scale = 6.0;  // far too aggressive for this dead time: the loop rings
    const VelocityTuneResult r = rig.tuner.tune_axis("vx", 1.0, cfg);

    EXPECT_FALSE(r.accepted);
    EXPECT_GE(r.tuned_ise, r.baseline_ise);
    EXPECT_GT(r.pid.kp, 0.0);  // the rejected gains stay in the result
    // Rejection restores every block, not vx alone.
    expectSameConfig(rig.drive.velocityControlConfig(), distinctConfig());
    // The running vx loop returns to its old kp too.
    EXPECT_EQ(rig.drive.vxLoop().pid().kp, distinctConfig().vx.pid.kp);
    EXPECT_EQ(log.records().back(),
              "warning|[VelocityTuner] [vx] Gains REJECTED (ISE did not improve) — reverting");
}

TEST(VelocityTuner, EqualIseIsRejectedAndATailAtTheThresholdGoesOn) {
    // A constant 0.25 under a command of 1.0 with a threshold of 0.25: the
    // tail check passes, and both steps score the same.
    DeafChassis chassis(0.25);
    drive::Drive drive(chassis, chassis, distinctConfig());
    testing::ChassisPlant plant;
    testing::SimulatedOdometry odometry(plant);
    SimulatedTime time;
    VelocityTuneConfig cfg;
    cfg.min_response_frac = 0.25;
    const VelocityTuneResult r = VelocityTuner(drive, odometry).tune_axis("vx", 2.0, cfg);

    EXPECT_EQ(r.plant.method, "rise_time");
    EXPECT_GT(r.pid.kp, 0.0);
    EXPECT_GT(r.baseline_ise, 0.0);
    EXPECT_EQ(r.tuned_ise, r.baseline_ise);
    EXPECT_FALSE(r.accepted);
    expectSameConfig(drive.velocityControlConfig(), distinctConfig());
}

TEST(VelocityTuner, LowDeadTimeBoundsAreInclusive) {
    // No dead time and a gain near 1, so Tu/Tg comes out small.
    const FopdtChassis::Axis quick{1.02, 0.0, 0.8};
    VelocityTuneConfig probe;
    probe.low_dead_time_ratio = -1.0;  // never taken: learn the plant first
    const PlantParams plant = Rig(quick).tuner.tune_axis("vx", 1.0, probe).plant;
    const double ratio = plant.Tu / plant.Tg;
    ASSERT_LT(ratio, 0.2);

    VelocityTuneConfig atBounds;
    // Both bounds are set exactly to the values measured on the identical probe run, so the
    // tuner's comparisons fall on equality.
    atBounds.low_dead_time_ratio = ratio;
    atBounds.low_dead_time_gain_tol = std::fabs(plant.Ks - 1.0);
    Rig rig(quick);
    LogCapture log;
    const VelocityTuneResult r = rig.tuner.tune_axis("vx", 1.0, atBounds);
    EXPECT_EQ(r.plant.method, plant.method + "+low_dead_time_baseline");
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.tuned_ise, r.baseline_ise);
    EXPECT_EQ(r.pid.kp, 0.0);
    // The baseline step is run but the CHR step is skipped, so there is only one stop.
    EXPECT_EQ(rig.chassis.stops, 1);  // no second step
    expectSameConfig(rig.drive.velocityControlConfig(), distinctConfig());
    EXPECT_EQ(
        log.records().back(),
        fmt::format("info|[VelocityTuner] [vx] Low dead-time (Tu/Tg={:.4f}) + near-unity Ks — skipping CHR, "
                    "returning baseline gains",
                    ratio));

    // Just outside either bound, CHR runs.
    for (int bound = 0; bound < 2; ++bound) {
        VelocityTuneConfig outside = atBounds;
        double& value = bound == 0 ? outside.low_dead_time_ratio : outside.low_dead_time_gain_tol;
        // nextafter toward -1 gives the next smaller double. The ratio or tolerance then sits just
        // under the measured value, the low-dead-time path is not taken, and the method carries no
        // suffix.
        value = std::nextafter(value, -1.0);
        EXPECT_EQ(Rig(quick).tuner.tune_axis("vx", 1.0, outside).plant.method, plant.method) << bound;
    }
}

TEST(VelocityTuner, StopsEarlyOnResponsesItCannotTune) {
    struct Case {
        const char* name;
        FopdtChassis::Axis axis;
        double maxVelocity;
        VelocityTuneConfig cfg;
        const char* method;
        const char* lastLog;
        int stops;
    };
    VelocityTuneConfig noDuration;
    // Zero duration records no samples, so the tail is 0.
    noDuration.step_duration_s = 0.0;
    VelocityTuneConfig noKp;
    noKp.chr_kp_scale = 0.0;
    // Every case stops after the baseline step: one stop, a tuned ISE of 0, and an unchanged
    // configuration. In the weak case, a gain of 0.05 on a 0.5 command ends near 0.026, under the
    // 0.05 threshold.
    const Case cases[] = {
        {"weak",
         {0.05, 0.05, 0.2},
         1.0,
         {},
         "insufficient_response",
         "warning|[VelocityTuner] [vx] Insufficient response: tail=0.0262 < 0.0500 — skipping",
         1},
        // Command 0: threshold 0 passes, no inflection for a zero command, rise-time Ks 0.
        {"zero maximum",
         {0.7, 0.05, 0.2},
         0.0,
         {},
         "rise_time",
         "warning|[VelocityTuner] [vx] Ks <= 0 — rejecting",
         1},
        // A chassis that runs backwards: Ks < 0.
        {"inverted",
         {-0.7, 0.05, 0.2},
         1.0,
         {},
         "rise_time",
         "warning|[VelocityTuner] [vx] Ks <= 0 — rejecting",
         1},
        // A chassis that reports NaN: the tail check refuses it.
        {"nan",
         {kNan, 0.05, 0.2},
         1.0,
         {},
         "insufficient_response",
         "warning|[VelocityTuner] [vx] Insufficient response: tail=nan < 0.0500 — skipping",
         1},
        {"no duration",
         {0.7, 0.05, 0.2},
         1.0,
         noDuration,
         "insufficient_response",
         "warning|[VelocityTuner] [vx] Insufficient response: tail=0.0000 < 0.0500 — skipping",
         1},
        // A good plant, but a kp scale of 0 leaves CHR nothing to install.
        {"no kp",
         {0.7, 0.05, 0.2},
         1.0,
         noKp,
         "inflection",
         "warning|[VelocityTuner] [vx] CHR gave kp <= 0 — rejecting",
         1},
    };
    for (const Case& c : cases) {
        Rig rig(c.axis);
        LogCapture log;
        const VelocityTuneResult r = rig.tuner.tune_axis("vx", c.maxVelocity, c.cfg);
        EXPECT_FALSE(r.accepted) << c.name;
        EXPECT_EQ(r.plant.method, c.method) << c.name;
        EXPECT_EQ(r.tuned_ise, 0.0) << c.name;
        EXPECT_EQ(log.records().back(), c.lastLog) << c.name;
        EXPECT_EQ(rig.chassis.stops, c.stops) << c.name;
        expectSameConfig(rig.drive.velocityControlConfig(), distinctConfig());
    }
}

TEST(VelocityTuner, NegativeMaximumStepsBackwards) {
    Rig rig;
    // The command goes negative, yet Ks still comes out near 0.7, and the gains are accepted.
    const VelocityTuneResult r = rig.tuner.tune_axis("vx", -1.0, {});
    EXPECT_LT(rig.chassis.commands.front().vx, 0.0);
    EXPECT_GT(r.plant.Ks, 0.6);
    EXPECT_TRUE(r.accepted);
}

TEST(VelocityTuner, UnknownAxisDrivesNothing) {
    // Axis names must match exactly. Each of these is refused before anything is driven or any
    // time passes.
    for (const std::string axis : {"VX", "x", ""}) {
        Rig rig;
        LogCapture log;
        const VelocityTuneResult r = rig.tuner.tune_axis(axis, 1.0, {});
        EXPECT_EQ(r.axis, axis);
        EXPECT_EQ(r.plant.method, "");
        EXPECT_EQ(rig.chassis.updates + rig.chassis.stops, 0);
        EXPECT_EQ(rig.time.clock.elapsedSeconds(), 0.0);
        EXPECT_EQ(log.records(),
                  std::vector<std::string>{"warning|[VelocityTuner] Unknown axis '" + axis + "' — skipping"});
    }
}

TEST(VelocityTuner, RefusesRecordingsItCannotMakeBeforeMoving) {
    struct Case {
        double maxVelocity;
        double duration;
        int hz;
        const char* method;
    };
    // Negative, NaN and infinite durations are refused, and so are sample counts too large to make
    // (1e12 s at 200 Hz, 1e7 s at the int maximum). A non-finite maximum gets its own method. Each
    // case logs only the header line and one warning, and sends no command or stop.
    for (const Case& c :
         {Case{1.0, -1.0, 200, "invalid_recording"}, Case{1.0, kNan, 200, "invalid_recording"},
          Case{1.0, kInf, 200, "invalid_recording"}, Case{1.0, 1e12, 200, "invalid_recording"},
          Case{1.0, 1e7, std::numeric_limits<int>::max(), "invalid_recording"},
          Case{kInf, 2.0, 200, "non_finite_command"}, Case{kNan, 2.0, 200, "non_finite_command"}}) {
        Rig rig;
        LogCapture log;
        VelocityTuneConfig cfg;
        cfg.step_duration_s = c.duration;
        cfg.sample_hz = c.hz;
        const VelocityTuneResult r = rig.tuner.tune_axis("vx", c.maxVelocity, cfg);
        EXPECT_EQ(r.plant.method, c.method) << c.duration;
        EXPECT_FALSE(r.accepted);
        EXPECT_EQ(rig.chassis.updates + rig.chassis.stops, 0) << c.duration;
        EXPECT_EQ(rig.drive.desiredVelocity().vx, 0.0);
        ASSERT_EQ(log.records().size(), 2U);
        EXPECT_EQ(log.records()[1].rfind("warning|[VelocityTuner] [vx] ", 0), 0U) << log.records()[1];
    }
}

TEST(VelocityTuner, RateBelowOneCountsAsOne) {
    // A rate of 0 or -5 counts as 1 Hz: 2.5 s then samples at 0, 1 and 2, three updates.
    for (int hz : {0, -5}) {
        Rig rig;
        const StepResponseData data = rig.tuner.recordStepResponse("vx", 0.5, 2.5, hz);
        EXPECT_EQ(data.times, (std::vector<double>{0.0, 1.0, 2.0})) << hz;
        EXPECT_EQ(rig.chassis.updates, 3);
        EXPECT_EQ(rig.chassis.lastDt, 1.0);  // each later dt is the time since the last sample
    }
    // The first dt is 1 / rate in floating point, never an integer division.
    for (int hz : {0, 3}) {
        Rig first;
        first.tuner.recordStepResponse("vx", 0.5, 0.1, hz);  // the first sample alone
        EXPECT_EQ(first.chassis.updates, 1);
        EXPECT_DOUBLE_EQ(first.chassis.lastDt, 1.0 / std::max(1, hz)) << hz;
    }
}

TEST(VelocityTuner, NonFiniteGainsAreNeverInstalled) {
    Rig rig;
    LogCapture log;
    VelocityTuneConfig cfg;
    cfg.chr_kp_scale = 1e308;  // kp overflows to infinity
    const VelocityTuneResult r = rig.tuner.tune_axis("vx", 1.0, cfg);
    EXPECT_FALSE(r.accepted);
    // The suffix marks gains that were rejected before the second step, so only one stop is made.
    EXPECT_EQ(r.plant.method, "inflection+non_finite_gains");
    EXPECT_EQ(r.pid.kp, 0.0);
    EXPECT_EQ(rig.chassis.stops, 1);
    expectSameConfig(rig.drive.velocityControlConfig(), distinctConfig());
    EXPECT_EQ(log.records().back(), "warning|[VelocityTuner] [vx] CHR gains are not finite — rejecting");
}

TEST(VelocityTuner, TuneRunsListedAxesThatHaveAMaximum) {
    Rig rig;
    LogCapture log;
    VelocityTuneConfig cfg;
    cfg.step_duration_s = 0.5;
    const std::map<std::string, VelocityTuneResult> results =
        rig.tuner.tune({"wz", "x", "vy", "vx"}, {{"vx", 1.0}, {"wz", 2.0}, {"x", 1.0}}, cfg);

    ASSERT_EQ(results.size(), 3U);
    auto it = results.begin();
    EXPECT_EQ((it++)->first, "vx");
    EXPECT_EQ((it++)->first, "wz");
    EXPECT_EQ((it++)->first, "x");
    // wz: two recordings of 0.8 s; x: nothing driven; each tuned entry adds 0.5 s.
    EXPECT_NEAR(rig.time.clock.elapsedSeconds(), 3 * 0.5 + 2 * (2 * 0.8), 0.01);

    const std::vector<std::string>& rec = log.records();
    const std::string rule = "info|" + std::string(60, '=');
    ASSERT_GE(rec.size(), 10U);
    EXPECT_EQ(std::vector<std::string>(rec.begin(), rec.begin() + 4),
              (std::vector<std::string>{rule, "info|  VELOCITY TUNING", "info|  Axes: wz, x, vy, vx", rule}));
    EXPECT_TRUE(log.contains("warning|[VelocityTuner] No max_velocity for axis 'vy' — skipping"));
    EXPECT_TRUE(log.contains("warning|[VelocityTuner] Unknown axis 'x' — skipping"));

    const VelocityTuneResult& vx = results.at("vx");
    // The last seven records are the rule, title and rule, one line each for vx, wz and x, and the
    // closing rule. The wz line is not checked.
    const std::vector<std::string> tail(rec.end() - 7, rec.end());
    EXPECT_EQ(tail[0], rule);
    EXPECT_EQ(tail[1], "info|  VELOCITY TUNING RESULTS");
    EXPECT_EQ(tail[2], rule);
    EXPECT_EQ(tail[3],
              fmt::format("info|  vx: accepted={}, Ks={:.4f}, Tu={:.4f}s, Tg={:.4f}s, kp={:.4f}, ki={:.4f}, "
                          "kd={:.4f}, baseline_ise={:.6f}, tuned_ise={:.6f}",
                          vx.accepted ? "yes" : "no", vx.plant.Ks, vx.plant.Tu, vx.plant.Tg, vx.pid.kp,
                          vx.pid.ki, vx.pid.kd, vx.baseline_ise, vx.tuned_ise));
    EXPECT_EQ(tail[5],
              "info|  x: accepted=no, Ks=0.0000, Tu=0.0000s, Tg=0.0000s, kp=0.0000, ki=0.0000, kd=0.0000, "
              "baseline_ise=0.000000, tuned_ise=0.000000");
    EXPECT_EQ(tail[6], rule);

    // An empty list still logs both banners.
    LogCapture again;
    // With no axes, the four-line header has an empty Axes list, followed by the results banner
    // and the closing rule, eight records in all.
    EXPECT_TRUE(rig.tuner.tune({}, {}, cfg).empty());
    EXPECT_EQ(again.records().size(), 8U);
    EXPECT_EQ(again.records()[2], "info|  Axes: ");
}

}  // namespace
}  // namespace libvorn::gainsette
