/*
 * Tests DriveCharacterizer against a simulated raw-power robot in simulated time. The fixture
 * gives each axis a known top speed, acceleration and deceleration, and the tests check that
 * characterize and characterize_axis recover them and log the results. They also check that bad
 * configuration is refused before anything moves, and that CSV traces are written only to a usable
 * directory named by LIBVORN_GAINSETTE_CSV. Fault-injecting motor, kinematics and odometry
 * subclasses throw at chosen calls, to show that an exception still leaves every motor stopped.
 * The last group calls the phase-analysis helpers directly on hand-built samples.
 */
#include "characterize_drive.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "log_capture.h"
#include "raw_power_chassis.h"
#include "simulated_clock.h"

namespace libvorn::gainsette {
namespace {

namespace fs = std::filesystem;
using testing::RawPowerRobot;

struct CharacterizeTest : ::testing::Test {
    CharacterizeTest() {
        // One triple per axis, in the order forward, lateral, angular. Each holds the top speed,
        // acceleration and deceleration that the tests later expect back.
        robot.plant.axes = {{{1.0, 2.0, 4.0}, {0.6, 1.5, 3.0}, {4.0, 4.0, 4.0}}};
        // Cleared so that a CSV directory set in the surrounding shell cannot make tests write
        // files. The destructor clears it again, so that a setenv in one test does not leak into
        // the next.
        unsetenv("LIBVORN_GAINSETTE_CSV");
    }
    ~CharacterizeTest() override { unsetenv("LIBVORN_GAINSETTE_CSV"); }

    // Records have the form "level|message"; the rfind at position 0 is a prefix test on the
    // level.
    bool anyWarning(const testing::LogCapture& log, const std::string& fragment) const {
        for (const std::string& record : log.records()) {
            if (record.rfind("warning|", 0) == 0 && record.find(fragment) != std::string::npos) return true;
        }
        return false;
    }

    RawPowerRobot robot;
    // Members are built in declaration order, so the robot exists before the simulated time binds
    // to its advance callback and before the characterizer takes its drive and odometry.
    testing::SimulatedTime time{robot.advance()};
    DriveCharacterizer characterizer{robot.drive, robot.odometry};
};

// A temporary directory removed with the fixture.
struct TempDir {
    TempDir() {
        // mkdtemp fills in the XXXXXX in place, so it needs the writable buffer of the string. On
        // failure the errno is reported through a filesystem_error.
        std::string pattern = (fs::temp_directory_path() / "characterize_csv_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
        path = pattern;
    }
    // remove_all also deletes any CSV files written into the directory.
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// Stores the first line in *header and splits every later line on commas. std::stod throws on a
// field that is not a number, so a malformed file fails the test with an exception.
std::vector<std::vector<double>> readCsv(const fs::path& path, std::string* header) {
    std::ifstream in(path);
    std::getline(in, *header);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<double> row;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) row.push_back(std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

TEST_F(CharacterizeTest, RecoversTheKnownFiguresOfEveryAxis) {
    testing::LogCapture log;
    const auto results = characterizer.characterize({"forward", "lateral", "angular"}, {});

    struct Truth {
        const char* axis;
        double speed;
        double acceleration;
        double deceleration;
    };
    // The angular trials turn about 4.6 rad each, so the heading crosses ±π.
    for (const Truth& truth : {Truth{"forward", 1.0, 2.0, 4.0}, Truth{"lateral", 0.6, 1.5, 3.0},
                               Truth{"angular", 4.0, 4.0, 4.0}}) {
        const AxisResult& result = results.at(truth.axis);
        EXPECT_NEAR(result.max_velocity, truth.speed, 0.02 * truth.speed) << truth.axis;
        EXPECT_NEAR(result.acceleration, truth.acceleration, 0.02 * truth.acceleration) << truth.axis;
        EXPECT_NEAR(result.deceleration, truth.deceleration, 0.02 * truth.deceleration) << truth.axis;
    }
    // The plant's heading is unwrapped, so three angular trials of about 4.6 rad each must add up
    // past 12 rad.
    EXPECT_GT(robot.plant.heading, 3.0 * 4.0);
    EXPECT_FALSE(anyWarning(log, "plateau"));
    EXPECT_TRUE(log.contains("info|  [forward] Median of 3 trials (vel spread=0.0000 m/s)"));
    // Nine resets fit three axes of three trials each, with one odometry reset per trial.
    EXPECT_EQ(robot.odometry.resets, 9);
    // The results come in key order, angular first.
    const std::string rule = "info|" + std::string(60, '=');
    // The first four records are the banner: a rule, the title, the trial and power line, then a
    // rule.
    const std::vector<std::string> head(log.records().begin(), log.records().begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{rule, "info|  DRIVE CHARACTERIZATION (raw motor power)",
                                              "info|  Trials: 3, Power: 100%", rule}));
    const auto& records = log.records();
    // Counting back from the end: RESULTS, then one line per axis in key order (angular, forward,
    // lateral), then the closing rule.
    EXPECT_EQ(records[records.size() - 6], "info|  RESULTS");
    EXPECT_EQ(records[records.size() - 4].rfind("info|  angular: max_vel=4.0", 0), 0U);
    EXPECT_NE(records[records.size() - 4].find(" rad/s, accel="), std::string::npos);
    EXPECT_NE(records[records.size() - 4].find(" rad/s²"), std::string::npos);
    EXPECT_EQ(records[records.size() - 3].rfind("info|  forward: max_vel=1.0", 0), 0U);
    EXPECT_NE(records[records.size() - 3].find(" m/s²"), std::string::npos);
    EXPECT_EQ(records.back(), rule);
}

TEST_F(CharacterizeTest, RisingSpeedFallsBackToTheTopWindow) {
    testing::LogCapture log;
    // A top speed of 100 at 0.5 m/s² cannot be reached within the 1 s timeout, so no plateau is
    // found.
    robot.plant.axes[0] = {100.0, 0.5, 4.0};  // never levels off within the timeout
    CharacterizeConfig cfg;
    cfg.trials = 1;
    cfg.accel_timeout = 1.0;
    const AxisResult result = characterizer.characterize_axis("forward", cfg);

    // The top 20 % of a 0.5 m/s² ramp over 1 s lie around 0.45 m/s.
    EXPECT_NEAR(result.max_velocity, 0.45, 0.01);
    // The ramp is constant, so the acceleration is still recovered even without a plateau.
    EXPECT_NEAR(result.acceleration, 0.5, 0.01);
    EXPECT_TRUE(
        log.contains("warning|    No velocity plateau detected — using top-window median (0.4474) instead of "
                     "max (0.4964)"));
}

TEST_F(CharacterizeTest, ShortRecordings) {
    struct Case {
        double accelTimeout;
        int sampleHz;
        const char* warning;
    };
    const Case cases[] = {
        {0.0, 500, "    Too few samples (0) in accel phase"},
        {0.018, 500, "    Too few samples (9) in accel phase"},
        {3.0, 0, "    Too few samples (3) in accel phase"},  // a rate below 1 samples at 1 Hz
        {0.03, 500, "    No velocity plateau detected"},     // 15 samples: always the top window
    };
    // The sample counts are the timeout times the rate: 0.018 s at 500 Hz gives 9 samples, and
    // 0.03 s gives 15.
    for (const Case& c : cases) {
        testing::LogCapture log;
        CharacterizeConfig cfg;
        cfg.trials = 1;
        cfg.accel_timeout = c.accelTimeout;
        cfg.decel_timeout = 0.5;
        cfg.sample_hz = c.sampleHz;
        const AxisResult result = characterizer.characterize_axis("forward", cfg);
        EXPECT_TRUE(anyWarning(log, c.warning)) << c.warning;
        // Only the last case has enough samples to produce a result; every other case must fail
        // its single trial.
        if (c.sampleHz == 500 && c.accelTimeout > 0.02) {
            EXPECT_GT(result.max_velocity, 0.0);
        } else {
            EXPECT_EQ(result.max_velocity, 0.0) << c.warning;
            EXPECT_TRUE(log.contains("warning|  [forward] All 1 trials failed")) << c.warning;
        }
    }
}

TEST_F(CharacterizeTest, RefusedBeforeAnythingMoves) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each pair is invalid in one way: a negative, a NaN or an infinite timeout.
    for (const auto& [accel, decel] : {std::pair{-1.0, 3.0}, std::pair{3.0, nan}, std::pair{inf, 3.0}}) {
        testing::LogCapture log;
        CharacterizeConfig cfg;
        cfg.accel_timeout = accel;
        cfg.decel_timeout = decel;
        const AxisResult result = characterizer.characterize_axis("lateral", cfg);
        EXPECT_EQ(result.max_velocity, 0.0);
        EXPECT_TRUE(
            anyWarning(log, "[lateral] accel_timeout and decel_timeout must be finite and not negative"));
    }
    CharacterizeConfig negative;
    negative.trials = -1;
    // A negative trial count is not logged and refused; it throws std::length_error instead.
    EXPECT_THROW(characterizer.characterize_axis("angular", negative), std::length_error);
    {
        testing::LogCapture log;
        // Axis names are matched exactly, so a capitalised name is unknown and produces one
        // warning and nothing more.
        const AxisResult result = characterizer.characterize_axis("Forward", {});
        EXPECT_EQ(result.max_velocity, 0.0);
        EXPECT_EQ(log.records(), std::vector<std::string>{"warning|Unknown axis 'Forward' — skipping"});
    }
    // Nothing may have moved: no raw power was sent, no odometry was reset and no simulated time
    // passed.
    EXPECT_EQ(robot.plant.rawPowerCalls, 0);
    EXPECT_EQ(robot.odometry.resets, 0);
    EXPECT_EQ(time.clock.elapsedSeconds(), 0.0);
}

TEST_F(CharacterizeTest, ADriveWithoutMotorsToStopIsRefusedBeforeAnythingMoves) {
    // An empty list and a list holding only null entries are both treated as no motors.
    for (const std::vector<drive::IMotor*>& motors : {std::vector<drive::IMotor*>{}, {nullptr, nullptr}}) {
        robot.plant.motorList = motors;
        testing::LogCapture log;
        const AxisResult result = characterizer.characterize_axis("forward", {});
        EXPECT_EQ(result.max_velocity, 0.0);
        EXPECT_EQ(result.acceleration, 0.0);
        EXPECT_EQ(result.deceleration, 0.0);
        EXPECT_EQ(log.records(),
                  std::vector<std::string>{"warning|No motors on drive for axis 'forward' — skipping"});
    }
    EXPECT_EQ(robot.plant.rawPowerCalls, 0);
    EXPECT_EQ(robot.odometry.resets, 0);
    EXPECT_EQ(time.clock.elapsedSeconds(), 0.0);
}

TEST_F(CharacterizeTest, EveryAxisIsFollowedByAStopAndAPause) {
    CharacterizeConfig cfg;
    cfg.trials = 0;
    testing::LogCapture log;
    robot.plant.motorList[1] = nullptr;  // skipped wherever motors are stopped
    // Three entries give three stops on motor 0 and 3.0 s of elapsed time, one stop and pause per
    // entry, the unknown axis included. The duplicate lateral collapses into one key, so only two
    // results come back.
    const auto results = characterizer.characterize({"lateral", "sideways", "lateral"}, cfg);
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results.at("sideways").max_velocity, 0.0);
    EXPECT_DOUBLE_EQ(time.clock.elapsedSeconds(), 3.0);
    EXPECT_EQ(robot.plant.ownedMotors[0]->calls, (std::vector<std::string>{"stop", "stop", "stop"}));
    // The null entry is skipped, so the motor behind it never receives a stop.
    EXPECT_TRUE(robot.plant.ownedMotors[1]->calls.empty());
    EXPECT_TRUE(log.contains("warning|  [lateral] All 0 trials failed"));
    // An empty axis list yields an empty result map.
    EXPECT_TRUE(characterizer.characterize({}, cfg).empty());
}

TEST_F(CharacterizeTest, NonFiniteReadingFailsTheTrialAndStopsTheMotors) {
    for (const char* axis : {"forward", "angular"}) {
        testing::LogCapture log;
        // The odometry starts returning a non-finite reading after this many reads, in the middle
        // of the trial. The trial must fail and the motors must be left unpowered.
        robot.odometry.readsBeforeFailure = 100;
        CharacterizeConfig cfg;
        cfg.trials = 1;
        const AxisResult result = characterizer.characterize_axis(axis, cfg);
        EXPECT_EQ(result.max_velocity, 0.0) << axis;
        EXPECT_EQ(result.acceleration, 0.0) << axis;
        EXPECT_TRUE(anyWarning(log, std::string("    Non-finite ") + axis + " position at t=")) << axis;
        EXPECT_FALSE(robot.plant.poweredByMotors()) << axis;
    }
}

TEST_F(CharacterizeTest, CsvFilesReadBack) {
    TempDir dir;
    // The final argument 1 overwrites any existing value.
    setenv("LIBVORN_GAINSETTE_CSV", dir.path.c_str(), 1);
    testing::LogCapture log;
    CharacterizeConfig cfg;
    cfg.trials = 2;
    cfg.decel_timeout = 1.0;
    characterizer.characterize_axis("angular", cfg);

    std::string header;
    const auto accel = readCsv(dir.path / "accel_angular.csv", &header);
    EXPECT_EQ(header, "t,pos,vel");
    const auto decel = readCsv(dir.path / "decel_angular.csv", &header);
    EXPECT_EQ(header, "t,pos,vel");
    // The plateau stop ends the 3 s phase about 0.1 s after the 1 s ramp.
    EXPECT_GT(accel.size(), 540U);
    EXPECT_LT(accel.size(), 600U);
    // A 1 s decel timeout gives exactly 500 rows, so the decel phase always runs for its whole
    // timeout.
    EXPECT_EQ(decel.size(), 500U);
    EXPECT_TRUE(log.contains("info|    Decel CSV written: " + (dir.path / "decel_angular.csv").string() +
                             " (500 samples)"));
    // Time restarts in each file; the heading runs on from one file into the other, past π.
    EXPECT_EQ(accel.front()[0], 0.0);
    EXPECT_EQ(decel.front()[0], 0.0);
    // Time restarts in each file but the position does not, so the first decel position equals the
    // last accel position.
    EXPECT_NEAR(decel.front()[1], accel.back()[1], 0.01);
    EXPECT_GT(decel.back()[1], 4.0);
    // By the end of the accel phase the speed has reached the angular top speed of 4 rad/s.
    EXPECT_NEAR(accel.back()[2], 4.0, 0.05);
    // Six significant digits, as %g writes them.
    std::ifstream raw(dir.path / "decel_angular.csv");
    std::string line;
    std::getline(raw, line);
    std::getline(raw, line);
    // The third getline reads the second data row, which is decel[1] in the parsed rows.
    std::getline(raw, line);
    char expected[64];
    // The parsed values are formatted with %g and compared as text, so the file must use the same
    // formatting.
    std::snprintf(expected, sizeof expected, "%g,%g,%g", decel[1][0], decel[1][1], decel[1][2]);
    EXPECT_EQ(line, expected);
}

TEST_F(CharacterizeTest, NoCsvWithoutAUsableDirectory) {
    CharacterizeConfig cfg;
    cfg.trials = 1;
    cfg.decel_timeout = 0.5;
    TempDir dir;
    // A directory that does not exist must not be created by the characterizer.
    const fs::path missing = dir.path / "missing";
    // An empty value must not put the files at the root of the file system.
    const fs::path atRoot = "/decel_forward.csv";
    // Remembered so that a file already present at the root is neither blamed on the test nor
    // deleted.
    const bool rootFileBefore = fs::exists(atRoot);
    // The three settings are: unset, empty, and a directory that does not exist. Each must still
    // produce a good result but no CSV output.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional(missing.string())}) {
        testing::LogCapture log;
        // An empty optional leaves the variable as it is; it is still unset on the first pass
        // because the fixture cleared it.
        if (value) setenv("LIBVORN_GAINSETTE_CSV", value->c_str(), 1);
        const AxisResult result = characterizer.characterize_axis("forward", cfg);
        EXPECT_NEAR(result.max_velocity, 1.0, 0.02);
        for (const std::string& record : log.records()) {
            EXPECT_EQ(record.find("CSV written"), std::string::npos) << value.value_or("unset");
        }
    }
    EXPECT_FALSE(fs::exists(missing));
    // Cleans up only a file that this test created.
    if (!rootFileBefore && fs::exists(atRoot)) {
        fs::remove(atRoot);
        fs::remove("/accel_forward.csv");
        ADD_FAILURE() << "an empty LIBVORN_GAINSETTE_CSV wrote into /";
    }

    // A trial with too few samples makes no fit and writes no file.
    setenv("LIBVORN_GAINSETTE_CSV", dir.path.c_str(), 1);
    // As in ShortRecordings, 0.018 s gives 9 samples, which is too few for a fit.
    cfg.accel_timeout = 0.018;
    characterizer.characterize_axis("forward", cfg);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

// A distinct exception type, so EXPECT_THROW matches only the injected fault.
struct RawPowerFault : std::runtime_error {
    RawPowerFault() : std::runtime_error("raw power fault") {}
};

enum class FaultPoint { Displacement, MotorList, FirstMotorStop };

// Throws RawPowerFault from one call at `point`, after `callsBefore` calls there.
struct PointFault {
    FaultPoint point;
    int callsBefore;
    bool struck = false;

    // The post-decrement lets callsBefore matching calls pass before one throws. With 0 the first
    // call throws; with 2 the third call throws. After that, struck keeps every later call from
    // throwing.
    void call(FaultPoint at) {
        if (struck || at != point || callsBefore-- > 0) return;
        struck = true;
        throw RawPowerFault();
    }
};

// Its stop ends the closed-loop command only: the raw power stays on the
// motors until each of them is stopped.
class PowerHoldingKinematics : public testing::RawPowerKinematics {
public:
    PowerHoldingKinematics(testing::RawPowerPlant& plant, PointFault& fault)
        : RawPowerKinematics(plant), plant_(plant), fault_(fault) {}
    void stop() override { plant_.command = {}; }
    std::vector<drive::IMotor*> motors() override {
        fault_.call(FaultPoint::MotorList);
        return RawPowerKinematics::motors();
    }

private:
    testing::RawPowerPlant& plant_;
    PointFault& fault_;
};

class FaultyDisplacementOdometry : public testing::RawPowerOdometry {
public:
    FaultyDisplacementOdometry(const testing::RawPowerPlant& plant, PointFault& fault)
        : RawPowerOdometry(plant), fault_(fault) {}
    drive::OdometryDisplacement getDisplacement() override {
        fault_.call(FaultPoint::Displacement);
        return RawPowerOdometry::getDisplacement();
    }

private:
    PointFault& fault_;
};

// Counts its stops after the fault; the first motor's stop may throw it, before it stops.
class StopCountingMotor : public testing::ScriptedBemfMotor {
public:
    StopCountingMotor(std::int32_t port, PointFault& fault) : ScriptedBemfMotor(port), fault_(fault) {}
    void stop() override {
        if (getPort() == 1) fault_.call(FaultPoint::FirstMotorStop);
        ScriptedBemfMotor::stop();
        // Only stops made after the fault are counted, which are the cleanup stops the test checks
        // for.
        if (fault_.struck) ++stopsAfterFault;
    }

    int stopsAfterFault = 0;

private:
    PointFault& fault_;
};

// Three motors under raw power, in simulated time.
struct PowerHoldingRobot {
    // Each motor holds a reference to the member fault, not to the argument, so the robot must
    // stay where it was built and must not be copied.
    explicit PowerHoldingRobot(PointFault pointFault) : fault(pointFault) {
        for (std::int32_t port = 1; port <= 3; ++port) {
            plant.ownedMotors.push_back(std::make_unique<StopCountingMotor>(port, fault));
            plant.motorList.push_back(plant.ownedMotors.back().get());
        }
    }
    int stopsAfterFault(std::size_t motor) const {
        // The cast holds because the constructor creates every owned motor as a StopCountingMotor.
        return static_cast<const StopCountingMotor&>(*plant.ownedMotors[motor]).stopsAfterFault;
    }

    PointFault fault;
    testing::RawPowerPlant plant{0};
    PowerHoldingKinematics kinematics{plant, fault};
    testing::RawPowerGyro gyro{plant};
    FaultyDisplacementOdometry odometry{plant, fault};
    drive::Drive drive{kinematics, gyro};
    // The lambda captures this, so each simulated tick steps this robot's plant.
    testing::SimulatedTime time{[this](double dt) { plant.step(dt); }};
};

TEST(CharacterizeFailure, AnExceptionLeavesEveryMotorStoppedAndNoRawPowerOn) {
    struct Case {
        const char* what;
        PointFault fault;
        bool wholeRun;  // characterize, else characterize_axis
    };
    // One trial: the motor list is read for the check, then for the stop after the
    // acceleration phase; the motors are stopped there, after the trial and after the axis.
    const Case cases[] = {
        {"a displacement read of the acceleration phase", {FaultPoint::Displacement, 50}, false},
        {"the motor list of the stop after the acceleration phase", {FaultPoint::MotorList, 1}, false},
        {"the first motor's stop after the acceleration phase", {FaultPoint::FirstMotorStop, 0}, false},
        {"the first motor's stop after the axis", {FaultPoint::FirstMotorStop, 2}, true},
    };
    for (const Case& c : cases) {
        PowerHoldingRobot robot(c.fault);
        DriveCharacterizer characterizer(robot.drive, robot.odometry);
        CharacterizeConfig cfg;
        cfg.trials = 1;
        if (c.wholeRun) {
            EXPECT_THROW(characterizer.characterize({"forward"}, cfg), RawPowerFault) << c.what;
        } else {
            EXPECT_THROW(characterizer.characterize_axis("forward", cfg), RawPowerFault) << c.what;
        }
        ASSERT_TRUE(robot.fault.struck) << c.what;
        EXPECT_FALSE(robot.plant.poweredByMotors()) << c.what;
        // Motors at indices 1 and 2 (ports 2 and 3) must each see a stop after the fault, even
        // when port 1's stop is the call that threw.
        EXPECT_GE(robot.stopsAfterFault(1), 1) << c.what;
        EXPECT_GE(robot.stopsAfterFault(2), 1) << c.what;
    }
}

// Places one sample every dt seconds, with position 0 and the given speed.
std::vector<PhaseSample> samplesOf(const std::vector<double>& speeds, double dt = 0.1) {
    std::vector<PhaseSample> samples;
    for (std::size_t i = 0; i < speeds.size(); ++i)
        samples.push_back({dt * static_cast<double>(i), 0.0, speeds[i]});
    return samples;
}

TEST(PhaseAnalysis, SmoothedVelocitiesReplaceEveryValue) {
    std::vector<PhaseSample> samples{{0.0, 0.0, 9.0}, {0.1, 0.1, 9.0}, {0.1, 0.5, 9.0}, {0.2, 0.3, 9.0}};
    // The given velocities of 9 are all replaced by ones derived from position differences. The
    // first sample takes the first difference (0.1/0.1 = 1). Each later sample blends 0.3 of its
    // new difference with 0.7 of the previous value. A zero time step keeps the old value. The
    // last sample gets (0.3 - 0.5)/0.1 = -2, so 0.3 * -2 + 0.7 * 1 = 0.1.
    smoothVelocities(samples);
    EXPECT_DOUBLE_EQ(samples[0].vel, 1.0);
    EXPECT_DOUBLE_EQ(samples[1].vel, 0.3 * 1.0 + 0.7 * 1.0);
    EXPECT_DOUBLE_EQ(samples[2].vel, 1.0);  // no time passed: unchanged
    EXPECT_DOUBLE_EQ(samples[3].vel, 0.3 * -2.0 + 0.7 * 1.0);
}

TEST(PhaseAnalysis, MediansAndWindows) {
    // A median of three is the middle value, a median of two is their mean (2.5), and an empty
    // list gives 0.
    EXPECT_DOUBLE_EQ(medianMaxVelocity({{1.0, 0, 0}, {1.2, 0, 0}, {1.1, 0, 0}}), 1.1);
    EXPECT_DOUBLE_EQ(medianAcceleration({{0, 2.0, 0}, {0, 3.0, 0}}), 2.5);
    EXPECT_DOUBLE_EQ(medianDeceleration({}), 0.0);
    // Counting from index 1, the absolute speeds are 1, 3 and 2, whose median is 2.
    EXPECT_DOUBLE_EQ(medianAbsVelocityFrom(samplesOf({5.0, -1.0, -3.0, 2.0}), 1), 2.0);
    // Ten moving samples: the top two (indices 8 and 9 of the sorted speeds).
    EXPECT_DOUBLE_EQ(topWindowMedianVelocity(samplesOf({0.001, 1, 2, 3, 4, 5, 6, 7, 8, -9, 10})), 9.5);
    // With no moving samples the result is 0.
    EXPECT_DOUBLE_EQ(topWindowMedianVelocity(samplesOf({0.001, -0.004})), 0.0);
}

TEST(PhaseAnalysis, AccelerationFitsTheRiseOrFallsBackToThePeakTime) {
    // Speeds 0..1 in steps of 0.1 every 0.1 s: 1 m/s² within the 10-90 % band.
    EXPECT_NEAR(computeAcceleration(samplesOf({0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}), 1.0),
                1.0, 1e-9);
    // Two points in the band: vmax over the time of the first largest speed.
    EXPECT_DOUBLE_EQ(computeAcceleration(samplesOf({0, 0.5, 0.6, 1.0, 1.0}), 1.0), 1.0 / 0.3);
    EXPECT_EQ(computeAcceleration(samplesOf({1.0, 1.0}), 1.0), 0.0);  // the peak is at t = 0
    EXPECT_EQ(computeAcceleration(samplesOf({0, 0.001, 0.002}), 0.004), 0.0);
}

TEST(PhaseAnalysis, DecelerationNeedsThreePointsInTheBand) {
    // The speed falls 0.2 every 0.1 s through the 10-90 % band, a slope of 2.
    EXPECT_NEAR(computeDeceleration(samplesOf({1.0, 0.9, 0.7, 0.5, 0.3, 0.1, 0.0}), 1.0), 2.0, 1e-9);
    testing::LogCapture log;
    // Only 0.8 and 0.2 lie in the band for a peak of 1.0, so no slope is fitted and one warning is
    // logged.
    EXPECT_EQ(computeDeceleration(samplesOf({1.0, 0.8, 0.2, 0.0}), 1.0), 0.0);
    EXPECT_EQ(log.records(), std::vector<std::string>{"warning|    Decel: only 2 samples in [10%,90%] window "
                                                      "(peak=1.0000); cannot fit"});
    EXPECT_EQ(computeDeceleration(samplesOf({0.5, 0.4}), 1.0), 0.0);
    // The two-sample input above returned 0 without adding a warning.
    EXPECT_EQ(log.records().size(), 1U);
    // Band points without time spread, or without a fall, fit no slope: 0, never -0 ("-0.0000" in the logs).
    for (double dt : {0.0, 0.1}) {
        // With dt 0 the points have no time spread; with dt 0.1 the speed does not fall.
        const double flat = computeDeceleration(samplesOf({0.5, 0.5, 0.5}, dt), 1.0);
        EXPECT_EQ(flat, 0.0) << dt;
        EXPECT_FALSE(std::signbit(flat)) << dt;
    }
}

}  // namespace
}  // namespace libvorn::gainsette
