/*
 * Drives the Gainsetter tuning pipeline end to end on a simulated chassis with scripted back-EMF
 * motors in simulated time. A table of cases changes the configuration or the rig, runs tune_all,
 * and compares the sequence of confirm keys, the result flags and maps, and the captured log
 * records. Further tests cover precedence between given and characterized maxima, the timing of
 * the back-EMF check, a confirm callback that throws or replaces itself, refusal of non-finite
 * motion settings before any phase starts, and direct calls to single phases.
 */
#include "gain_setter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "drive.h"
#include "known_truth_robot.h"
#include "log_capture.h"
#include "scripted_bemf_motor.h"
#include "simulated_chassis.h"
#include "simulated_clock.h"
#include "unified_motion_pid_config.h"

namespace libvorn::testing {
namespace {

using gainsette::GainsetteConfig;
using gainsette::Gainsetter;
using gainsette::GainsetteResult;
using Keys = std::vector<std::string>;

// The simulated chassis with a motor list and a choice of lateral motion.
class MotorisedKinematics : public SimulatedKinematics {
public:
    using SimulatedKinematics::SimulatedKinematics;
    // The test sets these fields to decide whether the pipeline sees a lateral axis and which
    // motors it sees.
    bool supportsLateral() const override { return lateral; }
    std::vector<drive::IMotor*> motors() override { return motorList; }
    drive::DriveCommandResult applyCommand(const drive::ChassisVelocity& command, double dt) override {
        // Each command is recorded before the simulation applies it, so cases can read back the
        // velocities the pipeline asked for.
        commands.push_back(command);
        return SimulatedKinematics::applyCommand(command, dt);
    }

    // The first command that moves along the axis, 0 when none did.
    double firstCommand(double drive::ChassisVelocity::*axis) const {
        for (const drive::ChassisVelocity& command : commands) {
            if (command.*axis != 0.0) return command.*axis;
        }
        return 0.0;
    }

    bool lateral = false;
    std::vector<drive::IMotor*> motorList;
    std::vector<drive::ChassisVelocity> commands;
};

// Counts resets so tests can tell the calibrator's own reset apart from the extra one that follows
// a successful calibration.
class ResetCountingOdometry : public SimulatedOdometry {
public:
    using SimulatedOdometry::SimulatedOdometry;
    void reset() override {
        ++resets;
        SimulatedOdometry::reset();
    }
    int resets = 0;
};

// Back-EMF that follows the power, so the responsiveness check passes.
std::int32_t followsPower(std::int32_t power) {
    // At the check power of 50 this reads 25, well above the peak of 4 that the non-responding
    // case shows being rejected.
    return power / 2;
}

// Every phase on, each as short as it can usefully be in simulated time.
GainsetteConfig shortPipeline() {
    GainsetteConfig cfg;
    cfg.vel_lpf_cfg.measure_duration_s = 0.1;
    cfg.vel_lpf_cfg.alpha_step = 0.45;
    cfg.static_friction_cfg.max_pct = 5;
    cfg.characterize_cfg.trials = 1;
    cfg.characterize_cfg.accel_timeout = 0.5;
    cfg.characterize_cfg.decel_timeout = 0.5;
    cfg.velocity_cfg.step_duration_s = 0.3;
    cfg.motion_cfg.max_iterations = 0;
    cfg.motion_cfg.settle_s = 0.0;
    cfg.encoder_cal_cfg.settle_s = 0.0;
    // Given maxima take precedence over characterized ones, and a missing entry falls back to the
    // characterized value or a default.
    cfg.max_velocities = {{"vx", 0.4}, {"vy", 0.3}, {"wz", 2.0}};
    return cfg;
}

// Starts from shortPipeline so the short durations still apply, turns all eight phase flags off,
// and then turns on only the listed ones.
GainsetteConfig onlyPhases(std::initializer_list<bool GainsetteConfig::*> flags) {
    GainsetteConfig cfg = shortPipeline();
    for (bool GainsetteConfig::*flag :
         {&GainsetteConfig::tune_vel_lpf, &GainsetteConfig::tune_static_friction,
          &GainsetteConfig::tune_firmware_pid, &GainsetteConfig::tune_encoder_cal,
          &GainsetteConfig::tune_characterize, &GainsetteConfig::tune_velocity, &GainsetteConfig::tune_motion,
          &GainsetteConfig::tune_tolerances}) {
        cfg.*flag = false;
    }
    for (bool GainsetteConfig::*flag : flags) cfg.*flag = true;
    return cfg;
}

// A robot with two responsive drive motors on a simulated chassis, in
// simulated time, whose Gainsetter records every confirm key.
struct PipelineRig {
    // Both motors are wired in here, and the callback stores every confirm key in the order the
    // pipeline sends it.
    PipelineRig() {
        kinematics.motorList = {&left, &right};
        gainsetter.set_confirm_callback([this](const std::string& key) { keys.push_back(key); });
    }

    // Members are built in declaration order, so the plant must come before the chassis parts that
    // bind to it. The drive, odometry and motion config must exist before the Gainsetter takes
    // references to them.
    ChassisPlant plant;
    MotorisedKinematics kinematics{plant};
    SimulatedImu imu{plant};
    ResetCountingOdometry odometry{plant};
    drive::Drive drive{kinematics, imu};
    motion::UnifiedMotionPidConfig motionConfig;
    SimulatedTime time;
    ScriptedBemfMotor left{1, followsPower};
    ScriptedBemfMotor right{2, followsPower};
    Gainsetter gainsetter{drive, odometry, motionConfig};
    Keys keys;
};

// arrange may replace the whole config or swap motors. check receives the log captured during the
// run.
struct PipelineCase {
    const char* what;
    std::function<void(GainsetteConfig&, PipelineRig&)> arrange;
    Keys expectedKeys;
    std::function<void(const GainsetteResult&, const PipelineRig&, const LogCapture&)> check;
};

// Every phase in the default short pipeline sends its key before it runs. Firmware PID is absent,
// which matches the first case's check that it stays off by default.
const Keys kKeysWithoutLateral = {
    "vel_lpf",     "static_friction", "encoder_cal",     "characterize:forward", "characterize:angular",
    "velocity:vx", "velocity:wz",     "motion:distance", "motion:heading",       "tolerances"};

const PipelineCase kPipelineCases[] = {
    {"a drive without lateral motion", [](GainsetteConfig&, PipelineRig&) {}, kKeysWithoutLateral,
     [](const GainsetteResult& r, const PipelineRig&, const LogCapture& log) {
         // Every phase except firmware PID reports that it ran.
         EXPECT_TRUE(r.vel_lpf_ran && r.static_friction_ran && r.encoder_cal_ran && r.characterize_ran &&
                     r.velocity_ran && r.motion_ran && r.tolerances_ran);
         EXPECT_FALSE(r.firmware_pid_ran);
         // There is one filter result per motor, and two motion results for distance and heading
         // when lateral motion is absent.
         EXPECT_EQ(r.vel_lpf.size(), 2U);
         EXPECT_EQ(r.motion.size(), 2U);
         EXPECT_TRUE(r.tolerances.distance_updated && r.tolerances.angle_updated);
         // Records are "level|message". The run is framed by a 60-character rule above and below a
         // title line, both at the start and at the end.
         const std::string rule = "info|" + std::string(60, '=');
         const std::vector<std::string>& records = log.records();
         ASSERT_GE(records.size(), 6U);
         EXPECT_EQ((Keys{records.begin(), records.begin() + 3}),
                   (Keys{rule, "info|  GAIN-SETTE PIPELINE", rule}));
         EXPECT_EQ((Keys{records.end() - 3, records.end()}),
                   (Keys{rule, "info|  GAIN-SETTE COMPLETE", rule}));
     }},
    {"a drive with lateral motion",
     [](GainsetteConfig&, PipelineRig& rig) { rig.kinematics.lateral = true; },
     {"vel_lpf", "static_friction", "encoder_cal", "characterize:forward", "characterize:lateral",
      "characterize:angular", "velocity:vx", "velocity:vy", "velocity:wz", "motion:distance",
      "motion:lateral", "motion:heading", "tolerances"},
     [](const GainsetteResult& r, const PipelineRig&, const LogCapture&) { EXPECT_EQ(r.motion.size(), 3U); }},
    {"given lists are used as they stand, repeats included",
     [](GainsetteConfig& cfg, PipelineRig&) {
         // The repeated "forward" sends its key twice, but the results map is keyed by axis, so it
         // holds one entry.
         cfg.characterize_axes = {"forward", "forward"};
         cfg.velocity_axes = {"wz"};
         cfg.motion_params = {"heading"};
     },
     {"vel_lpf", "static_friction", "encoder_cal", "characterize:forward", "characterize:forward",
      "velocity:wz", "motion:heading", "tolerances"},
     [](const GainsetteResult& r, const PipelineRig&, const LogCapture&) {
         EXPECT_EQ(r.characterize.size(), 1U);
         EXPECT_TRUE(r.tolerances.angle_updated);
         // Only heading was tuned, so only the angle tolerance is derived.
         EXPECT_FALSE(r.tolerances.distance_updated);
     }},
    {"back-EMF that does not respond skips the filter phase after its key",
     [](GainsetteConfig& cfg, PipelineRig& rig) {
         cfg = onlyPhases({&GainsetteConfig::tune_vel_lpf});
         // Readings of 3 and -4 give a peak of 4 by magnitude, which is too small. The phase still
         // sends its key, then skips.
         rig.left = ScriptedBemfMotor(1, [](std::int32_t) { return 3; });
         rig.right = ScriptedBemfMotor(2, [](std::int32_t) { return -4; });
     },
     {"vel_lpf"},
     [](const GainsetteResult& r, const PipelineRig& rig, const LogCapture& log) {
         EXPECT_FALSE(r.vel_lpf_ran);
         EXPECT_TRUE(r.vel_lpf.empty());
         EXPECT_TRUE(log.contains(
             "warning|[Gainsetter] BEMF not responding (peak=4) — BEMF-dependent phase will be skipped"));
         EXPECT_TRUE(log.contains("warning|[Gainsetter] vel_lpf: BEMF unavailable — skipped"));
         for (const ScriptedBemfMotor* motor : {&rig.left, &rig.right}) {
             // The check spins each motor at 50, reads once and stops it, and nothing after that
             // runs.
             EXPECT_EQ(motor->calls, (Keys{"setSpeed 50", "stop"}));
             EXPECT_EQ(motor->reads, 1);
         }
     }},
    {"the most negative back-EMF reading counts by its magnitude",
     [](GainsetteConfig& cfg, PipelineRig& rig) {
         cfg = onlyPhases({&GainsetteConfig::tune_vel_lpf});
         // A reading of the int32 minimum at the check power still counts as responsive, so the
         // filter phase runs.
         rig.left = ScriptedBemfMotor(1, [](std::int32_t power) {
             return power == 50 ? std::numeric_limits<std::int32_t>::min() : 0;
         });
         rig.right = ScriptedBemfMotor(2, [](std::int32_t) { return 0; });
     },
     {"vel_lpf"},
     [](const GainsetteResult& r, const PipelineRig&, const LogCapture&) { EXPECT_TRUE(r.vel_lpf_ran); }},
    {"a drive with no motors",
     [](GainsetteConfig& cfg, PipelineRig& rig) {
         // With no motors, each of the three motor phases still sends its key before it warns.
         cfg = onlyPhases({&GainsetteConfig::tune_vel_lpf, &GainsetteConfig::tune_static_friction,
                           &GainsetteConfig::tune_firmware_pid});
         rig.kinematics.motorList.clear();
     },
     {"vel_lpf", "static_friction", "firmware_pid"},
     [](const GainsetteResult& r, const PipelineRig&, const LogCapture& log) {
         EXPECT_FALSE(r.vel_lpf_ran);
         EXPECT_TRUE(r.static_friction_ran);
         // Static friction reports that it ran even though it produced no results. Firmware PID
         // does not report that it ran.
         EXPECT_TRUE(r.static_friction.empty());
         EXPECT_FALSE(r.firmware_pid_ran);
         // Index 3 is the first record after the three banner lines, so the back-EMF warning comes
         // before anything else.
         EXPECT_EQ(log.records()[3], "warning|[Gainsetter] vel_lpf: BEMF unavailable — skipped");
         EXPECT_TRUE(log.contains("warning|[Gainsetter] static_friction: no drive motors — skipping"));
         EXPECT_TRUE(log.contains("warning|[Gainsetter] firmware_pid: no drive motors — skipping"));
     }},
    {"a motor list of nulls fails the back-EMF check without commanding anything",
     [](GainsetteConfig& cfg, PipelineRig& rig) {
         cfg = onlyPhases({&GainsetteConfig::tune_vel_lpf});
         // Nulls are skipped, so no motor is left to respond, and the check fails with nothing
         // commanded.
         rig.kinematics.motorList = {nullptr, nullptr};
     },
     {"vel_lpf"},
     [](const GainsetteResult& r, const PipelineRig&, const LogCapture& log) {
         EXPECT_FALSE(r.vel_lpf_ran);
         EXPECT_EQ(log.records()[3], "warning|[Gainsetter] vel_lpf: BEMF unavailable — skipped");
     }},
    {"null motors beside a real one are skipped by the back-EMF check",
     [](GainsetteConfig& cfg, PipelineRig& rig) {
         cfg = onlyPhases({&GainsetteConfig::tune_vel_lpf});
         // Only the real motor on port 1 is checked and tuned, and its first command is the check
         // power of 50.
         rig.kinematics.motorList = {nullptr, &rig.left, nullptr};
     },
     {"vel_lpf"},
     [](const GainsetteResult& r, const PipelineRig& rig, const LogCapture&) {
         EXPECT_TRUE(r.vel_lpf_ran);
         EXPECT_EQ(r.vel_lpf.count(1), 1U);
         EXPECT_EQ(rig.left.powers.front(), 50);
     }},
    {"a non-positive given maximum skips the axis without a key",
     [](GainsetteConfig& cfg, PipelineRig&) {
         cfg = onlyPhases({&GainsetteConfig::tune_velocity});
         // Zero and negative maxima skip the axis with a warning and no key. The phase as a whole
         // still counts as run.
         cfg.max_velocities = {{"vx", 0.0}, {"wz", -1.0}};
     },
     {},
     [](const GainsetteResult& r, const PipelineRig&, const LogCapture& log) {
         EXPECT_TRUE(r.velocity_ran);
         EXPECT_TRUE(r.velocity.empty());
         EXPECT_TRUE(log.contains("warning|[Gainsetter] velocity[vx]: no positive max — skipping"));
         EXPECT_TRUE(log.contains("warning|[Gainsetter] velocity[wz]: no positive max — skipping"));
     }},
    {"without any maximum every axis falls back to a default",
     [](GainsetteConfig& cfg, PipelineRig&) {
         cfg = onlyPhases({&GainsetteConfig::tune_velocity});
         cfg.max_velocities.clear();
         // With no given or characterized maximum, vx falls back to 0.3 m/s and wz to 2.0 rad/s.
         // An unrecognized axis such as "spin" still sends its key.
         cfg.velocity_axes = {"vx", "spin", "wz"};
     },
     {"velocity:vx", "velocity:spin", "velocity:wz"},
     [](const GainsetteResult& r, const PipelineRig& rig, const LogCapture&) {
         EXPECT_TRUE(r.velocity_ran);
         // Each step commands half the axis' maximum: 0.3 m/s and 2.0 rad/s.
         EXPECT_DOUBLE_EQ(rig.kinematics.firstCommand(&drive::ChassisVelocity::vx), 0.15);
         EXPECT_DOUBLE_EQ(rig.kinematics.firstCommand(&drive::ChassisVelocity::wz), 1.0);
     }},
    {"a characterized maximum of 0 without a given one skips the axis",
     [](GainsetteConfig& cfg, PipelineRig&) {
         // The simulated chassis does not move under raw power, so it characterizes at 0.
         cfg = onlyPhases({&GainsetteConfig::tune_characterize, &GainsetteConfig::tune_velocity});
         // Without a given maximum, the characterized 0 is used and counts as non-positive.
         cfg.max_velocities.clear();
     },
     {"characterize:forward", "characterize:angular"},
     [](const GainsetteResult& r, const PipelineRig&, const LogCapture& log) {
         EXPECT_EQ(r.characterize.at("forward").max_velocity, 0.0);
         EXPECT_TRUE(r.velocity.empty());
         EXPECT_TRUE(log.contains("warning|[Gainsetter] velocity[vx]: no positive max — skipping"));
     }},
    {"a maximum that is not a number goes ahead",
     [](GainsetteConfig& cfg, PipelineRig&) {
         cfg = onlyPhases({&GainsetteConfig::tune_velocity});
         // A NaN maximum is not treated like zero or a negative value, so the axis still sends its
         // key and runs.
         cfg.max_velocities = {{"vx", std::numeric_limits<double>::quiet_NaN()}};
         cfg.velocity_axes = {"vx"};
     },
     {"velocity:vx"},
     [](const GainsetteResult&, const PipelineRig&, const LogCapture&) {}},
    {"tolerances need motion results",
     [](GainsetteConfig& cfg, PipelineRig&) { cfg = onlyPhases({&GainsetteConfig::tune_tolerances}); },
     {},
     [](const GainsetteResult& r, const PipelineRig& rig, const LogCapture&) {
         // Without motion results the phase neither runs nor sends a key. The result keeps its
         // defaults of 0.01 m and 0.035 rad, and the bound motion config keeps its default.
         EXPECT_FALSE(r.tolerances_ran);
         EXPECT_EQ(r.tolerances.derived_distance_tolerance_m, 0.01);
         EXPECT_EQ(r.tolerances.derived_angle_tolerance_rad, 0.035);
         EXPECT_EQ(rig.motionConfig.angle_tolerance, motion::UnifiedMotionPidConfig{}.angle_tolerance);
     }},
    {"a motion phase without results skips the tolerances",
     [](GainsetteConfig& cfg, PipelineRig&) {
         cfg = onlyPhases({&GainsetteConfig::tune_motion, &GainsetteConfig::tune_tolerances});
         // The unrecognized "spin" parameter sends its key but yields no result, so the tolerances
         // phase has nothing to work from.
         cfg.motion_params = {"spin"};
     },
     {"motion:spin"},
     [](const GainsetteResult& r, const PipelineRig&, const LogCapture&) {
         EXPECT_TRUE(r.motion_ran);
         EXPECT_TRUE(r.motion.empty());
         EXPECT_FALSE(r.tolerances_ran);
     }},
    {"a failed encoder calibration leaves odometry alone",
     [](GainsetteConfig& cfg, PipelineRig& rig) {
         cfg = onlyPhases({&GainsetteConfig::tune_encoder_cal});
         // With no motors the calibration fails. The phase still counts as run, and the failure
         // reason is logged in place of the republish and reset.
         rig.kinematics.motorList.clear();
     },
     {"encoder_cal"},
     [](const GainsetteResult& r, const PipelineRig&, const LogCapture& log) {
         EXPECT_TRUE(r.encoder_cal_ran);
         EXPECT_FALSE(r.encoder_cal.success);
         EXPECT_TRUE(
             log.contains("warning|[Gainsetter] encoder_cal failed: " + r.encoder_cal.failure_reason));
         EXPECT_FALSE(
             log.contains("info|[Gainsetter] encoder_cal: republishing kinematics + resetting odometry"));
     }},
};

// Each case gets a fresh rig and config. The log capture starts after arrange, so record indices
// count from the pipeline's first banner line.
TEST(GainsetterPipeline, PhasesKeysAndResultsFollowTheConfiguration) {
    for (const PipelineCase& c : kPipelineCases) {
        SCOPED_TRACE(c.what);
        PipelineRig rig;
        GainsetteConfig cfg = shortPipeline();
        c.arrange(cfg, rig);
        LogCapture log;
        const GainsetteResult result = rig.gainsetter.tune_all(cfg);
        EXPECT_EQ(rig.keys, c.expectedKeys);
        c.check(result, rig, log);
    }
}

// The known-truth robot supports lateral motion. The given vx maximum of 0 overrides a
// characterized value above 0.5 and skips vx, while vy and wz have no given maximum and use their
// characterized ones.
TEST(GainsetterPipeline, AGivenMaximumTakesPrecedenceOverTheCharacterizedOne) {
    KnownTruthRobot robot;
    SimulatedTime time{robot.advance()};
    Gainsetter gainsetter(robot.drive, robot.odometry, robot.motionConfig);
    Keys keys;
    gainsetter.set_confirm_callback([&keys](const std::string& key) { keys.push_back(key); });
    GainsetteConfig cfg = onlyPhases({&GainsetteConfig::tune_characterize, &GainsetteConfig::tune_velocity});
    cfg.max_velocities = {{"vx", 0.0}};
    LogCapture log;
    const GainsetteResult r = gainsetter.tune_all(cfg);

    EXPECT_GT(r.characterize.at("forward").max_velocity, 0.5);
    EXPECT_EQ(keys, (Keys{"characterize:forward", "characterize:lateral", "characterize:angular",
                          "velocity:vy", "velocity:wz"}));
    EXPECT_TRUE(log.contains("warning|[Gainsetter] velocity[vx]: no positive max — skipping"));
    EXPECT_EQ(r.velocity.count("vy"), 1U);
}

TEST(GainsetterPipeline, BackEmfCheckReadsAfterSpinUpAndPausesAfterStopping) {
    PipelineRig rig;
    std::vector<double> readAt;
    for (ScriptedBemfMotor* motor : {&rig.left, &rig.right}) {
        *motor = ScriptedBemfMotor(motor->getPort(), [&rig, &readAt](std::int32_t) {
            readAt.push_back(rig.time.clock.elapsedSeconds());
            return 4;
        });
    }
    rig.gainsetter.tune_all(onlyPhases({&GainsetteConfig::tune_vel_lpf}));
    EXPECT_EQ(readAt, (std::vector<double>{0.3, 0.3}));
    EXPECT_NEAR(rig.time.clock.elapsedSeconds(), 0.4, 1e-9);
}

// The exception from the callback leaves tune_all without being caught, so phases that already ran
// keep their effects.
TEST(GainsetterPipeline, AThrowingCallbackEndsThePipelineKeepingEarlierWrites) {
    PipelineRig rig;
    rig.gainsetter.set_confirm_callback([&rig](const std::string& key) {
        rig.keys.push_back(key);
        if (key == "static_friction") throw std::runtime_error("declined");
    });
    LogCapture log;
    EXPECT_THROW(rig.gainsetter.tune_all(shortPipeline()), std::runtime_error);

    EXPECT_EQ(rig.keys, (Keys{"vel_lpf", "static_friction"}));
    // The filter phase wrote its constants; the friction ramp never started.
    for (const ScriptedBemfMotor* motor : {&rig.left, &rig.right}) {
        // Each motor's last call is the filter phase's calibration write, and its only power is
        // the check power of 50.
        EXPECT_EQ(motor->calls.back(), "setCalibration");
        EXPECT_EQ(motor->powers, (std::vector<std::int32_t>{50}));
    }
    EXPECT_FALSE(log.contains("info|  GAIN-SETTE COMPLETE"));
}

// A non-finite motion search setting raises invalid_argument before any key, log record, motor
// call, chassis command or odometry reset.
TEST(GainsetterPipeline, ANonFiniteMotionSearchSettingIsRefusedBeforeAnyPhase) {
    struct Case {
        double gainsette::MotionTuneConfig::*field;
        double value;
        const char* message;
    };
    const Case cases[] = {
        {&gainsette::MotionTuneConfig::min_timeout_s, std::numeric_limits<double>::infinity(),
         "MotionTuneConfig.min_timeout_s must be finite, got inf"},
        {&gainsette::MotionTuneConfig::initial_delta_frac, std::numeric_limits<double>::quiet_NaN(),
         "MotionTuneConfig.initial_delta_frac must be finite, got nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PipelineRig rig;
        GainsetteConfig cfg = shortPipeline();
        cfg.motion_cfg.*c.field = c.value;
        LogCapture log;
        try {
            rig.gainsetter.tune_all(cfg);
            ADD_FAILURE() << "not refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(rig.keys.empty());
        EXPECT_TRUE(log.records().empty());
        EXPECT_TRUE(rig.left.calls.empty());
        EXPECT_TRUE(rig.right.calls.empty());
        EXPECT_TRUE(rig.kinematics.commands.empty());
        EXPECT_EQ(rig.odometry.resets, 0);

        // A pipeline without the motion phase runs no trial, so it does not need the settings.
        cfg.tune_motion = false;
        // The same config with the motion phase off runs normally, so the check applies only when
        // motion tuning is on.
        EXPECT_TRUE(rig.gainsetter.tune_all(cfg).velocity_ran);
    }
}

TEST(GainsetterPipeline, AnEmptyCallbackStopsAllConfirmCalls) {
    PipelineRig rig;
    // An empty std::function turns off confirm calls without stopping any phase.
    rig.gainsetter.set_confirm_callback({});
    const GainsetteResult result =
        rig.gainsetter.tune_all(onlyPhases({&GainsetteConfig::tune_static_friction}));
    EXPECT_TRUE(rig.keys.empty());
    EXPECT_TRUE(result.static_friction_ran);
}

TEST(GainsetterPipeline, ACallbackMayReplaceItselfWhileItRuns) {
    PipelineRig rig;
    // The first callback's captured state is used after it installs the second.
    const std::string prefix(64, 'x');
    // prefix is read after the callback has installed its replacement, so the first callable has
    // to stay alive until it returns. The second key then goes to the new callback.
    rig.gainsetter.set_confirm_callback([&rig, prefix](const std::string& key) {
        rig.gainsetter.set_confirm_callback(
            [&rig](const std::string& next) { rig.keys.push_back("2:" + next); });
        rig.keys.push_back(prefix.substr(0, 1) + ":" + key);
    });
    rig.gainsetter.tune_all(
        onlyPhases({&GainsetteConfig::tune_static_friction, &GainsetteConfig::tune_firmware_pid}));
    EXPECT_EQ(rig.keys, (Keys{"x:static_friction", "2:firmware_pid"}));
}

TEST(GainsetterPipeline, TheInstalledCallableKeepsItsStateFromPhaseToPhase) {
    PipelineRig rig;
    // The mutable counter carries over between phases and across two tune_all calls, 1 to 3, so
    // the same stored callable is invoked each time.
    rig.gainsetter.set_confirm_callback([&rig, calls = 0](const std::string& key) mutable {
        rig.keys.push_back(std::to_string(++calls) + ":" + key);
    });
    rig.gainsetter.tune_all(
        onlyPhases({&GainsetteConfig::tune_static_friction, &GainsetteConfig::tune_firmware_pid}));
    rig.gainsetter.tune_all(onlyPhases({&GainsetteConfig::tune_static_friction}));
    EXPECT_EQ(rig.keys, (Keys{"1:static_friction", "2:firmware_pid", "3:static_friction"}));
}

TEST(GainsetterPhases, EmptyRequestsWarnAndReturnNothing) {
    PipelineRig rig;
    rig.kinematics.motorList.clear();
    Gainsetter& g = rig.gainsetter;
    LogCapture log;
    // Called directly, each phase warns and returns an empty result. vel_lpf reports missing
    // motors here, where the pipeline reported unavailable back-EMF. Direct phase calls never send
    // confirm keys.
    EXPECT_TRUE(g.run_vel_lpf({}).empty());
    EXPECT_TRUE(g.run_static_friction({}).empty());
    EXPECT_TRUE(g.run_firmware_pid({}).empty());
    EXPECT_TRUE(g.run_characterize({}, {}).empty());
    // The velocity phase skips on an empty axis list even when a maximum is given.
    EXPECT_TRUE(g.run_velocity({}, {{"vx", 1.0}}, {}).empty());
    EXPECT_TRUE(g.run_motion({}, {}).empty());
    EXPECT_EQ(log.records(), (Keys{"warning|[Gainsetter] vel_lpf: no drive motors — skipping",
                                   "warning|[Gainsetter] static_friction: no drive motors — skipping",
                                   "warning|[Gainsetter] firmware_pid: no drive motors — skipping",
                                   "warning|[Gainsetter] characterize: no axes requested — skipping",
                                   "warning|[Gainsetter] velocity: no axes requested — skipping",
                                   "warning|[Gainsetter] motion: no parameters requested — skipping"}));
    EXPECT_TRUE(rig.keys.empty());
}

TEST(GainsetterPhases, EncoderCalibrationResetsOdometryOnlyAfterSuccess) {
    struct Case {
        double minRequiredAngle;
        bool success;
        int resets;  // the calibrator's own reset, and the orchestrator's after a success
    };
    // Requiring about π rad of rotation succeeds and gives two resets. Requiring 100 rad fails
    // with "insufficient rotation" and leaves only the calibrator's own reset.
    for (const Case& c : {Case{3.14159, true, 2}, Case{100.0, false, 1}}) {
        KnownTruthRobot robot;
        SimulatedTime time{robot.advance()};
        Gainsetter gainsetter(robot.drive, robot.odometry, robot.motionConfig);
        gainsette::EncoderCalConfig cfg;
        cfg.min_required_angle_rad = c.minRequiredAngle;
        LogCapture log;
        const gainsette::EncoderCalResult r = gainsetter.run_encoder_calibration(cfg);

        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(robot.odometry.resets, c.resets);
        const std::string last =
            c.success ? "info|[Gainsetter] encoder_cal: republishing kinematics + resetting odometry"
                      : "warning|[Gainsetter] encoder_cal failed: insufficient rotation";
        EXPECT_EQ(log.records().back(), last);
    }
}

TEST(GainsetterPhases, FirmwarePidPortFilterAbsentOrEmptyTunesEveryMotor) {
    gainsette::FirmwarePidConfig cfg;
    cfg.step_duration_s = 0.2;
    cfg.coast_duration_s = 0.1;
    using Filter = std::optional<std::map<int, int>>;
    struct Case {
        Filter filter;
        std::vector<int> ports;
    };
    // An absent filter and an empty filter both tune ports 1 and 2. A filter holding only port 2
    // restricts tuning to that port.
    for (const Case& c : {Case{Filter{}, {1, 2}}, Case{Filter{std::map<int, int>{}}, {1, 2}},
                          Case{Filter{std::map<int, int>{{2, 100}}}, {2}}}) {
        PipelineRig rig;
        std::vector<int> ports;
        for (const auto& entry : rig.gainsetter.run_firmware_pid(cfg, c.filter)) ports.push_back(entry.first);
        EXPECT_EQ(ports, c.ports);
        EXPECT_TRUE(rig.keys.empty());
    }
}

TEST(GainsetterPhases, RunToleranceWritesTheBoundConfiguration) {
    PipelineRig rig;
    gainsette::MotionTuneResult heading;
    heading.final_score = 0.2;
    // A heading score of 0.2 derives an angle tolerance of 0.06 rad, which is written into the
    // Gainsetter's bound motion config.
    const gainsette::ToleranceResult r = rig.gainsetter.run_tolerances({{"heading", heading}}, {}, {});
    EXPECT_TRUE(r.angle_updated);
    EXPECT_NEAR(rig.motionConfig.angle_tolerance, 0.06, 1e-9);
}

}  // namespace
}  // namespace libvorn::testing
