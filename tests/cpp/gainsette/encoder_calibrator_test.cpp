/*
 * Tests EncoderCalibrator, which spins a simulated raw-power robot in place and rescales the
 * ticks_to_rad of every listed motor so that the odometry's turn matches the gyro's.
 * CalibrationRig sets every owned motor's tick angle 10 % too high and ties together the robot,
 * the simulated time and the calibrator. The tests check the rescaled values, the four report
 * slots in the result, the log lines, and refusals before anything moves. They also check that any
 * failure or thrown exception leaves each motor's prior calibration in place and the chassis
 * stopped.
 */
#include "encoder_calibrator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "log_capture.h"
#include "raw_power_chassis.h"
#include "simulated_clock.h"

namespace libvorn::gainsette {
namespace {

using testing::RawPowerRobot;

// The tick angle every test expects back after calibration.
constexpr double kTrueTicks = 0.001;

// A robot whose encoders read 10 % too much, in simulated time.
struct CalibrationRig {
    explicit CalibrationRig(int motorCount = 4) : robot(motorCount) {
        // Gives the angular axis a top speed of 2 for the spin.
        robot.plant.axes[2] = {2.0, 4.0, 4.0};
        setConfiguredTicks(1.1 * kTrueTicks);
    }

    void setConfiguredTicks(double ticks) {
        // Sets only the owned motors, not the unheeded one.
        for (auto& motor : robot.plant.ownedMotors) motor->calibration.ticks_to_rad = ticks;
    }
    std::vector<double> configuredTicks() const {
        std::vector<double> ticks;
        for (const auto& motor : robot.plant.ownedMotors) ticks.push_back(motor->calibration.ticks_to_rad);
        return ticks;
    }
    // Scans the recorded calls of every motor, the unheeded one included, for any setCalibration.
    bool calibrationsUntouched() const {
        const auto untouched = [](const testing::ScriptedBemfMotor& motor) {
            return std::count(motor.calls.begin(), motor.calls.end(), "setCalibration") == 0;
        };
        return untouched(unheeded) &&
               std::all_of(robot.plant.ownedMotors.begin(), robot.plant.ownedMotors.end(),
                           [&](const auto& motor) { return untouched(*motor); });
    }
    // Lists the motor that the odometry does not follow last, with the given tick angle.
    void listUnheeded(double ticks) {
        unheeded.calibration.ticks_to_rad = ticks;
        robot.plant.motorList.push_back(&unheeded);
    }

    // Declaration order matters: the robot is built before the time and the calibrator that bind
    // to it.
    RawPowerRobot robot;
    // Its tick angle can be anything without breaking the heading the calibration measures.
    testing::ScriptedBemfMotor unheeded{9};
    testing::SimulatedTime time{robot.advance()};
    EncoderCalibrator calibrator{robot.drive, robot.odometry};
};

// Combines the gtest fixture with the rig, so each test body uses the rig's members directly.
struct EncoderCalibratorTest : ::testing::Test, CalibrationRig {};

TEST_F(EncoderCalibratorTest, WrongScaleEndsNearTheTruth) {
    struct Case {
        const char* name;
        double rate;
        int sampleHz;
    };
    for (const Case& c :
         {Case{"defaults", 1.0, 100}, Case{"clockwise", -1.0, 100}, Case{"below 1 Hz", 1.0, 0}}) {
        setConfiguredTicks(1.1 * kTrueTicks);
        // The fixture is reused across loop passes, so each pass restores the four owned motors
        // and their wrong scale.
        robot.plant.motorList = {robot.plant.ownedMotors[0].get(), robot.plant.ownedMotors[1].get(),
                                 robot.plant.ownedMotors[2].get(), robot.plant.ownedMotors[3].get()};
        // The gear ratio must come through unchanged: only ticks_to_rad is rescaled.
        robot.plant.ownedMotors[2]->calibration.gear_ratio = 19.2;
        EncoderCalConfig cfg;
        cfg.angular_velocity_rad_s = c.rate;
        cfg.sample_hz = c.sampleHz;
        const EncoderCalResult result = calibrator.calibrate(cfg);

        ASSERT_TRUE(result.success) << c.name << ": " << result.failure_reason;
        EXPECT_TRUE(result.failure_reason.empty()) << c.name;
        EXPECT_GE(std::fabs(result.imu_total_angle_rad), cfg.total_angle_rad) << c.name;
        EXPECT_EQ(std::signbit(result.imu_total_angle_rad), c.rate < 0) << c.name;
        // The encoders read 10 % too much, so the odometry turn is 1.1 times the gyro turn.
        EXPECT_NEAR(result.odom_total_angle_rad, 1.1 * result.imu_total_angle_rad, 1e-6) << c.name;
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(robot.plant.ownedMotors[i]->calibration.ticks_to_rad, kTrueTicks, 0.01 * kTrueTicks)
                << c.name;
            EXPECT_DOUBLE_EQ(result.ticks_to_rad[i], robot.plant.ownedMotors[i]->calibration.ticks_to_rad)
                << c.name;
            // The scale is imu/odom = 1/1.1, about 0.909, which takes 0.0011 to 0.001.
            EXPECT_NEAR(result.scale_factors[i], 1.0 / 1.1, 1e-3) << c.name;
        }
        EXPECT_DOUBLE_EQ(robot.plant.ownedMotors[2]->calibration.gear_ratio, 19.2) << c.name;
        EXPECT_EQ(robot.plant.velocity[2], 0.0) << c.name;  // hard-stopped
    }
}

TEST_F(EncoderCalibratorTest, LogsTheSpinAndTheRepublishBanner) {
    testing::LogCapture log;
    robot.plant.ownedMotors[0]->calibration.ticks_to_rad = 0.0011;
    const EncoderCalResult result = calibrator.calibrate({});
    ASSERT_TRUE(result.success);

    const std::string rule = "info|" + std::string(60, '=');
    const auto& records = log.records();
    ASSERT_GE(records.size(), 12U);
    // The first four records are the banner, followed by the starting gyro heading.
    EXPECT_EQ(std::vector<std::string>(records.begin(), records.begin() + 4),
              (std::vector<std::string>{rule, "info|  ENCODER CALIBRATION (IMU as ground truth)", rule,
                                        "info|[EncoderCalibrator] imu_start=0.0000rad"}));
    EXPECT_EQ(std::vector<std::string>(records.end() - 4, records.end()),
              (std::vector<std::string>{rule, "info|  ENCODER CALIBRATION COMPLETE",
                                        "info|  Caller must re-publish kinematics config to STM32!", rule}));
    EXPECT_TRUE(log.contains("info|[EncoderCalibrator] scale = imu/odom = 0.909091"));
    EXPECT_TRUE(log.contains("info|[EncoderCalibrator] motor port=1 ticks_to_rad: 0.00110000 -> 0.00100000"));
    // The spin ends once the IMU has turned the full target.
    // 300 ms rest, 4π at 1 rad/s plus half the 0.25 s spin-up, 500 ms settle.
    EXPECT_NEAR(time.clock.elapsedSeconds(), 0.3 + 12.566 + 0.125 + 0.5, 0.03);
    // The odometry is updated throughout the spin of roughly 13.5 s, many times over.
    EXPECT_GT(robot.odometry.updates, 1000);
    // The kinematics are stopped exactly once over the whole calibration.
    EXPECT_EQ(robot.plant.kinematicsStops, 1);
}

TEST_F(EncoderCalibratorTest, AMotorListedTwiceIsRescaledOnce) {
    testing::ScriptedBemfMotor& twice = *robot.plant.ownedMotors[0];
    // Motor 0 fills slots 0 and 2. Scaling it twice would give about 0.00091, outside the 1 %
    // tolerance checked below.
    robot.plant.motorList = {&twice, robot.plant.motorList[1], &twice, robot.plant.motorList[2]};
    const EncoderCalResult result = calibrator.calibrate({});
    ASSERT_TRUE(result.success);
    EXPECT_NEAR(twice.calibration.ticks_to_rad, kTrueTicks, 0.01 * kTrueTicks);
    EXPECT_EQ(std::count(twice.calls.begin(), twice.calls.end(), "setCalibration"), 1);
    // Both listings report what the motor holds.
    for (std::size_t i : {0U, 2U}) {
        EXPECT_EQ(result.ticks_to_rad[i], twice.calibration.ticks_to_rad) << i;
        // Both listings share the scale that slot 1 reports.
        EXPECT_EQ(result.scale_factors[i], result.scale_factors[1]) << i;
    }
}

TEST_F(EncoderCalibratorTest, NullEntriesKeepTheirSlotEmpty) {
    // A null entry is skipped; its report slot stays at 0.
    robot.plant.motorList[1] = nullptr;
    const EncoderCalResult result = calibrator.calibrate({});
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.ticks_to_rad[1], 0.0);
    EXPECT_EQ(result.scale_factors[1], 0.0);
    for (std::size_t i : {0U, 2U, 3U}) EXPECT_NEAR(result.ticks_to_rad[i], kTrueTicks, 0.01 * kTrueTicks);
    // Only the kinematics' own stop reaches the motor behind the empty entry.
    EXPECT_EQ(robot.plant.ownedMotors[1]->calls, std::vector<std::string>{"stop"});
}

struct SixMotorCalibratorTest : ::testing::Test, CalibrationRig {
    SixMotorCalibratorTest() : CalibrationRig(6) {}
};

TEST_F(SixMotorCalibratorTest, RescalesEveryMotorAndReportsTheFirstFour) {
    testing::LogCapture log;
    const EncoderCalResult result = calibrator.calibrate({});
    ASSERT_TRUE(result.success);
    EXPECT_TRUE(
        log.contains("warning|[EncoderCalibrator] More than 4 motors (6) — only first 4 will be reported"));
    // All six motors are rescaled, even though only the first four fit in the result.
    for (double ticks : configuredTicks()) EXPECT_NEAR(ticks, kTrueTicks, 0.01 * kTrueTicks);
    EXPECT_TRUE(log.contains("info|[EncoderCalibrator] motor port=6 ticks_to_rad: 0.00110000 -> 0.00100000"));
}

TEST(EncoderCalibrator, FailuresChangeNoCalibration) {
    struct Case {
        const char* name;
        // Captureless lambdas convert to this plain function pointer.
        void (*arrange)(CalibrationRig&, EncoderCalConfig&);
        std::string reason;
        std::string warning;
    };
    const std::string nonFiniteTicks = "non-finite scaled ticks_to_rad";
    const Case cases[] = {
        {"the chassis turns too slowly",
         [](CalibrationRig& rig, EncoderCalConfig&) { rig.robot.plant.axes[2].topSpeed = 0.1; },
         "insufficient rotation", "warning|[EncoderCalibrator] insufficient rotation (|imu|=1.8"},
        {"a zero target ends after the first pass",
         [](CalibrationRig&, EncoderCalConfig& cfg) { cfg.total_angle_rad = 0.0; }, "insufficient rotation",
         "warning|[EncoderCalibrator] insufficient rotation (|imu|=0.0000 < 3.1416)"},
        {"the wheels report no turn",
         [](CalibrationRig& rig, EncoderCalConfig&) { rig.setConfiguredTicks(0.0); }, "odometry did not move",
         "warning|[EncoderCalibrator] odometry did not move"},
        {"a heading reading turns NaN",
         [](CalibrationRig& rig, EncoderCalConfig&) { rig.robot.odometry.readsBeforeFailure = 300; },
         "non-finite heading reading", "warning|[EncoderCalibrator] non-finite heading reading"},
        {"a motor's ticks_to_rad is NaN",
         [](CalibrationRig& rig, EncoderCalConfig&) {
             rig.listUnheeded(std::numeric_limits<double>::quiet_NaN());
         },
         nonFiniteTicks, "warning|[EncoderCalibrator] " + nonFiniteTicks},
        {"a motor's ticks_to_rad is infinite",
         [](CalibrationRig& rig, EncoderCalConfig&) {
             rig.listUnheeded(-std::numeric_limits<double>::infinity());
         },
         nonFiniteTicks, "warning|[EncoderCalibrator] " + nonFiniteTicks},
        {"a motor's ticks_to_rad overflows as the gyro turns twice as far",
         [](CalibrationRig& rig, EncoderCalConfig&) {
             // Encoders reading half the true angle make the scale 2. Doubling 1e308 exceeds the
             // largest double and gives infinity.
             rig.setConfiguredTicks(0.5 * kTrueTicks);
             rig.listUnheeded(1e308);
         },
         nonFiniteTicks, "warning|[EncoderCalibrator] " + nonFiniteTicks},
    };
    for (const Case& c : cases) {
        CalibrationRig rig;
        RawPowerRobot& robot = rig.robot;
        testing::LogCapture log;
        EncoderCalConfig cfg;
        c.arrange(rig, cfg);
        // Snapshot taken after arranging, so only changes made by the calibration are caught.
        const std::vector<double> before = rig.configuredTicks();
        const EncoderCalResult result = rig.calibrator.calibrate(cfg);
        EXPECT_FALSE(result.success) << c.name;
        EXPECT_EQ(result.failure_reason, c.reason) << c.name;
        bool warned = false;
        // Prefix match, because some warnings end with numbers the test does not pin down.
        for (const std::string& record : log.records()) warned = warned || record.rfind(c.warning, 0) == 0;
        EXPECT_TRUE(warned) << c.name;
        EXPECT_EQ(rig.configuredTicks(), before) << c.name;
        // No motor's setCalibration may be called at all, not even to write back the same value.
        EXPECT_TRUE(rig.calibrationsUntouched()) << c.name;
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(result.ticks_to_rad[i], 0.0) << c.name;
            EXPECT_EQ(result.scale_factors[i], 0.0) << c.name;
        }
        EXPECT_EQ(robot.plant.velocity[2], 0.0) << c.name;  // hard-stopped
    }
}

struct CalibrationFault : std::runtime_error {
    CalibrationFault() : std::runtime_error("calibration fault") {}
};

enum class CalibrationCall { Get, Set, Port };

// Every call of one kind throws, as from a motor whose link went down.
class CalibrationFaultMotor : public testing::ScriptedBemfMotor {
public:
    CalibrationFaultMotor(std::int32_t port, CalibrationCall failing)
        : ScriptedBemfMotor(port), failing_(failing) {}
    const drive::MotorCalibration& getCalibration() const override {
        if (failing_ == CalibrationCall::Get) throw CalibrationFault();
        return ScriptedBemfMotor::getCalibration();
    }
    void setCalibration(const drive::MotorCalibration& value) override {
        if (failing_ == CalibrationCall::Set) throw CalibrationFault();
        ScriptedBemfMotor::setCalibration(value);
    }
    std::int32_t getPort() const override {
        if (failing_ == CalibrationCall::Port) throw CalibrationFault();
        return ScriptedBemfMotor::getPort();
    }

private:
    CalibrationCall failing_;
};

// Puts such a motor, on the rig's wrong scale, in the place of the motor at index.
void replaceWithFaulty(CalibrationRig& rig, std::size_t index, CalibrationCall failing) {
    auto& owned = rig.robot.plant.ownedMotors;
    // The port follows the position in the list, as the owned motors' ports do.
    owned[index] = std::make_unique<CalibrationFaultMotor>(static_cast<std::int32_t>(index) + 1, failing);
    owned[index]->calibration.ticks_to_rad = 1.1 * kTrueTicks;
    // The old motor was destroyed with its unique_ptr, so the list must be pointed at the
    // replacement.
    rig.robot.plant.motorList[index] = owned[index].get();
}

TEST(EncoderCalibrator, AFailedWriteGivesEveryMotorItsPriorCalibrationBack) {
    // The port is read after the motor's write, for its log line.
    const std::pair<CalibrationCall, const char*> calls[] = {{CalibrationCall::Get, "getCalibration"},
                                                             {CalibrationCall::Set, "setCalibration"},
                                                             {CalibrationCall::Port, "getPort"}};
    for (const auto& [failing, name] : calls) {
        // Index 1 fails partway through the list and index 3 fails at its end, after earlier
        // motors may already have been written.
        for (std::size_t faulty : {1U, 3U}) {
            CalibrationRig rig;
            replaceWithFaulty(rig, faulty, failing);
            const std::vector<double> before = rig.configuredTicks();
            const std::string what = std::string(name) + " of motor " + std::to_string(faulty);

            EXPECT_THROW(rig.calibrator.calibrate({}), CalibrationFault) << what;

            // Every motor, including any already rewritten before the throw, must be back at its
            // prior tick angle.
            EXPECT_EQ(rig.configuredTicks(), before) << what;
            EXPECT_EQ(rig.robot.plant.velocity[2], 0.0) << what;  // hard-stopped
        }
    }

    // A motor listed twice comes back to where it began.
    CalibrationRig rig;
    replaceWithFaulty(rig, 1, CalibrationCall::Set);
    drive::IMotor* twice = rig.robot.plant.motorList[0];
    rig.robot.plant.motorList = {twice, twice, rig.robot.plant.motorList[1]};
    EXPECT_THROW(rig.calibrator.calibrate({}), CalibrationFault);
    // The restore must use the value from before the first write, not the once-scaled value from
    // the second listing.
    EXPECT_DOUBLE_EQ(twice->getCalibration().ticks_to_rad, 1.1 * kTrueTicks);
}

TEST_F(EncoderCalibratorTest, SlowSpinTimesOut) {
    testing::LogCapture log;
    // At 0.1 rad/s the target turn is not reached before the timeout.
    robot.plant.axes[2].topSpeed = 0.1;
    calibrator.calibrate({});
    bool timedOut = false;
    for (const std::string& record : log.records()) {
        timedOut = timedOut || record.rfind("warning|[EncoderCalibrator] Timeout after 18.8", 0) == 0;
    }
    EXPECT_TRUE(timedOut);
}

TEST_F(EncoderCalibratorTest, RefusedBeforeAnythingMoves) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double rate;
        double angle;
        double settle;
        std::vector<drive::IMotor*> motors;
        std::string reason;
    };
    const std::string notFinite = "spin rate, angle and settle time must be finite";
    const Case cases[] = {
        {1.0, 12.0, 0.5, {}, "no motors on drive"},
        {1.0, 12.0, 0.5, {nullptr, nullptr}, "no motors on drive"},
        {nan, 12.0, 0.5, robot.plant.motorList, notFinite},
        {1.0, inf, 0.5, robot.plant.motorList, notFinite},
        {1.0, 12.0, nan, robot.plant.motorList, notFinite},
        {1e-300, 1e306, 0.5, robot.plant.motorList, notFinite},  // a timeout beyond any double
    };
    for (const Case& c : cases) {
        testing::LogCapture log;
        // The cases copied the fixture's full motor list when they were built, so the later cases
        // get all four motors back.
        robot.plant.motorList = c.motors;
        EncoderCalConfig cfg;
        cfg.angular_velocity_rad_s = c.rate;
        cfg.total_angle_rad = c.angle;
        cfg.settle_s = c.settle;
        const EncoderCalResult result = calibrator.calibrate(cfg);
        EXPECT_FALSE(result.success) << c.reason;
        EXPECT_EQ(result.failure_reason, c.reason);
        // Each refusal logs exactly one warning and nothing else.
        EXPECT_EQ(log.records(), std::vector<std::string>{"warning|[EncoderCalibrator] " + c.reason});
        EXPECT_EQ(result.imu_total_angle_rad, 0.0);
    }
    // Nothing moved: no odometry reset, no simulated time passed and no calibration written.
    EXPECT_EQ(robot.odometry.resets, 0);
    EXPECT_EQ(time.clock.elapsedSeconds(), 0.0);
    EXPECT_TRUE(calibrationsUntouched());
}

}  // namespace
}  // namespace libvorn::gainsette
