/*
 * Drives both drivetrain kinds through the simulator's kinematics and checks each result at the
 * HAL slots. build() configures a fresh world, makes one SimMotor per port and wraps them in the
 * matching kinematics, so each case starts over with new motors. commandedPercents() then reads
 * what each port's slot holds as a whole percent, in slot order. The expected numbers follow from
 * 100 % being 0.9 m/s at a wheel, as the first differential case shows, where 0.45 m/s is 50 %.
 */
#include "sim_kinematics.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim_drivers_fixture.h"

namespace libvorn::robot {
namespace {

// A drivetrain of motors on ports 0.. in slot order, the simulator's default geometry.
class KinematicsTest : public SimDriversTest {
protected:
    SimKinematics& build(sim::DrivetrainKind kind) {
        const bool mecanum = kind == sim::DrivetrainKind::MECANUM;
        configure(mecanum ? mecanumMotors() : sim::SimMotorMap{});
        motors.clear();
        // Four motors on ports 0 to 3 for mecanum and two on 0 and 1 otherwise, in the order the
        // kinematics takes them.
        for (int port = 0; port < (mecanum ? 4 : 2); ++port)
            motors.push_back(std::make_unique<SimMotor>(port));
        if (mecanum) {
            kinematics = std::make_unique<MecanumKinematics>(*motors[0], *motors[1], *motors[2], *motors[3]);
        } else {
            kinematics = std::make_unique<DifferentialKinematics>(*motors[0], *motors[1]);
        }
        return *kinematics;
    }

    // Reads the platform's slot rather than the motor, so the check sees the power that actually
    // went out on each port.
    std::vector<std::int32_t> commandedPercents() {
        std::vector<std::int32_t> percents;
        for (const auto& motor : motors) {
            percents.push_back(
                sim::percentOfMotorState(platform.motorSlot(static_cast<std::uint8_t>(motor->getPort()))));
        }
        return percents;
    }

    std::vector<std::unique_ptr<SimMotor>> motors;
    std::unique_ptr<SimKinematics> kinematics;
};

constexpr auto kDiff = sim::DrivetrainKind::DIFFERENTIAL;
constexpr auto kMecanum = sim::DrivetrainKind::MECANUM;

TEST_F(KinematicsTest, ReportsItsMotorsInSlotOrderAndWhetherItStrafes) {
    for (const auto kind : {kDiff, kMecanum}) {
        SimKinematics& k = build(kind);
        EXPECT_EQ(k.supportsLateral(), kind == kMecanum);
        const std::vector<drive::IMotor*> listed = k.motors();
        ASSERT_EQ(listed.size(), motors.size());
        // The kinematics must hand back the very motor objects it was built with, in the same
        // order.
        for (std::size_t i = 0; i < motors.size(); ++i) EXPECT_EQ(listed[i], motors[i].get());
    }
}

struct CommandCase {
    sim::DrivetrainKind kind;
    drive::ChassisVelocity command;
    std::vector<std::int32_t> percents;  // by slot
    bool saturated;
};

TEST_F(KinematicsTest, ChassisCommandsBecomeWheelPowerScaledTogetherAtTheLimit) {
    // Wheel percent is wheel speed over 0.9 m/s, rounded: turning at 2 rad/s moves a differential
    // wheel 0.15 m/s, which is 17 %. At 0.6 m/s and 8 rad/s the wheels want 0 and 1.2 m/s, which
    // is 133 %, so both are scaled by 0.9/1.2 to 0 and 100, keeping their ratio and so the turn's
    // centre. Mecanum slots are front-left, front-right, back-left, back-right: 0.18 forward with
    // 0.09 sideways gives 0.27 and 0.09 m/s, which are 30 and 10 %.
    const CommandCase cases[] = {
        {kDiff, {0.45, 0.0, 0.0}, {50, 50}, false},
        {kDiff, {0.0, 0.0, 2.0}, {-17, 17}, false},
        {kDiff, {0.0, 0.3, 0.0}, {0, 0}, false},  // no lateral motion on two wheels
        {kDiff, {2.0, 0.0, 0.0}, {100, 100}, true},
        {kDiff, {0.6, 0.0, 8.0}, {0, 100}, true},  // the turn keeps its centre
        {kMecanum, {0.0, 0.3, 0.0}, {33, -33, -33, 33}, false},
        {kMecanum, {0.0, 0.0, 2.0}, {-33, 33, -33, 33}, false},
        {kMecanum, {0.18, 0.09, 0.0}, {30, 10, 10, 30}, false},
        {kMecanum, {-1.8, 0.0, 0.0}, {-100, -100, -100, -100}, true},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.kind == kMecanum ? "mecanum" : "differential") << " (" << c.command.vx << ", "
                     << c.command.vy << ", " << c.command.wz << ")");
        SimKinematics& k = build(c.kind);
        const drive::DriveCommandResult result = k.applyCommand(c.command, 0.01);
        EXPECT_EQ(commandedPercents(), c.percents);
        EXPECT_EQ(result.saturated, c.saturated);
        EXPECT_EQ(result.wheel_commands.size(), c.percents.size());
    }
}

// Commands with whole-percent wheel powers, checked against the simulator's own
// kinematics: the world then moves as commanded and the estimate agrees.
TEST_F(KinematicsTest, TheWorldMovesAsCommandedAndTheEstimateAgrees) {
    // Every command here lands on whole percents, since 0.27 m/s is 30 % and 1.2 rad/s on two
    // wheels is 10 %, so no rounding separates what was asked from what the world does.
    const std::pair<sim::DrivetrainKind, drive::ChassisVelocity> cases[] = {
        {kDiff, {0.27, 0.0, 0.0}},    {kDiff, {0.0, 0.0, 1.2}},    {kDiff, {-0.27, 0.0, 1.2}},
        {kMecanum, {0.0, 0.27, 0.0}}, {kMecanum, {0.0, 0.0, 0.6}}, {kMecanum, {0.18, 0.09, 0.0}},
    };
    for (const auto& [kind, command] : cases) {
        SCOPED_TRACE(::testing::Message() << (kind == kMecanum ? "mecanum" : "differential") << " ("
                                          << command.vx << ", " << command.vy << ", " << command.wz << ")");
        SimKinematics& k = build(kind);
        k.applyCommand(command, 0.01);
        // 1.5 s lets the link latency and the motor lag pass, so the 0.1 s window after the
        // odometry reset sees steady wheels.
        advance(1.5);
        platform.resetOdometryOrigin();
        advance(0.1);
        const sim::Pose2D moved = platform.simOdometry();
        // Over 0.1 s, in the robot's own frame at the start of it (cm to m).
        EXPECT_NEAR(moved.theta / 0.1, command.wz, 1e-3);
        // Translation is checked only for straight-line commands, since a turning robot's path
        // curves away from its starting frame; x in cm over 0.1 s divided by 10 is m/s, so 2.7 cm
        // reads as 0.27.
        if (command.wz == 0.0) {
            EXPECT_NEAR(moved.x / 10.0, command.vx, 1e-3);
            EXPECT_NEAR(moved.y / 10.0, command.vy, 1e-3);
        }
        const drive::ChassisVelocity estimate = k.estimateVelocity();
        EXPECT_NEAR(estimate.vx, command.vx, 1e-3);
        EXPECT_NEAR(estimate.vy, command.vy, 1e-3);
        EXPECT_NEAR(estimate.wz, command.wz, 1e-3);
        k.stop();
        // stop() clears every slot at once, with no time passing.
        EXPECT_EQ(commandedPercents(), std::vector<std::int32_t>(motors.size(), 0));
    }
}

struct RawPowerCase {
    sim::DrivetrainKind kind;
    drive::ChassisVelocity direction;
    std::int32_t power;
    std::vector<std::int32_t> percents;
};

TEST_F(KinematicsTest, RawPowerDrivesTheFastestWheelAtThePowerAlongTheAxis) {
    // A negative power reverses the direction, so -50 about the vertical turns the mecanum robot
    // the other way at 50 %, while lateral power on two wheels stays at zero.
    const RawPowerCase cases[] = {
        {kDiff, {1, 0, 0}, 60, {60, 60}},
        {kDiff, {0, 0, 1}, 60, {-60, 60}},
        {kDiff, {0, 1, 0}, 60, {0, 0}},
        {kDiff, {1, 0, 0}, -40, {-40, -40}},
        {kMecanum, {1, 0, 0}, 100, {100, 100, 100, 100}},
        {kMecanum, {0, 1, 0}, 80, {80, -80, -80, 80}},
        {kMecanum, {0, 0, 1}, -50, {50, -50, 50, -50}},
    };
    for (const RawPowerCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.kind == kMecanum ? "mecanum" : "differential") << " (" << c.direction.vx << ", "
                     << c.direction.vy << ", " << c.direction.wz << ") at " << c.power);
        build(c.kind).applyRawPower(c.direction, c.power);
        EXPECT_EQ(commandedPercents(), c.percents);
    }
}

}  // namespace
}  // namespace libvorn::robot
