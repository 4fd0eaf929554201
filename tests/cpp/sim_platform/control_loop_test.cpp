/*
 * Tests the control loop the platform runs against the attached world: a callback registered with
 * that world's serial and a period, called at its own rate while tickSim or auto-tick advance the
 * world. The fixture counts runs and clears the loop in TearDown so the process-wide platform is
 * left without one. Cases cover step sizes that differ from the period, commands issued mid-step,
 * removal and invalid periods, stale serials, huge steps, auto-tick, motor feedback and unwrapped
 * heading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform_test_fixture.h"

namespace libvorn::sim {
namespace {

// Counts the runs of the loop.
class ControlLoopTest : public PlatformTest {
protected:
    // Cleared before the base reset, since the recorder's lambda captures this test object and
    // must not run after it is gone.
    void TearDown() override {
        platform.setControlLoop(platform.simSerial(), 0.0f, {});
        PlatformTest::TearDown();
    }

    void installRecorder(float period) {
        // Each call replaces the loop set earlier, so running the loop again per step size resets
        // it.
        platform.setControlLoop(platform.simSerial(), period, [this](SimWorld&) { ++runs; });
    }

    int runs = 0;
};

TEST_F(ControlLoopTest, RunsAtItsOwnRateWhateverStepsTheWorldTakes) {
    configureOpenField();
    std::vector<int> runsPerStepSize;
    for (const float step : {0.001f, 0.0035f, 0.05f}) {
        runs = 0;
        installRecorder(0.002f);
        // Steps of 1, 3.5 and 50 ms span about 0.1 s; the small margin keeps rounding in t from
        // adding an extra step at the end.
        for (float t = 0.0f; t < 0.1f - 1e-6f; t += step) platform.tickSim(step);
        runsPerStepSize.push_back(runs);
    }
    // 0.1 s at 2 ms is 50 runs, the first at once.
    for (const int count : runsPerStepSize) EXPECT_NEAR(count, 50, 1);
}

TEST_F(ControlLoopTest, ItsCommandsTakeEffectWithinTheStep) {
    configureOpenField();
    // Firmware that starts both motors at its first run, in the middle of one long step.
    platform.setControlLoop(platform.simSerial(), 0.01f, [](SimWorld& world) {
        world.setMotorCommand(0, 100);
        world.setMotorCommand(1, 100);
    });
    // A 10 ms period splits the 0.1 s into ten sub-steps; with the start pose the trace holds 11
    // poses, and the robot covers 9 cm.
    platform.tickSim(0.1f);
    EXPECT_NEAR(platform.simPose().x, kFullSpeedCmPerS * 0.1f, 0.01f);
    // The world was stepped at the loop's instants: one pose per period.
    EXPECT_EQ(platform.simTrace().size(), 11u);
}

TEST_F(ControlLoopTest, WithoutALoopTheWorldTakesTheStepAsGiven) {
    configureOpenField();
    installRecorder(0.002f);
    // An empty callback removes the loop, so the 0.1 s is one step: start pose plus one makes 2.
    platform.setControlLoop(platform.simSerial(), 0.002f, {});
    platform.tickSim(0.1f);
    EXPECT_EQ(platform.simTrace().size(), 2u);
    EXPECT_EQ(runs, 0);
    // A period of zero, negative or NaN installs no loop, so the callback never runs.
    for (const float bad : {0.0f, -1.0f, NAN}) {
        platform.setControlLoop(platform.simSerial(), bad, [this](SimWorld&) { ++runs; });
        platform.tickSim(0.1f);
        EXPECT_EQ(runs, 0) << bad;
    }
}

TEST_F(ControlLoopTest, ALoopForAWorldThatHasGoneIsRefused) {
    configureOpenField();
    // The serial names the attached world; configuring again attaches a new one, so this serial no
    // longer matches.
    const std::uint64_t gone = platform.simSerial();
    configureOpenField();
    EXPECT_FALSE(platform.setControlLoop(gone, 0.002f, [this](SimWorld&) { ++runs; }));
    platform.tickSim(0.1f);
    EXPECT_EQ(runs, 0);
    // The world attached now takes its own.
    EXPECT_TRUE(platform.setControlLoop(platform.simSerial(), 0.002f, [this](SimWorld&) { ++runs; }));
    platform.tickSim(0.1f);
    EXPECT_NEAR(runs, 50, 1);
}

TEST_F(ControlLoopTest, AHugeStepEndsInBoundedTime) {
    configureOpenField();
    installRecorder(0.002f);
    // A 1e9 s step runs the loop at most kMaxControlPeriodsPerAdvance times.
    platform.tickSim(1.0e9f);
    EXPECT_EQ(runs, MockPlatform::kMaxControlPeriodsPerAdvance);
}

TEST_F(ControlLoopTest, AutoTickStepsRunTheLoopToo) {
    configureOpenField();
    installRecorder(0.01f);
    clockSeconds = 0.0;
    platform.setAutoTick(true);
    // 45 ms is under the 0.05 s default cap, so the whole gap is stepped and the 10 ms loop runs
    // at 0, 10, 20, 30 and 40 ms: five times.
    clockSeconds = 0.045;
    platform.autoTick();
    EXPECT_EQ(runs, 5);
}

TEST_F(ControlLoopTest, MotorFeedbackAutoTicksAndCountsTrueTicks) {
    SimMotorMap motors = instantMotors();
    motors.right_inverted = true;
    motors.bemf_noise_stddev = 7.0f;
    platform.configureSim(RobotConfig{}, motors, map::WorldMap{}, Pose2D{});
    driveStraight(50);
    clockSeconds = 0.0;
    platform.setAutoTick(true);
    clockSeconds = 0.04;
    // Reading feedback first auto-ticks the 0.04 s gap.
    const MotorFeedback left = platform.motorFeedback(0);
    const MotorFeedback right = platform.motorFeedback(1);
    // 50 % of 30 rad/s is 15 rad/s, reached at once by instant motors.
    EXPECT_FLOAT_EQ(left.speed_rad_s, 15.0f);
    EXPECT_FLOAT_EQ(right.speed_rad_s, 15.0f);  // its own sense, though the wheel runs backwards
    // 15 rad/s for 0.04 s at a quarter degree per tick.
    EXPECT_NEAR(left.encoder_ticks, std::floor(0.6 / motors.ticks_to_rad), 1);
    EXPECT_EQ(right.encoder_ticks, left.encoder_ticks);
    // The configured back-EMF noise is passed through in the feedback.
    EXPECT_EQ(left.bemf_noise_stddev, 7.0f);
    // Port 3 was never commanded, so it reads zero speed and no ticks.
    const MotorFeedback none = platform.motorFeedback(3);
    EXPECT_EQ(none.speed_rad_s, 0.0f);
    EXPECT_EQ(none.encoder_ticks, 0);
}

TEST_F(ControlLoopTest, HeadingTurnedKeepsCountingPastHalfATurn) {
    configureOpenField();
    EXPECT_TRUE(platform.simSetup().has_value());
    // Left reverse and right forward at duty 400, that is 100 %, spin the robot in place at 12
    // rad/s.
    platform.setMotor(0, MockMotorState::kReverse, 400);
    platform.setMotor(1, MockMotorState::kForward, 400);
    for (int i = 0; i < 100; ++i) platform.tickSim(0.01f);  // 12 rad/s for 1 s
    EXPECT_NEAR(platform.simHeadingTurned(), 12.0, 1e-3);
    EXPECT_LE(std::abs(platform.simPose().theta), 3.1415927f);
    // Detaching clears both the turned heading and the stored setup.
    platform.detachSim();
    EXPECT_EQ(platform.simHeadingTurned(), 0.0);
    EXPECT_FALSE(platform.simSetup().has_value());
}

}  // namespace
}  // namespace libvorn::sim
