/*
 * Tests auto-tick, which advances the simulated world by the gap between successive readings of
 * the hand-driven test clock. Each test drives straight at full speed in an open field, sets
 * clockSeconds, then calls autoTick or an analog read, and measures how far the world moved as
 * seconds of full-speed driving. Cases cover the per-step cap and its setter, restarting the
 * reference time on enable, a clock that stalls or goes back, reads closer than a minimum step,
 * manual ticks, and which calls advance the world at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform_test_fixture.h"

namespace libvorn::sim {
namespace {

// Instant motors make full-speed travel exactly kFullSpeedCmPerS per second, so pose x divided by
// that speed equals the time the world was stepped.
class AutoTickTest : public PlatformTest {
protected:
    // A world driving at full speed, auto-tick on with the reference time at `start`.
    void startDriving(double start = 0.0) {
        configureOpenField();
        driveStraight(100);
        // Set before enabling, because enabling takes the clock's current value as the reference
        // time.
        clockSeconds = start;
        platform.setAutoTick(true);
    }
    // Distance the world has been advanced, in seconds of full-speed driving.
    float advancedSeconds() { return platform.simPose().x / kFullSpeedCmPerS; }
};

TEST_F(AutoTickTest, AStepIsCappedAndTheRestIsDropped) {
    startDriving();
    clockSeconds = 0.2;
    // With the default cap a 0.2 s gap advances only 0.05 s.
    platform.autoTick();
    EXPECT_NEAR(advancedSeconds(), 0.05f, 1e-5f);
    // The dropped 0.15 s is not made up later.
    clockSeconds = 0.21;
    // The gap is measured from 0.2, not from 0.05, so only 0.01 s is added, for 0.06 s in all.
    platform.autoTick();
    EXPECT_NEAR(advancedSeconds(), 0.06f, 1e-5f);
}

TEST_F(AutoTickTest, ALargerCapLetsTheWholeGapThrough) {
    // Set before startDriving, which leaves the cap alone; the fixture's reset has already put it
    // back to the default.
    platform.setAutoTickMaxStep(0.5f);
    startDriving();
    clockSeconds = 0.2;
    platform.autoTick();
    EXPECT_NEAR(advancedSeconds(), 0.2f, 1e-5f);
}

TEST_F(AutoTickTest, CapIgnoresValuesThatAreNotPositive) {
    // Zero, negative and NaN are each rejected, so the default 0.05 s cap still holds below.
    for (const float ignored : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        platform.setAutoTickMaxStep(ignored);
    }
    startDriving();
    clockSeconds = 0.2;
    platform.autoTick();
    EXPECT_NEAR(advancedSeconds(), 0.05f, 1e-5f);
}

TEST_F(AutoTickTest, EnablingRestartsTheReferenceTime) {
    configureOpenField();
    driveStraight(100);
    // The clock moves from 7 to 10 while auto-tick is off; enabling at 10 restarts the reference,
    // so only the 0.02 s after enabling is stepped.
    clockSeconds = 7.0;
    platform.setAutoTick(false);
    clockSeconds = 10.0;
    platform.setAutoTick(true);
    clockSeconds = 10.02;
    platform.autoTick();
    EXPECT_NEAR(advancedSeconds(), 0.02f, 1e-4f);
}

TEST_F(AutoTickTest, ClockThatDoesNotAdvanceDoesNotTick) {
    startDriving(5.0);
    // A zero gap and then a negative one: neither steps the world, so the trace still holds only
    // the start pose.
    platform.autoTick();
    clockSeconds = 4.0;
    platform.autoTick();
    EXPECT_EQ(platform.simPose().x, 0.0f);
    EXPECT_EQ(platform.simTrace().size(), 1u);
}

TEST_F(AutoTickTest, AReadSoonerThanTheMinimumStepLeavesItsTimeToTheNext) {
    startDriving();
    clockSeconds = 0.0006;
    // At 0.6 ms the gap is below the minimum step, so no tick is taken and the reference stays at
    // 0.
    platform.getAnalog(0);
    platform.autoTick();
    EXPECT_EQ(platform.simTrace().size(), 1u);
    clockSeconds = 0.0011;
    // The gap is now counted from 0, so one tick covers the whole 1.1 ms and adds the trace's
    // second pose.
    platform.getAnalog(0);
    EXPECT_NEAR(advancedSeconds(), 0.0011f, 1e-6f);
    EXPECT_EQ(platform.simTrace().size(), 2u);
}

// One read-loop scenario: the field, the start pose and the drive percent.
struct ReadLoopCase {
    map::WorldMap field;
    Pose2D start;
    std::int32_t percent;
};

// Reads 0.8 us apart for a second, as a tight Python loop makes them: each
// tick's move stays large beside a float step, far from the origin and slow.
TEST_F(AutoTickTest, ATightReadLoopMovesTheRobotAsMillisecondTicksDo) {
    const ReadLoopCase cases[] = {
        {map::WorldMap{10000.0f, 10000.0f, {}}, Pose2D{5000.0f, 5000.0f, 0.0f}, 100},
        {map::WorldMap{400.0f, 200.0f, {}}, Pose2D{200.0f, 100.0f, 0.0f}, 1},  // 0.9 cm/s
    };
    for (const ReadLoopCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << " % from x " << c.start.x);
        platform.configureSim(RobotConfig{}, SimMotorMap{}, c.field, c.start);
        driveStraight(c.percent);
        // Reference run: one second as 1000 manual ticks of 1 ms.
        for (int i = 0; i < 1000; ++i) {
            platform.tickSim(0.001f);
        }
        const float inMilliseconds = platform.simPose().x - c.start.x;

        platform.configureSim(RobotConfig{}, SimMotorMap{}, c.field, c.start);
        driveStraight(c.percent);
        clockSeconds = 0.0;
        platform.setAutoTick(true);
        // 1,250,000 reads at 0.8 us apart span the same second; the auto-ticked distance must
        // match the millisecond run within 1 %.
        for (int read = 1; read <= 1250000; ++read) {
            clockSeconds = read * 0.8e-6;
            platform.getAnalog(0);
        }
        platform.setAutoTick(false);
        EXPECT_NEAR(platform.simPose().x - c.start.x, inMilliseconds, 0.01f * inMilliseconds);
    }
}

TEST_F(AutoTickTest, OnlyAutoTickAndAnalogReadsAdvanceTheWorld) {
    startDriving();
    clockSeconds = 0.01;
    // Readers of the simulation do not advance the world even though the clock has moved 0.01 s.
    platform.simPose();
    platform.simOdometry();
    platform.simYawRate();
    // kAnalogPorts is one past the last port, so this read is out of range.
    platform.getAnalog(MockPlatform::kAnalogPorts);  // no such port: no tick either
    EXPECT_EQ(platform.simPose().x, 0.0f);
    platform.getAnalog(0);
    EXPECT_NEAR(advancedSeconds(), 0.01f, 1e-4f);
}

TEST_F(AutoTickTest, ManualTicksAreUncappedAndLeaveTheReferenceAlone) {
    startDriving();
    // A manual tick of 1 s exceeds the 0.05 s cap yet moves the full second.
    platform.tickSim(1.0f);
    EXPECT_NEAR(advancedSeconds(), 1.0f, 1e-5f);
    // The auto-tick reference is still 0, so this steps 0.03 s, within the cap.
    clockSeconds = 0.03;
    platform.autoTick();
    EXPECT_NEAR(advancedSeconds(), 1.03f, 1e-4f);
}

TEST_F(AutoTickTest, SwitchedOffNothingAdvances) {
    startDriving();
    platform.setAutoTick(false);
    clockSeconds = 0.2;
    // With auto-tick off neither autoTick nor an analog read steps the world.
    platform.autoTick();
    platform.getAnalog(0);
    EXPECT_EQ(platform.simPose().x, 0.0f);
}

}  // namespace
}  // namespace libvorn::sim
