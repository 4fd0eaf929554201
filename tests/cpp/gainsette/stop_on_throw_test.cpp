/*
 * Checks that each tuning experiment, when one reading of the robot throws, still leaves the robot
 * stopped with no command held, and that a StopOnThrow guard left normally stops nothing.
 * FaultyRobot routes every reading through one shared ReadFault: motor scripts, gyro and odometry
 * all count against the same budget. The first reading past that budget records whether a command
 * was held and then throws RobotFault. Each experiment runs twice, once with ordinary stops and
 * once where every stop after the fault also throws StopFault. RobotFault must still be what
 * escapes, a stop must have been counted, and nothing may remain commanded.
 */
#include "undo_on_throw.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "characterize_drive.h"
#include "encoder_calibrator.h"
#include "firmware_pid_tune.h"
#include "gain_setter.h"
#include "motion_tune.h"
#include "motor_rest.h"
#include "motor_step_recorders.h"
#include "raw_power_chassis.h"
#include "simulated_clock.h"
#include "static_friction.h"
#include "unified_motion_pid_config.h"
#include "vel_lpf_tune.h"
#include "velocity_tune.h"

namespace libvorn::testing {
namespace {

using namespace gainsette;

// A type of its own, so EXPECT_THROW can tell the experiment's fault from a StopFault raised while
// unwinding.
struct RobotFault : std::runtime_error {
    RobotFault() : std::runtime_error("robot fault") {}
};

// Derives from std::runtime_error but not from RobotFault, so a StopFault that escapes fails the
// EXPECT_THROW on RobotFault.
struct StopFault : std::runtime_error {
    StopFault() : std::runtime_error("stop fault") {}
};

// Counts the robot's readings and throws RobotFault from one of them. Every
// stop after that throws StopFault when stopsThrow is set.
struct ReadFault {
    // Number of readings that pass before the one that throws. With 2, the first read leaves 1,
    // the second leaves 0, and the third throws; with 0, the first read throws.
    int readsBeforeFault = -1;  // negative: never
    bool stopsThrow = false;
    // Once set, reads return normally, so cleanup code that reads again cannot trigger a second
    // RobotFault.
    bool fired = false;
    // Runs before the throw, while the robot still holds whatever the experiment last commanded.
    std::function<void()> onFire;

    void read() {
        // After firing, and when no budget was set, every read is a no-op.
        if (fired || readsBeforeFault < 0) return;
        if (readsBeforeFault-- > 0) return;
        fired = true;
        if (onFire) onFire();
        throw RobotFault();
    }
    // Called after a stop has done its work.
    void stopped() const {
        // Stops before the fault never throw, so setup stops succeed in both parameter variants.
        if (fired && stopsThrow) throw StopFault();
    }
};

// A scripted BEMF motor whose script always returns 0 after passing through the fault, so every
// BEMF reading spends the shared budget.
class FaultyMotor : public ScriptedBemfMotor {
public:
    FaultyMotor(std::int32_t port, ReadFault& fault)
        : ScriptedBemfMotor(port,
                            [&fault](std::int32_t) {
                                fault.read();
                                return 0;
                            }),
          fault_(fault) {}

    void setVelocity(std::int32_t speed) override {
        ScriptedBemfMotor::setVelocity(speed);
        // Kept here because holdsACommand must also see velocity commands, not just the inherited
        // power; stop() clears it.
        velocityTarget = speed;
    }
    void stop() override {
        // The base stop and the clearing of the target happen before the possible StopFault, so
        // the motor ends idle even when its stop throws.
        ScriptedBemfMotor::stop();
        velocityTarget = 0;
        // Only stops after the fault are counted; the test needs a stop made by the cleanup
        // itself.
        if (fault_.fired) ++stopsAfterFault;
        fault_.stopped();
    }
    bool holdsACommand() const { return power != 0 || velocityTarget != 0; }

    std::int32_t velocityTarget = 0;
    int stopsAfterFault = 0;

private:
    // Held by reference; in FaultyRobot the fault is declared first, so it is built before and
    // destroyed after every holder.
    ReadFault& fault_;
};

class FaultyKinematics : public RawPowerKinematics {
public:
    FaultyKinematics(RawPowerPlant& plant, ReadFault& fault) : RawPowerKinematics(plant), fault_(fault) {}
    void stop() override {
        // As with the motor, the real stop runs before the possible StopFault.
        RawPowerKinematics::stop();
        if (fault_.fired) ++stopsAfterFault;
        fault_.stopped();
    }

    int stopsAfterFault = 0;

private:
    ReadFault& fault_;
};

class FaultyGyro : public RawPowerGyro {
public:
    FaultyGyro(const RawPowerPlant& plant, ReadFault& fault) : RawPowerGyro(plant), fault_(fault) {}
    drive::GyroReading readGyro() override {
        // Gyro readings count against the same budget as motor and odometry readings.
        fault_.read();
        return RawPowerGyro::readGyro();
    }

private:
    ReadFault& fault_;
};

class FaultyOdometry : public RawPowerOdometry {
public:
    FaultyOdometry(const RawPowerPlant& plant, ReadFault& fault) : RawPowerOdometry(plant), fault_(fault) {}
    drive::OdometryPose getPose() override {
        // Each of the four odometry getters spends one reading before delegating.
        fault_.read();
        return RawPowerOdometry::getPose();
    }
    drive::OdometryDisplacement getDisplacement() override {
        fault_.read();
        return RawPowerOdometry::getDisplacement();
    }
    double getHeading() override {
        fault_.read();
        return RawPowerOdometry::getHeading();
    }
    double getImuHeading() override {
        fault_.read();
        return RawPowerOdometry::getImuHeading();
    }

private:
    ReadFault& fault_;
};

// Exact comparison: any nonzero component, however small, counts as a held command.
bool isZero(const drive::ChassisVelocity& v) {
    return v.vx == 0.0 && v.vy == 0.0 && v.wz == 0.0;
}

// The raw-power chassis in simulated time, every reading of it counted by one
// fault, and two more motors (with an empty entry between them) for the
// motor experiments.
struct FaultyRobot {
    FaultyRobot() {
        // Captures this, so a copied or moved FaultyRobot would still report on the original; the
        // robot is only used where it was built.
        fault.onFire = [this] { commandedAtFault = holdsACommand(); };
    }

    bool holdsACommand() const {
        // The chassis holds a command if the plant has a nonzero command, is powered through
        // motors, or the drive still wants a nonzero velocity.
        const bool chassis = plant.command != std::array<double, 3>{} || plant.poweredByMotors() ||
                             !isZero(drive.desiredVelocity());
        return chassis || first.holdsACommand() || second.holdsACommand();
    }

    ReadFault fault;
    RawPowerPlant plant{2};
    FaultyKinematics kinematics{plant, fault};
    FaultyGyro gyro{plant, fault};
    FaultyOdometry odometry{plant, fault};
    // Declared after kinematics and gyro, which it takes by reference, so member order keeps them
    // alive for its whole life.
    drive::Drive drive{kinematics, gyro};
    motion::UnifiedMotionPidConfig motionConfig;
    FaultyMotor first{1, fault};
    FaultyMotor second{2, fault};
    // The null entry sits between the two motors; list-based experiments have to step over it.
    std::vector<drive::IMotor*> motors{&first, nullptr, &second};
    // Advancing simulated time steps the plant by the same dt.
    SimulatedTime time{[this](double dt) { plant.step(dt); }};
    bool commandedAtFault = false;
};

// Selects which stop counters the test checks: the kinematics for Chassis, either motor for
// Motors.
enum class Commands { Chassis, Motors };

struct Experiment {
    std::string name;
    Commands commands;
    int readsBeforeFault;
    std::function<void(FaultyRobot&)> run;
    // The velocity filter has its motor stopped before it reads.
    bool commandedAtFault = true;
};

// Lets gtest print an experiment by name rather than as raw bytes in failure messages.
void PrintTo(const Experiment& experiment, std::ostream* out) {
    *out << experiment.name;
}

// The pipeline with one phase on; the drive hands out the extra motors when asked.
void tuneAllWithOnly(FaultyRobot& robot, bool GainsetteConfig::*phase, bool extraMotors) {
    // Starts from the defaults and then sets every phase flag explicitly, because the defaults
    // leave most phases on.
    GainsetteConfig cfg;
    for (bool GainsetteConfig::*each :
         {&GainsetteConfig::tune_vel_lpf, &GainsetteConfig::tune_static_friction,
          &GainsetteConfig::tune_firmware_pid, &GainsetteConfig::tune_encoder_cal,
          &GainsetteConfig::tune_characterize, &GainsetteConfig::tune_velocity, &GainsetteConfig::tune_motion,
          &GainsetteConfig::tune_tolerances}) {
        // Only the chosen phase stays true. A flag left out of this list would keep its default
        // and run an extra phase.
        cfg.*each = each == phase;
    }
    // Only the motor-phase runs hand the three-entry list, null included, to the plant.
    if (extraMotors) robot.plant.motorList = robot.motors;
    Gainsetter(robot.drive, robot.odometry, robot.motionConfig).tune_all(cfg);
}

const std::vector<Experiment>& experiments() {
    // Each budget is set so the fault strikes mid-experiment; the commandedAtFault assertion in
    // the test confirms that the chosen moment is the intended one.
    static const std::vector<Experiment> table = {
        {"CharacterizeAxis", Commands::Chassis, 30,
         [](FaultyRobot& r) { DriveCharacterizer(r.drive, r.odometry).characterize_axis("forward", {}); }},
        {"Characterize", Commands::Chassis, 30,
         [](FaultyRobot& r) { DriveCharacterizer(r.drive, r.odometry).characterize({"angular"}, {}); }},
        {"VelocityTuneAxis", Commands::Chassis, 30,
         [](FaultyRobot& r) { VelocityTuner(r.drive, r.odometry).tune_axis("vx", 1.0, {}); }},
        {"VelocityTune", Commands::Chassis, 30,
         [](FaultyRobot& r) { VelocityTuner(r.drive, r.odometry).tune({"wz"}, {{"wz", 2.0}}, {}); }},
        {"MotionLinearTrial", Commands::Chassis, 40,
         [](FaultyRobot& r) { MotionTuner(r.drive, r.odometry, r.motionConfig).tune_param("distance", {}); }},
        {"MotionTurnTrial", Commands::Chassis, 40,
         [](FaultyRobot& r) { MotionTuner(r.drive, r.odometry, r.motionConfig).tune({"heading"}, {}); }},
        {"EncoderCalibration", Commands::Chassis, 30,
         [](FaultyRobot& r) { EncoderCalibrator(r.drive, r.odometry).calibrate({}); }},
        {"PipelineCharacterizePhase", Commands::Chassis, 30,
         [](FaultyRobot& r) { tuneAllWithOnly(r, &GainsetteConfig::tune_characterize, false); }},
        {"PipelineMotionPhase", Commands::Chassis, 40,
         [](FaultyRobot& r) { tuneAllWithOnly(r, &GainsetteConfig::tune_motion, false); }},
        {"StaticFrictionMotor", Commands::Motors, 12,
         [](FaultyRobot& r) { StaticFrictionMeasurer({}).measure_motor(&r.first, {}); }},
        {"StaticFriction", Commands::Motors, 12,
         [](FaultyRobot& r) { StaticFrictionMeasurer(r.motors).measure({}); }},
        {"VelLpfMotor", Commands::Motors, 5, [](FaultyRobot& r) { VelLpfTuner({}).tune_motor(&r.first, {}); },
         false},
        {"VelLpf", Commands::Motors, 5, [](FaultyRobot& r) { VelLpfTuner(r.motors).tune({}); }, false},
        // Past the wait for rest before the first trial: two windows of readings per motor.
        {"FirmwarePid", Commands::Motors, 2 * 2 * kRestReadingsPerWindow + 10,
         [](FaultyRobot& r) { FirmwarePidTuner(r.motors).tune({}, {}); }},
        {"FirmwarePidMotor", Commands::Motors, 2 * kRestReadingsPerWindow + 10,
         [](FaultyRobot& r) { FirmwarePidTuner({}).tune_motor(&r.second, 100, {}); }},
        {"PwmStepAndCoast", Commands::Motors, 10,
         [](FaultyRobot& r) { recordPwmStepAndCoast(r.motors, 60, 1.0, 1.0, 100); }},
        {"VelocitySteps", Commands::Motors, 10,
         [](FaultyRobot& r) { recordVelocitySteps(r.motors, {40, 0, 9}, 1.0, 100); }},
        {"PipelineBemfCheck", Commands::Motors, 0,
         [](FaultyRobot& r) { tuneAllWithOnly(r, &GainsetteConfig::tune_vel_lpf, true); }},
        {"PipelineStaticFrictionPhase", Commands::Motors, 12,
         [](FaultyRobot& r) { tuneAllWithOnly(r, &GainsetteConfig::tune_static_friction, true); }},
    };
    // A function-local static, built once and read by ValuesIn.
    return table;
}

class ExperimentFailureTest : public ::testing::TestWithParam<std::tuple<Experiment, bool>> {};

TEST_P(ExperimentFailureTest, TheRobotObjectsExceptionLeavesWithTheRobotStopped) {
    // stopsThrow comes from ::testing::Bool(), so every experiment runs with false and with true.
    const auto& [experiment, stopsThrow] = GetParam();
    FaultyRobot robot;
    robot.fault.readsBeforeFault = experiment.readsBeforeFault;
    robot.fault.stopsThrow = stopsThrow;

    // In the StopsThrow variant, the cleanup's stop throws StopFault while RobotFault is pending,
    // yet RobotFault must be what leaves.
    EXPECT_THROW(experiment.run(robot), RobotFault);

    // ASSERT rather than EXPECT: if the fault struck elsewhere, the stop checks below would test
    // the wrong situation.
    ASSERT_EQ(robot.commandedAtFault, experiment.commandedAtFault) << "the fault struck at another moment";
    if (experiment.commands == Commands::Chassis) {
        EXPECT_GE(robot.kinematics.stopsAfterFault, 1) << "no hard stop";
    } else {
        // A motor experiment passes when either motor was stopped after the fault.
        EXPECT_GE(robot.first.stopsAfterFault + robot.second.stopsAfterFault, 1) << "no motor stop";
    }
    // Checked in both variants, so a stop that throws must still have left its hardware idle.
    EXPECT_FALSE(robot.holdsACommand());
}

INSTANTIATE_TEST_SUITE_P(Experiments, ExperimentFailureTest,
                         ::testing::Combine(::testing::ValuesIn(experiments()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ExperimentFailureTest::ParamType>& info) {
                             // Test names are the experiment name plus "_StopsThrow" for the true
                             // variant, for example "VelLpf" and "VelLpf_StopsThrow".
                             return std::get<0>(info.param).name +
                                    (std::get<1>(info.param) ? "_StopsThrow" : "");
                         });

// A guard made while another exception unwinds (in a destructor) and left normally.
struct GuardedWorkInADestructor {
    drive::Drive& drive;
    // This destructor runs while RobotFault unwinds. The guard inside it is built and left without
    // an exception of its own, so it must not stop even though an exception is in flight.
    ~GuardedWorkInADestructor() { const StopOnThrow guard(drive); }
};

TEST(StopOnThrowTest, AGuardLeftNormallyStopsNothingAlsoWhileAnotherExceptionUnwinds) {
    FaultyRobot robot;
    { const StopOnThrow guard(robot.drive); }
    EXPECT_THROW(
        {
            const GuardedWorkInADestructor work{robot.drive};
            throw RobotFault();
        },
        RobotFault);
    // Neither guard may have stopped the kinematics.
    EXPECT_EQ(robot.plant.kinematicsStops, 0);
}

}  // namespace
}  // namespace libvorn::testing
