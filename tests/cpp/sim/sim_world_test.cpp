/*
 * Tests for SimWorld, which holds a pose on a map, per-port motor commands, wheel speeds, a pose
 * trace and analog sensor bindings. A caller configures the robot and motor map, sets the map and
 * pose, writes commands, then calls tick(dt). tick steps the wheel models, turns wheel speeds into
 * a chassis move through forward kinematics, and resolves that move against wall edges. readAnalog
 * samples the bound line or distance sensor at the current pose. worldWith fixes this setup order
 * and starts every test at (50, 50) facing 0.
 */
#include "sim_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry.h"
#include "kinematics.h"

namespace libvorn::sim {
namespace {

using map::MapSegment;
using map::WorldMap;

// Used to feed invalid steps and poses to tick.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Wheels reach their command within one tick and 100 percent is 10 rad/s.
SimMotorMap quickMotors(DrivetrainKind kind = DrivetrainKind::DIFFERENTIAL) {
    SimMotorMap motors;
    motors.kind = kind;
    // A zero time constant relies on the motor model's floor, so the wheel lands on its command
    // within one tick.
    motors.motor_time_constant_sec = 0.0f;
    motors.max_wheel_velocity_rad_s = 10.0f;
    return motors;
}

// configure comes before setMap and setPose. setPose seeds the trace with one entry, so each world
// starts with a trace size of 1.
SimWorld worldWith(const SimMotorMap& motors, const WorldMap& field = WorldMap{}) {
    SimWorld world;
    world.configure(RobotConfig{}, motors);
    world.setMap(field);
    world.setPose(Pose2D{50.0f, 50.0f, 0.0f});
    return world;
}

// For every bad step the trace, the wheel speed and the pose stay untouched, so tick must return
// before it steps anything.
TEST(SimWorldTick, NonPositiveOrNonFiniteStepsDoNothing) {
    SimWorld world = worldWith(SimMotorMap{});
    world.setMotorCommand(0, 100);
    for (const float dt : {0.0f, -0.1f, kNaN, kInf, -kInf}) {
        world.tick(dt);
        EXPECT_EQ(world.trace().size(), 1u) << dt;
        EXPECT_EQ(world.wheelOmegaLeft(), 0.0f) << dt;
        EXPECT_EQ(world.pose().x, 50.0f) << dt;
    }
}

// Two sub-steps now, which compose to the one step's exponential within rounding.
TEST(SimWorldTick, FirstTickFromRestAtHalfCommand) {
    SimWorld world = worldWith(SimMotorMap{});
    world.setMotorCommand(0, 50);  // 15 rad/s with the default map
    // The default time constant is 0.1 s, because the 0.1 s tick matches the e^-1 decay. FLOAT_EQ
    // allows for the sub-steps rounding differently from one exponential. Port 1 was never
    // commanded, so the right wheel stays 0.
    world.tick(0.1f);
    EXPECT_FLOAT_EQ(world.wheelOmegaLeft(), 15.0f * (1.0f - std::exp(-1.0f)));
    EXPECT_EQ(world.wheelOmegaRight(), 0.0f);
}

// The command of 250 clamps to 100, as the bit-equal reference shows. Ports 4 and 255 lie past the
// command slots and change nothing. Because the right wheel is inverted, +100 on port 1 gives -10
// rad/s.
TEST(SimWorldTick, CommandsClampIgnoreHighPortsAndFollowInversion) {
    SimMotorMap motors = quickMotors();
    motors.right_inverted = true;
    SimWorld world = worldWith(motors);
    world.setMotorCommand(0, 250);
    world.setMotorCommand(1, 100);
    world.setMotorCommand(4, 100);
    world.setMotorCommand(255, -100);
    world.tick(0.1f);
    SimWorld reference = worldWith(motors);
    reference.setMotorCommand(0, 100);
    reference.setMotorCommand(1, 100);
    reference.tick(0.1f);
    EXPECT_EQ(world.wheelOmegaLeft(), reference.wheelOmegaLeft());
    EXPECT_NEAR(world.wheelOmegaLeft(), 10.0f, 1e-5f);
    EXPECT_NEAR(world.wheelOmegaRight(), -10.0f, 1e-5f);
}

// Wheels mapped to ports 7 and 200 read no command, even with all four slots at 100, so the robot
// stays put.
TEST(SimWorldTick, WheelMappedPastTheCommandSlotsGetsNoCommand) {
    SimMotorMap motors = quickMotors();
    motors.left_port = 7;
    motors.right_port = 200;
    SimWorld world = worldWith(motors);
    for (std::uint8_t port = 0; port < 4; ++port) {
        world.setMotorCommand(port, 100);
    }
    world.tick(0.1f);
    EXPECT_EQ(world.wheelOmegaLeft(), 0.0f);
    EXPECT_EQ(world.wheelOmegaRight(), 0.0f);
    EXPECT_EQ(world.pose().x, 50.0f);
}

// 10 rad/s * 0.03 m gives 0.3 m/s, which over 0.1 s is 3 cm, so x reaches 53. Reversing the left
// wheel then spins at (10 + 10) * 0.03 / 0.15 = 4 rad/s, so theta moves by 0.4 while x stays.
TEST(SimWorldTick, DifferentialDrivesAndTurns) {
    SimWorld world = worldWith(quickMotors());
    world.setMotorCommand(0, 100);
    world.setMotorCommand(1, 100);
    world.tick(0.1f);
    EXPECT_NEAR(world.pose().x, 53.0f, 1e-4f);
    EXPECT_EQ(world.pose().y, 50.0f);
    world.setMotorCommand(0, -100);
    world.tick(0.1f);
    EXPECT_NEAR(world.yawRate(), 4.0f, 1e-4f);
    EXPECT_NEAR(world.pose().theta, 0.4f, 1e-5f);
    EXPECT_NEAR(world.pose().x, 53.0f, 1e-4f);
}

// The +,-,-,+ pattern gives vy = 0.3 m/s, which is 3 cm to +y in one tick, with no heading change.
TEST(SimWorldTick, MecanumStrafesLeftWithoutTurning) {
    SimWorld world = worldWith(quickMotors(DrivetrainKind::MECANUM));
    world.setMotorCommand(0, 100);   // front-left
    world.setMotorCommand(1, -100);  // front-right
    world.setMotorCommand(2, -100);  // back-left
    world.setMotorCommand(3, 100);   // back-right
    world.tick(0.1f);
    EXPECT_NEAR(world.pose().x, 50.0f, 1e-5f);
    EXPECT_NEAR(world.pose().y, 53.0f, 1e-4f);
    EXPECT_EQ(world.pose().theta, 0.0f);
}

TEST(SimWorldTick, WithoutWallsThePoseIsTheTargetExactly) {
    // A zero map width yields no edges at all, and the line segment is not a wall.
    SimWorld world =
        worldWith(SimMotorMap{}, WorldMap{0.0f, 100.0f, {MapSegment{map::kLineSegment, 0, 0, 9, 9, 1}}});
    world.setPose(Pose2D{50.0f, 50.0f, 0.3f});
    world.setMotorCommand(0, 40);
    world.setMotorCommand(1, 90);
    world.tick(0.05f);
    // The test recomputes the move from the wheel speeds; the factor 100 turns metres into
    // centimetres. EXPECT_EQ proves that a tick with no edges adds no rounding beyond composePose.
    const ChassisTwist twist =
        forwardKinematics(DrivetrainKind::DIFFERENTIAL,
                          {world.wheelOmegaLeft(), world.wheelOmegaRight(), 0.0f, 0.0f}, RobotConfig{});
    const Pose2D target =
        composePose(Pose2D{50.0f, 50.0f, 0.3f}, twist.vx * 100.0f * 0.05f, 0.0f, twist.wz * 0.05f);
    EXPECT_EQ(world.pose().x, target.x);
    EXPECT_EQ(world.pose().y, target.y);
    EXPECT_EQ(world.pose().theta, target.theta);
}

TEST(SimWorldTick, YawRateStaysKinematicWhenAWallStopsTheRobot) {
    SimWorld world =
        worldWith(quickMotors(), WorldMap{0.0f, 0.0f, {MapSegment{map::kWallSegment, 60, 0, 60, 100, 0}}});
    // The box's half-length of 9 puts its front at x = 60, exactly on the wall.
    world.setPose(Pose2D{51.0f, 50.0f, 0.0f});  // touching the wall
    world.setMotorCommand(0, 100);
    world.setMotorCommand(1, 100);
    world.tick(0.1f);
    // The blocked move leaves x unchanged, but the tick still appends a trace entry.
    EXPECT_EQ(world.pose().x, 51.0f);
    EXPECT_EQ(world.trace().size(), 2u);
    world.setMotorCommand(0, 50);
    world.tick(0.1f);
    // The yaw rate comes from the wheels (radius 0.03 over track 0.15), not from the blocked pose,
    // so it stays positive even while the wall holds the robot.
    EXPECT_NEAR(world.yawRate(), 0.03f / 0.15f * (world.wheelOmegaRight() - world.wheelOmegaLeft()), 1e-6f);
    EXPECT_GT(world.yawRate(), 0.0f);
}

// Ten 3 cm ticks at 30 degrees carry the box into the top border, and the slide turns it to
// heading 0. The wheels stay equal, so yawRate is 0. headingTurned records the -pi/6 rotation that
// the wall imposed.
TEST(SimWorldHeadingTurned, ASlideAlongAWallCountsTheTurnTheWheelsDidNot) {
    SimWorld world = worldWith(quickMotors(), WorldMap{200.0f, 200.0f, {}});
    world.setPose(Pose2D{100.0f, 185.0f, kPi / 6.0f});  // 30 degrees towards the top border
    world.setMotorCommand(0, 100);
    world.setMotorCommand(1, 100);
    for (int i = 0; i < 10; ++i) {
        world.tick(0.1f);  // 3 cm a tick
    }
    EXPECT_EQ(world.yawRate(), 0.0f);
    EXPECT_NEAR(world.pose().theta, 0.0f, 1e-6f);  // turned along the wall
    EXPECT_NEAR(world.headingTurned(), -kPi / 6.0f, 1e-6);
}

TEST(SimWorldTick, PathologicalPosesEndTheTick) {
    SimWorld world = worldWith(SimMotorMap{}, WorldMap{200.0f, 100.0f, {}});
    world.setMotorCommand(0, 100);
    world.setPose(Pose2D{50.0f, 50.0f, 1.0e30f});
    world.tick(0.1f);
    // A huge heading comes out of tick wrapped into [-pi, pi].
    EXPECT_LE(std::fabs(world.pose().theta), kPi);
    // A move from a pose off the number line meets no wall, so it does not
    // run the pass limit.
    world.setPose(Pose2D{kNaN, 50.0f, 0.0f});
    testing::internal::CaptureStderr();
    world.tick(0.1f);
    // Nothing reaches stderr, the NaN x survives, and the trace still grows by one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::isnan(world.pose().x));
    EXPECT_EQ(world.trace().size(), 2u);
}

// A default world starts with an empty trace. setPose adds one entry, each tick appends one, and
// clearTrace empties it so that the next tick leaves exactly one.
TEST(SimWorldTrace, SetPoseTickClearAndBound) {
    SimWorld world;
    EXPECT_TRUE(world.trace().empty());
    world.setPose(Pose2D{1.0f, 2.0f, 3.0f});
    ASSERT_EQ(world.trace().size(), 1u);
    EXPECT_EQ(world.trace()[0].theta, 3.0f);
    world.tick(0.1f);
    EXPECT_EQ(world.trace().size(), 2u);
    world.clearTrace();
    world.tick(0.1f);
    EXPECT_EQ(world.trace().size(), 1u);

    // With a limit of 3 only the newest three poses remain, oldest first. The last one equals the
    // current pose.
    world.setTraceLimit(3);
    world.setMotorCommand(0, 100);
    for (int i = 0; i < 20; ++i) {
        world.tick(0.1f);
    }
    const std::vector<Pose2D> bounded = world.trace();
    ASSERT_EQ(bounded.size(), 3u);
    EXPECT_EQ(bounded.back().x, world.pose().x);
    EXPECT_LT(bounded.front().x, bounded.back().x);
}

// A second configure zeroes the wheel speeds, the yaw rate and the commands, but keeps the map,
// the trace and the sensor bindings. The final tick therefore moves nothing, although the quick
// motors would otherwise move within one tick.
TEST(SimWorldConfigure, StopsTheWheelsAndKeepsTheRest) {
    SimWorld world = worldWith(quickMotors(), WorldMap{300.0f, 300.0f, {}});
    world.attachLineSensor(2, 0.0f, 0.0f);
    world.setMotorCommand(0, 100);
    world.tick(0.1f);
    const Pose2D moved = world.pose();
    world.configure(RobotConfig{}, quickMotors());
    EXPECT_EQ(world.wheelOmegaLeft(), 0.0f);
    EXPECT_EQ(world.yawRate(), 0.0f);
    EXPECT_EQ(world.map().width_cm, 300.0f);
    EXPECT_EQ(world.trace().size(), 2u);
    EXPECT_TRUE(world.readAnalog(2).has_value());
    world.tick(0.1f);  // the command went too
    EXPECT_EQ(world.pose().x, moved.x);
    EXPECT_EQ(world.pose().theta, moved.theta);
}

TEST(SimWorldSensors, BindingsReadReplaceAndDetach) {
    SimWorld world = worldWith(SimMotorMap{}, WorldMap{0.0f,
                                                       0.0f,
                                                       {MapSegment{map::kLineSegment, 0, 50, 100, 50, 2},
                                                        MapSegment{map::kWallSegment, 0, 70, 100, 70, 0}}});
    // An unbound port reads as empty, not as 0.
    EXPECT_FALSE(world.readAnalog(0).has_value());
    world.attachLineSensor(0, 0.0f, 0.0f, "centre");
    world.attachLineSensor(1, 0.0f, 5.0f);
    // A line sensor reads 0 on the black line at y = 50 and 1023 off it at y = 55.
    EXPECT_EQ(world.readAnalog(0), std::optional<std::uint16_t>(0));
    EXPECT_EQ(world.readAnalog(1), std::optional<std::uint16_t>(1023));
    // Looking left (pi/2) from 50 + 10 sees the wall at y = 70.
    world.attachDistanceSensor(1, 0.0f, 10.0f, kPi / 2.0f, 100.0f);
    // The wall is 10 cm away, which falls in the flat 727 part of the distance curve.
    EXPECT_EQ(world.readAnalog(1), std::optional<std::uint16_t>(727));
    world.attachDistanceSensor(3, 0.0f, 0.0f);  // looking ahead: nothing
    EXPECT_EQ(world.readAnalog(3), std::optional<std::uint16_t>(275));
    // Binding a port again replaces the distance sensor with a line sensor. Detaching port 9,
    // which was never bound, has no effect.
    world.attachLineSensor(1, 0.0f, 0.0f);
    EXPECT_EQ(world.readAnalog(1), std::optional<std::uint16_t>(0));
    world.detachSensor(1);
    world.detachSensor(9);
    EXPECT_FALSE(world.readAnalog(1).has_value());
}

// The wall at y = 80 is 30 cm from y = 50, giving 279, the same value the finite-range table gives
// for 30 cm.
TEST(SimWorldSensors, AnInfiniteRangeSeesAWallAsAFiniteOneDoes) {
    SimWorld world =
        worldWith(SimMotorMap{}, WorldMap{0.0f, 0.0f, {MapSegment{map::kWallSegment, 0, 80, 100, 80, 0}}});
    const float kInf = std::numeric_limits<float>::infinity();
    world.attachDistanceSensor(0, 0.0f, 0.0f, kPi / 2.0f, kInf);  // the wall 30 cm to the left
    world.attachDistanceSensor(1, 0.0f, 0.0f, 0.0f, kInf);        // nothing ahead
    EXPECT_EQ(world.readAnalog(0), std::optional<std::uint16_t>(279));
    EXPECT_EQ(world.readAnalog(1), std::optional<std::uint16_t>(275));
}

TEST(SimWorldSensors, PositionsAreTakenFromTheFootprintCentre) {
    RobotConfig robot;
    robot.rotation_center_forward_cm = 5.0f;
    SimWorld world;
    world.configure(robot, SimMotorMap{});
    // The pose is the rotation centre, which sits 5 cm forward of the footprint centre. A mount at
    // forward 5 therefore lands on the pose itself.
    world.setPose(Pose2D{20.0f, 30.0f, kPi / 2.0f});
    SensorMount atCentre;
    atCentre.forward_cm = 5.0f;
    const Vec2 p = world.sensorWorldPosition(atCentre);
    EXPECT_EQ(p.x, 20.0f);
    EXPECT_EQ(p.y, 30.0f);
    SensorMount ahead;
    ahead.forward_cm = 15.0f;
    ahead.strafe_cm = 2.0f;
    // Facing +y, forward 15 gives 10 cm past the pose, so y = 40. Strafe 2 is to the left, which
    // is -x, so x = 18.
    const Vec2 q = world.sensorWorldPosition(ahead);
    EXPECT_NEAR(q.x, 18.0f, 1e-5f);
    EXPECT_NEAR(q.y, 40.0f, 1e-5f);
    // A zero-width line at y = 40 keeps the 0.75 cm band floor, so the mount ahead is on it and
    // the centre mount at y = 30 is not.
    world.setMap(WorldMap{0.0f, 0.0f, {MapSegment{map::kLineSegment, 0, 40, 100, 40, 0}}});
    EXPECT_TRUE(world.isSensorOnBlackLine(ahead));
    EXPECT_FALSE(world.isSensorOnBlackLine(atCentre));
}

}  // namespace
}  // namespace libvorn::sim
