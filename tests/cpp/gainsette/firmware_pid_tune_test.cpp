/*
 * Tests FirmwarePidTuner, which drives all motors through raw PWM steps and coasts, fits a plant
 * (Ks, Tu, Tg) to each response and derives CHR gains. It then runs baseline and tuned velocity
 * validation trials and keeps the tuned gains only when their mean ISE beats the baseline by the
 * configured margin, reverting otherwise. Bench supplies FopdtMotor simulations that advance only
 * while the tuner sleeps on SimulatedTime, and each motor records its calls as text for
 * comparison. LogCapture collects log lines as level|message. Later tests cover the summary CSV
 * writer and the step recorders.
 */
#include "firmware_pid_tune.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "firmware_pid_summary.h"
#include "fopdt_motor.h"
#include "log_capture.h"
#include "motor_step_recorders.h"
#include "simulated_clock.h"
#include "step_response.h"

namespace libvorn::gainsette {
namespace {

namespace fs = std::filesystem;
using testing::FopdtMotor;
using testing::LogCapture;
using testing::SimulatedTime;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fields run Ks, Tu, Tg and then the noise level, as the fitted values and the noise note below
// show.
const FopdtMotor::Plant kPlant{1.5, 0.03, 0.15, 0.8};

// Motors on ports 0, 1, ... that move only while the tuner sleeps.
struct Bench {
    explicit Bench(const std::vector<FopdtMotor::Plant>& plants) {
        for (std::size_t i = 0; i < plants.size(); ++i) {
            // Ports follow list order, so bench[i] is port i, which lets tests index results by
            // port.
            motors.push_back(std::make_unique<FopdtMotor>(static_cast<int>(i), plants[i], 7U + i));
        }
    }
    MotorList list() const {
        MotorList list;
        for (const auto& m : motors) list.push_back(m.get());
        return list;
    }
    FopdtMotor& operator[](std::size_t i) { return *motors[i]; }

    std::vector<std::unique_ptr<FopdtMotor>> motors;
    // Each simulated sleep advances every motor by dt, so elapsedSeconds totals all of the tuner's
    // waits.
    SimulatedTime time{[this](double dt) {
        for (const auto& m : motors) m->advance(dt);
    }};
};

// A fresh directory under the system's temporary folder, removed afterwards.
struct TempDir {
    TempDir()
        : path(fs::temp_directory_path() / ("firmware_pid_" + std::to_string(::getpid()) + "_" + next())) {
        fs::create_directories(path);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    static std::string next() {
        static int count = 0;
        return std::to_string(++count);
    }
    fs::path path;
};

std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    // A missing or unreadable file gives an empty list.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// One plant trial and one validation trial each way.
FirmwarePidConfig shortConfig() {
    FirmwarePidConfig cfg;
    cfg.plant_trials = 1;
    cfg.validation_trials = 1;
    cfg.step_duration_s = 1.5;
    cfg.coast_duration_s = 0.5;
    return cfg;
}

std::string gains(float kp, float ki, float kd) {
    // Formats through gainsText, so the expected string matches the motor's own record of the
    // float gains.
    return "setFirmwarePid " + FopdtMotor::gainsText(kp, ki, kd);
}

std::vector<std::string> callsStartingWith(const FopdtMotor& motor, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : motor.calls) {
        // rfind from position 0 can only match at the start, which makes this a starts-with test.
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
}

TEST(FirmwarePidTuner, DefaultRunAcceptsGainsThatBeatTheStarters) {
    Bench bench({kPlant, {2.0, 0.02, 0.1, 0.8}});
    const std::map<int, FirmwarePidResult> results = FirmwarePidTuner(bench.list()).tune({}, {});

    ASSERT_EQ(results.size(), 2U);
    for (const auto& [port, r] : results) {
        const FopdtMotor& motor = bench[static_cast<std::size_t>(port)];
        EXPECT_EQ(r.motor_port, port);
        EXPECT_TRUE(r.accepted) << port;
        EXPECT_LT(r.tuned_ise, 0.98 * r.baseline_ise) << port;
        EXPECT_EQ(r.plant.method, "inflection") << port;
        // The motor keeps the result's float gains, written once before the tuned trials and reset.
        const auto written = std::find(motor.calls.rbegin(), motor.calls.rend(), gains(r.kp, r.ki, r.kd));
        ASSERT_NE(written, motor.calls.rend()) << port;
        EXPECT_EQ(*(written - 1), "reset");
        EXPECT_EQ(std::count(motor.calls.begin(), motor.calls.end(), *written), 1);
        EXPECT_EQ(motor.calls.back(), "stop");
        float kp = 0, ki = 0, kd = 0;
        motor.getFirmwarePid(kp, ki, kd);
        EXPECT_EQ(kp, r.kp);
        EXPECT_EQ(kd, r.kd);
        // kp and kd are read back from the motor, while ki is checked as the float narrowing of
        // the CHR result computed from the fitted plant.
        const drive::PidGains chr = chrGains(r.plant, 0.6, 0.6, 0.3);
        EXPECT_EQ(r.ki, static_cast<float>(chr.ki));
    }
    EXPECT_NEAR(results.at(0).plant.Ks, 1.5, 0.05);
    EXPECT_NEAR(results.at(0).plant.Tu, 0.03, 0.02);
    EXPECT_NEAR(results.at(0).plant.Tg, 0.15, 0.03);
    EXPECT_NEAR(results.at(1).plant.Ks, 2.0, 0.05);

    // Starters first, then three plant trials and three validation trials each way.
    const FopdtMotor& first = bench[0];
    // A fresh FopdtMotor has no usable prior gains, so the tuner writes the starters 0.3, 2, 0
    // first.
    EXPECT_EQ(first.calls[0], gains(0.3F, 2.0F, 0.0F));
    EXPECT_EQ(first.calls[1], "reset");
    EXPECT_EQ(std::count(first.calls.begin(), first.calls.end(), "setSpeed 70"), 3);
    // Nine stops: three plant trials, then three baseline and three tuned validation trials.
    EXPECT_EQ(std::count(first.calls.begin(), first.calls.end(), "stop"), 9);
    // 3 x (5 + 1 + 0.3) + 6 x (5 + 0.3) + 0.2 s, and before each of the nine
    // trials a wait for rest of 0.4 s at least.
    const double fixed = 18.9 + 31.8 + 0.2;
    // fixed is 50.9 s, so the elapsed time must lie between 54.49 and 58.1 s.
    EXPECT_GE(bench.time.clock.elapsedSeconds(), fixed + 9 * 0.4 - 0.01);
    EXPECT_LE(bench.time.clock.elapsedSeconds(), fixed + 9 * 0.8);
}

// A slow motor (0.5 s) still coasts after the fixed pauses: 8 units of 105
// into each plant step, 27 of 50 into each validation run. Every trial must
// start from rest, or its score measures the coast.
TEST(FirmwarePidTuner, EveryTrialStartsOnceTheMotorsAreStill) {
    const FopdtMotor::Plant slow{1.5, 0.03, 0.5, 0.8};
    Bench bench({slow, {2.0, 0.02, 0.5, 0.8}});
    FirmwarePidConfig cfg;
    cfg.plant_trials = 2;
    cfg.validation_trials = 2;
    const std::map<int, FirmwarePidResult> results = FirmwarePidTuner(bench.list()).tune({}, cfg);

    for (const auto& [port, r] : results) {
        ASSERT_TRUE(r.baseline_ise > 0.0) << port;  // validated
        const FopdtMotor& motor = bench[static_cast<std::size_t>(port)];
        int trials = 0;
        for (std::size_t i = 0; i < motor.calls.size(); ++i) {
            const std::string& call = motor.calls[i];
            if (call != "setSpeed 70" && call.rfind("setVelocity ", 0) != 0) continue;
            ++trials;
            // Within the noise (0.8) of rest.
            EXPECT_LT(std::abs(motor.speedAtCall[i]), 2.5) << port << " trial " << trials << ": " << call;
        }
        // Two plant steps, then two baseline and two tuned validation runs.
        EXPECT_EQ(trials, 2 + 2 * 2) << port;
    }
}

TEST(FirmwarePidTuner, LogsEachStepOfARun) {
    Bench bench({kPlant});
    LogCapture log;
    const FirmwarePidResult r = FirmwarePidTuner(bench.list()).tune({}, shortConfig()).at(0);
    ASSERT_TRUE(r.accepted);

    const std::string rule = "info|" + std::string(60, '=');
    // substr(12) drops the 12-character "setVelocity " prefix, leaving the target the tuner chose.
    const std::string target = callsStartingWith(bench[0], "setVelocity ").at(0).substr(12);
    // fmt gives percent signs no special meaning, so each doubled %% here must appear doubled in
    // the records too.
    const std::vector<std::string> expected{
        rule,
        "info|  FIRMWARE PID TUNING (parallel step response)",
        rule,
        "info|[FirmwarePidTuner] port=0 no prior firmware PID gains — applying starters kp=0.3 ki=2 kd=0",
        "info|[FirmwarePidTuner] raw PWM plant trial 1/1 (all motors, pwm=70%%, 1.50s)",
        fmt::format("info|[FirmwarePidTuner] port=0 raw PWM plant (inflection): Ks={:.4f} BEMF/%%PWM, "
                    "Tu={:.4f}s, Tg={:.4f}s, max_bemf=",
                    r.plant.Ks, r.plant.Tu, r.plant.Tg),
        fmt::format("info|[FirmwarePidTuner] port=0 ControlTheory CHR_PID gains: kp={:.4f}, ki={:.4f}, "
                    "kd={:.4f}, validation_target={}",
                    r.kp, r.ki, r.kd, target),
        "info|[FirmwarePidTuner] MAV baseline validation trial 1/1",
        "info|[FirmwarePidTuner] MAV tuned validation trial 1/1",
        fmt::format("info|[FirmwarePidTuner] port=0 gains ACCEPTED ({:.2f}%% mean ISE improvement)",
                    (r.baseline_ise - r.tuned_ise) * 100 / (r.baseline_ise + 1e-12)),
        rule,
        "info|  FIRMWARE PID TUNING RESULTS",
        rule,
        fmt::format("info|  port=0: accepted=yes, Ks={:.4f}, Tu={:.4f}s, Tg={:.4f}s, kp={:.4f}, ki={:.4f}, "
                    "kd={:.4f}, baseline_ise={:.6f}, tuned_ise={:.6f}",
                    r.plant.Ks, r.plant.Tu, r.plant.Tg, r.kp, r.ki, r.kd, r.baseline_ise, r.tuned_ise),
        rule,
    };
    ASSERT_EQ(log.records().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The plant line ends in the response tail, which only the target shows, rounded.
        if (i == 5) {
            EXPECT_EQ(log.records()[i].rfind(expected[i], 0), 0U) << log.records()[i];
        } else {
            EXPECT_EQ(log.records()[i], expected[i]) << i;
        }
    }
    // The first log file's name identifies the tuner that wrote it.
    EXPECT_NE(log.files().front().find("firmware_pid_tune"), std::string::npos);
}

TEST(FirmwarePidTuner, RevertsToThePriorGainsWhenTheImprovementFallsShort) {
    Bench bench({kPlant});
    bench[0].setFirmwarePid(0.5F, 1.0F, 0.001F);
    FirmwarePidConfig cfg = shortConfig();
    const FirmwarePidResult accepted = FirmwarePidTuner(bench.list()).tune({}, cfg).at(0);
    ASSERT_TRUE(accepted.accepted);
    // The fraction the first run reached; for example, a baseline of 10 and a tuned value of 2
    // give 0.8.
    const double improvement = 1.0 - accepted.tuned_ise / accepted.baseline_ise;

    // The same run, asking for a little more than it achieves.
    Bench again({kPlant});
    again[0].setFirmwarePid(0.5F, 1.0F, 0.001F);
    // Clearing the seeding write leaves only the tuner's calls, so front() is its first.
    again[0].calls.clear();
    cfg.min_ise_improvement_frac = improvement + 0.01;
    LogCapture log;
    const FirmwarePidResult r = FirmwarePidTuner(again.list()).tune({}, cfg).at(0);
    EXPECT_FALSE(r.accepted);
    EXPECT_GT(r.kp, 0.0F);  // the rejected gains stay in the result
    EXPECT_GT(r.tuned_ise, 0.0);
    EXPECT_EQ(again[0].calls.back(), gains(0.5F, 1.0F, 0.001F));  // prior gains back, no reset after
    EXPECT_EQ(again[0].calls.front(), "reset");                   // own gains: no starters
    EXPECT_TRUE(log.contains(
        fmt::format("warning|[FirmwarePidTuner] port=0 gains REJECTED — reverting (baseline_ise={:.6f}, "
                    "tuned_ise={:.6f})",
                    r.baseline_ise, r.tuned_ise)));
}

TEST(FirmwarePidTuner, StarterGainsOnlyWhenAllThreeAreBelowTheThreshold) {
    struct Case {
        float kp, ki, kd;
        bool starters;
    };
    // Starters go in only when every gain's magnitude is below 0.01: 0.01 and -0.01 each block
    // them, while -0.0099 does not.
    for (const Case& c : {Case{0.005F, 0.009F, -0.0099F, true}, Case{0.0F, 0.0F, 0.0F, true},
                          Case{0.01F, 0.0F, 0.0F, false}, Case{0.0F, 0.0F, -0.01F, false}}) {
        Bench bench({kPlant});
        bench[0].setFirmwarePid(c.kp, c.ki, c.kd);
        bench[0].calls.clear();
        FirmwarePidConfig cfg = shortConfig();
        cfg.raw_pwm_percent = 0;  // stop right after the prior gains
        FirmwarePidTuner(bench.list()).tune({}, cfg);
        const std::vector<std::string> expected =
            c.starters ? std::vector<std::string>{gains(0.3F, 2.0F, 0.0F), "reset"}
                       : std::vector<std::string>{"reset"};
        EXPECT_EQ(bench[0].calls, expected) << c.kp << " " << c.ki << " " << c.kd;
    }
}

TEST(FirmwarePidTuner, PortFilterAndNullMotors) {
    Bench bench({kPlant, kPlant});
    LogCapture log;
    MotorList motors = bench.list();
    // A null entry between the motors must be skipped without shifting ports.
    motors.insert(motors.begin() + 1, nullptr);
    FirmwarePidConfig cfg = shortConfig();
    cfg.raw_pwm_percent = 0;
    // A non-empty first argument limits tuning to the ports it names. Port 1's value of -5 still
    // lets it through, while port 0 is skipped with a warning.
    const std::map<int, FirmwarePidResult> results = FirmwarePidTuner(motors).tune({{1, -5}}, cfg);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results.at(1).motor_port, 1);
    EXPECT_TRUE(bench[0].calls.empty());
    EXPECT_FALSE(bench[1].calls.empty());
    // Index 3 is the first line after the three-line banner.
    EXPECT_EQ(log.records()[3], "warning|[FirmwarePidTuner] port=0 no max_bemf_speed — skipping");

    LogCapture none;
    // All-null and empty lists both give no results; only the all-null case is checked for its
    // warning.
    EXPECT_TRUE(FirmwarePidTuner({nullptr, nullptr}).tune({}, cfg).empty());
    EXPECT_EQ(none.records().back(), "warning|[FirmwarePidTuner] no motors with usable max-BEMF speeds");
    EXPECT_TRUE(FirmwarePidTuner({}).tune({}, cfg).empty());
}

TEST(FirmwarePidTuner, AMotorListedTwiceIsTunedOnce) {
    Bench bench({kPlant});
    FirmwarePidConfig cfg = shortConfig();
    // Between the improvements that two noisy tunings of this motor reach, so two verdicts would split.
    cfg.min_ise_improvement_frac = 0.752;
    const std::map<int, FirmwarePidResult> results = FirmwarePidTuner({&bench[0], &bench[0]}).tune({}, cfg);
    ASSERT_EQ(results.size(), 1U);
    const FirmwarePidResult& r = results.at(0);
    EXPECT_EQ(callsStartingWith(bench[0], "setSpeed 70").size(), 1U);
    // An accepted verdict leaves the tuned gains, and a rejected one restores the starters the
    // motor began the run with.
    const std::string held = r.accepted ? gains(r.kp, r.ki, r.kd) : gains(0.3F, 2.0F, 0.0F);
    EXPECT_EQ(callsStartingWith(bench[0], "setFirmwarePid ").back(), held);
}

TEST(FirmwarePidTuner, PowerIsClampedAndZeroEndsTheTuning) {
    // Power beyond ±100 is clamped to the nearest limit before it is sent.
    for (const auto& [configured, applied] : {std::pair{150, 100}, std::pair{-150, -100}}) {
        Bench bench({kPlant});
        FirmwarePidConfig cfg = shortConfig();
        cfg.raw_pwm_percent = configured;
        const FirmwarePidResult r = FirmwarePidTuner(bench.list()).tune({}, cfg).at(0);
        EXPECT_EQ(
            std::count(bench[0].calls.begin(), bench[0].calls.end(), "setSpeed " + std::to_string(applied)),
            1);
        // The back-EMF follows the power's sign: Ks stays positive, the target too.
        EXPECT_GT(r.plant.Ks, 1.4) << configured;
        EXPECT_TRUE(r.accepted) << configured;
        EXPECT_EQ(callsStartingWith(bench[0], "setVelocity -").size(), 0U);
    }

    TempDir dir;
    Bench bench({kPlant, kPlant});
    LogCapture log;
    FirmwarePidConfig cfg = shortConfig();
    // Zero power ends the run after the prior-gains step. Each motor still gets a result with an
    // empty method, no CSV is written even with csv_dir set, and only 0.1 s of simulated time
    // passes.
    cfg.raw_pwm_percent = 0;
    cfg.csv_dir = dir.path.string();
    const std::map<int, FirmwarePidResult> results = FirmwarePidTuner(bench.list()).tune({}, cfg);
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results.at(1).motor_port, 1);
    EXPECT_EQ(results.at(1).plant.method, "");
    EXPECT_EQ(bench[1].calls, (std::vector<std::string>{gains(0.3F, 2.0F, 0.0F), "reset"}));
    EXPECT_EQ(log.records().back(), "warning|[FirmwarePidTuner] raw_pwm_percent is zero — skipping");
    EXPECT_FALSE(fs::exists(dir.path / "firmware_pid_summary.csv"));
    EXPECT_NEAR(bench.time.clock.elapsedSeconds(), 0.1, 1e-9);
}

TEST(FirmwarePidTuner, TrialCountsBelowOneCountAsOne) {
    Bench bench({kPlant});
    LogCapture log;
    FirmwarePidConfig cfg = shortConfig();
    // 0 and -2 each count as one trial, which makes three stops: one plant trial and two
    // validation trials.
    cfg.plant_trials = 0;
    cfg.validation_trials = -2;
    FirmwarePidTuner(bench.list()).tune({}, cfg);
    EXPECT_TRUE(
        log.contains("info|[FirmwarePidTuner] raw PWM plant trial 1/1 (all motors, pwm=70%%, 1.50s)"));
    EXPECT_TRUE(log.contains("info|[FirmwarePidTuner] MAV baseline validation trial 1/1"));
    EXPECT_TRUE(log.contains("info|[FirmwarePidTuner] MAV tuned validation trial 1/1"));
    EXPECT_EQ(std::count(bench[0].calls.begin(), bench[0].calls.end(), "stop"), 3);
}

TEST(FirmwarePidTuner, MotorsThatCannotBeTunedGetTheirPriorGainsBack) {
    struct Case {
        const char* name;
        FopdtMotor::Plant plant;
        const char* method;
        const char* warning;
    };
    // The weak plant's response stays under the 7.00 threshold, while the inverted one passes the
    // response check but fits a Ks of zero or less.
    const Case cases[] = {
        {"weak",
         {0.05, 0.03, 0.15, 0.0},
         "insufficient_response",
         "warning|[FirmwarePidTuner] port=1 insufficient raw PWM response: tail=3.00 < 7.00"},
        {"inverted",
         {-1.5, 0.03, 0.15, 0.0},
         "rise_time",
         "warning|[FirmwarePidTuner] port=1 Ks<=0 — rejecting"},
    };
    for (const Case& c : cases) {
        Bench bench({kPlant, c.plant});
        LogCapture log;
        const std::map<int, FirmwarePidResult> results =
            FirmwarePidTuner(bench.list()).tune({}, shortConfig());
        const FirmwarePidResult& r = results.at(1);
        EXPECT_EQ(r.plant.method, c.method) << c.name;
        EXPECT_FALSE(r.accepted);
        EXPECT_EQ(r.kp, 0.0F);
        EXPECT_EQ(r.baseline_ise, 0.0);
        EXPECT_TRUE(log.contains(c.warning)) << c.name;
        EXPECT_TRUE(results.at(0).accepted) << c.name;  // the other motor is tuned as usual
        // Held at 0 while the other motor validates, then its starters back without a reset.
        EXPECT_EQ(std::count(bench[1].calls.begin(), bench[1].calls.end(), "setVelocity 0"), 2) << c.name;
        EXPECT_EQ(bench[1].calls.back(), gains(0.3F, 2.0F, 0.0F)) << c.name;
    }
}

// Reports `level` back-EMF while driven with positive power, 0 otherwise.
FopdtMotor::Plant flatAt(double level, int power) {
    // Ks is level / power with no delay, near-zero lag and no noise, so the back-EMF sits at level
    // at once; flatAt(5, 50) gives Ks 0.1.
    return {level / power, 0.0, 1e-6, 0.0};
}

TEST(FirmwarePidTuner, ResponseThresholdAndTargetRounding) {
    struct Case {
        double level;
        double minResponseFrac;
        const char* method;
        int target;
    };
    // Power 50 and min_response_frac 0.1: threshold 5, strict. Targets are
    // lround(tail x 0.5), halves away from zero.
    for (const Case& c : {Case{4.0, 0.1, "insufficient_response", 0}, Case{5.0, 0.1, "rise_time", 3},
                          Case{1.0, 0.0, "rise_time", 1}, Case{0.0, 0.0, "rise_time", 0},
                          Case{5.0, kNan, "insufficient_response", 0}}) {
        // A NaN min_response_frac makes every comparison with the threshold false, so level 5
        // fails it and counts as insufficient.
        Bench bench({flatAt(c.level, 50)});
        FirmwarePidConfig cfg = shortConfig();
        cfg.raw_pwm_percent = 50;
        cfg.min_response_frac = c.minResponseFrac;
        const FirmwarePidResult r = FirmwarePidTuner(bench.list()).tune({}, cfg).at(0);
        EXPECT_EQ(r.plant.method, c.method) << c.level;
        const std::string velocity = "setVelocity " + std::to_string(c.target);
        // A positive target gets two setVelocity calls, one baseline and one tuned; a zero target
        // skips validation.
        EXPECT_EQ(std::count(bench[0].calls.begin(), bench[0].calls.end(), velocity), c.target > 0 ? 2 : 0)
            << c.level;
    }
}

TEST(FirmwarePidTuner, TargetZeroKeepsTheGainsInTheResultButNotInTheMotor) {
    // A tail of 1 with step_fraction 0.45 gives 0.45, which rounds to 0.
    Bench bench({flatAt(1.0, 1)});
    FirmwarePidConfig cfg = shortConfig();
    cfg.raw_pwm_percent = 1;
    cfg.min_response_frac = 0.0;
    cfg.step_fraction = 0.45;
    const FirmwarePidResult r = FirmwarePidTuner(bench.list()).tune({}, cfg).at(0);
    EXPECT_GT(r.kp, 0.0F);
    EXPECT_FALSE(r.accepted);
    // No validation ran, so the baseline stays 0, the gains are rejected and the starters are
    // written back.
    EXPECT_EQ(r.baseline_ise, 0.0);
    EXPECT_EQ(bench[0].calls.back(), gains(0.3F, 2.0F, 0.0F));
    EXPECT_EQ(callsStartingWith(bench[0], "setVelocity").size(), 0U);
}

// Reads its velocity target less a scripted error while it holds one; the
// error depends on the proportional gain in force and the sample's index
// within the trial.
class TrackingMotor : public FopdtMotor {
public:
    using Error = std::function<int(float kp, int sample)>;
    TrackingMotor(std::int32_t port, Plant plant, Error error)
        : FopdtMotor(port, plant), error_(std::move(error)) {}
    // A new target restarts the sample index, so each trial's errors count from sample 0.
    void setVelocity(std::int32_t speed) override {
        FopdtMotor::setVelocity(speed);
        holding_ = speed;
        sample_ = 0;
    }
    void stop() override {
        FopdtMotor::stop();
        holding_ = 0;
    }
    std::int32_t getBemf() override {
        // With no target held, which includes a target of 0, reads fall through to the simulated
        // plant.
        if (holding_ == 0) return FopdtMotor::getBemf();
        float kp = 0.0F, ki = 0.0F, kd = 0.0F;
        getFirmwarePid(kp, ki, kd);
        // The scripted error is looked up with the kp currently in the motor, so starter and tuned
        // trials can be told apart.
        return holding_ - error_(kp, sample_++);
    }

private:
    Error error_;
    std::int32_t holding_ = 0;
    int sample_ = 0;
};

TEST(FirmwarePidTuner, BaselineOfZeroRejectsEveryTunedResult) {
    // Zero error under every set of gains gives a baseline of 0, which no tuned result can beat
    // strictly.
    TrackingMotor motor(0, kPlant, [](float, int) { return 0; });
    SimulatedTime time([&](double dt) { motor.advance(dt); });
    FirmwarePidConfig cfg = shortConfig();
    cfg.min_ise_improvement_frac = -1.0;  // even "twice as bad" would pass a positive baseline
    const FirmwarePidResult r = FirmwarePidTuner({&motor}).tune({}, cfg).at(0);
    EXPECT_EQ(r.baseline_ise, 0.0);
    EXPECT_EQ(r.tuned_ise, 0.0);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(motor.calls.back(), gains(0.3F, 2.0F, 0.0F));
}

TEST(FirmwarePidTuner, TunedIseMustBeStrictlyBelowTheMargin) {
    // One sample a second for 2 s: samples at 0 s and 1 s, so a trial's ISE
    // is (e0^2 + e1^2) / 2. The starters track with errors (10, 10), a
    // baseline of 100; the default margin puts the bar at 98.
    struct Case {
        int e0, e1;
        bool accepted;
    };
    // (14, 0) gives an ISE of 98, equal to the bar, so it is rejected; (13, 5) gives 97, a 3%
    // improvement, so it is accepted.
    for (const Case& c : {Case{14, 0, false}, Case{13, 5, true}}) {
        TrackingMotor motor(0, {1.5, 0.03, 0.15, 0.0}, [&c](float kp, int sample) {
            // The starters (kp 0.3) always miss by 10, and any other kp uses the case's errors.
            return kp == 0.3F ? 10 : (sample == 0 ? c.e0 : c.e1);
        });
        SimulatedTime time([&](double dt) { motor.advance(dt); });
        LogCapture log;
        FirmwarePidConfig cfg = shortConfig();
        cfg.sample_hz = 1;
        cfg.step_duration_s = 2.0;
        const FirmwarePidResult r = FirmwarePidTuner({&motor}).tune({}, cfg).at(0);
        EXPECT_EQ(r.baseline_ise, 100.0);
        EXPECT_EQ(r.tuned_ise, 0.5 * (c.e0 * c.e0 + c.e1 * c.e1));
        EXPECT_EQ(r.accepted, c.accepted) << r.tuned_ise;
        EXPECT_EQ(log.contains("info|[FirmwarePidTuner] port=0 gains ACCEPTED (3.00%% mean ISE improvement)"),
                  c.accepted);
    }
}

TEST(FirmwarePidTuner, NoPositiveKpLeavesTheMotorUnvalidated) {
    Bench bench({kPlant});
    LogCapture log;
    FirmwarePidConfig cfg = shortConfig();
    // A negative scale gives a negative CHR kp, which is rejected before any validation.
    cfg.chr_kp_scale = -0.6;
    const FirmwarePidResult r = FirmwarePidTuner(bench.list()).tune({}, cfg).at(0);
    EXPECT_EQ(r.plant.method, "inflection");
    EXPECT_EQ(r.kp, 0.0F);
    EXPECT_EQ(r.ki, 0.0F);
    EXPECT_FALSE(r.accepted);
    EXPECT_TRUE(log.contains("warning|[FirmwarePidTuner] port=0 CHR kp<=0 — rejecting"));
    EXPECT_TRUE(callsStartingWith(bench[0], "setVelocity").empty());
    EXPECT_EQ(bench[0].calls.back(), gains(0.3F, 2.0F, 0.0F));
}

TEST(FirmwarePidTuner, TuneMotorTunesOneMotorWhateverItsMaximum) {
    FopdtMotor motor(2, kPlant);
    SimulatedTime time([&](double dt) { motor.advance(dt); });
    // An empty tuner list and a maximum of 0 still tune the given motor, reported under its own
    // port 2.
    const FirmwarePidResult r = FirmwarePidTuner({}).tune_motor(&motor, 0, shortConfig());
    EXPECT_EQ(r.motor_port, 2);
    EXPECT_TRUE(r.accepted);

    LogCapture log;
    // A null motor gives a result with port -1 and exactly one warning.
    EXPECT_EQ(FirmwarePidTuner({&motor}).tune_motor(nullptr, 5, shortConfig()).motor_port, -1);
    EXPECT_EQ(log.records(),
              std::vector<std::string>{"warning|[FirmwarePidTuner] Null motor pointer — skipping"});
}

TEST(FirmwarePidTuner, RefusesRecordingsItCannotMakeBeforeTouchingAMotor) {
    struct Case {
        double step;
        double coast;
        int hz;
    };
    // Each case is either a negative or non-finite duration, or a finite one whose sample count at
    // the given rate is far beyond any recording, such as 1e12 s at 200 Hz.
    for (const Case& c :
         {Case{-1.0, 1.0, 200}, Case{kNan, 1.0, 200}, Case{kInf, 1.0, 200}, Case{1.0, -0.5, 200},
          Case{1.0, kNan, 200}, Case{1e12, 1.0, 200}, Case{1e4, 1.0, std::numeric_limits<int>::max()}}) {
        Bench bench({kPlant});
        LogCapture log;
        FirmwarePidConfig cfg = shortConfig();
        cfg.step_duration_s = c.step;
        cfg.coast_duration_s = c.coast;
        cfg.sample_hz = c.hz;
        const std::map<int, FirmwarePidResult> results = FirmwarePidTuner(bench.list()).tune({}, cfg);
        ASSERT_EQ(results.size(), 1U);
        EXPECT_FALSE(results.at(0).accepted);
        EXPECT_EQ(results.at(0).plant.method, "invalid_recording");
        // Rejected before any motor call or simulated wait.
        EXPECT_TRUE(bench[0].calls.empty()) << c.step << " " << c.coast;
        EXPECT_EQ(bench.time.clock.elapsedSeconds(), 0.0);
        EXPECT_EQ(log.records().back().rfind("warning|[FirmwarePidTuner] cannot record", 0), 0U);
    }
}

TEST(FirmwarePidTuner, OutOfRangeTargetsAndGainsAreNeverSent) {
    // Each fraction puts the velocity target outside the int range, NaN included, so validation is
    // skipped although the gains are still computed.
    for (double fraction : {1e300, kNan, 3e9}) {
        Bench bench({kPlant});
        LogCapture log;
        FirmwarePidConfig cfg = shortConfig();
        cfg.step_fraction = fraction;
        const FirmwarePidResult r = FirmwarePidTuner(bench.list()).tune({}, cfg).at(0);
        EXPECT_FALSE(r.accepted);
        EXPECT_GT(r.kp, 0.0F);
        EXPECT_EQ(callsStartingWith(bench[0], "setVelocity").size(), 0U) << fraction;
        EXPECT_TRUE(std::any_of(log.records().begin(), log.records().end(), [](const std::string& line) {
            return line.find("out of range — skipping validation") != std::string::npos;
        })) << fraction;
    }

    // kp beyond the float range becomes infinite when narrowed.
    Bench bench({kPlant});
    LogCapture log;
    FirmwarePidConfig cfg = shortConfig();
    // 1e300 is finite as a double but becomes infinite when narrowed to float.
    cfg.chr_kp_scale = 1e300;
    const FirmwarePidResult r = FirmwarePidTuner(bench.list()).tune({}, cfg).at(0);
    EXPECT_EQ(r.plant.method, "inflection+non_finite_gains");
    EXPECT_EQ(r.kp, 0.0F);
    EXPECT_TRUE(log.contains("warning|[FirmwarePidTuner] port=0 CHR gains are not finite — rejecting"));
    // No motor call may carry an infinite value.
    for (const std::string& call : bench[0].calls) EXPECT_EQ(call.find("inf"), std::string::npos) << call;
    EXPECT_EQ(bench[0].calls.back(), gains(0.3F, 2.0F, 0.0F));
}

TEST(FirmwarePidTuner, WritesTheSummaryCsvIntoANewDirectory) {
    TempDir dir;
    Bench bench({kPlant, {0.05, 0.03, 0.15, 0.0}});
    LogCapture log;
    FirmwarePidConfig cfg = shortConfig();
    // Two missing directory levels must be created, and the trailing slash stays in csv_dir.
    cfg.csv_dir = (dir.path / "nested" / "deeper").string() + "/";
    const std::map<int, FirmwarePidResult> results = FirmwarePidTuner(bench.list()).tune({}, cfg);

    const std::string path = cfg.csv_dir + "/firmware_pid_summary.csv";  // the separator doubles
    EXPECT_EQ(log.records().back(), "info|[FirmwarePidTuner] wrote summary CSV → " + path);
    const std::vector<std::string> csv = lines(path);
    ASSERT_EQ(csv.size(), 3U);
    EXPECT_EQ(csv[0], "port,accepted,plant_method,Ks,Tu,Tg,kp,ki,kd,baseline_ise,tuned_ise");
    EXPECT_EQ(csv[1].rfind("0,1,inflection,", 0), 0U) << csv[1];
    // The motor whose response was too weak gets a row of zeros.
    EXPECT_EQ(csv[2].rfind("1,0,insufficient_response,0,0,0,0,0,0,0,0", 0), 0U) << csv[2];
    ASSERT_TRUE(results.at(0).accepted);
}

TEST(FirmwarePidTuner, UnwritableSummaryIsAWarningOnly) {
    TempDir dir;
    // A regular file named file blocks any directory beneath it.
    std::ofstream(dir.path / "file") << "x";
    struct Case {
        std::string csvDir;
        std::string logged;
    };
    const std::string base = dir.path.string();
    // The explicit length keeps the NUL inside the string.
    const std::string withNul = base + std::string("/a\0b", 4);
    for (const Case& c : {Case{base + "/file/below", base + "/file/below/firmware_pid_summary.csv"},
                          Case{withNul, withNul + "/firmware_pid_summary.csv"}}) {
        Bench bench({kPlant});
        LogCapture log;
        FirmwarePidConfig cfg = shortConfig();
        cfg.csv_dir = c.csvDir;
        const std::map<int, FirmwarePidResult> results = FirmwarePidTuner(bench.list()).tune({}, cfg);
        EXPECT_TRUE(results.at(0).accepted);
        // Both failures are logged with the full path, and the tuning result is unaffected.
        EXPECT_EQ(log.records().back(), "warning|[FirmwarePidTuner] could not open summary CSV: " + c.logged);
    }
    // Nothing landed at the path cut short by the NUL.
    EXPECT_FALSE(fs::exists(dir.path / "a"));
}

TEST(FirmwarePidSummary, RealsInTheStreamsDefaultNotation) {
    TempDir dir;
    FirmwarePidResult r;
    r.motor_port = 3;
    r.plant = {0.3, 2.0, 0.01234567, ""};
    r.kp = 0.1F;
    r.ki = 2.0F;
    r.kd = 0.000015F;
    r.baseline_ise = 2.5e6;
    r.tuned_ise = 123456.7;
    r.accepted = true;
    FirmwarePidResult second;
    second.motor_port = 1;
    // Rows come out in port order, so port 1 precedes port 3.
    ASSERT_TRUE(writeFirmwarePidSummary(dir.path.string(), {{3, r}, {1, second}}));
    // Six significant digits: 0.01234567 prints as 0.0123457, 123456.7 as 123457 and 2.5e6 as
    // 2.5e+06.
    EXPECT_EQ(lines(dir.path / "firmware_pid_summary.csv"),
              (std::vector<std::string>{"port,accepted,plant_method,Ks,Tu,Tg,kp,ki,kd,baseline_ise,tuned_ise",
                                        "1,0,,0,0,0,0,0,0,0,0",
                                        "3,1,,0.3,2,0.0123457,0.1,2,1.5e-05,2.5e+06,123457"}));
}

TEST(MotorStepRecorders, SampleEveryMotorAtEachTick) {
    Bench bench({kPlant, kPlant});
    MotorList motors = bench.list();
    motors.push_back(nullptr);
    // Targets go to motors by position, the null entry included; 0.5 s at 100 Hz gives 50 samples.
    const std::vector<StepResponseData> runs = recordVelocitySteps(motors, {40, 0, 9}, 0.5, 100);
    ASSERT_EQ(runs.size(), 3U);
    EXPECT_EQ(runs[0].times.size(), 50U);
    EXPECT_EQ(runs[0].times, runs[2].times);
    EXPECT_EQ(runs[0].commanded.front(), 40.0);
    EXPECT_EQ(runs[2].commanded.front(), 9.0);
    EXPECT_EQ(runs[2].measured.back(), 0.0);  // a null entry reads 0
    // A zero target is still sent, and the motor is then stopped.
    EXPECT_EQ(bench[1].calls, (std::vector<std::string>{"setVelocity 0", "stop"}));
    // The elapsed time covers the 0.5 s of sampling plus further waiting by the recorder.
    EXPECT_NEAR(bench.time.clock.elapsedSeconds(), 0.8, 1e-6);

    const SteadyTime before = bench.time.clock.now();
    EXPECT_TRUE(recordVelocitySteps({}, {}, 1.0, 100).empty());
    EXPECT_EQ(bench.time.clock.now(), before);  // no pause either
}

TEST(MotorStepRecorders, RateBelowOneCountsAsOne) {
    for (int hz : {0, -3}) {
        Bench bench({kPlant});
        const auto [step, coast] = recordPwmStepAndCoast(bench.list(), 60, 2.5, 1.5, hz);
        // At 1 Hz, samples fall on whole seconds before the end: 2.5 s gives 0, 1, 2 and the 1.5 s
        // coast gives 0, 1.
        EXPECT_EQ(step[0].times, (std::vector<double>{0.0, 1.0, 2.0})) << hz;
        EXPECT_EQ(coast[0].times, (std::vector<double>{0.0, 1.0})) << hz;
        EXPECT_EQ(step[0].commanded[0], 60.0);
        EXPECT_EQ(coast[0].commanded[0], 0.0);
        // The coast is commanded as PWM 0, and the motor is then stopped.
        EXPECT_EQ(bench[0].calls, (std::vector<std::string>{"setSpeed 60", "setSpeed 0", "stop"}));
    }
}

}  // namespace
}  // namespace libvorn::gainsette
