/*
 * Builds SimRobot on configured simulations and checks three things. It must refuse to exist
 * without a simulation. Its motors, kinematics, drive and odometry must follow the motor map's
 * ports, wheel order and mounting. The ground truth derived from the simulator's setup must be
 * what the world actually does under full raw power. Each SimRobot is made after configure(),
 * which its constructor needs.
 */
#include "sim_robot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "ground_truth.h"
#include "sim_drivers_fixture.h"

namespace libvorn::robot {
namespace {

using SimRobotTest = SimDriversTest;

TEST_F(SimRobotTest, NeedsAConfiguredSimulation) {
    // FAIL() returns from the test body rather than throwing, so the catch sees only the
    // constructor's error.
    try {
        SimRobot robot;
        FAIL() << "built a robot without a simulation";
    } catch (const std::runtime_error& error) {
        // The exact message is part of what is checked.
        EXPECT_EQ(std::string(error.what()), "no simulation configured: call sim.mock.configure first");
    }
}

struct AssemblyCase {
    sim::SimMotorMap motors;
    std::vector<std::int32_t> ports;
    std::vector<bool> inverted;
};

// Puts the left wheel on port 3 and the right on port 1, with the right wheel mounted inverted.
sim::SimMotorMap swappedDifferential() {
    sim::SimMotorMap m;
    m.left_port = 3;
    m.right_port = 1;
    m.right_inverted = true;
    return m;
}

// Wheel order is front-left, front-right, back-left, back-right, so the robot should list ports 2,
// 0, 3, 1 with both right wheels inverted.
sim::SimMotorMap invertedMecanum() {
    sim::SimMotorMap m;
    m.kind = sim::DrivetrainKind::MECANUM;
    m.fl_port = 2;
    m.fr_port = 0;
    m.bl_port = 3;
    m.br_port = 1;
    m.fr_inverted = m.br_inverted = true;
    return m;
}

// Motors follow the map's wheel order and mounting, and the drive then moves
// the chassis as commanded: forward is forward however the wheels are wired.
TEST_F(SimRobotTest, AssemblesTheDrivetrainOfTheMotorMap) {
    const AssemblyCase cases[] = {
        {sim::SimMotorMap{}, {0, 1}, {false, false}},
        {swappedDifferential(), {3, 1}, {false, true}},
        {invertedMecanum(), {2, 0, 3, 1}, {false, true, false, true}},
    };
    for (const AssemblyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ports from " << c.ports.front());
        configure(c.motors);
        SimRobot robot;
        ASSERT_EQ(robot.motors().size(), c.ports.size());
        for (std::size_t i = 0; i < c.ports.size(); ++i) {
            EXPECT_EQ(robot.motors()[i]->getPort(), c.ports[i]);
            // Each motor's calibration carries its wheel's inversion from the map, which is what
            // lets the drive above it treat forward as forward.
            EXPECT_EQ(robot.motors()[i]->getCalibration().inverted, c.inverted[i]);
            EXPECT_FLOAT_EQ(static_cast<float>(robot.motors()[i]->getCalibration().ticks_to_rad),
                            c.motors.ticks_to_rad);
        }
        EXPECT_EQ(robot.drive().kinematics().motors().size(), c.ports.size());
        EXPECT_EQ(&robot.drive().kinematics(), &robot.kinematics());
        EXPECT_EQ(robot.kinematics().supportsLateral(), c.motors.kind == sim::DrivetrainKind::MECANUM);

        robot.drive().setVelocity({0.3, 0.0, 0.0});
        // Every 10 ms the drive updates and then the world advances by the same time, 100 times
        // for 1 s.
        for (int step = 0; step < 100; ++step) {
            robot.drive().update(0.01);
            advance(0.01);
        }
        robot.drive().hardStop();
        const sim::Pose2D pose = platform.simPose();
        EXPECT_NEAR(pose.x, 30.0f * 0.9f, 4.0f);  // 0.3 m/s for 1 s behind the motor lag
        EXPECT_NEAR(pose.y, 0.0f, 0.5f);
        EXPECT_NEAR(pose.theta, 0.0f, 0.01f);
        // Odometry reports metres and the pose centimetres.
        EXPECT_NEAR(robot.odometry().getDisplacement().forward, pose.x / 100.0, 0.002);
    }
}

struct TruthCase {
    const char* name;
    sim::SimMotorMap motors;
    double forward, lateral, angular;
};

sim::SimMotorMap withFriction(sim::SimMotorMap m) {
    m.coulomb_friction_rad_s2 = 5.0f;
    m.viscous_drag_coeff = 0.5f;
    return m;
}

// The truth must be what the world does under the characterization's raw power.
TEST_F(SimRobotTest, GroundTruthIsWhereTheWorldSettlesUnderRawPower) {
    const TruthCase cases[] = {
        {"differential", sim::SimMotorMap{}, 0.9, 0.0, 12.0},
        {"mecanum", mecanumMotors(), 0.9, 0.9, 6.0},
        // (10 * 30 - 5) / (10 + 0.5) rad/s on each wheel
        {"differential with friction", withFriction(sim::SimMotorMap{}), 0.03 * 295.0 / 10.5, 0.0,
         0.2 * 295.0 / 10.5 * 2.0},
    };
    for (const TruthCase& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.motors);
        // The truth is computed from the setup alone, before any robot runs.
        const GroundTruth truth = groundTruth(*platform.simSetup());
        EXPECT_FLOAT_EQ(static_cast<float>(truth.ticks_to_rad), c.motors.ticks_to_rad);
        EXPECT_NEAR(truth.max_velocity.at("forward"), c.forward, 1e-6);
        EXPECT_NEAR(truth.max_velocity.at("lateral"), c.lateral, 1e-6);
        EXPECT_NEAR(truth.max_velocity.at("angular"), c.angular, 1e-5);

        SimRobot robot;
        const std::pair<const char*, drive::ChassisVelocity> axes[] = {{"forward", {1, 0, 0}},
                                                                       {"angular", {0, 0, 1}}};
        for (const auto& [axis, direction] : axes) {
            // Odometry is reset for each axis, and the rate is taken over 0.1 s after 1.5 s of
            // settling; forward comes from displacement and angular from the IMU heading.
            robot.odometry().reset();
            robot.kinematics().applyRawPower(direction, 100);
            advance(1.5);
            const double before = axis == std::string("forward") ? robot.odometry().getDisplacement().forward
                                                                 : robot.odometry().getImuHeading();
            advance(0.1);
            const double after = axis == std::string("forward") ? robot.odometry().getDisplacement().forward
                                                                : robot.odometry().getImuHeading();
            EXPECT_NEAR((after - before) / 0.1, truth.max_velocity.at(axis),
                        0.005 * truth.max_velocity.at(axis))
                << axis;
            robot.kinematics().stop();
            // The robot stops and settles for 1.5 s so that the next axis starts from rest.
            advance(1.5);
        }
    }
}

}  // namespace
}  // namespace libvorn::robot
