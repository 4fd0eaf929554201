/*
 * Unit tests for the wheel motor model and for forward kinematics. stepWheel advances one wheel
 * speed by one tick through a first-order lag that motorLag builds from a step and a time
 * constant, with viscous and Coulomb friction added. forwardKinematics turns four wheel speeds
 * into a chassis twist for differential and mecanum drives. Many expectations use EXPECT_EQ on
 * floats, so any change to the arithmetic order in these functions will show up here.
 */
#include "motor_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kinematics.h"

namespace libvorn::sim {
namespace {

// The first motorLag argument is the step and the second is the time constant, so a 0.1 s step
// against 0.1 s gives a decay of e^-1. From rest the wheel reaches 1 - e^-1 of the 15 rad/s
// command, and the test checks the exact float.
TEST(MotorModel, OneTickFromRestIsTheFirstOrderResponse) {
    const MotorLag lag = motorLag(0.1f, 0.1f);
    EXPECT_EQ(stepWheel(lag, 0.0f, 15.0f, 0.0f, 0.0f), 0x1.2f6afap+3f);  // 15 * (1 - e^-1)
}

TEST(MotorModel, TimeConstantAndStepHaveFloors) {
    // A non-positive time constant reaches the command almost at once.
    EXPECT_NEAR(stepWheel(motorLag(0.01f, -1.0f), 0.0f, 10.0f, 0.0f, 0.0f), 10.0f, 1e-4f);
    // A 1e-9 s step moves the wheel by no more than 1e-6 rad/s, so whatever floor applies to the
    // step still keeps it tiny.
    EXPECT_NEAR(stepWheel(motorLag(1e-9f, 0.1f), 0.0f, 10.0f, 0.0f, 0.0f), 0.0f, 1e-6f);
}

// One friction scenario: the starting speed, the command, the viscous coefficient, the Coulomb
// term and the expected speed after one 0.01 s step. The what field labels any failure.
struct FrictionCase {
    const char* what;
    float omega;
    float command;
    float viscous;
    float coulomb;
    float expected;
};

TEST(MotorModel, FrictionTable) {
    // Worked stiction rows: with k about 9.52, a command of 1 drives with about 9.52 and cannot
    // beat 10 of friction, so the wheel holds. A command of 2 drives with about 19.03, so the
    // speed becomes 0.01 * 9.03, about 0.09.
    const MotorLag lag = motorLag(0.01f, 0.1f);  // k = (1 - e^-0.1) / 0.01, about 9.52
    // Reading k back from the lag lets each expected value repeat the model's own omega + dt * (k
    // * (command - omega) - friction) arithmetic, so EXPECT_EQ can compare exactly.
    const float k = lag.k;
    const FrictionCase cases[] = {
        // Stiction: at rest the wheel stays at exactly 0 while friction can hold the drive.
        {"held by stiction", 0.0f, 1.0f, 0.0f, 10.0f, 0.0f},
        {"stiction against a negative command", 0.0f, -1.0f, 0.0f, 10.0f, 0.0f},
        {"drive overcomes stiction", 0.0f, 2.0f, 0.0f, 10.0f, 0.01f * (k * 2.0f - 10.0f)},
        {"at rest without command", 0.0f, 0.0f, 0.0f, 10.0f, 0.0f},
        // Moving: friction opposes the speed, drag scales with it.
        {"coulomb opposes motion", 5.0f, 5.0f, 0.0f, 10.0f, 5.0f + 0.01f * (0.0f - 10.0f)},
        {"viscous drag", 5.0f, 5.0f, 2.0f, 0.0f, 5.0f + 0.01f * (0.0f - 2.0f * 5.0f)},
        {"coast would reverse, stops at 0", 0.05f, 0.0f, 0.0f, 10.0f, 0.0f},
        {"negative coast would reverse, stops at 0", -0.05f, 0.0f, 0.0f, 10.0f, 0.0f},
        {"coast slows without reversing", 5.0f, 0.0f, 0.0f, 10.0f, 5.0f + 0.01f * (k * -5.0f - 10.0f)},
        // Commanded reversal is allowed to cross zero.
        {"commanded reversal crosses zero", 0.001f, -30.0f, 0.0f, 0.0f,
         0.001f + 0.01f * (k * (-30.0f - 0.001f))},
    };
    for (const FrictionCase& c : cases) {
        EXPECT_EQ(stepWheel(lag, c.omega, c.command, c.viscous, c.coulomb), c.expected) << c.what;
    }
}

// Default geometry traced: 10 rad/s gives 0.3 m/s, so the wheel radius is 0.03 m. Opposite wheels
// at 10 rad/s give (10 + 10) * 0.03 / track = 4, so the track is 0.15 m. The 7.0 values in the
// last two slots leave the differential result unchanged.
TEST(Kinematics, Differential) {
    const RobotConfig robot;
    const ChassisTwist straight =
        forwardKinematics(DrivetrainKind::DIFFERENTIAL, {10.0f, 10.0f, 7.0f, 7.0f}, robot);
    EXPECT_FLOAT_EQ(straight.vx, 0.3f);
    EXPECT_EQ(straight.vy, 0.0f);
    EXPECT_EQ(straight.wz, 0.0f);
    const ChassisTwist spin =
        forwardKinematics(DrivetrainKind::DIFFERENTIAL, {-10.0f, 10.0f, 0.0f, 0.0f}, robot);
    EXPECT_EQ(spin.vx, 0.0f);
    EXPECT_FLOAT_EQ(spin.wz, 4.0f);
}

// Equal wheels drive forward, the +,-,-,+ pattern strafes to positive y, and -,+,-,+ turns in
// place. The turn expectation works out to 2 rad/s.
TEST(Kinematics, Mecanum) {
    const RobotConfig robot;
    const ChassisTwist forward =
        forwardKinematics(DrivetrainKind::MECANUM, {10.0f, 10.0f, 10.0f, 10.0f}, robot);
    EXPECT_FLOAT_EQ(forward.vx, 0.3f);
    EXPECT_EQ(forward.vy, 0.0f);
    EXPECT_EQ(forward.wz, 0.0f);
    const ChassisTwist strafe =
        forwardKinematics(DrivetrainKind::MECANUM, {10.0f, -10.0f, -10.0f, 10.0f}, robot);
    EXPECT_EQ(strafe.vx, 0.0f);
    EXPECT_FLOAT_EQ(strafe.vy, 0.3f);
    EXPECT_EQ(strafe.wz, 0.0f);
    const ChassisTwist turn =
        forwardKinematics(DrivetrainKind::MECANUM, {-10.0f, 10.0f, -10.0f, 10.0f}, robot);
    EXPECT_FLOAT_EQ(turn.wz, 40.0f * 0.03f / (0.3f * 0.5f * 4.0f));
}

// A zero track and a negative wheelbase must not divide by zero. The differential yaw, 0.03 /
// 0.0001 = 300 rad/s for a 1 rad/s right wheel, shows the track floored at 0.0001 m. The mecanum
// case only needs a finite result.
TEST(Kinematics, DegenerateGeometryHasFloors) {
    RobotConfig robot;
    robot.track_width_m = 0.0f;
    robot.wheelbase_m = -1.0f;
    EXPECT_FLOAT_EQ(forwardKinematics(DrivetrainKind::DIFFERENTIAL, {0.0f, 1.0f, 0.0f, 0.0f}, robot).wz,
                    0.03f / 0.0001f);
    EXPECT_TRUE(
        std::isfinite(forwardKinematics(DrivetrainKind::MECANUM, {0.0f, 1.0f, 0.0f, 0.0f}, robot).wz));
}

}  // namespace
}  // namespace libvorn::sim
