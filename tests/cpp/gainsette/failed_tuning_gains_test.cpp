// A robot object that throws while an experiment tries gains: the gains that
// were only being tried do not stay written.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "drive.h"
#include "firmware_pid_tune.h"
#include "fopdt_chassis.h"
#include "fopdt_motor.h"
#include "motion_tune.h"
#include "simulated_chassis.h"
#include "simulated_clock.h"
#include "unified_motion_pid_config.h"
#include "velocity_tune.h"

namespace libvorn::testing {
namespace {

using namespace gainsette;

// Checks that a tuning experiment whose robot calls throw mid-trial leaves behind the gains it
// started with. Each rig sends one robot call (a chassis velocity estimate, a motor back-EMF read
// or an odometry reset) through a shared TriedGainsFault. The fault's predicate compares the
// current gains with those recorded before the run, so the throw comes only after the tuner has
// written gains to try. The parameterised table runs velocity, firmware and motion experiments
// under this fault and compares the gains, as text, before and after. Two more tests cover a
// write-back that itself throws and parameters tuned before the failure.
struct RobotFault : std::runtime_error {
    RobotFault() : std::runtime_error("robot fault") {}
};

struct WriteBackFault : std::runtime_error {
    WriteBackFault() : std::runtime_error("write-back fault") {}
};

// Throws RobotFault from the first robot call made while `tried` holds, and
// WriteBackFault from every gain write after that when writeBacksThrow is set.
struct TriedGainsFault {
    std::function<bool()> tried;
    bool writeBacksThrow = false;
    bool struck = false;

    // Strikes at most once: after the first throw, struck short-circuits every later call, so the
    // tuner's cleanup can keep using the robot. An unset tried never strikes.
    void call() {
        if (struck || !tried || !tried()) return;
        struck = true;
        throw RobotFault();
    }
    // Only gain writes made after the strike throw, so seeding a motor's gains before a run is
    // unaffected.
    void write() const {
        if (struck && writeBacksThrow) throw WriteBackFault();
    }
};

// std::to_string prints six decimals, so gains compare at that precision; text(3.0, 0.0, 0.0) is
// "3.000000 0.000000 0.000000".
std::string text(double kp, double ki, double kd) {
    return std::to_string(kp) + " " + std::to_string(ki) + " " + std::to_string(kd);
}

class FaultyChassis : public FopdtChassis {
public:
    FaultyChassis(Axis axis, TriedGainsFault& fault) : FopdtChassis(axis, axis, axis), fault_(fault) {}
    drive::ChassisVelocity estimateVelocity() override {
        fault_.call();
        return FopdtChassis::estimateVelocity();
    }

private:
    TriedGainsFault& fault_;
};

// A drive over a lagging chassis that the tuner finds CHR gains for.
struct VelocityRig {
    TriedGainsFault fault;
    // fault is declared above chassis, so the reference the chassis keeps is to an already
    // constructed member.
    FaultyChassis chassis{{0.7, 0.05, 0.2}, fault};
    drive::Drive drive{chassis, chassis};
    ChassisPlant unusedPlant;
    SimulatedOdometry odometry{unusedPlant};
    // Simulated sleeps advance the chassis, so the tuner sees it move only while it waits.
    SimulatedTime time{[this](double dt) { chassis.advance(dt); }};

    std::string gains(const std::string& axis) const {
        const drive::VelocityControlConfig& c = drive.velocityControlConfig();
        // Any axis name other than vx or vy reads the wz block.
        const drive::AxisVelocityConfig& block = axis == "vx" ? c.vx : axis == "vy" ? c.vy : c.wz;
        return text(block.pid.kp, block.pid.ki, block.pid.kd) + " ff " +
               text(block.ff.kS, block.ff.kV, block.ff.kA);
    }
};

class FaultyMotor : public FopdtMotor {
public:
    FaultyMotor(std::int32_t port, TriedGainsFault& fault)
        : FopdtMotor(port, {1.5, 0.03, 0.15, 0.8}, 7U + static_cast<unsigned>(port)), fault_(fault) {}
    std::int32_t getBemf() override {
        fault_.call();
        return FopdtMotor::getBemf();
    }
    void setFirmwarePid(float kp, float ki, float kd) override {
        fault_.write();
        FopdtMotor::setFirmwarePid(kp, ki, kd);
    }
    std::string gains() const {
        float kp = 0.0F, ki = 0.0F, kd = 0.0F;
        getFirmwarePid(kp, ki, kd);
        return text(kp, ki, kd);
    }

private:
    TriedGainsFault& fault_;
};

// Motors with gains of their own, each with its own fault, tried once their
// gains are no longer those they came with.
struct FirmwareRig {
    // faults is sized to count before any motor exists and never grows, so the references that
    // motors and predicates keep into it stay valid; being declared before motors, it also
    // outlives them.
    explicit FirmwareRig(int count) : faults(static_cast<std::size_t>(count)) {
        for (int port = 0; port < count; ++port) {
            motors.push_back(std::make_unique<FaultyMotor>(port, faults[static_cast<std::size_t>(port)]));
            FaultyMotor& motor = *motors.back();
            // Seeding 0.5, 1, 0 gives each motor prior gains of its own to return to; the write
            // comes before any strike, so write() lets it through.
            motor.setFirmwarePid(0.5F, 1.0F, 0.0F);
            prior.push_back(motor.gains());
            // The predicate holds the motor by reference, stable because unique_ptr keeps its
            // address fixed as the vector grows. It also keeps a copy of the prior text, so it
            // turns true on the first tuner write that changes the gains.
            faults[static_cast<std::size_t>(port)].tried = [&motor, gains = prior.back()] {
                return motor.gains() != gains;
            };
        }
    }
    std::vector<drive::IMotor*> list() const {
        std::vector<drive::IMotor*> list;
        for (const auto& motor : motors) list.push_back(motor.get());
        return list;
    }

    std::vector<TriedGainsFault> faults;
    std::vector<std::unique_ptr<FaultyMotor>> motors;
    std::vector<std::string> prior;
    SimulatedTime time{[this](double dt) {
        for (const auto& motor : motors) motor->advance(dt);
    }};
};

class FaultyOdometry : public SimulatedOdometry {
public:
    FaultyOdometry(const ChassisPlant& plant, TriedGainsFault& fault)
        : SimulatedOdometry(plant), fault_(fault) {}
    void reset() override {
        fault_.call();
        SimulatedOdometry::reset();
    }

private:
    TriedGainsFault& fault_;
};

// The default motion configuration over a lagging chassis, in simulated time.
struct MotionRig {
    MotionRig() { cfg.settle_s = 0.0; }

    std::string gains(const motion::PidConfig& block) const { return text(block.kp, block.ki, block.kd); }
    // Tried once the block no longer holds the gains it has now.
    void faultWhenChanged(const motion::PidConfig& block) {
        // block is captured by reference, so it must outlive the predicate; both live in the same
        // rig.
        fault.tried = [&block, start = gains(block), this] { return gains(block) != start; };
    }

    TriedGainsFault fault;
    ChassisPlant plant;
    SimulatedKinematics kinematics{plant};
    SimulatedImu imu{plant};
    motion::UnifiedMotionPidConfig config;
    // fault and plant are declared above odometry, so both exist when it binds to them.
    FaultyOdometry odometry{plant, fault};
    drive::Drive drive{kinematics, imu};
    SimulatedTime time{{}, std::chrono::nanoseconds::max()};
    MotionTuneConfig cfg;
    MotionTuner tuner{drive, odometry, config};
};

// Gains before the experiment and after it threw, as text.
struct Outcome {
    std::string before;
    std::string after;
};

struct Experiment {
    std::string name;
    // Runs the experiment until the fault strikes in its trial of tried gains.
    std::function<Outcome()> run;
};

// Lets gtest print a parameter by its name rather than by its raw bytes.
void PrintTo(const Experiment& experiment, std::ostream* out) {
    *out << experiment.name;
}

const std::vector<Experiment>& experiments() {
    // A function-local static, so the table is built on first use when INSTANTIATE_TEST_SUITE_P
    // reads it during static initialisation.
    static const std::vector<Experiment> table = {
        {"VelocityTunedStep",
         [] {
             VelocityRig rig;
             const std::string before = rig.gains("vy");
             // The fault compares against vy's gains as they were before the tuner ran. The
             // tuner's first vy write arms it, and the next velocity estimate throws.
             rig.fault.tried = [&rig, before] { return rig.gains("vy") != before; };
             EXPECT_THROW(VelocityTuner(rig.drive, rig.odometry).tune_axis("vy", 0.8, {}), RobotFault);
             return Outcome{before, rig.gains("vy")};
         }},
        {"FirmwareTunedValidation",
         [] {
             FirmwareRig rig(1);
             EXPECT_THROW(FirmwarePidTuner(rig.list()).tune({}, {}), RobotFault);
             // rig.prior[0] is the text of the seeded 0.5, 1, 0, and the motor's gains must be
             // back there after the throw.
             return Outcome{rig.prior[0], rig.motors[0]->gains()};
         }},
        {"MotionProbeTrial",
         [] {
             MotionRig rig;
             const std::string before = rig.gains(rig.config.heading_pid);
             rig.faultWhenChanged(rig.config.heading_pid);
             EXPECT_THROW(rig.tuner.tune_param("heading", rig.cfg), RobotFault);
             return Outcome{before, rig.gains(rig.config.heading_pid)};
         }},
    };
    return table;
}

class FailedTuningTest : public ::testing::TestWithParam<Experiment> {};

TEST_P(FailedTuningTest, LeavesTheGainsTheExperimentBeganWith) {
    const Outcome outcome = GetParam().run();
    EXPECT_EQ(outcome.after, outcome.before);
}

// The name generator makes each experiment's name its test name, so names must stay valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Experiments, FailedTuningTest, ::testing::ValuesIn(experiments()),
                         [](const ::testing::TestParamInfo<Experiment>& info) { return info.param.name; });

TEST(FailedTuning, AWriteBackThatThrowsLeavesTheOriginalExceptionAndTheOtherMotorsRestored) {
    FirmwareRig rig(2);
    // Motor 1 never strikes, so only motor 0's trial throws, and motor 0's write-back then throws
    // as well.
    rig.faults[1].tried = [] { return false; };
    rig.faults[0].writeBacksThrow = true;

    // The tuner must pass on the RobotFault from the trial, not the WriteBackFault raised while
    // restoring.
    EXPECT_THROW(FirmwarePidTuner(rig.list()).tune({}, {}), RobotFault);

    ASSERT_TRUE(rig.faults[0].struck);
    // Motor 0's restore threw, so it keeps the gains being tried; motor 1's restore must still
    // run.
    EXPECT_NE(rig.motors[0]->gains(), rig.prior[0]) << "its write-back threw";
    EXPECT_EQ(rig.motors[1]->gains(), rig.prior[1]);
}

TEST(FailedTuning, ParametersTunedBeforeTheFailureKeepTheirResults) {
    MotionRig rig;
    // A poor seed that the first iteration improves.
    rig.config.heading_pid.kp = 3.0;
    rig.config.heading_pid.kd = 0.0;
    // With one iteration, heading's result is whatever that single step reaches before distance is
    // tried.
    rig.cfg.max_iterations = 1;
    const std::string distanceBefore = rig.gains(rig.config.distance_pid);
    rig.faultWhenChanged(rig.config.distance_pid);

    // Heading is tuned first and finishes. Distance's first changed gains arm the fault, and the
    // next odometry reset throws.
    EXPECT_THROW(rig.tuner.tune({"heading", "distance"}, rig.cfg), RobotFault);

    EXPECT_NE(rig.gains(rig.config.heading_pid), text(3.0, 0.0, 0.0));
    EXPECT_EQ(rig.gains(rig.config.distance_pid), distanceBefore);
}

}  // namespace
}  // namespace libvorn::testing
