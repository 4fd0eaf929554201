#include <gtest/gtest.h>

#include "characterize_drive.h"
#include "encoder_calibrator.h"
#include "firmware_pid_tune.h"
#include "ground_truth.h"
#include "motor_coprocessor.h"
#include "sim_drivers_fixture.h"
#include "sim_robot.h"
#include "simulated_clock.h"
#include "static_friction.h"

namespace libvorn::robot {
namespace {

// Tuners running against the simulated robot in simulated time: every sleep of
// an experiment advances the platform, which is how the whole pipeline runs in C++.
class SimRobotTuningTest : public SimDriversTest {
protected:
    testing::SimulatedTime time{
        [](double dt) { sim::MockPlatform::instance().tickSim(static_cast<float>(dt)); }};
};

TEST_F(SimRobotTuningTest, CharacterizationFindsTheTrueMaximumVelocity) {
    for (const bool mecanum : {false, true}) {
        SCOPED_TRACE(mecanum ? "mecanum" : "differential");
        configure(mecanum ? mecanumMotors() : sim::SimMotorMap{});
        SimRobot robot;
        const GroundTruth truth = groundTruth(*platform.simSetup());
        gainsette::CharacterizeConfig cfg;
        cfg.trials = 1;
        gainsette::DriveCharacterizer characterizer(robot.drive(), robot.odometry());
        const std::vector<std::string> axes = mecanum
                                                  ? std::vector<std::string>{"forward", "lateral", "angular"}
                                                  : std::vector<std::string>{"forward", "angular"};
        const auto results = characterizer.characterize(axes, cfg);
        ASSERT_EQ(results.size(), axes.size());
        for (const auto& [axis, result] : results) {
            EXPECT_NEAR(result.max_velocity, truth.max_velocity.at(axis), 0.02 * truth.max_velocity.at(axis))
                << axis;
        }
    }
}

TEST_F(SimRobotTuningTest, EncoderCalibrationCorrectsATenPercentError) {
    configure();
    SimRobot robot;
    for (SimMotor* motor : robot.motors()) {
        drive::MotorCalibration calibration = motor->getCalibration();
        calibration.ticks_to_rad *= 1.1;
        motor->setCalibration(calibration);
    }
    const gainsette::EncoderCalResult result =
        gainsette::EncoderCalibrator(robot.drive(), robot.odometry()).calibrate({});
    ASSERT_TRUE(result.success) << result.failure_reason;
    const double truth = groundTruth(*platform.simSetup()).ticks_to_rad;
    for (SimMotor* motor : robot.motors()) {
        EXPECT_NEAR(motor->getCalibration().ticks_to_rad, truth, 0.01 * truth);
    }
}

TEST_F(SimRobotTuningTest, StaticFrictionShowsTheMotorsCoulombFriction) {
    sim::SimMotorMap motors;
    motors.coulomb_friction_rad_s2 = 30.0f;  // moves once k * command passes it: above 10 %
    configure(motors);
    SimRobot robot;
    std::vector<drive::IMotor*> list(robot.motors().begin(), robot.motors().end());
    const auto results = gainsette::StaticFrictionMeasurer(list).measure({});
    EXPECT_EQ(groundTruth(*platform.simSetup()).breakaway_percent, 11);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& [port, result] : results) {
        EXPECT_TRUE(result.measured) << port;
        EXPECT_EQ(result.ks_positive_pct, 11) << port;
        EXPECT_EQ(result.ks_negative_pct, 11) << port;
    }
}

// The plant seen is the link's latency as dead time and the motor's time
// constant as lag. The latency lies on the link, outside the co-processor's
// loop, so the CHR gains designed for it do not beat the starters: the test
// checks what is identified, not that the tuned gains win.
TEST_F(SimRobotTuningTest, FirmwarePidTuningIdentifiesTheLinkLatencyAndTheMotorLag) {
    configure();
    SimRobot robot;
    std::vector<drive::IMotor*> list(robot.motors().begin(), robot.motors().end());
    gainsette::FirmwarePidConfig cfg;
    cfg.plant_trials = 1;
    cfg.validation_trials = 1;
    const auto results = gainsette::FirmwarePidTuner(list).tune({}, cfg);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& [port, result] : results) {
        EXPECT_NEAR(result.plant.Ks, 30.0, 0.5) << port;  // 3000 back-EMF units at 100 %
        EXPECT_NEAR(result.plant.Tu, MotorCoprocessor::kCommandLatencyS, 0.006) << port;
        EXPECT_NEAR(result.plant.Tg, sim::SimMotorMap{}.motor_time_constant_sec, 0.03) << port;
        EXPECT_GT(result.kp, 0.0f) << port;
    }
}

}  // namespace
}  // namespace libvorn::robot
