// A tick longer than the longest sub-step against the same time in short ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry.h"
#include "sim_world.h"

namespace libvorn::sim {
namespace {

using map::MapSegment;
using map::WorldMap;

struct Drive {
    const char* what;
    DrivetrainKind kind;
    WorldMap field;
    Pose2D start;
    std::vector<int> percent;  // by motor port
    float seconds;
};

SimMotorMap motorsOf(DrivetrainKind kind) {
    SimMotorMap motors;
    motors.kind = kind;
    return motors;
}

SimWorld startedWorld(const SimMotorMap& motors, const Drive& d) {
    SimWorld world;
    world.configure(RobotConfig{}, motors);
    world.setMap(d.field);
    world.setPose(d.start);
    for (std::size_t port = 0; port < d.percent.size(); ++port) {
        world.setMotorCommand(static_cast<std::uint8_t>(port), d.percent[port]);
    }
    return world;
}

// Ticks `ticks` times of `dt` each.
SimWorld driven(const SimMotorMap& motors, const Drive& d, float dt, int ticks) {
    SimWorld world = startedWorld(motors, d);
    for (int i = 0; i < ticks; ++i) {
        world.tick(dt);
    }
    return world;
}

void expectSameState(const SimWorld& a, const SimWorld& b) {
    EXPECT_EQ(a.pose().x, b.pose().x);
    EXPECT_EQ(a.pose().y, b.pose().y);
    EXPECT_EQ(a.pose().theta, b.pose().theta);
    EXPECT_EQ(a.wheelOmegaLeft(), b.wheelOmegaLeft());
    EXPECT_EQ(a.wheelOmegaRight(), b.wheelOmegaRight());
    EXPECT_EQ(a.yawRate(), b.yawRate());
    for (std::uint8_t port = 0; port < 4; ++port) {
        EXPECT_EQ(a.motorAngle(port), b.motorAngle(port)) << "port " << port;
    }
    EXPECT_EQ(a.headingTurned(), b.headingTurned());
}

const WorldMap kOpenField{10000.0f, 10000.0f, {}};  // scenes/open_field.map's walls: its border

// The rows that one long step got wrong: a path turned the short way round,
// a wheel model stepped past its own time scale.
const Drive kLongTicks[] = {
    {"one float apart, first", DrivetrainKind::DIFFERENTIAL, WorldMap{200, 200, {}}, {136.251266f, 100, 0},
     {20, 100}, 1.0f},
    {"one float apart, second", DrivetrainKind::DIFFERENTIAL, WorldMap{200, 200, {}}, {136.251282f, 100, 0},
     {20, 100}, 1.0f},
    {"a minute on the open field", DrivetrainKind::DIFFERENTIAL, kOpenField, {5000, 5000, 0}, {90, 100},
     60.0f},
    {"a minute without walls", DrivetrainKind::DIFFERENTIAL, WorldMap{}, {5000, 5000, 0}, {90, 100}, 60.0f},
    {"counter-clockwise at 4.8 rad/s", DrivetrainKind::DIFFERENTIAL, WorldMap{120, 120, {}}, {90, 60, 0},
     {20, 100}, 0.8f},
    {"into a corner for 50 s", DrivetrainKind::DIFFERENTIAL, WorldMap{200, 200, {}}, {100, 100, 0}, {20, 100},
     50.0f},
    {"cut short by the border, counter-clockwise", DrivetrainKind::DIFFERENTIAL, WorldMap{200, 200, {}},
     {100, 185, kPi / 6}, {20, 100}, 0.8f},
    {"cut short by the border, clockwise", DrivetrainKind::DIFFERENTIAL, WorldMap{200, 200, {}},
     {100, 185, kPi / 6}, {100, 20}, 0.8f},
    {"cut short by the border, 0.55 s", DrivetrainKind::DIFFERENTIAL, WorldMap{200, 200, {}},
     {100, 185, kPi / 6}, {20, 100}, 0.55f},
    {"mecanum turning while strafing", DrivetrainKind::MECANUM, WorldMap{200, 200, {}}, {100, 100, 0.5f},
     {100, -60, -100, 100}, 2.0f},
    {"mecanum spinning by a wall", DrivetrainKind::MECANUM, WorldMap{200, 200, {}}, {100, 188, 0},
     {-100, 100, -100, 100}, 0.7f},
};

TEST(LongTick, DoesWhatItsSubStepsDoAsShortTicks) {
    for (const Drive& d : kLongTicks) {
        SCOPED_TRACE(d.what);
        const SimMotorMap motors = motorsOf(d.kind);
        const SimWorld once = driven(motors, d, d.seconds, 1);
        const int count = static_cast<int>(std::ceil(d.seconds / once.subStepSeconds()));
        ASSERT_GT(count, 1);
        const SimWorld inSteps = driven(motors, d, d.seconds / static_cast<float>(count), count);
        expectSameState(once, inSteps);
        EXPECT_EQ(once.trace().size(), 2u);  // one entry for the tick
    }
}

// The gyro follows the body: starts a float apart that end at one pose count
// alike, and a turn no wall stopped counts in its own sense, about as 10 ms
// ticks count it.
TEST(LongTick, CountsTheTurnTheBodyMade) {
    const SimMotorMap motors;
    const SimWorld first = driven(motors, kLongTicks[0], 1.0f, 1);
    const SimWorld second = driven(motors, kLongTicks[1], 1.0f, 1);
    EXPECT_NEAR(first.headingTurned(), second.headingTurned(), 1e-4);
    EXPECT_NEAR(first.pose().theta, second.pose().theta, 1e-4f);
    for (const Drive& d : {kLongTicks[2], kLongTicks[3], kLongTicks[4]}) {
        SCOPED_TRACE(d.what);
        const SimWorld once = driven(motors, d, d.seconds, 1);
        const SimWorld fine = driven(motors, d, 0.01f, static_cast<int>(std::lround(d.seconds / 0.01f)));
        EXPECT_GT(once.headingTurned(), 0.0);
        // The wheels' lag counts once per step, 0.09 rad more in 50 ms steps than in 10 ms ones.
        EXPECT_NEAR(once.headingTurned(), fine.headingTurned(), 0.03 * fine.headingTurned());
    }
    // The 60 s turn is the wheels' 36 rad, on the open field as without walls.
    EXPECT_NEAR(driven(motors, kLongTicks[2], 60.0f, 1).headingTurned(), 36.0, 0.1);
}

// Sweeping the start across the place where the path begins to meet the
// border (x 177 for the differential robot, 167 for the mecanum one): the
// count moves with the start, by what the wall turns the body, never by a
// whole turn.
TEST(LongTick, CountIsContinuousInTheStart) {
    for (const DrivetrainKind kind : {DrivetrainKind::DIFFERENTIAL, DrivetrainKind::MECANUM}) {
        const SimMotorMap motors = motorsOf(kind);
        const std::vector<int> percent =
            kind == DrivetrainKind::MECANUM ? std::vector<int>{20, 100, 20, 100} : std::vector<int>{20, 100};
        double previous = std::numeric_limits<double>::quiet_NaN();
        for (int i = 0; i <= 400; ++i) {
            const Pose2D start{150.0f + 0.1f * static_cast<float>(i), 100, 0};
            const Drive d{"sweep", kind, WorldMap{200, 200, {}}, start, percent, 1.0f};
            const double turned = driven(motors, d, d.seconds, 1).headingTurned();
            if (i > 0) {
                EXPECT_LT(std::fabs(turned - previous), 1.0) << "start x " << d.start.x;
            }
            previous = turned;
        }
    }
}

struct SpinCase {
    const char* what;
    DrivetrainKind kind;
    float maxWheelSpeed;
    float trackWidth;
};

// Settings that turn faster take shorter sub-steps, so a spin counts the
// wheels' turn in its own sense, however fast and long.
TEST(LongTick, AnySpinCountsInItsOwnSense) {
    const SpinCase cases[] = {
        {"default", DrivetrainKind::DIFFERENTIAL, 30.0f, 0.15f},
        {"fast wheels, narrow track", DrivetrainKind::DIFFERENTIAL, 300.0f, 0.01f},
        {"mecanum, fast wheels", DrivetrainKind::MECANUM, 3000.0f, 0.15f},
    };
    for (const SpinCase& c : cases) {
        SimMotorMap motors = motorsOf(c.kind);
        motors.max_wheel_velocity_rad_s = c.maxWheelSpeed;
        motors.motor_time_constant_sec = 0.0f;
        RobotConfig robot;
        robot.track_width_m = c.trackWidth;
        for (const int sense : {1, -1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", sense " << sense);
            SimWorld world;
            world.configure(robot, motors);
            // A wall 1 cm clear of the body's side, which its corners pass into as it spins.
            world.setMap(WorldMap{200, 200, {MapSegment{map::kWallSegment, 0, 110, 200, 110, 0}}});
            world.setPose(Pose2D{100, 100, 0});
            for (std::uint8_t port = 0; port < 4; ++port) {
                world.setMotorCommand(port, (port % 2 == 0 ? -100 : 100) * sense);
            }
            for (const float dt : {0.01f, 0.3f, 0.8f}) {
                const double before = world.headingTurned();
                world.tick(dt);
                const float rate = std::fabs(world.yawRate());
                EXPECT_LT(rate * world.subStepSeconds(), 1.5708f);
                EXPECT_NEAR(world.headingTurned() - before, world.yawRate() * dt, 2e-5 * rate) << dt;
            }
        }
    }
}

struct FrictionCase {
    float coulomb;
    float drag;
};

// With friction and drag, long ticks hold the wheel where 10 ms ticks do and
// never turn it against its command.
TEST(LongTick, FrictionAndDragAsInShortTicks) {
    const FrictionCase cases[] = {{10.0f, 0.0f}, {0.0f, 1.0f}, {10.0f, 1.0f}};
    for (const FrictionCase& c : cases) {
        SimMotorMap motors;
        motors.coulomb_friction_rad_s2 = c.coulomb;
        motors.viscous_drag_coeff = c.drag;
        for (const float seconds : {1.0f, 3.0f}) {
            SCOPED_TRACE(testing::Message() << "friction " << c.coulomb << ", drag " << c.drag
                                            << ", ticks of " << seconds << " s");
            const Drive d{"full ahead", DrivetrainKind::DIFFERENTIAL, WorldMap{}, {0, 0, 0}, {100, 100},
                          seconds};
            SimWorld coarse = startedWorld(motors, d);
            SimWorld fine = startedWorld(motors, d);
            for (int i = 0; i < 6; ++i) {
                coarse.tick(seconds);
                for (int j = 0; j < static_cast<int>(std::lround(seconds / 0.01f)); ++j) {
                    fine.tick(0.01f);
                }
                EXPECT_GT(coarse.wheelOmegaLeft(), 0.0f);
                EXPECT_NEAR(coarse.wheelOmegaLeft(), fine.wheelOmegaLeft(), 0.03f * fine.wheelOmegaLeft());
                EXPECT_NEAR(coarse.pose().x, fine.pose().x, 0.03f * fine.pose().x);
            }
        }
    }
}

// Poses and wheel speeds of ticks up to the longest sub-step, recorded from
// the tick before long ticks were split: each is still one step, bit for bit.
struct Recorded {
    Drive drive;
    float dt;
    int ticks;
    float coulomb;
    float drag;
    Pose2D pose;
    float left;
    float right;
};

TEST(LongTick, TicksUpToTheLongestSubStepAreSteppedAsBefore) {
    const Recorded cases[] = {
        {{"free", DrivetrainKind::DIFFERENTIAL, WorldMap{}, {50, 50, 0.3f}, {40, 90}, 0},
         0.05f, 10, 0, 0, {0x1.040beap+6f, 0x1.0eee9ap+6f, 0x1.920166p+0f}, 0x1.7d69a2p+3f, 0x1.ad16d6p+4f},
        {{"sliding along the border", DrivetrainKind::DIFFERENTIAL, WorldMap{200, 200, {}}, {150, 100, 0.3f},
          {100, 95}, 0},
         0.02f, 30, 0, 0, {0x1.7b777cp+7f, 0x1.be0a4ep+6f, 0x1.909778p+0f}, 0x1.decf68p+4f, 0x1.c6dea2p+4f},
        {{"mecanum at the border", DrivetrainKind::MECANUM, WorldMap{200, 200, {}}, {100, 150, 0},
          {100, -100, -60, 100}, 0},
         0.05f, 20, 0, 0, {0x1.c911c8p+6f, 0x1.7d77dcp+7f, 0.0f}, 0x1.dffa6cp+4f, -0x1.dffa6cp+4f},
        {{"control-loop steps with friction", DrivetrainKind::DIFFERENTIAL, WorldMap{200, 200, {}},
          {100, 100, 0}, {100, 100}, 0},
         0.002f, 100, 10, 1, {0x1.b5f7b4p+6f, 100.0f, 0.0f}, 0x1.76ce4ap+4f, 0x1.76ce4ap+4f},
        {{"backing into the border", DrivetrainKind::DIFFERENTIAL, WorldMap{200, 200, {}}, {180, 100, 2.0f},
          {-100, -70}, 0},
         0.01f, 50, 0, 0, {0x1.784d54p+7f, 0x1.3a3cb6p+6f, 0x1.5d70c0p+1f}, -0x1.dcc40cp+4f, -0x1.4dbc6ep+4f},
    };
    for (const Recorded& c : cases) {
        SCOPED_TRACE(c.drive.what);
        SimMotorMap motors = motorsOf(c.drive.kind);
        motors.coulomb_friction_rad_s2 = c.coulomb;
        motors.viscous_drag_coeff = c.drag;
        const SimWorld world = driven(motors, c.drive, c.dt, c.ticks);
        EXPECT_EQ(world.pose().x, c.pose.x);
        EXPECT_EQ(world.pose().y, c.pose.y);
        EXPECT_EQ(world.pose().theta, c.pose.theta);
        EXPECT_EQ(world.wheelOmegaLeft(), c.left);
        EXPECT_EQ(world.wheelOmegaRight(), c.right);
    }
}

// A tick of more sub-steps than the bound runs that many and drops the rest,
// promptly, whatever the settings.
TEST(LongTick, ATickPastTheBoundRunsTheMostSubSteps) {
    const Drive ahead{"full ahead", DrivetrainKind::DIFFERENTIAL, WorldMap{200, 200, {}}, {100, 100, 0},
                      {100, 100}, 0};
    SimWorld world = startedWorld(SimMotorMap{}, ahead);
    world.setMap(WorldMap{});
    world.tick(1e30f);
    const double runSeconds = SimWorld::kMaxSubSteps * static_cast<double>(SimWorld::kMaxSubStepSeconds);
    // The wheel lags its first sub-steps by 2.3 rad in all.
    EXPECT_NEAR(world.motorAngle(0), 30.0 * runSeconds - 2.31, 0.01);
    EXPECT_EQ(world.trace().size(), 2u);

    // A NaN setting makes NaN moves, which meet no wall: no sub-step steps in
    // place to the pass limit.
    SimMotorMap nan;
    nan.max_wheel_velocity_rad_s = std::numeric_limits<float>::quiet_NaN();
    SimWorld lost = startedWorld(nan, ahead);
    testing::internal::CaptureStderr();
    lost.tick(1e30f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::isnan(lost.pose().x));
}

}  // namespace
}  // namespace libvorn::sim
